#pragma once

// Shared pieces of the search tests: the case-name generator and the search rig.

#include "tests/support/case_name.h"
#include "tests/tree_search/search_rig.h"
