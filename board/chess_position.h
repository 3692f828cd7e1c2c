#pragma once

// The position the engine plays and searches on: the placement, a stack of per-move
// state records, the incremental keys with the repetition history, and the material
// record. Moves are made and taken back on this one object (no copy-make): every make
// pushes one state, one entry on each key stack and one or two key-history entries, and
// unmake pops exactly those.

#include <cstdint>
#include <string>
#include <vector>

#include "board/board_position.h"
#include "board/board_tables.h"
#include "board/key_tracker.h"
#include "board/material_state.h"

namespace korvane {

// One record per position of the current line, 64 bytes on every target.
struct alignas(8) PositionState {
    Bitboard pinned = 0;       // only piece between its own king and an enemy slider
    Bitboard discoverers = 0;  // only piece between the enemy king and a friendly slider
    Bitboard black_king_rays = 0;
    Bitboard white_king_rays = 0;
    // Rooks named by file, so standard chess and Chess960 share the mask:
    // bit f (0..7) white may castle with the rook on file f, bit 8 + f black likewise.
    std::uint16_t castling_rights = 0;
    std::uint16_t halfmove_clock = 0;
    MoveEntry move{};  // the move that produced this state; 0 for the set-up state
    Square en_passant = NoSquare;
    Square white_king = NoSquare;
    Square black_king = NoSquare;
    std::uint8_t in_check = 0;

    Square king_square(Side side) const { return side == white ? white_king : black_king; }
};

static_assert(sizeof(PositionState) == 64);

inline constexpr const char* StartPositionFen =
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
inline constexpr const char* ClearedPositionFen = "8/8/8/8/8/8/8/8 w - - 0 1";

class ChessPosition {
public:
    // Binds to the shared tables, which must outlive the position; starts cleared.
    explicit ChessPosition(const BoardTables& tables);
    // Copies carry the game history (state stack, key stacks, key history, material), so
    // a copy still sees repetitions with positions before it.
    ChessPosition(const ChessPosition& other);
    ChessPosition& operator=(const ChessPosition& other);

    // Empty board, white to move, one state record.
    void clear();
    // Set from FEN text. Throws std::logic_error on text the engine cannot play from;
    // after a throw the position must be set again before it is used.
    void fen(const std::string& text);
    void set_start_position() { fen(StartPositionFen); }
    // Normalised FEN text of the current position.
    std::string to_fen() const;

    // Pieces of `side` that attack `s` with the current occupancy.
    Bitboard attackers_of(Square s, Side side) const;
    // Recompute pins, discoverers, king squares and king rays of the current state.
    void update_pins();
    // The same result as update_pins for a state copied from the one before a move, given
    // the squares whose contents the move changed; only the parts of a king whose lines
    // the move touched are computed again.
    void update_pins_after_move(Bitboard changed);

    // Coordinate text ("e2e4", "e7e8q", "e1g1" or "e1h1") to a move word with its check
    // bit, not tested for legality. Throws std::logic_error on text of the wrong form.
    Move convert_to_move(const std::string& text);

    const PositionState& state() const { return states.back(); }
    PositionState& state() { return states.back(); }
    Side side_to_move() const { return board.side_to_move; }
    Piece piece_on(Square s) const { return board.squares[s]; }
    Bitboard pieces(Piece p) const { return board.pieces[p]; }
    Bitboard occupancy() const { return board.occupancy; }
    Bitboard occupancy_of(Side side) const { return board.occupancy_of(side); }
    Square king_square(Side side) const { return board.king_square(side); }
    bool in_check() const { return state().in_check != 0; }
    int halfmove_clock() const { return state().halfmove_clock; }
    // The last key recorded: set up with the position and pushed by every move, so it is
    // the key of the position as it stands, without folding in castling, en passant and side.
    std::uint64_t full_key() const { return key_history.back(); }
    std::uint64_t pawn_key() const { return keys.pawn_key(); }
    // The key after the move `m` as an ordinary move that creates no en-passant square and
    // leaves the castling rights alone, which most moves are. For castling, promotions, en
    // passant and the moves that change rights the result is merely some key: it serves to
    // start loading table slots before the move is made, never to find an entry.
    std::uint64_t likely_key_after(Move m) const {
        const auto& K = key_tables->piece_square;
        const Square from = Square(m.word >> 6 & 63);
        const Square to = Square(m.word & 63);
        return full_key() ^ key_tables->side ^ K[m.piece()][from] ^ K[m.piece()][to]
               ^ K[m.capture()][to];
    }
    // The exact key after `m` where likely_key_after is exact and that is cheap to tell: a
    // non-capturing ordinary move that is no double pawn step, from a position without an
    // en-passant square, by a piece that cannot change castling rights. 0 for other moves.
    std::uint64_t known_key_after_quiet(Move m) const {
        const PositionState& s = state();
        if (m.code() != MoveCode::normal_move || m.capture() != no_piece
            || s.en_passant != NoSquare)
            return 0;
        const int kind = piece_kind(m.piece());
        const int step = int(m.word & 63) - int(m.word >> 6 & 63);
        if (kind == pawn && (step == 16 || step == -16))
            return 0;
        if (s.castling_rights != 0 && (kind == king || kind == rook))
            return 0;
        return likely_key_after(m);
    }
    // The pawn key after `m` in the same way; exact for every move but promotions and
    // en-passant captures.
    std::uint64_t likely_pawn_key_after(Move m) const {
        const auto& P = key_tables->pawn_square;
        const Square from = Square(m.word >> 6 & 63);
        const Square to = Square(m.word & 63);
        return pawn_key() ^ P[m.piece()][from] ^ P[m.piece()][to] ^ P[m.capture()][to];
    }
    std::uint32_t phase() const { return material.phase; }

    // Plain data with the invariants above; make and unmake in make_move.h maintain them.
    BoardPosition board;
    const KeyTables* key_tables;
    const AttackTables* attacks;
    const LineTables* lines;
    KeyTracker keys;
    std::vector<std::uint64_t> key_history;  // 0 entries separate irreversible moves
    std::uint16_t fullmove_number = 1;
    std::vector<PositionState> states;
    MaterialState material;

private:
    void reserve_history();
    void read_castling_field(const std::string& field);
    void read_en_passant_field(const std::string& field);
    bool king_lines_unchanged(Square k, Bitboard changed) const;
    void add_king_lines(Side side);
    void recompute_material();
    void copy_from(const ChessPosition& other);
};

}  // namespace korvane
