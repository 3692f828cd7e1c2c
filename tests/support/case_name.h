#pragma once

// Names each case of a parameter table after its `name` field, so that a failure names
// its case.

#include <gtest/gtest.h>

#include <string>

namespace korvane::test {

struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& case_info) const {
        return case_info.param.name;
    }
};

}  // namespace korvane::test
