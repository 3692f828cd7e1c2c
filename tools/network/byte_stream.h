#pragma once

// The trainer's checkpoints are read and written with the tools' little-endian streams,
// refusing a damaged file with an error of their own.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/byte_stream.h"

namespace korvane::network {

// A file of the trainer's that cannot be read as a whole: missing, cut short, changed, or
// of another kind or shape than asked for. The message names the file.
class NetworkFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using tools::ByteWriter;
using tools::check_word;
using ByteReader = tools::ByteReader<NetworkFileError>;

inline std::vector<std::uint8_t> read_whole_file(const std::string& path) {
    return tools::read_whole_file<NetworkFileError>(path);
}
inline void write_file_atomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    tools::write_file_atomically<NetworkFileError>(path, bytes);
}

}  // namespace korvane::network
