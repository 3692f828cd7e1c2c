/*
 * Loads a file into memory in one go, and replaces a file by way of a sibling that is renamed over
 * it, turning stream and rename failures into a NetworkFileError that names the path.
 */
#include "tools/network/byte_stream.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvane::network {

std::vector<std::uint8_t> read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw NetworkFileError(path + ": cannot open");
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    if (in.bad())
        throw NetworkFileError(path + ": cannot read");
    return bytes;
}

void write_file_atomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Buffered bytes may fail to reach the file until they are flushed, so the stream is
        // tested after this.
        out.flush();
        if (!out)
            throw NetworkFileError(part + ": cannot write");
    }
    std::error_code error;
    // The error_code overload reports failure without throwing a filesystem_error.
    std::filesystem::rename(part, path, error);
    if (error)
        throw NetworkFileError(path + ": cannot rename into place: " + error.message());
}

}  // namespace korvane::network
