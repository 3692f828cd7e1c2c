#pragma once

// Little-endian reading and writing of the offline tools' own files (the self-play chunks and
// the trainer's checkpoints), whatever the machine, with the network file's FNV-1a as their
// check word. A reader that runs out of bytes fails, so a file cut short is refused rather
// than read in part. Each format fails with an error type of its own (Error below), whose
// message names the file and, for a reader, the byte where it stopped.

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "network/network_file.h"

namespace korvane::tools {

// FNV-1a (64 bits) over the first `size` bytes.
inline std::uint64_t check_word(const std::vector<std::uint8_t>& bytes, std::size_t size) {
    return network::fnv1a(std::string_view(reinterpret_cast<const char*>(bytes.data()), size));
}

class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& target) : out(target) {}

    void put(std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(std::uint8_t(value >> (8 * i)));
    }
    void put_text(std::string_view text) {
        for (const char c : text)
            out.push_back(std::uint8_t(c));
    }
    void put_float(float value) { put(std::bit_cast<std::uint32_t>(value), 4); }
    void put_double(double value) { put(std::bit_cast<std::uint64_t>(value), 8); }
    // The check word of every byte so far.
    void put_check() { put(check_word(out, out.size()), 8); }

private:
    std::vector<std::uint8_t>& out;
};

template <class Error>
class ByteReader {
public:
    // Both are kept by reference: they must outlive the reader.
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
    std::string get_text(std::size_t size) {
        need(size);
        std::string text(reinterpret_cast<const char*>(bytes.data() + at), size);
        at += size;
        return text;
    }
    float get_float() { return std::bit_cast<float>(std::uint32_t(get(4))); }
    double get_double() { return std::bit_cast<double>(get(8)); }
    // Reads the check word: it must match every byte before it.
    void expect_check(const char* what) {
        const std::size_t body = at;
        if (get(8) != check_word(bytes, body))
            fail(what);
    }
    void expect_end(const char* what) const {
        if (at != bytes.size())
            fail(what);
    }
    std::size_t position() const { return at; }
    std::size_t remaining() const { return bytes.size() - at; }
    [[noreturn]] void fail(const std::string& what) const {
        throw Error(name + ": " + what + " (at byte " + std::to_string(at) + ")");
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

// The whole file, or an Error naming it.
template <class Error>
std::vector<std::uint8_t> read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error(path + ": cannot open");
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad())
        throw Error(path + ": cannot read");
    return bytes;
}

// Writes through a temporary file renamed into place, so that a run stopped while writing
// leaves the file as it was before, never a part of the new one.
template <class Error>
void write_file_atomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.flush();
        if (!out)
            throw Error(part + ": cannot write");
    }
    std::error_code error;
    std::filesystem::rename(part, path, error);
    if (error)
        throw Error(path + ": cannot rename into place: " + error.message());
}

}  // namespace korvane::tools
