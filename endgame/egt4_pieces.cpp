/*
 * Keeps the working position of a four-man ending, converts it to and from a table index, and
 * moves its men forwards and backwards. A probe sets the squares and the side, then reads the byte
 * at the resulting index; finding a move means applying each candidate, evaluating the successor
 * and retracting it. Captured men keep their slot with NoSquare in it. Moves are handled as
 * compact ManMove records and converted to or from the engine's Move at the public interface.
 * Changing the storage puts the build back to not started.
 */
#include "endgame/egt4_pieces.h"

#include <algorithm>
#include <stdexcept>

#include "board/fen_placement.h"
#include "endgame/egt4_index.h"

namespace korvane {

namespace {

constexpr int MateScore = 30000;

// The pair is matched in the given order: white knight and white bishop give "KBNK", the same two
// the other way round give "unknown". Both colourings of an ending share one name.
std::string name_of_ending(Piece piece1, Piece piece2) {
    struct Ending {
        Piece piece1;
        Piece piece2;
        const char* name;
    };
    constexpr Ending endings[] = {
        {white_knight, white_bishop, "KBNK"}, {black_knight, black_bishop, "KBNK"},
        {white_queen, black_rook, "KQKR"},    {black_queen, white_rook, "KQKR"},
        {white_rook, black_knight, "KRKN"},   {black_rook, white_knight, "KRKN"},
    };
    for (const Ending& e : endings)
        if (e.piece1 == piece1 && e.piece2 == piece2)
            return e.name;
    return "unknown";
}

}  // namespace

Egt4Pieces::Egt4Pieces(const AttackTables& attacks, Piece piece1_code, Piece piece2_code)
    : attack_tables(&attacks),
      piece_codes{piece1_code, piece2_code},
      table_name(name_of_ending(piece1_code, piece2_code)) {
    // With equal codes a piece could not be told from its partner: man_of_letter would name piece1
    // for both, and the second slot could never be filled from a FEN.
    if (piece1_code == piece2_code)
        throw std::logic_error("Egt4Pieces::Egt4Pieces   illegal endgame");
}

// ---------------------------------------------------------------------------------------
// Storage

bool Egt4Pieces::use_storage(std::uint8_t* memory, std::size_t bytes) {
    if (memory == nullptr || bytes < StorageBytes)
        return false;
    // Lending the block already in use keeps the build state, so repeating the call does not cost
    // the work done.
    if (memory == data)
        return true;
    owned_storage.reset();
    data = memory;
    owns_data = false;
    // A step count of -1 makes is_started, is_initialised and is_ready false together, and the
    // cursor sends the next build back to index 0. The bytes in the new memory are not looked at.
    progress_steps = -1;
    initialised = false;
    pass_cursor = 0;
    return true;
}

void Egt4Pieces::allocate_storage() {
    // Both tests are needed, because a table without storage also has owns_data set.
    if (owns_data && data != nullptr)
        return;
    // The new bytes are all 0, which would read as White mating in 0 plies. The reset state below
    // keeps eval from reading them before the initial pass has run.
    owned_storage = std::make_unique<std::uint8_t[]>(StorageBytes);
    data = owned_storage.get();
    owns_data = true;
    progress_steps = -1;
    initialised = false;
    pass_cursor = 0;
}

void Egt4Pieces::release_storage() {
    owned_storage.reset();
    data = nullptr;
    // This is the state of a newly constructed table: owning, but with nothing to own. Callers
    // tell the difference by has_storage.
    owns_data = true;
    progress_steps = -1;
    initialised = false;
    pass_cursor = 0;
}

// ---------------------------------------------------------------------------------------
// Probing

int Egt4Pieces::eval(std::uint32_t index) const {
    if (data == nullptr || progress_steps < 0 || !initialised)
        throw std::logic_error("Egt4Pieces::eval(unsigned)   egt not ready");
    // An index past the end is treated like an illegal placement and is not read from memory.
    const std::uint8_t value = index < len ? data[index] : IllegalEntry;
    if (value == IllegalEntry || value == UnknownEntry)
        throw std::logic_error("Egt4Pieces::eval(unsigned)   illegal position");
    // The draw must be tested before the win ranges: 253 lies above BlackWinBase and would
    // otherwise come out as Black mating in 125 plies.
    if (value == DrawEntry)
        return 0;
    // Byte 3 gives 30000 - 3 = 29997 and byte 131 gives 3 - 30000 = -29997, so a quicker mate lies
    // further from 0 for either side.
    if (value < BlackWinBase)
        return MateScore - value;
    return (value - BlackWinBase) - MateScore;
}

Move Egt4Pieces::best_move(const std::string& fen) {
    set_from_fen(fen);
    return best_move();
}

Move Egt4Pieces::best_move() {
    // Throws when the working position itself is illegal or not yet decided.
    const int current = eval(index());
    const bool white_moves = side == white;
    ManMove moves[MaxManMoves];
    const int count = collect_moves(moves);
    for (int i = 0; i < count; ++i) {
        apply(moves[i]);
        // The collected moves may leave the mover's king attacked. After apply the other side is
        // to move, so the legality test looks at exactly that king.
        if (!is_legal_position()) {
            retract(moves[i]);
            continue;
        }
        // The index comes from the working squares, so it must be taken before the move is
        // retracted. With White to move and current at 29995, a successor worth 29996 is chosen
        // and one worth 29994 is passed over.
        const int next = eval(index());
        retract(moves[i]);
        // A won position is worth one ply more than its best successor, so a strictly better
        // successor is a fastest win; in a draw any move that keeps the draw will do.
        const bool chosen = white_moves ? next > current || (current == 0 && next >= 0)
                                        : next < current || (current == 0 && next <= 0);
        if (chosen)
            return to_move(moves[i]);
    }
    // A losing side ends here. White mated in 4 plies stands at -29996, and his longest defence
    // leads to -29997, so no successor is better.
    return Move{};
}

// ---------------------------------------------------------------------------------------
// Working position

int Egt4Pieces::man_of_letter(char letter) const {
    const Piece piece = piece_from_letter(letter);
    if (piece == white_king)
        return white_king_man;
    if (piece == black_king)
        return black_king_man;
    if (piece != no_piece && piece == piece_codes[0])
        return piece1_man;
    if (piece != no_piece && piece == piece_codes[1])
        return piece2_man;
    return NoMan;
}

// Exactly one man per slot, each of the slot's kind and colour: a piece of another kind or
// colour would be read as a different ending and give plainly wrong answers, and a missing
// king has no index at all.
void Egt4Pieces::set_from_fen(const std::string& fen) {
    const auto wrong = [&fen](const char* what) {
        return std::logic_error("Egt4Pieces::fen(" + fen + ") \n" + what);
    };
    // NoSquare marks a slot as still free, which exposes a second man of the same code, and it
    // remains as the square of a piece the FEN does not contain.
    Square found[ManCount] = {NoSquare, NoSquare, NoSquare, NoSquare};
    // Without a space find returns npos, and the minimum then takes the whole text as the
    // placement.
    const std::size_t placement_end = std::min(fen.find(' '), fen.size());
    // Reading starts on a8, square 56. A full rank leaves the cursor at 64, and the slash takes
    // off 16 to reach a7, square 48.
    int cursor = 56;
    for (std::size_t i = 0; i < placement_end; ++i) {
        const char c = fen[i];
        if (c >= '1' && c <= '8') {
            cursor += c - '0';
        } else if (c == '/') {
            cursor -= 16;
        } else {
            const int man = man_of_letter(c);
            if (man == NoMan)
                throw wrong("wrong piece");
            if (cursor < 0 || cursor > 63 || found[man] != NoSquare)
                throw wrong("wrong placement");
            found[man] = cursor++;
        }
    }
    if (found[white_king_man] == NoSquare || found[black_king_man] == NoSquare)
        throw wrong("wrong placement");
    const std::size_t side_start = fen.find_first_not_of(' ', placement_end);
    // White is to move only if the second field is exactly "w"; any other text, or no field at
    // all, gives Black the move.
    const bool white_to_move = side_start != std::string::npos
                               && fen.compare(side_start, 1, "w") == 0
                               && (side_start + 1 == fen.size() || fen[side_start + 1] == ' ');
    set_position(found[0], found[1], found[2], found[3], white_to_move ? white : black);
}

// Undoes the packing of the index fields. 2065705 is 3 << 19 | 60 << 13 | 10 << 7 | 20 << 1 | 1:
// white king on triangle square 3, black king on 60, the pieces on 10 and 20, White to move. The
// remainder by 10 keeps the triangle lookup inside its ten squares.
void Egt4Pieces::set_from_index(std::uint32_t index) {
    const Square white_king = egt4::TriangleSquares[(index >> 19) % 10];
    const Square black_king = Square(index >> 13 & 63);
    const Square p1 = Square(index >> 7 & 63);
    const Square p2 = Square(index >> 1 & 63);
    // A piece sharing the black king's square stands for a captured one and goes back to NoSquare,
    // so that move generation skips it.
    set_position(white_king, black_king, p1 == black_king ? NoSquare : p1,
                 p2 == black_king ? NoSquare : p2, Side(index & 1));
}

// Stores the squares without checking them; whether the placement is legal is a separate question
// for is_legal_position.
void Egt4Pieces::set_position(Square white_king,
                              Square black_king,
                              Square piece1,
                              Square piece2,
                              Side side_to_move) {
    squares[white_king_man] = white_king;
    squares[black_king_man] = black_king;
    squares[piece1_man] = piece1;
    squares[piece2_man] = piece2;
    side = side_to_move;
}

std::uint32_t Egt4Pieces::index() const {
    return egt4::index_of(squares[0], squares[1], squares[2], squares[3], side);
}

// The king field is carried over unchanged, since a square on the diagonal is its own reflection.
// The other fields swap file and rank, b1 (1) becoming a2 (8). A captured piece stays on the black
// king's square because both are reflected alike.
std::uint32_t Egt4Pieces::diagonal_twin(std::uint32_t index) {
    const std::uint32_t king = index >> 19;
    if (!egt4::is_diagonal_position(king))
        return index;
    const auto reflect = [index](int shift) {
        return std::uint32_t(egt4::reflect_diagonal(Square(index >> shift & 63))) << shift;
    };
    return king << 19 | reflect(13) | reflect(7) | reflect(1) | (index & 1);
}

Piece Egt4Pieces::code_of(int man) const {
    switch (man) {
    case white_king_man: return white_king;
    case black_king_man: return black_king;
    case piece1_man: return piece_codes[0];
    case piece2_man: return piece_codes[1];
    default: return no_piece;
    }
}

Side Egt4Pieces::side_of(int man) const {
    return man == white_king_man ? white : man == black_king_man ? black : piece_side(code_of(man));
}

// Captured men are not filtered out, so this needs square_bb to hold an empty set for NoSquare.
Bitboard Egt4Pieces::occupancy() const {
    return square_bb[squares[0]] | square_bb[squares[1]] | square_bb[squares[2]]
           | square_bb[squares[3]];
}

Bitboard Egt4Pieces::men_of(Side s) const {
    Bitboard men = square_bb[squares[s == white ? white_king_man : black_king_man]];
    for (int man = piece1_man; man <= piece2_man; ++man)
        if (side_of(man) == s)
            men |= square_bb[squares[man]];
    return men;
}

Bitboard Egt4Pieces::piece_attacks(int man, Bitboard occupied) const {
    const Square s = squares[man];
    // A captured piece attacks nothing, and its square must not reach the attack tables.
    if (s == NoSquare)
        return 0;
    switch (piece_kind(code_of(man))) {
    case knight: return attack_tables->knight_attacks(s);
    case bishop: return attack_tables->bishop_attacks(s, occupied);
    case rook: return attack_tables->rook_attacks(s, occupied);
    case queen: return attack_tables->queen_attacks(s, occupied);
    default: return 0;
    }
}

// Looks at the two pieces only. An attack by the other king is covered by the adjacency test in
// is_legal_position.
bool Egt4Pieces::attacks_king_of(Side victim) const {
    const Square king = squares[victim == white ? white_king_man : black_king_man];
    const Bitboard occupied = occupancy();
    for (int man = piece1_man; man <= piece2_man; ++man)
        if (side_of(man) != victim && (piece_attacks(man, occupied) & square_bb[king]))
            return true;
    return false;
}

bool Egt4Pieces::is_legal_position() const {
    const bool kings_touch =
        attack_tables->king_attacks(squares[white_king_man]) & square_bb[squares[black_king_man]];
    // The king of the side that has just moved may not be attacked; the side to move may well be
    // in check.
    return !kings_touch && !attacks_king_of(side ^ 1);
}

// Pieces first, then the king, each in ascending order of destination: best_move picks the
// first of equally good moves, so this order decides which one is played.
int Egt4Pieces::collect_moves(ManMove* out) const {
    const Bitboard occupied = occupancy();
    const int own_king = side == white ? white_king_man : black_king_man;
    // The kings are men 0 and 1, so flipping the lowest bit gives the other one.
    const int enemy_king = own_king ^ 1;
    // The enemy king's square is barred as well, so no move captures a king. An enemy piece is not
    // barred, which is how captures arise.
    const Bitboard blocked = men_of(side) | square_bb[squares[enemy_king]];
    int count = 0;
    const auto add_moves = [&](int man, Bitboard targets) {
        while (targets) {
            const Square to = pop_lowest(targets);
            std::uint8_t captured = NoMan;
            // Own men were taken out of the targets, so a man found here belongs to the enemy.
            for (int victim = piece1_man; victim <= piece2_man; ++victim)
                if (squares[victim] == to)
                    captured = std::uint8_t(victim);
            out[count++] =
                ManMove{std::uint8_t(man), std::uint8_t(squares[man]), std::uint8_t(to), captured};
        }
    };
    for (int man = piece1_man; man <= piece2_man; ++man)
        if (squares[man] != NoSquare && side_of(man) == side)
            add_moves(man, piece_attacks(man, occupied) & ~blocked);
    add_moves(own_king, attack_tables->king_attacks(squares[own_king]) & ~blocked);
    return count;
}

// The side that moved last is the side not to move. Each way back is produced plain and, for
// every captured enemy piece, as the capture that took it.
int Egt4Pieces::collect_unmoves(ManMove* out) const {
    // Walking back uses the ordinary attack sets, because these pieces and the king can return the
    // way they came. Origins must be empty squares. A knight with two free origins, while the one
    // enemy piece is captured, gives four entries: two plain and two as captures.
    const Side mover = side ^ 1;
    const Bitboard occupied = occupancy();
    int count = 0;
    const auto add_unmoves = [&](int man, Bitboard origins) {
        const Square to = squares[man];
        while (origins) {
            const std::uint8_t from = std::uint8_t(pop_lowest(origins));
            out[count++] = ManMove{std::uint8_t(man), from, std::uint8_t(to), NoMan};
            for (int victim = piece1_man; victim <= piece2_man; ++victim)
                if (squares[victim] == NoSquare && side_of(victim) != mover)
                    out[count++] =
                        ManMove{std::uint8_t(man), from, std::uint8_t(to), std::uint8_t(victim)};
        }
    };
    for (int man = piece1_man; man <= piece2_man; ++man)
        if (squares[man] != NoSquare && side_of(man) == mover)
            add_unmoves(man, piece_attacks(man, occupied) & ~occupied);
    const int king = mover == white ? white_king_man : black_king_man;
    add_unmoves(king, attack_tables->king_attacks(squares[king]) & ~occupied);
    return count;
}

void Egt4Pieces::apply(const ManMove& m) {
    squares[m.man] = m.to;
    if (m.captured != NoMan)
        squares[m.captured] = NoSquare;
    side ^= 1;
}

// Needs the same record that was applied: the captured man returns to the destination, where it
// had stood.
void Egt4Pieces::retract(const ManMove& m) {
    squares[m.man] = m.from;
    if (m.captured != NoMan)
        squares[m.captured] = m.to;
    side ^= 1;
}

Move Egt4Pieces::to_move(const ManMove& m) const {
    const Piece captured = m.captured == NoMan ? no_piece : code_of(m.captured);
    // With no pawns and no castling in the table, the normal move code covers each move.
    return Move(m.from, m.to, MoveCode::normal_move, code_of(m.man), captured);
}

// Finds the men by piece code, which identifies a slot because the two piece codes differ. A
// moving piece outside the ending, or a king given as captured, throws before the working position
// is touched.
Egt4Pieces::ManMove Egt4Pieces::to_man_move(Move m) const {
    ManMove result{NoMan, std::uint8_t(m.from() & 63), std::uint8_t(m.to() & 63), NoMan};
    for (int man = 0; man < ManCount; ++man) {
        if (code_of(man) == m.piece())
            result.man = std::uint8_t(man);
        if (m.capture() != no_piece && code_of(man) == m.capture())
            result.captured = std::uint8_t(man);
    }
    if (result.man == NoMan || result.captured == white_king_man
        || result.captured == black_king_man)
        throw std::logic_error("Egt4Pieces::make_move   move does not fit the ending");
    return result;
}

void Egt4Pieces::make_move(Move m) { apply(to_man_move(m)); }

// Takes the same Move that make_move was given, or one from generate_unmoves to step to a
// predecessor.
void Egt4Pieces::unmake_move(Move m) { retract(to_man_move(m)); }

// The list may hold moves that leave the own king attacked; make the move and ask
// is_legal_position to sort them out.
void Egt4Pieces::generate_moves(MoveList& list) const {
    ManMove moves[MaxManMoves];
    const int count = collect_moves(moves);
    for (int i = 0; i < count; ++i)
        list.push(to_move(moves[i]));
}

void Egt4Pieces::generate_unmoves(MoveList& list) const {
    ManMove moves[MaxManMoves];
    const int count = collect_unmoves(moves);
    for (int i = 0; i < count; ++i)
        list.push(to_move(moves[i]));
}

}  // namespace korvane
