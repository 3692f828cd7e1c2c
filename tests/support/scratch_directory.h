#pragma once

// A private temporary directory for the files a test writes (books, logs, a working
// directory for the engine), removed with everything in it at the end of the test. POSIX
// only, as are the tests that use it.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace korvane::test {

class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvane_test_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            dir = pattern;
    }
    ~ScratchDirectory() {
        std::error_code error;
        if (!dir.empty())
            std::filesystem::remove_all(dir, error);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // False when the directory could not be made; the paths then lead into the working
    // directory, so a test asserts this before it uses them.
    bool ok() const { return !dir.empty(); }
    std::string path(const std::string& name = "") const { return (dir / name).string(); }

    // The file's lines, without their newlines; nothing when the file cannot be read.
    std::vector<std::string> read_lines(const std::string& name) const {
        std::ifstream file(path(name));
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }

private:
    std::filesystem::path dir;
};

}  // namespace korvane::test
