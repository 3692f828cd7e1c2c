/*
 * Sizes the transposition table in MiB; the other tables default-construct.
 */
#include "tree_search/shared_tables.h"

namespace korvane {

SharedTables::SharedTables(std::int64_t hash_mib) : transposition(hash_mib) {}

}  // namespace korvane
