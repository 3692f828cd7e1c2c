#include "tools/network/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace korvane::network {
namespace {

// Passes of every width follow each other quickly, as the trainer's steps do: each part
// runs exactly once per pass, and a pass is over when run returns.
TEST(WorkerPoolTest, EveryPartRunsOncePerPass) {
    WorkerPool pool(4);
    ASSERT_EQ(pool.size(), 4);
    std::vector<std::atomic<int>> runs(4);
    std::vector<int> expected(4, 0);
    for (int pass = 0; pass < 2000; ++pass) {
        const int parts = 1 + pass % 4;
        pool.run(parts, [&](int part) { runs[std::size_t(part)].fetch_add(1); });
        for (int part = 0; part < parts; ++part)
            ++expected[std::size_t(part)];
        for (int part = 0; part < 4; ++part)
            ASSERT_EQ(runs[std::size_t(part)].load(), expected[std::size_t(part)])
                << "pass " << pass << ", part " << part;
    }
}

}  // namespace
}  // namespace korvane::network
