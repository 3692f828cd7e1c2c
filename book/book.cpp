#include "book/book.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "board/chess_position.h"
#include "board/key_tracker.h"
#include "board/move_generation.h"
#include "board/move_text.h"

namespace korvane {

namespace {

std::uint64_t read_big_endian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Some runtimes have a deterministic std::random_device; mixing in the clocks keeps the
// book choice varied from run to run there too.
std::mt19937_64 seeded_generator() {
    std::random_device device;
    const auto steady = std::chrono::steady_clock::now().time_since_epoch().count();
    const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
    std::seed_seq seq{
        device(),
        device(),
        device(),
        device(),
        static_cast<unsigned>(steady),
        static_cast<unsigned>(wall),
    };
    return std::mt19937_64(seq);
}

// Only a regular file is a book. A directory opens as a stream on some systems but yields
// no records, and opening a named pipe or a device waits for a writer that may never
// come, which would leave the engine deaf to the GUI.
bool is_regular_file(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The format keys the en-passant file only when a pawn of the side to move stands
// beside the pawn that has just made its double step. A position set from FEN keeps any
// en-passant square it is given, as GUIs write one after every double step.
bool keys_en_passant(const ChessPosition& position, Square en_passant) {
    const Side side = position.side_to_move();
    const Square pushed = side == white ? en_passant - 8 : en_passant + 8;
    if (pushed < 0 || pushed > 63)
        return false;
    const Piece capturer = make_piece(side, pawn);
    return (file_of(pushed) > 0 && position.piece_on(pushed - 1) == capturer)
           || (file_of(pushed) < 7 && position.piece_on(pushed + 1) == capturer);
}

// The Polyglot key of the position, built from the board alone so that it never
// depends on the history of the position's own incremental key.
std::uint64_t book_key(const ChessPosition& position) {
    KeyTracker tracker;
    tracker.bind(*position.key_tables);
    tracker.init_from_board(position);
    std::uint64_t key = tracker.full_key();
    const Square en_passant = position.state().en_passant;
    if (en_passant != NoSquare && !keys_en_passant(position, en_passant))
        key ^= position.key_tables->en_passant[file_of(en_passant)];
    return key;
}

}  // namespace

int choose_weighted(const std::vector<BookRecord>& records, std::uint64_t r) {
    std::uint64_t running_sum = 0;
    for (std::size_t k = 0; k < records.size(); ++k) {
        running_sum += records[k].weight;
        if (r < running_sum)
            return static_cast<int>(k);
    }
    return -1;
}

BookMove book_move_of(std::uint16_t record_move) {
    const int promotion = record_move >> 12 & 7;
    const bool names_a_piece = promotion >= 1 && promotion <= 4;
    return BookMove((record_move & 0x0FFF) | (names_a_piece ? promotion << 12 : 0));
}

Move book_move_to_move(const ChessPosition& position, BookMove move) {
    // Indexed by the record's promotion piece: 1 knight, 2 bishop, 3 rook, 4 queen.
    constexpr MoveCode PromotionCodes[5] = {MoveCode::normal_move, MoveCode::promo_knight,
                                            MoveCode::promo_bishop, MoveCode::promo_rook,
                                            MoveCode::promo_queen};
    if (move == 0)
        return Move();
    const Square from = move >> 6 & 63;
    const Square to = move & 63;
    const int promotion = move >> 12 & 7;
    const MoveCode code = promotion <= 4 ? PromotionCodes[promotion] : MoveCode::normal_move;
    // move_from_squares turns a king moving onto its own rook into castling.
    return move_from_squares(position, from, to, code);
}

Move legal_book_move(ChessPosition& position, BookMove move) {
    const Move wanted = book_move_to_move(position, move);
    if (wanted.is_null())
        return Move();
    // Squares and move code identify a move of the position; the check bit is left to
    // the generator.
    constexpr std::uint32_t SquaresAndCode = 0x7FFF;
    MoveGenContext context(position);
    MoveList legal_moves;
    generate_legal_moves(context, position, legal_moves);
    for (const MoveEntry& entry : legal_moves)
        if ((entry.move.word & SquaresAndCode) == (wanted.word & SquaresAndCode))
            return entry.move;
    return Move();
}

Book::Book() : random(seeded_generator()) {}

void Book::open(const std::string& path) {
    close();
    file_path = path;
    file.clear();
    if (is_regular_file(path))
        file.open(path, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        file.setstate(std::ios::failbit);
        throw std::logic_error("Book::open() open " + path + " failed (1)");
    }
    file.seekg(0, std::ios::end);
    const std::int64_t length = static_cast<std::int64_t>(file.tellg());
    byte_count = length > 0 ? length / BookRecordBytes * BookRecordBytes : 0;
    file.clear();
}

void Book::close() {
    if (file.is_open())
        file.close();
    byte_count = 0;
}

bool Book::read_record(BookRecord& record) {
    unsigned char bytes[BookRecordBytes];
    if (!file.read(reinterpret_cast<char*>(bytes), BookRecordBytes))
        return false;
    record.key = read_big_endian(bytes, 8);
    record.move = static_cast<std::uint16_t>(read_big_endian(bytes + 8, 2));
    record.weight = static_cast<std::uint16_t>(read_big_endian(bytes + 10, 2));
    record.learn = static_cast<std::uint32_t>(read_big_endian(bytes + 12, 4));
    return true;
}

bool Book::read_key_at(std::int64_t index, std::uint64_t& key) {
    BookRecord record;
    if (!file.seekg(static_cast<std::streamoff>(index * BookRecordBytes)) || !read_record(record))
        return false;
    key = record.key;
    return true;
}

// The index of the first record whose key is not below key (the record count when there
// is none), so that the scan that follows starts at the head of a run of equal keys
// whatever record the search lands on first.
bool Book::first_index_of(std::uint64_t key, std::int64_t& index) {
    std::int64_t lo = 0;
    std::int64_t hi = byte_count / BookRecordBytes;
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        std::uint64_t mid_key = 0;
        if (!read_key_at(mid, mid_key))
            return false;
        if (mid_key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    index = lo;
    return true;
}

std::vector<BookRecord> Book::records_of(std::uint64_t key) {
    std::vector<BookRecord> records;
    if (!file.is_open())
        return records;
    // An earlier read error must not silence the book for good.
    file.clear();
    std::int64_t index = 0;
    if (!first_index_of(key, index))
        return records;
    const std::int64_t record_count = byte_count / BookRecordBytes;
    if (index >= record_count || !file.seekg(static_cast<std::streamoff>(index * BookRecordBytes)))
        return records;
    BookRecord record;
    for (; index < record_count && read_record(record) && record.key == key; ++index)
        records.push_back(record);
    return records;
}

BookMove Book::probe(std::uint64_t key) {
    const std::vector<BookRecord> records = records_of(key);
    std::uint64_t total_weight = 0;
    for (const BookRecord& record : records)
        total_weight += record.weight;
    if (total_weight == 0)
        return 0;
    std::uniform_int_distribution<std::uint64_t> draw(0, total_weight - 1);
    const int chosen = choose_weighted(records, draw(random));
    return chosen < 0 ? BookMove(0) : book_move_of(records[chosen].move);
}

std::string Book::move_text_for(ChessPosition& position, bool chess960) {
    if (position.states.size() > BookMaxStates)
        return "";
    const Move move = legal_book_move(position, probe(book_key(position)));
    return move.is_null() ? "" : move_text(move, chess960);
}

}  // namespace korvane
