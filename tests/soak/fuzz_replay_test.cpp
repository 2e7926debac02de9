// Every input kept for the fuzzers, run through the same code as the fuzz targets in an ordinary
// build: the seed corpora, and every input a fuzzer ever found a fault with.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_inputs.hpp"

namespace velvetreel::fuzzing {

void PrintTo(const Target& target, std::ostream* out) {
    *out << target.name;
}

namespace {

namespace fs = std::filesystem;

const fs::path fuzz_directory = VELVETREEL_FUZZ_DIR;

std::vector<fs::path> kept_inputs(const fs::path& directory) {
    std::vector<fs::path> files;
    std::error_code error;
    if (!fs::is_directory(directory, error)) return files;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::uint8_t> bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, EveryKeptInputRunsCleanly) {
    const Target target = GetParam();
    const auto corpus = kept_inputs(fuzz_directory / "corpus" / target.name);
    const auto regressions = kept_inputs(fuzz_directory / "regressions" / target.name);
    ASSERT_FALSE(corpus.empty()) << "no seed corpus for " << target.name;
    std::vector<fs::path> all = corpus;
    all.insert(all.end(), regressions.begin(), regressions.end());
    for (const auto& file : all) {
        SCOPED_TRACE(file.string());
        const auto bytes = bytes_of(file);
        // A broken promise aborts the test program, naming the input above it.
        std::cerr << "replaying " << file.string() << '\n';
        target.run(bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(targets),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velvetreel::fuzzing
