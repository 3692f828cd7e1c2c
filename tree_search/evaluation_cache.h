#pragma once

// Remembers the rounded static evaluations of recently searched positions, so that a position
// the search meets again (re-searches after a reduction or with a wider window, the
// single-reply test and the move loop visiting the same children, transpositions in the
// quiescence search) is not evaluated a second time.
//
// The static evaluation is a function of the placement, the side to move and whether each
// side still has a castling right, so a remembered value stays right for as long as it is
// kept: nothing needs clearing between searches. An entry is found by the position key and
// confirmed by a check word folded from the occupancy, the castling rights and the side. Two
// positions with the same occupancy therefore share an entry only if they agree in side and
// rights and their 64-bit keys collide. Entries are always replaced.

#include <cstdint>
#include <memory>
#include <optional>

#include "board/chess_position.h"
#include "platform/prefetch.h"

namespace korvane {

class EvaluationCache {
public:
    // 256 KiB of 16-byte entries, which stay in the second-level cache. Four times as many
    // catch a few more repeats but cost more in cache and address-translation misses than
    // they save.
    static constexpr std::uint32_t Size = 1u << 14;

    EvaluationCache() : entries(std::make_unique<Entry[]>(Size)) {}

    std::optional<int> find(const ChessPosition& position, std::uint64_t key) const {
        const Entry& entry = entries[slot(key)];
        if (entry.key != key || entry.check != check_word(position) || key == 0)
            return std::nullopt;
        return entry.score;
    }

    // A hint that the entry of `key` will be read soon.
    void prefetch(std::uint64_t key) const { korvane::prefetch(&entries[slot(key)]); }

    void store(const ChessPosition& position, std::uint64_t key, int score) {
        entries[slot(key)] = Entry{key, check_word(position), score};
    }

    void clear() {
        for (std::uint32_t i = 0; i < Size; ++i)
            entries[i] = Entry{};
    }

private:
    // The empty entry has key 0; a position whose key is 0 is simply never found.
    struct Entry {
        std::uint64_t key = 0;
        std::uint32_t check = 0;
        std::int32_t score = 0;
    };
    static_assert(sizeof(Entry) == 16);

    std::unique_ptr<Entry[]> entries;

    static std::uint32_t slot(std::uint64_t key) { return std::uint32_t(key) & (Size - 1); }

    // With equal occupancy the fold is equal, so the word then tells apart exactly the
    // positions that differ in side to move or castling rights (bits 0-15 rights, 16 side).
    static std::uint32_t check_word(const ChessPosition& position) {
        const Bitboard occupancy = position.occupancy();
        const std::uint32_t fold = std::uint32_t(occupancy) ^ std::uint32_t(occupancy >> 32);
        const std::uint32_t rights = position.state().castling_rights;
        return fold ^ (rights | std::uint32_t(position.side_to_move()) << 16);
    }
};

}  // namespace korvane
