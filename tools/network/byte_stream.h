#pragma once

// Little-endian reading and writing of the trainer's checkpoints, whatever the machine,
// ending with the same FNV-1a check as the network file. A reader that runs out of bytes
// throws, so a file cut short is refused rather than read in part.

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "network/network_file.h"

namespace korvane::network {

// A file of the trainer's that cannot be read as a whole: missing, cut short, changed, or
// of another kind or shape than asked for. The message names the file.
class NetworkFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The network file's check (network::fnv1a) over the first `size` bytes.
inline std::uint64_t check_word(const std::vector<std::uint8_t>& bytes, std::size_t size) {
    return fnv1a(std::string_view(reinterpret_cast<const char*>(bytes.data()), size));
}

class ByteWriter {
public:
    void put(std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(std::uint8_t(value >> (8 * i)));
    }
    void put_text(const char* text) {
        for (; *text != 0; ++text)
            out.push_back(std::uint8_t(*text));
    }
    void put_float(float value) { put(std::bit_cast<std::uint32_t>(value), 4); }
    void put_double(double value) { put(std::bit_cast<std::uint64_t>(value), 8); }
    // The check of every byte so far.
    void put_check() { put(check_word(out, out.size()), 8); }

    std::vector<std::uint8_t> out;
};

class ByteReader {
public:
    ByteReader(const std::vector<std::uint8_t>& data, const std::string& source)
        : bytes(data), name(source) {}

    std::uint64_t get(int count) {
        need(std::size_t(count));
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= std::uint64_t(bytes[at++]) << (8 * i);
        return value;
    }
    std::int64_t get_signed(int count) {
        const std::uint64_t value = get(count);
        const int unused = 64 - 8 * count;
        return std::int64_t(value << unused) >> unused;
    }
    bool get_text(const char* text) {
        bool same = true;
        for (; *text != 0; ++text)
            same = std::uint8_t(*text) == get(1) && same;
        return same;
    }
    float get_float() { return std::bit_cast<float>(std::uint32_t(get(4))); }
    double get_double() { return std::bit_cast<double>(get(8)); }
    // Reads the check word and the end of the file: the check must match every byte before
    // it, and nothing may follow.
    void expect_check_and_end() {
        const std::size_t body = at;
        if (get(8) != check_word(bytes, body))
            fail("a check word that does not match its contents");
        if (at != bytes.size())
            fail("bytes after the check word");
    }
    std::size_t remaining() const { return bytes.size() - at; }
    [[noreturn]] void fail(const std::string& what) const {
        throw NetworkFileError(name + ": " + what + " (at byte " + std::to_string(at) + ")");
    }

private:
    void need(std::size_t count) const {
        if (bytes.size() - at < count)
            fail("cut short: " + std::to_string(bytes.size()) + " bytes");
    }

    const std::vector<std::uint8_t>& bytes;
    const std::string& name;
    std::size_t at = 0;
};

// The whole file, or a NetworkFileError naming it.
std::vector<std::uint8_t> read_whole_file(const std::string& path);
// Writes through a temporary file renamed into place, so that a run stopped while writing
// leaves the file before it, never a part.
void write_file_atomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace korvane::network
