#include "board/chess_position.h"

#include <sstream>
#include <stdexcept>

#include "board/fen_placement.h"

namespace korvane {

namespace {

constexpr int MaxPawns = 8;
constexpr int MaxMen = 16;
constexpr std::uint16_t InnerRookRights = 0x7E7E;
constexpr std::size_t ReservedPlies = 512;

std::vector<std::string> split_fields(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> fields;
    std::string word;
    while (fields.size() < 6 && stream >> word)
        fields.push_back(word);
    return fields;
}

int count_char(const std::string& text, char c) {
    int count = 0;
    for (const char x : text)
        count += x == c;
    return count;
}

void fen_error(const std::string& what) {
    throw std::logic_error("ChessPosition::fen(string)   error " + what);
}

// Men beyond what a game can produce: more than eight pawns, more than sixteen men, or
// more pieces beyond the initial set than pawns have gone missing. Besides being
// unreachable, such positions could overflow a 256-entry move list.
void check_men_of_side(const BoardPosition& board, Side side) {
    auto count = [&](int kind) { return pop_count(board.pieces[make_piece(side, kind)]); };
    auto beyond = [&](int kind, int initial) {
        return count(kind) > initial ? count(kind) - initial : 0;
    };
    const int pawns = count(pawn);
    const int men = pop_count(board.occupancy_of(side));
    const int promoted = beyond(queen, 1) + beyond(rook, 2) + beyond(bishop, 2) + beyond(knight, 2);
    if (pawns > MaxPawns)
        fen_error("too many pawns");
    if (men > MaxMen)
        fen_error("too many men");
    if (promoted > MaxPawns - pawns)
        fen_error("too many promoted pieces");
}

}  // namespace

ChessPosition::ChessPosition(const BoardTables& tables)
    : key_tables(&tables.keys), attacks(&tables.attacks), lines(&tables.lines) {
    keys.bind(tables.keys);
    reserve_history();
    clear();
}

ChessPosition::ChessPosition(const ChessPosition& other)
    : key_tables(other.key_tables), attacks(other.attacks), lines(other.lines) {
    reserve_history();
    copy_from(other);
}

// Room for a long game plus the deepest search line, so that make does not reallocate
// in the middle of a search; longer histories still grow as needed.
void ChessPosition::reserve_history() {
    states.reserve(ReservedPlies);
    key_history.reserve(2 * ReservedPlies);
    keys.reserve(ReservedPlies);
}

ChessPosition& ChessPosition::operator=(const ChessPosition& other) {
    if (this != &other)
        copy_from(other);
    return *this;
}

// Member by member rather than through FEN text: the same result, and it cannot fail.
void ChessPosition::copy_from(const ChessPosition& other) {
    board = other.board;
    key_tables = other.key_tables;
    attacks = other.attacks;
    lines = other.lines;
    keys = other.keys;
    keys.set_position(this);
    key_history = other.key_history;
    fullmove_number = other.fullmove_number;
    states = other.states;
    material = other.material;
}

void ChessPosition::clear() {
    board.clear();
    states.clear();
    states.push_back(PositionState{});
    fullmove_number = 1;
    keys.init_from_board(*this);
    key_history.clear();
    key_history.push_back(keys.full_key());
    recompute_material();
}

void ChessPosition::fen(const std::string& text) {
    clear();
    const std::vector<std::string> fields = split_fields(text);
    const std::string placement = fields.empty() ? std::string() : fields[0];
    if (count_char(placement, 'K') != 1 || count_char(placement, 'k') != 1)
        throw std::logic_error("ChessPosition::fen(" + text + ")   error number of kings");
    if (fields.size() < 3)
        fen_error("castle field");
    if (fields.size() < 4)
        fen_error("EP field");
    const int halfmove = std::stoi(fields.size() > 4 ? fields[4] : "0");
    const int fullmove = std::stoi(fields.size() > 5 ? fields[5] : "1");

    board.fen(text);
    check_men_of_side(board, white);
    check_men_of_side(board, black);

    PositionState& st = state();
    read_castling_field(fields[2]);
    read_en_passant_field(fields[3]);
    st.halfmove_clock = std::uint16_t(halfmove);
    fullmove_number = std::uint16_t(fullmove);
    update_pins();
    keys.init_from_board(*this);
    key_history.assign(1, keys.full_key());

    const Side us = side_to_move();
    if (attackers_of(king_square(us ^ 1), us))
        fen_error("side not to move in check");
    st.in_check = attackers_of(king_square(us), us ^ 1) != 0;
    recompute_material();
}

// Letters A..H / a..h name rook files directly; K/Q/k/q take the outermost rook on that
// side. Rights naming no rook of their colour on its back-rank square, or whose king is
// off its back rank, are dropped: the generator trusts the rights bit alone, and castling
// with a missing rook would put a new rook on the board.
void ChessPosition::read_castling_field(const std::string& field) {
    std::uint16_t rights = 0;
    for (const char c : field) {
        const bool is_white = c >= 'A' && c <= 'Z';
        const Side side = is_white ? white : black;
        const int base = is_white ? 0 : 56;
        const int bit_base = is_white ? 0 : 8;
        const Piece own_rook = make_piece(side, rook);
        const char lower = is_white ? char(c - 'A' + 'a') : c;
        if (lower >= 'a' && lower <= 'h') {
            rights |= std::uint16_t(1u << (bit_base + lower - 'a'));
        } else if (lower == 'k' || lower == 'q') {
            const bool h_side = lower == 'k';
            int file = h_side ? 1 : 6;
            for (int i = 0; i < 6; ++i) {
                const int candidate = h_side ? 7 - i : i;
                if (board.squares[base + candidate] == own_rook) {
                    file = candidate;
                    break;
                }
            }
            rights |= std::uint16_t(1u << (bit_base + file));
        }
    }
    for (int bit = 0; bit < 16; ++bit) {
        const Side side = bit < 8 ? white : black;
        const int base = side == white ? 0 : 56;
        const bool rook_there = board.squares[base + (bit & 7)] == make_piece(side, rook);
        const bool king_home = rank_of(king_square(side)) == rank_of(base);
        if (!rook_there || !king_home)
            rights &= std::uint16_t(~(1u << bit));
    }
    state().castling_rights = rights;
}

// A square is kept only if a double step can have produced it: on the rank the side to
// move captures onto, empty, with the enemy pawn just beyond it. Anything else would let
// the generator capture a pawn that is not there.
void ChessPosition::read_en_passant_field(const std::string& field) {
    Square square = NoSquare;
    if (!field.empty() && field[0] >= 'a' && field[0] <= 'h') {
        const int rank = field.size() > 1 && field[1] == '3' ? 2 : 5;
        square = make_square(field[0] - 'a', rank);
    }
    if (square != NoSquare) {
        const Side us = side_to_move();
        const int capture_rank = us == white ? 5 : 2;
        const Square victim = us == white ? square - 8 : square + 8;
        const bool plausible = rank_of(square) == capture_rank && board.squares[square] == no_piece
                               && board.squares[victim] == make_piece(us ^ 1, pawn);
        if (!plausible)
            square = NoSquare;
    }
    state().en_passant = square;
}

void ChessPosition::recompute_material() {
    material = MaterialState{};
    for (Square s = 0; s < 64; ++s)
        material.add_piece(board.squares[s]);
    material.recompute_phase();
}

std::string ChessPosition::to_fen() const {
    std::string text = fen_placement(board.squares);
    text += side_to_move() == white ? " w " : " b ";

    const std::uint16_t rights = state().castling_rights;
    if (rights & InnerRookRights) {
        for (int bit = 0; bit < 16; ++bit)
            if (rights >> bit & 1)
                text += char((bit < 8 ? 'A' : 'a') + (bit & 7));
    } else {
        if (rights & 0x0080)
            text += 'K';
        if (rights & 0x0001)
            text += 'Q';
        if (rights & 0x8000)
            text += 'k';
        if (rights & 0x0100)
            text += 'q';
    }
    if (rights == 0)
        text += '-';
    const Square ep = state().en_passant;
    text += ' ';
    text += ep == NoSquare ? std::string("-") : square_name(ep);
    text += ' ';
    text += std::to_string(state().halfmove_clock) + " " + std::to_string(fullmove_number);
    return text;
}

Bitboard ChessPosition::attackers_of(Square s, Side side) const {
    const Bitboard target = square_bb[s];
    const Bitboard* p = board.pieces;
    Bitboard pawns;
    if (side == white)
        pawns = (((target & NotFileH) >> 7) | ((target & NotFileA) >> 9)) & p[white_pawn];
    else
        pawns = (((target & NotFileA) << 7) | ((target & NotFileH) << 9)) & p[black_pawn];
    const Piece base = side == white ? 0 : 8;
    const Bitboard occ = board.occupancy;
    const Bitboard queens = p[base + queen];
    return pawns | (attacks->knight_attacks(s) & p[base + knight])
           | (attacks->bishop_attacks(s, occ) & (p[base + bishop] | queens))
           | (attacks->rook_attacks(s, occ) & (p[base + rook] | queens))
           | (attacks->king_attacks(s) & p[base + king]);
}

void ChessPosition::update_pins() {
    PositionState& st = state();
    st.pinned = 0;
    st.discoverers = 0;
    st.black_king = lowest_square(board.pieces[black_king]);
    st.white_king = lowest_square(board.pieces[white_king]);
    add_king_lines(black);
    add_king_lines(white);
}

// Everything a king's part of the state depends on lies on the king's own lines: the
// sliders that may pin, the blockers and their colours, the occupancy its rays see. A move
// that changes no square there and leaves the king where it was leaves that part as it
// was, and most moves miss at least one king's lines. The kept part is told apart by
// colour: the king's own pinned men and the enemy men that block its lines, none of them
// on a changed square.
void ChessPosition::update_pins_after_move(Bitboard changed) {
    PositionState& st = state();
    const Bitboard pinned = st.pinned;
    const Bitboard discoverers = st.discoverers;
    const bool black_kept = king_lines_unchanged(st.black_king, changed);
    const bool white_kept = king_lines_unchanged(st.white_king, changed);
    const Bitboard kept =
        (black_kept ? board.black_occupancy : 0) | (white_kept ? board.white_occupancy : 0);
    const Bitboard kept_discoverers =
        (black_kept ? board.white_occupancy : 0) | (white_kept ? board.black_occupancy : 0);
    st.pinned = pinned & kept & ~changed;
    st.discoverers = discoverers & kept_discoverers & ~changed;
    if (!black_kept) {
        st.black_king = lowest_square(board.pieces[black_king]);
        add_king_lines(black);
    }
    if (!white_kept) {
        st.white_king = lowest_square(board.pieces[white_king]);
        add_king_lines(white);
    }
}

// A king move (castling included) always changes a square on the king's own lines, so a
// move that misses them left the king where it was.
bool ChessPosition::king_lines_unchanged(Square k, Bitboard changed) const {
    return k != NoSquare && (changed & lines->queen_lines[k]) == 0;
}

// Adds the pins and discoverers along the lines of `side`'s king and sets its rays; the
// king square must already be recorded in the state.
void ChessPosition::add_king_lines(Side side) {
    PositionState& st = state();
    const Square k = st.king_square(side);
    Bitboard& rays = side == white ? st.white_king_rays : st.black_king_rays;
    if (k == NoSquare) {
        rays = 0;
        return;
    }
    const Bitboard occ = board.occupancy;
    const Bitboard* p = board.pieces;
    const Piece enemy = side == white ? 8 : 0;
    const Bitboard queens = p[enemy + queen];
    Bitboard candidates = (lines->bishop_lines[k] & (p[enemy + bishop] | queens))
                          | (lines->rook_lines[k] & (p[enemy + rook] | queens));
    const Bitboard own = board.occupancy_of(side);
    while (candidates) {
        const Square c = pop_lowest(candidates);
        const Bitboard blockers = lines->between[c][k] & occ;
        if (blockers && !more_than_one(blockers)) {
            if (blockers & own)
                st.pinned |= blockers;
            else
                st.discoverers |= blockers;
        }
    }
    rays = attacks->queen_attacks(k, occ);
}

}  // namespace korvane
