// A file's bytes read and written whole, for the tests' fixtures and their checks.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velvetreel::testing {

inline std::string file_bytes(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

inline void write_file(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace velvetreel::testing
