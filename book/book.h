#pragma once

// The opening book: a file in the Polyglot format, a run of 16-byte records sorted by
// position key, read through an open stream with seeks. A probe costs a binary search of
// about log2(records) reads plus the records of the position, so a book of any size is
// never loaded into memory.
//
// Record layout, every field big-endian:
//   bytes  0-7   key     Polyglot key of the position
//   bytes  8-9   move    bits 0-5 to, bits 6-11 from, bits 12-14 promotion piece
//                        (1 knight, 2 bishop, 3 rook, 4 queen); castling is written as
//                        the king moving onto its own rook (e1h1, e1a1, e8h8, e8a8)
//   bytes 10-11  weight  relative weight of the move
//   bytes 12-15  learn   unused
//
// A book is data from outside the engine: an unreadable, truncated or corrupt file must
// never crash the engine or make it play a move that is not legal. The weighted choice is
// exact (each move is played in proportion to its weight) and draws from a generator
// seeded once from the system's random source.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "board/types.h"

namespace korvane {

class ChessPosition;

// A move in the layout of a record's move field; 0 is "no book move".
using BookMove = std::uint16_t;

struct BookRecord {
    std::uint64_t key = 0;
    std::uint16_t move = 0;
    std::uint16_t weight = 0;
    std::uint32_t learn = 0;
};

inline constexpr int BookRecordBytes = 16;

// The record chosen by a draw r in 0 .. W-1, W the sum of the weights: the first record k
// for which r is below the sum of the weights of records 0..k. Each record thus owns
// exactly as many values of r as its weight, and a record of weight 0 owns none.
// Returns -1 when r is not below W.
int choose_weighted(const std::vector<BookRecord>& records, std::uint64_t r);

// The record's move as a probe answers it: squares kept, the promotion piece kept only
// when it names a knight, bishop, rook or queen.
BookMove book_move_of(std::uint16_t record_move);

// The move word of the position for a book move (castling recognised as king onto own
// rook, promotion pieces 1..4 as knight..queen), completed from the board. No legality
// test; the empty move for book move 0.
Move book_move_to_move(const ChessPosition& position, BookMove move);

// The legal move of the position the book move names, with its check bit, or the empty
// move when it names none: a book is outside data, and making a move the generator would
// not give corrupts the position.
Move legal_book_move(ChessPosition& position, BookMove move);

// The book is asked only while the game is young: the state set up with the position
// plus at most 23 moves made since.
inline constexpr std::size_t BookMaxStates = 24;

class Book {
public:
    Book();

    // (Re)opens the book. Throws std::logic_error
    // "Book::open() open " + path + " failed (1)" when the file cannot be read or is not a
    // regular file (a directory, a named pipe, a device); the book then gives no moves
    // until opened again.
    void open(const std::string& path);
    void close();

    bool is_open() const { return file.is_open(); }
    const std::string& path() const { return file_path; }
    // Length in bytes of the whole records; trailing bytes are not part of the book.
    std::int64_t size() const { return byte_count; }

    // Every record of the key, in file order; a read error ends the list early.
    std::vector<BookRecord> records_of(std::uint64_t key);

    // A weighted random choice among the records of the key, 0 when there is none or
    // when all of them weigh 0.
    BookMove probe(std::uint64_t key);

    // The answer to "go" from the book: the text of a legal book move of the game
    // position, castling written king onto rook when chess960 is set and as the king's
    // two-square step otherwise; empty when the game is past the book's ply limit, the
    // book has no move for the position, or the chosen record is not a legal move.
    std::string move_text_for(ChessPosition& position, bool chess960);

    // Replaces the random seed, so that tests can repeat a run of draws.
    void seed(std::uint64_t value) { random.seed(value); }

private:
    bool read_record(BookRecord& record);
    bool read_key_at(std::int64_t index, std::uint64_t& key);
    bool first_index_of(std::uint64_t key, std::int64_t& index);

    std::string file_path;
    std::ifstream file;
    std::int64_t byte_count = 0;
    std::mt19937_64 random;
};

}  // namespace korvane
