#pragma once

// The option values the front end acts on itself, set by "setoption" and read by the parts of
// the engine; the options that steer the search are held by the search and its tables.

#include "tree_search/search_limits.h"

namespace korvane {

struct UciSettings {
    // OwnBook: "go" is answered from the book while the game is young.
    bool own_book = false;
    // UCI_Chess960: castling moves are written king onto own rook.
    bool chess960 = false;
    // SearchStyle: how the next "go" searches.
    SearchStyle search_style = SearchStyle::classic;
    // UCI_ShowWDL: score lines carry the win/draw/loss chances after the score.
    bool show_wdl = false;
};

}  // namespace korvane
