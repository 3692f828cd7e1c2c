#include "board/magic_moves.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace korvane {

namespace {

struct MagicPair {
    std::uint64_t magic;
    unsigned shift;
};

// Multipliers found offline by tools/find_magics (fixed seed, so they can be reproduced).
// Each is collision-free for its shift: occupancies with different attack sets never share
// an index. The shift gives 64 minus the index width, which equals the mask width except
// for bishop d4 (10 bits for 9), rook e8 (12 for 11) and rook f6 (11 for 10).
// clang-format off
constexpr MagicPair BishopMagics[64] = {
    {0x014501040C040041, 58}, {0x210204210A020000, 59},  // a1 b1
    {0x2C24080595000400, 59}, {0x0008084101603040, 59},  // c1 d1
    {0x2402021000803003, 59}, {0x000101201000A004, 59},  // e1 f1
    {0x8004A41008041100, 59}, {0x3006820180A01815, 58},  // g1 h1
    {0x0100880248021C20, 59}, {0x0020103000908284, 59},  // a2 b2
    {0x0200840802144444, 59}, {0x0400840400844480, 59},  // c2 d2
    {0x480402021040440C, 59}, {0x0040051108400000, 59},  // e2 f2
    {0x201200420220220A, 59}, {0x0003090080900800, 59},  // g2 h2
    {0x6020034102021204, 59}, {0x2010800810411040, 59},  // a3 b3
    {0x8150000204041420, 57}, {0x020C0384C0408000, 57},  // c3 d3
    {0x000410C202020000, 57}, {0x0802020410420804, 57},  // e3 f3
    {0x0410A80044100802, 59}, {0x1800A21344040464, 59},  // g3 h3
    {0x2028243020051004, 59}, {0x0089202204381224, 59},  // a4 b4
    {0x8020900302040014, 57}, {0x8000401004010202, 54},  // c4 d4
    {0x0041010008104000, 55}, {0x4010008001004100, 57},  // e4 f4
    {0x80A4518045080128, 59}, {0x0082002024411841, 59},  // g4 h4
    {0x0008200800848800, 59}, {0x4041046200200801, 59},  // a5 b5
    {0x4104002080040103, 57}, {0x800C400A00002200, 55},  // c5 d5
    {0x00204240C0040100, 55}, {0x1C00820080541010, 57},  // e5 f5
    {0x0201024210840100, 59}, {0x0482060048082C10, 59},  // g5 h5
    {0x0008020220C01000, 59}, {0xA0010501A0081088, 59},  // a6 b6
    {0x0002008020800400, 57}, {0x2C22084204800800, 57},  // c6 d6
    {0x058060020C000080, 57}, {0x1040489804811240, 57},  // e6 f6
    {0x2402A80224048089, 59}, {0x0810040040900440, 59},  // g6 h6
    {0x004494A420205000, 59}, {0x8040840402020100, 59},  // a7 b7
    {0x80008D0098440005, 59}, {0x8000220084040480, 59},  // c7 d7
    {0x000469D022088001, 59}, {0x0022200842182011, 59},  // e7 f7
    {0x42A0040108011220, 59}, {0x0008022084090803, 59},  // g7 h7
    {0x0000A40048182840, 58}, {0xA0402A2628020808, 59},  // a8 b8
    {0x0021895484008800, 59}, {0x2880000100208804, 59},  // c8 d8
    {0x1000547412920608, 59}, {0x0010144154188080, 59},  // e8 f8
    {0x0819102022240040, 59}, {0x20408801040420C8, 58},  // g8 h8
};

constexpr MagicPair RookMagics[64] = {
    {0x108001228011C002, 52}, {0x0040100020004000, 53},  // a1 b1
    {0x0880100080082002, 53}, {0x2280100208000480, 53},  // c1 d1
    {0x0200208804820010, 53}, {0x0300040001002802, 53},  // e1 f1
    {0x0880020001000080, 53}, {0x0200002211008444, 52},  // g1 h1
    {0x0000800B68844000, 53}, {0x4010400050002000, 54},  // a2 b2
    {0x0126004310220080, 54}, {0x0280808008001000, 54},  // c2 d2
    {0x0468800800040081, 54}, {0x1882001004090200, 54},  // e2 f2
    {0x0003010200040100, 54}, {0x0001002484410012, 53},  // g2 h2
    {0x0040008000402080, 53}, {0x0490004000200042, 54},  // a3 b3
    {0x4001010020001040, 54}, {0x080042000A002012, 54},  // c3 d3
    {0x0072110005000800, 54}, {0x4085010002840008, 54},  // e3 f3
    {0x0000010100020004, 54}, {0x0044020004004081, 53},  // g3 h3
    {0x2000C00880008B62, 53}, {0x0380400280200480, 54},  // a4 b4
    {0x0080100080802000, 54}, {0x0010000900210013, 54},  // c4 d4
    {0xA188020040400400, 54}, {0x1200020080040080, 54},  // e4 f4
    {0x4021002100220004, 54}, {0x50000B8200204403, 53},  // g4 h4
    {0x0440002058800080, 53}, {0x0810004000402000, 54},  // a5 b5
    {0x0204200084801000, 54}, {0x0010080480801001, 54},  // c5 d5
    {0x0001001005000801, 54}, {0x110A001102000408, 54},  // e5 f5
    {0x0010080104002290, 54}, {0x040201008600004C, 53},  // g5 h5
    {0x0020954000608004, 53}, {0x0810002000544000, 54},  // a6 b6
    {0x0020002010008080, 54}, {0x0813C00822020011, 54},  // c6 d6
    {0x3200040008008080, 54}, {0x0000082110024004, 53},  // e6 f6
    {0x0008225001040008, 54}, {0x8010030462820004, 53},  // g6 h6
    {0x8121008002E44500, 53}, {0x0000200040100140, 54},  // a7 b7
    {0x0005842000100880, 54}, {0x00000B0022100100, 54},  // c7 d7
    {0x0208040008028080, 54}, {0x0442000984100200, 54},  // e7 f7
    {0x1A08010810020400, 54}, {0x1044118C0100E200, 53},  // g7 h7
    {0x0000201080010041, 52}, {0x0005002440008015, 53},  // a8 b8
    {0x0064C10188102005, 53}, {0x040010000500A109, 53},  // c8 d8
    {0x0812002046011082, 52}, {0x1021000400020803, 53},  // e8 f8
    {0x0001000484020015, 53}, {0x82010000820C2145, 52},  // g8 h8
};
// clang-format on

struct Direction {
    int file_step;
    int rank_step;
};

constexpr Direction BishopDirections[4] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
constexpr Direction RookDirections[4] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};

constexpr bool on_board(int file, int rank) {
    return file >= 0 && file < 8 && rank >= 0 && rank < 8;
}

// A byte selects the attack set, so a square may have at most 256 distinct sets.
constexpr std::size_t MaxSetsPerSquare = 256;

}  // namespace

Bitboard walk_attacks(Slider slider, Square s, Bitboard occupancy) {
    const Direction* directions = slider == Slider::bishop ? BishopDirections : RookDirections;
    Bitboard attacks = 0;
    for (int d = 0; d < 4; ++d) {
        const Direction step = directions[d];
        int file = file_of(s) + step.file_step;
        int rank = rank_of(s) + step.rank_step;
        for (; on_board(file, rank); file += step.file_step, rank += step.rank_step) {
            const Bitboard target = square_bb[make_square(file, rank)];
            attacks |= target;
            if (occupancy & target)
                break;
        }
    }
    return attacks;
}

Bitboard relevant_mask(Slider slider, Square s) {
    if (slider == Slider::bishop)
        return walk_attacks(Slider::bishop, s, 0) & ~EdgeSquares;
    const Bitboard file = file_bb(file_of(s)) & ~Ranks18;
    const Bitboard rank = rank_bb(rank_of(s)) & ~FilesAH;
    return (file | rank) & ~square_bb[s];
}

MagicMoves::MagicMoves() {
    StorageOffsets offsets[128];
    for (Square s = 0; s < 64; ++s) {
        rook[s].mask = relevant_mask(Slider::rook, s);
        bishop[s].mask = relevant_mask(Slider::bishop, s);
    }
    for (Square s = 0; s < 64; ++s) {
        bishop[s].magic = BishopMagics[s].magic;
        bishop[s].shift = BishopMagics[s].shift;
        rook[s].magic = RookMagics[s].magic;
        rook[s].shift = RookMagics[s].shift;
    }
    build(Slider::bishop, bishop, offsets, "MagicMoves error(1) in constructor");
    build(Slider::rook, rook, offsets + 64, "MagicMoves error(2) in constructor");
    point_into_storage(offsets);
}

MagicMoves::MagicMoves(const MagicMoves& other)
    : index_storage(other.index_storage), set_storage(other.set_storage) {
    StorageOffsets offsets[128];
    for (Square s = 0; s < 64; ++s) {
        bishop[s] = other.bishop[s];
        rook[s] = other.rook[s];
        offsets[s] = {std::uint32_t(other.bishop[s].index_bytes - other.index_storage.data()),
                      std::uint32_t(other.bishop[s].attack_sets - other.set_storage.data())};
        offsets[64 + s] = {std::uint32_t(other.rook[s].index_bytes - other.index_storage.data()),
                           std::uint32_t(other.rook[s].attack_sets - other.set_storage.data())};
    }
    point_into_storage(offsets);
}

MagicMoves& MagicMoves::operator=(const MagicMoves& other) {
    if (this != &other) {
        MagicMoves copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Tables of one slider type; a square whose construction fails its checks stops the
// engine's start-up, as lookups on it would return wrong attack sets.
void MagicMoves::build(Slider slider,
                       SquareTable* tables,
                       StorageOffsets* offsets,
                       const char* error) {
    bool consistent = true;
    for (Square s = 0; s < 64; ++s)
        consistent &= build_square(slider, s, tables[s], offsets[s]);
    if (!consistent)
        throw std::logic_error(error);
}

// Hashes every subset of the mask into a full table of attack sets, then keeps only the
// distinct sets and, per index, the byte that selects one of them. Returns false when two
// occupancies with different attacks share an index or a byte cannot select every set.
bool MagicMoves::build_square(Slider slider,
                              Square s,
                              SquareTable& table,
                              StorageOffsets& offsets) {
    const std::uint32_t size = index_count(table);
    std::vector<Bitboard> full(size, 0);
    bool collision_free = true;
    Bitboard subset = 0;
    do {
        const Bitboard attacks = walk_attacks(slider, s, subset);
        Bitboard& entry = full[(subset * table.magic) >> (table.shift & 63)];
        collision_free &= entry == 0 || entry == attacks;
        entry = attacks;
        subset = (subset - table.mask) & table.mask;
    } while (subset != 0);

    std::vector<Bitboard> sets = full;
    std::sort(sets.begin(), sets.end());
    sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
    if (sets.size() > MaxSetsPerSquare)
        return false;

    offsets = {std::uint32_t(index_storage.size()), std::uint32_t(set_storage.size())};
    for (const Bitboard entry : full) {
        const auto position = std::lower_bound(sets.begin(), sets.end(), entry) - sets.begin();
        index_storage.push_back(std::uint8_t(position));
    }
    set_storage.insert(set_storage.end(), sets.begin(), sets.end());
    table.attack_set_count = int(sets.size());
    return collision_free && index_storage.size() - offsets.index_offset == size;
}

// The storage vectors only stop growing once every square is built, so the pointers are
// taken last.
void MagicMoves::point_into_storage(const StorageOffsets* offsets) {
    for (Square s = 0; s < 64; ++s) {
        bishop[s].index_bytes = index_storage.data() + offsets[s].index_offset;
        bishop[s].attack_sets = set_storage.data() + offsets[s].set_offset;
        rook[s].index_bytes = index_storage.data() + offsets[64 + s].index_offset;
        rook[s].attack_sets = set_storage.data() + offsets[64 + s].set_offset;
    }
}

}  // namespace korvane
