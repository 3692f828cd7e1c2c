/*
 * Checks how an opening book file is opened, searched and drawn from, down to damaged and
 * unreadable files. The weighted choice is first tested alone on records in memory; the other
 * tests write a small file into a scratch directory, open it and ask for a key's records or for
 * one move drawn among them. Move 0 stands for no answer throughout, whether the key is absent,
 * its weights are zero or the file cannot be read. The fixture gives each test a fresh directory
 * and a fresh, unopened book, so a test must open a file before it can expect a move.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "book/book.h"
#include "book_test_files.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_directory.h"

namespace korvane {
namespace {

using test::book_move;
using test::ScratchDirectory;
using test::write_book;
using test::write_file;

// All records share key 7, so they form one run, and the destination square 20 + i tells which
// record was drawn. A list of more than 44 weights would run past square 63.
std::vector<BookRecord> records_with_weights(const std::vector<std::uint16_t>& weights) {
    std::vector<BookRecord> records;
    for (std::size_t i = 0; i < weights.size(); ++i)
        records.push_back({7, book_move(12, static_cast<int>(20 + i)), weights[i], 0});
    return records;
}

// ---------------------------------------------------------------- weighted choice

struct WeightCase {
    const char* name;
    std::vector<std::uint16_t> weights;
};

// The framework finds this overload through the namespace of the argument, so it has to stay
// beside the struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const WeightCase& c, std::ostream* os) { *os << c.name; }

class WeightedChoiceTest : public ::testing::TestWithParam<WeightCase> {};

// Feeds in every draw from 0 to total - 1 instead of sampling, so the shares are exact: weights 1,
// 2, 3, 4 must own 1, 2, 3 and 4 of the 10 draws. Which draw belongs to which record is left open.
TEST_P(WeightedChoiceTest, EveryRecordOwnsExactlyAsManyDrawsAsItsWeight) {
    const std::vector<BookRecord> records = records_with_weights(GetParam().weights);
    // 64 bits wide, because the heaviest case adds up to 131071, beyond what a 16-bit weight can
    // hold.
    std::uint64_t total = 0;
    for (const BookRecord& record : records)
        total += record.weight;

    std::vector<std::uint64_t> owned(records.size(), 0);
    for (std::uint64_t r = 0; r < total; ++r) {
        const int k = choose_weighted(records, r);
        // Must stop the test here: -1 converted to an index would write far outside owned.
        ASSERT_GE(k, 0) << "r = " << r;
        ++owned[static_cast<std::size_t>(k)];
    }
    for (std::size_t k = 0; k < records.size(); ++k)
        EXPECT_EQ(owned[k], records[k].weight) << "record " << k;
    // The first draw past the end belongs to no record. With all weights zero the total is 0, the
    // loop above does not run, and draw 0 itself must give -1.
    EXPECT_EQ(choose_weighted(records, total), -1);
}

INSTANTIATE_TEST_SUITE_P(Weights,
                         WeightedChoiceTest,
                         ::testing::Values(WeightCase{"Single", {1}},
                                           WeightCase{"Ascending", {1, 2, 3, 4}},
                                           WeightCase{"ZeroWeightsInBetween", {0, 5, 0, 1, 0}},
                                           WeightCase{"AllZero", {0, 0, 0}},
                                           WeightCase{"HeavyAndLight", {65535, 1, 65535}}),
                         test::CaseName());

// ---------------------------------------------------------------- probes of small files

class BookFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs without its
    // directory.
    void SetUp() override { ASSERT_TRUE(dir.ok()) << "cannot create a temporary directory"; }

    // Each call uses the same file name, so a second call in one test replaces the earlier book.
    // The trailing bytes follow the last record unchanged.
    std::string write(const std::vector<BookRecord>& records, const std::string& trailing = "") {
        const std::string path = dir.path("book.bin");
        write_book(path, records, trailing);
        return path;
    }

    // Declared before the book so that it is destroyed after it.
    ScratchDirectory dir;
    Book book;
};

TEST_F(BookFileTest, MovesArePlayedInProportionToTheirWeights) {
    // The weights sum to 20, the divisor used for p below. Over 40000 draws the moves are expected
    // 2000, 0, 6000, 12000 and 20000 times.
    const std::vector<std::uint16_t> weights = {1, 0, 3, 6, 10};
    book.open(write(records_with_weights(weights)));
    book.seed(12345);

    const int draws = 40000;
    std::vector<int> played(weights.size(), 0);
    for (int i = 0; i < draws; ++i) {
        const BookMove move = book.probe(7);
        // The low six bits are the destination. A probe that answered 0 is caught here, before the
        // subtraction below could give a negative index.
        ASSERT_GE(move & 63, 20);
        ++played[static_cast<std::size_t>((move & 63) - 20)];
    }
    EXPECT_EQ(played[1], 0) << "a move of weight 0 was played";
    for (std::size_t k = 0; k < weights.size(); ++k) {
        const double p = weights[k] / 20.0;
        const double expected = p * draws;
        const double sigma = std::sqrt(draws * p * (1 - p));
        // Five standard deviations plus one: for weight 10 sigma is 100, so 19499 to 20501 passes.
        // Weight 0 would still be allowed one draw by this, hence the exact check above.
        EXPECT_NEAR(played[k], expected, 5 * sigma + 1) << "move " << k;
    }
}

TEST_F(BookFileTest, ProbeFindsEveryRecordOfAKeyWhereverTheRunLies) {
    // Books of every size up to 40 records, keys drawn from a small range so that runs of
    // equal keys are long and sit anywhere, checked against a plain filter of the records.
    std::mt19937_64 random(99);
    for (int count = 0; count <= 40; ++count) {
        std::vector<BookRecord> records;
        for (int i = 0; i < count; ++i) {
            // Evaluated from left to right: a number from 0 to 5, moved into the top four bits of
            // the key.
            const std::uint64_t key = random() % 6 * 0x1000000000000000ULL;
            records.push_back({key, book_move(i, i + 1), static_cast<std::uint16_t>(i), 0});
        }
        // The book format keeps records in ascending key order. A stable sort leaves records of
        // equal key in the order they were made, and records_of must return them in file order.
        std::stable_sort(records.begin(), records.end(),
                         [](const auto& a, const auto& b) { return a.key < b.key; });
        book.open(write(records));
        for (std::uint64_t key = 0; key < 7; ++key) {
            // Keys 0 to 5 may be present. The seventh probe is 6 * 2^60 - 1, or
            // 0x5FFFFFFFFFFFFFFF, which lies above each stored key and must find nothing.
            const std::uint64_t probed_key = key * 0x1000000000000000ULL - (key == 6);
            std::vector<BookRecord> expected;
            std::copy_if(records.begin(), records.end(), std::back_inserter(expected),
                         [&](const BookRecord& r) { return r.key == probed_key; });
            const std::vector<BookRecord> found = book.records_of(probed_key);
            ASSERT_EQ(found.size(), expected.size()) << count << " records, key " << key;
            for (std::size_t i = 0; i < found.size(); ++i)
                EXPECT_EQ(found[i].move, expected[i].move) << count << " records, key " << key;
        }
    }
}

// The run fills records 3 to 27 of 29, so the middle record, 14, already has the wanted key. A
// search that stopped at its first hit would miss the 11 records before it.
TEST_F(BookFileTest, AKeyInTheMiddleOfALongRunYieldsTheWholeRun) {
    std::vector<BookRecord> records;
    for (int i = 0; i < 3; ++i)
        records.push_back({1, book_move(0, 1), 1, 0});
    for (int i = 0; i < 25; ++i)
        records.push_back({5, book_move(8, i + 16), 1, 0});
    records.push_back({9, book_move(0, 2), 1, 0});
    book.open(write(records));

    const std::vector<BookRecord> run = book.records_of(5);
    ASSERT_EQ(run.size(), 25u);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(run[static_cast<std::size_t>(i)].move, book_move(8, i + 16));
}

TEST_F(BookFileTest, ASingleRecordIsAlwaysTheAnswer) {
    book.open(write({{0x463B96181691FC9CULL, book_move(12, 28), 1, 0}}));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(book.probe(0x463B96181691FC9CULL), book_move(12, 28));
    // The keys one below and one above the stored key must not match, so the nearest record is no
    // substitute for an equal one.
    EXPECT_EQ(book.probe(0x463B96181691FC9BULL), 0);
    EXPECT_EQ(book.probe(0x463B96181691FC9DULL), 0);
}

struct PromotionCase {
    const char* name;
    int promotion;
    BookMove expected;
};

void PrintTo(const PromotionCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to an existing fixture; TestWithParam would bring in a
// second testing::Test base.
class BookPromotionTest : public BookFileTest,
                          public ::testing::WithParamInterface<PromotionCase> {};

TEST_P(BookPromotionTest, PromotionPieceIsKeptOnlyWhenItNamesAPiece) {
    const std::uint16_t field = book_move(52, 60, GetParam().promotion);
    book.open(write({{3, field, 1, 0}}));
    // The same field is decoded twice, once through a file and once directly, and both must agree.
    // Values 5 to 7 lose the promotion but keep the squares.
    EXPECT_EQ(book.probe(3), GetParam().expected);
    EXPECT_EQ(book_move_of(field), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Pieces,
                         BookPromotionTest,
                         ::testing::Values(PromotionCase{"None", 0, book_move(52, 60)},
                                           PromotionCase{"Knight", 1, book_move(52, 60, 1)},
                                           PromotionCase{"Bishop", 2, book_move(52, 60, 2)},
                                           PromotionCase{"Rook", 3, book_move(52, 60, 3)},
                                           PromotionCase{"Queen", 4, book_move(52, 60, 4)},
                                           PromotionCase{"FiveDropped", 5, book_move(52, 60)},
                                           PromotionCase{"SixDropped", 6, book_move(52, 60)},
                                           PromotionCase{"SevenDropped", 7, book_move(52, 60)}),
                         test::CaseName());

TEST_F(BookFileTest, TheTopBitOfTheMoveFieldIsDropped) {
    // The OR yields an int, so the cast is needed for the braces to accept it as a 16-bit field.
    book.open(write({{3, static_cast<std::uint16_t>(0x8000 | book_move(12, 28)), 1, 0}}));
    EXPECT_EQ(book.probe(3), book_move(12, 28));
}

TEST_F(BookFileTest, RecordsThatAllWeighZeroGiveNoMove) {
    // The neighbouring keys have weight, so a draw that strayed out of the run of key 3 would
    // return a move and be noticed. The two zero-weight records are still found by records_of.
    book.open(write({{2, book_move(1, 2), 4, 0},
                     {3, book_move(12, 28), 0, 0},
                     {3, book_move(12, 20), 0, 0},
                     {4, book_move(1, 2), 4, 0}}));
    EXPECT_EQ(book.records_of(3).size(), 2u);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(book.probe(3), 0);
}

TEST_F(BookFileTest, TrailingBytesAreNotARecord) {
    // The 15 trailing bytes start like a record of key 9, which must not be read.
    const std::string trailing = test::record_bytes({9, book_move(1, 2), 1, 0}).substr(0, 15);
    book.open(write({{2, book_move(1, 2), 1, 0}, {5, book_move(12, 28), 1, 0}}, trailing));
    // size() counts bytes of whole records: the file holds 47 bytes, of which 2 * 16 = 32 count.
    EXPECT_EQ(book.size(), 32);
    EXPECT_EQ(book.probe(5), book_move(12, 28));
    EXPECT_EQ(book.probe(9), 0);
}

TEST_F(BookFileTest, AnEmptyFileOpensAndGivesNoMoves) {
    const std::string path = dir.path("empty.bin");
    write_file(path, "");
    book.open(path);
    EXPECT_EQ(book.size(), 0);
    EXPECT_EQ(book.probe(0), 0);
    EXPECT_EQ(book.probe(0x463B96181691FC9CULL), 0);
}

TEST_F(BookFileTest, AFileShorterThanOneRecordGivesNoMoves) {
    const std::string path = dir.path("short.bin");
    // Twelve bytes hold the full key, move and weight of a record and lack just its last four
    // bytes. A reader that ignored the short length would therefore answer key 0 with e2e4.
    write_file(path, test::record_bytes({0, book_move(12, 28), 1, 0}).substr(0, 12));
    book.open(path);
    EXPECT_EQ(book.size(), 0);
    EXPECT_EQ(book.probe(0), 0);
}

TEST_F(BookFileTest, ABookNeverOpenedGivesNoMoves) {
    EXPECT_FALSE(book.is_open());
    EXPECT_EQ(book.size(), 0);
    EXPECT_EQ(book.probe(0), 0);
}

struct UnreadablePathCase {
    const char* name;
    const char* file_name;  // relative to the test's directory; "." is the directory itself
};

void PrintTo(const UnreadablePathCase& c, std::ostream* os) { *os << c.name; }

class UnreadableBookTest : public BookFileTest,
                           public ::testing::WithParamInterface<UnreadablePathCase> {};

TEST_P(UnreadableBookTest, OpenFailsWithTheBookMessageAndTheOldBookIsGone) {
    // A working book comes first, so that the failing open has something to discard.
    book.open(write({{5, book_move(12, 28), 1, 0}}));
    ASSERT_EQ(book.probe(5), book_move(12, 28));

    // On POSIX systems a directory can be opened for reading although it cannot be read, so
    // opening alone does not reveal that case.
    const std::string path = dir.path(GetParam().file_name);
    try {
        book.open(path);
        FAIL() << "open did not throw";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), "Book::open() open " + path + " failed (1)");
    }
    // The new path is kept even though opening it failed, while the moves of the earlier book no
    // longer answer.
    EXPECT_EQ(book.path(), path);
    EXPECT_FALSE(book.is_open());
    EXPECT_EQ(book.probe(5), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths,
                         UnreadableBookTest,
                         ::testing::Values(UnreadablePathCase{"MissingFile", "missing.bin"},
                                           UnreadablePathCase{"MissingFolder",
                                                              "no such folder/book.bin"},
                                           UnreadablePathCase{"Directory", "."}),
                         test::CaseName());

TEST_F(BookFileTest, APathWithBlanksOpens) {
    const std::string path = dir.path("my opening book.bin");
    write_book(path, {{5, book_move(12, 28), 1, 0}});
    book.open(path);
    EXPECT_EQ(book.path(), path);
    EXPECT_EQ(book.probe(5), book_move(12, 28));
}

TEST_F(BookFileTest, ABookCutShortAfterOpeningGivesNoMoveAndRecoversWhenRestored) {
    std::vector<BookRecord> records;
    for (std::uint64_t key = 1; key <= 64; ++key)
        records.push_back({key, book_move(12, 28), 1, 0});
    const std::string path = write(records);
    book.open(path);
    ASSERT_EQ(book.probe(60), book_move(12, 28));

    // Leaves 10 whole records and 5 bytes of the next, while the book was opened at 64 records.
    // The record of key 60 began at byte 59 * 16 = 944 and is gone. Keys that survive may be found
    // or missed, but no probe may return a wrong move.
    std::filesystem::resize_file(path, 16 * 10 + 5);
    for (std::uint64_t key = 1; key <= 64; ++key) {
        const BookMove move = book.probe(key);
        EXPECT_TRUE(move == 0 || move == book_move(12, 28)) << "key " << key;
    }
    EXPECT_EQ(book.probe(60), 0);

    // The file is restored without a new open, so the failed reads before this must not leave the
    // book unusable.
    write_book(path, records);
    EXPECT_EQ(book.probe(60), book_move(12, 28));
}

TEST_F(BookFileTest, RandomBytesNeverCrashAProbe) {
    std::mt19937_64 random(7);
    for (int size : {1, 15, 16, 17, 100, 1000, 4096}) {
        std::string bytes;
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>(random() & 0xFF));
        const std::string path = dir.path("noise.bin");
        write_file(path, bytes);
        book.open(path);
        EXPECT_EQ(book.size(), size / 16 * 16);
        // Keys that occur in the noise as well as keys that do not.
        std::vector<std::uint64_t> keys;
        // Whole records only: 100 bytes give 6 keys, and 15 bytes give none.
        for (int offset = 0; offset + 16 <= size; offset += 16)
            keys.push_back(test::read_key(bytes, offset));
        for (int i = 0; i < 50; ++i)
            keys.push_back(random());
        for (const std::uint64_t key : keys) {
            // Noise is not in key order, so a key that occurs may well be missed. What is required
            // is that a returned record has the key asked for and that the probe below comes back;
            // its move is ignored.
            for (const BookRecord& record : book.records_of(key))
                EXPECT_EQ(record.key, key);
            book.probe(key);
        }
    }
}

}  // namespace
}  // namespace korvane
