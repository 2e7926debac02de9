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

// What a link asks: a run's options, and whether they are a shared run (`run`, a session as
// the page's "Share this run" makes it), which plays as it was made.
struct LinkRun {
    Options options;
    bool shared = false;
};

// The run a link asks for from its parameters, in the order they were given. A value holding
// a control character, an unknown parameter, one given twice, and a shared run with settings
// of its own beside it are errors.
std::variant<LinkRun, LinkError> options_from_link(std::span<const LinkParameter> parameters);

}  // namespace velvetreel::host::web
