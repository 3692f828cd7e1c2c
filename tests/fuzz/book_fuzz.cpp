// Arbitrary bytes as an opening book file. Whatever the file holds, probes never crash,
// a sorted file yields exactly the records of the asked key, a probe answers 0 or the move
// of a record of that key with a weight, and a book move is only ever turned into a legal
// move of the position (or refused).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "book/book.h"
#include "tests/fuzz/fuzz_support.h"

namespace korvane::fuzz {
namespace {

constexpr std::uint64_t StartPositionKey = 0x463B96181691FC9CULL;
// Records looked at per input: enough to reach into a file of any size, few enough to
// keep every run fast.
constexpr std::size_t RecordsExamined = 12;

// Castling both ways, promotions, en passant and a Chess960 back rank.
constexpr const char* PositionFens[] = {
    StartPositionFen,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
    "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w BGbg - 0 1",
};

// One scratch file per fuzzing process, rewritten for every input.
const std::string& book_path() {
    static const std::string path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvane_book_fuzz_XXXXXX").string();
        require(mkdtemp(pattern.data()) != nullptr, "no scratch directory");
        return pattern + "/book.bin";
    }();
    return path;
}

BookRecord record_at(const std::uint8_t* data, std::size_t index) {
    auto big_endian = [&](std::size_t offset, int count) {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 8 | data[index * BookRecordBytes + offset + std::size_t(i)];
        return value;
    };
    return BookRecord{big_endian(0, 8), std::uint16_t(big_endian(8, 2)),
                      std::uint16_t(big_endian(10, 2)), std::uint32_t(big_endian(12, 4))};
}

struct BookBytes {
    std::vector<BookRecord> records;  // every whole record of the file
    bool sorted = true;

    BookBytes(const std::uint8_t* data, std::size_t size) {
        for (std::size_t i = 0; i < size / BookRecordBytes; ++i) {
            records.push_back(record_at(data, i));
            if (i > 0 && records[i - 1].key > records[i].key)
                sorted = false;
        }
    }

    std::vector<BookRecord> of_key(std::uint64_t key) const {
        std::vector<BookRecord> found;
        for (const BookRecord& r : records)
            if (r.key == key)
                found.push_back(r);
        return found;
    }
};

std::vector<std::uint64_t> keys_to_probe(const BookBytes& bytes) {
    std::vector<std::uint64_t> keys = {StartPositionKey, 0, ~std::uint64_t(0)};
    const std::size_t n = bytes.records.size();
    for (std::size_t i = 0; i < n && i < RecordsExamined; ++i) {
        const std::uint64_t key = bytes.records[i * n / RecordsExamined % n].key;
        keys.insert(keys.end(), {key, key - 1, key + 1});
    }
    return keys;
}

void check_records_of(Book& book, const BookBytes& bytes, std::uint64_t key) {
    const std::vector<BookRecord> found = book.records_of(key);
    for (const BookRecord& r : found)
        require(r.key == key, "records_of gave a record of another key");
    if (!bytes.sorted)
        return;
    const std::vector<BookRecord> expected = bytes.of_key(key);
    require(found.size() == expected.size(), "records_of missed records of a sorted book");
    for (std::size_t i = 0; i < found.size(); ++i)
        require(found[i].move == expected[i].move && found[i].weight == expected[i].weight,
                "records_of gave the records of a sorted book out of order");
}

void check_probe(Book& book, const BookBytes& bytes, std::uint64_t key) {
    const BookMove move = book.probe(key);
    if (move == 0)
        return;
    bool named = false;
    for (const BookRecord& r : bytes.of_key(key))
        named = named || (r.weight > 0 && book_move_of(r.move) == move);
    require(named, "probe answered a move no weighted record of the key holds");
}

// A book move becomes a legal move of the position or nothing; the legal move can be made
// and taken back like any other.
void check_book_move(ChessPosition& position, BookMove move) {
    book_move_to_move(position, move);
    const Move legal = legal_book_move(position, move);
    if (legal.is_null())
        return;
    bool listed = false;
    for (const Move m : legal_moves(position))
        listed = listed || m == legal;
    require(listed, position.to_fen() + ": book move " + std::to_string(move)
                        + " turned into a move the generator does not give");
    const std::string fen = position.to_fen();
    make_move(position, legal);
    require_matches_fresh_position(position, fen + " book move " + move_text(legal, true));
    unmake_move(position);
    require(position.to_fen() == fen, fen + ": book move not taken back");
}

void check_answer_for(Book& book, ChessPosition& position) {
    for (const bool chess960 : {false, true}) {
        const std::string text = book.move_text_for(position, chess960);
        if (!text.empty())
            require(!legal_move_from_text(position, text).is_null(),
                    position.to_fen() + ": book answered the illegal move " + text);
    }
}

void check_positions(Book& book, const BookBytes& bytes) {
    for (const char* fen : PositionFens) {
        ChessPosition position(test::board_tables());
        position.fen(fen);
        for (std::size_t i = 0; i < bytes.records.size() && i < RecordsExamined; ++i) {
            check_book_move(position, book_move_of(bytes.records[i].move));
            check_book_move(position, BookMove(bytes.records[i].move));
        }
        check_answer_for(book, position);
    }
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    {
        std::ofstream file(fuzz::book_path(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        fuzz::require(bool(file), "cannot write the scratch book");
    }
    Book book;
    book.seed(size);
    book.open(fuzz::book_path());
    fuzz::require(book.size() == std::int64_t(size / BookRecordBytes * BookRecordBytes),
                  "book size is not the length of its whole records");
    const fuzz::BookBytes bytes(data, size);
    for (const std::uint64_t key : fuzz::keys_to_probe(bytes)) {
        fuzz::check_records_of(book, bytes, key);
        fuzz::check_probe(book, bytes, key);
    }
    fuzz::check_positions(book, bytes);
    return 0;
}
