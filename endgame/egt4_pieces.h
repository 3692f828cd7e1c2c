#pragma once

// An exact in-memory table of one ending with two kings and two further pieces, built by
// retrograde analysis while the engine searches and then probed for perfect moves.
//
// One byte per index, from white's point of view:
//   0..127    white mates in that many plies
//   128..252  black mates in (byte - 128) plies
//   253       draw (every position still undecided after the last step, stalemates included)
//   254       illegal placement (men on one square, kings adjacent, side not to move in check)
//   255       not decided yet (only while building)
//
// Index (23 bits): the white king is brought into the triangle a1-d1-d4 by mirroring ranks,
// then files, then (when it stands above the a1-h8 diagonal) reflecting in that diagonal; the
// same transform moves the other men. A captured piece is given the black king's square.
//   bits 19-22  white king, 0..9 in the order a1 b1 c1 d1 b2 c2 d2 c3 d3 d4
//   bits 13-18  black king square
//   bits  7-12  piece1 square
//   bits  1-6   piece2 square
//   bit   0     side to move (1 white)
// A white king on the diagonal leaves a position and its diagonal reflection on two indexes;
// generation keeps both twins equal.
//
// Storage is either lent (typically the first part of the transposition table, which the
// table then overwrites freely) or owned. The caller decides; a table that is advanced with no
// storage at all allocates its own.
//
// Building is split into short portions (`advance`), so the search can look at the clock and
// honour a stop between them; the work done so far survives from one search to the next.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "board/attack_tables.h"
#include "board/types.h"

namespace korvane {

class Egt4Pieces {
public:
    static constexpr std::uint32_t EntryCount = 5'242'880;
    static constexpr std::size_t StorageBytes = EntryCount;
    // Retrograde steps before the undecided rest is declared drawn.
    static constexpr int DefaultStepLimit = 100;
    static constexpr int MaxStepLimit = 123;
    // Entries per portion of `advance`: small enough that the busiest portion stays far
    // below a second, large enough that the clock is not read for nothing.
    static constexpr std::uint32_t PortionEntries = 1u << 16;

    static constexpr std::uint8_t BlackWinBase = 128;
    static constexpr std::uint8_t DrawEntry = 253;
    static constexpr std::uint8_t IllegalEntry = 254;
    static constexpr std::uint8_t UnknownEntry = 255;

    // The men of the working position, in the order of their index fields.
    enum Man : int { white_king_man = 0, black_king_man = 1, piece1_man = 2, piece2_man = 3 };
    static constexpr int ManCount = 4;
    static constexpr int NoMan = 7;

    // A move of one man inside the table's own world; `captured` is a Man or NoMan.
    struct ManMove {
        std::uint8_t man;
        std::uint8_t from;
        std::uint8_t to;
        std::uint8_t captured;
    };
    // The most is 70 un-moves: a queen's 27 and a king's 8, each also as the capture of the
    // one enemy piece.
    static constexpr int MaxManMoves = 128;

    // Throws "Egt4Pieces::Egt4Pieces   illegal endgame" when the two codes are equal.
    Egt4Pieces(const AttackTables& attacks, Piece piece1_code, Piece piece2_code);
    Egt4Pieces(const Egt4Pieces&) = delete;
    Egt4Pieces& operator=(const Egt4Pieces&) = delete;

    const std::string& name() const { return table_name; }
    Piece piece1_code() const { return piece_codes[0]; }
    Piece piece2_code() const { return piece_codes[1]; }

    // Storage. `use_storage` lends `bytes` bytes at `memory` (not owned, never freed); it
    // refuses (returns false, nothing changed) when that is less than StorageBytes, so the
    // table never writes past the memory it was given. Lending other memory than the current
    // storage discards any work done. `allocate_storage` makes the table own its storage (a
    // no-op when it already does). `release_storage` frees owned storage, forgets lent
    // storage and marks the table not started. Lent memory must stay valid and untouched by
    // anyone else until then: an owner that frees, reallocates or zeroes it (a resized
    // transposition table) must call `release_storage` first, or the table would go on
    // writing there, or trust entries that are no longer its own.
    bool use_storage(std::uint8_t* memory, std::size_t bytes);
    void allocate_storage();
    void release_storage();
    bool has_storage() const { return data != nullptr; }
    bool owns_storage() const { return owns_data; }

    // Building. `advance` does one portion of work and reports whether the table has been
    // converted to its final form; `is_ready` is true once the last step has been done too.
    bool advance();
    bool is_ready() const { return progress_steps > step_limit; }
    bool is_started() const { return progress_steps >= 0; }
    // True once every entry has its initial value (mates marked), so `eval` may be asked.
    bool is_initialised() const { return progress_steps >= 0 && initialised; }
    int progress() const { return progress_steps; }
    // Tables whose longest win is known to be short can stop earlier; only before starting,
    // 1 to MaxStepLimit (distances must stay inside their seven bits).
    void set_step_limit(int steps);
    int get_step_limit() const { return step_limit; }
    // Wall time spent inside `advance` so far, over all portions.
    double build_seconds() const;

    // The initial value of one entry (mates, illegal placements, unknown otherwise).
    void set_initial_eval(std::uint32_t index);
    // Finishes the current retrograde step in one go (tests and tools; `advance` is the
    // interruptible form).
    void create_next();

    // Probing. `eval` throws "Egt4Pieces::eval(unsigned)   egt not ready" before the initial
    // pass is complete and "Egt4Pieces::eval(unsigned)   illegal position" for entries 254
    // and 255; otherwise the score from white's point of view (30000 - plies when white
    // mates, plies - 30000 when black mates, 0 for a draw).
    int eval(std::uint32_t index) const;
    std::uint8_t entry(std::uint32_t index) const { return data[index]; }
    // For the working position: the fastest win for a winning side to move, a move keeping
    // the draw in a drawn position, and the empty move when the side to move loses or has no
    // move at all. The move carries from, to, moving and captured piece; the check bit is not
    // set. The working position is left as it was.
    Move best_move();
    // The same for the position of `fen`, which becomes the working position.
    Move best_move(const std::string& fen);

    // Working position. `set_from_fen` reads the placement and side-to-move fields; every
    // man must fit a slot of its own (the two kings, piece1, piece2 by exact code), else it
    // throws "Egt4Pieces::fen(<text>) \nwrong piece" (pawns, other pieces, the other
    // colour) or "... \nwrong placement" (two men for a slot, a missing king, off the board).
    void set_from_fen(const std::string& fen);
    void set_from_index(std::uint32_t index);
    // Squares of the four men (NoSquare for a captured piece) and the side to move.
    void set_position(Square white_king,
                      Square black_king,
                      Square piece1,
                      Square piece2,
                      Side side_to_move);
    std::uint32_t index() const;
    Square square_of(Man man) const { return squares[man]; }
    Bitboard bitboard_of(Man man) const { return square_bb[squares[man]]; }
    Side side_to_move() const { return side; }

    void make_move(Move m);
    void unmake_move(Move m);
    void generate_moves(MoveList& list) const;
    // The forward moves that can have led to the working position; `unmake_move` of one of
    // them gives its predecessor (illegal predecessors are included, the table marks them).
    void generate_unmoves(MoveList& list) const;
    bool is_legal_position() const;

    // The index of the reflection in the a1-h8 diagonal of an index whose white king stands
    // on that diagonal; the index itself otherwise.
    static std::uint32_t diagonal_twin(std::uint32_t index);

private:
    // Hot-path forms of the move operations, on men instead of move words.
    int collect_moves(ManMove* out) const;
    int collect_unmoves(ManMove* out) const;
    void apply(const ManMove& m);
    void retract(const ManMove& m);
    Move to_move(const ManMove& m) const;
    ManMove to_man_move(Move m) const;

    int man_of_letter(char letter) const;
    Piece code_of(int man) const;
    Side side_of(int man) const;
    Bitboard occupancy() const;
    Bitboard men_of(Side s) const;
    Bitboard piece_attacks(int man, Bitboard occupied) const;
    bool attacks_king_of(Side victim) const;

    void require_storage();
    void run_initial_portion(std::uint32_t end);
    void run_step_portion(std::uint32_t end);
    void finish_pass();
    void draw_undecided();
    void retract_winner_moves(std::uint8_t value);
    void retract_loser_moves(std::uint8_t value);
    bool every_move_loses(Side winner);
    void mark_predecessor(std::uint8_t value);
    void add_build_time(std::chrono::steady_clock::duration spent);

    std::uint8_t* data = nullptr;
    const AttackTables* attack_tables;
    std::unique_ptr<std::uint8_t[]> owned_storage;
    bool owns_data = true;
    std::uint32_t len = EntryCount;
    Side side = white;
    Square squares[ManCount] = {NoSquare, NoSquare, NoSquare, NoSquare};
    Piece piece_codes[2];
    int progress_steps = -1;
    std::string table_name;

    // Where the current pass (the initial one, or the step `progress_steps`) goes on.
    std::uint32_t pass_cursor = 0;
    bool initialised = false;
    int step_limit = DefaultStepLimit;

    // The search thread builds; the statistics may be read from the main thread.
    mutable std::mutex statistics_lock;
    std::chrono::steady_clock::duration build_time{};
};

}  // namespace korvane
