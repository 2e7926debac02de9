// The options of a command line given as words, as the tests of the options write them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/options/options.hpp"

namespace velvetreel::host {

inline ParseResult parse(const std::vector<std::string>& words,
                         const std::optional<std::filesystem::path>& default_config = {}) {
    const std::vector<std::string_view> views(words.begin(), words.end());
    return parse_options(views, default_config);
}

}  // namespace velvetreel::host
