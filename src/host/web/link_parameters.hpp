// The page's address as the program's options: each parameter of the link is one value of one
// option, never split into more, and whatever is wrong is named as the link names it (`clock`,
// not the command line's `--clock`).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "host/options/options.hpp"

namespace velvetreel::host::web {

struct LinkParameter {
    std::string name;
    std::string value;  // as the browser decoded it from the address
};

// One parameter the page takes, and the option of the command line it stands for.
struct LinkParameterInfo {
    std::string_view name;    // "maxFrames"
    std::string_view option;  // "--max-frames"; "" for those that are no option (speed, run)
};

// Every parameter, in the order the page's words list them.
std::span<const LinkParameterInfo> link_parameters();

struct LinkError {
    std::string message;  // one line, naming the link's parameter
};

// The options of a run in the page from its link's parameters, in the order they were given.
// A value holding a control character, an unknown parameter and one given twice are errors.
std::variant<Options, LinkError> options_from_link(std::span<const LinkParameter> parameters);

}  // namespace velvetreel::host::web
