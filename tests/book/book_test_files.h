#pragma once

// Book files for the book tests, written record by record in the big-endian Polyglot
// layout (into a ScratchDirectory of tests/support).

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "book/book.h"

namespace korvane::test {

inline void append_big_endian(std::string& bytes, std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i)
        bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

inline std::string record_bytes(const BookRecord& record) {
    std::string bytes;
    append_big_endian(bytes, record.key, 8);
    append_big_endian(bytes, record.move, 2);
    append_big_endian(bytes, record.weight, 2);
    append_big_endian(bytes, record.learn, 4);
    return bytes;
}

inline std::uint64_t read_key(const std::string& bytes, int offset) {
    std::uint64_t key = 0;
    for (int i = 0; i < 8; ++i)
        key = key << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(offset + i)]);
    return key;
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void write_book(const std::string& path,
                       const std::vector<BookRecord>& records,
                       const std::string& trailing = "") {
    std::string bytes;
    for (const BookRecord& record : records)
        bytes += record_bytes(record);
    write_file(path, bytes + trailing);
}

// The move field of a record: from and to as square numbers (a1 = 0), promotion piece in
// bits 12-14.
constexpr std::uint16_t book_move(int from, int to, int promotion = 0) {
    return static_cast<std::uint16_t>(to | from << 6 | promotion << 12);
}

}  // namespace korvane::test
