// Reading an option's value: what the option table's rows call to set the options, and the
// one-line failure they throw.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "host/options/options.hpp"
#include "host/system/text_util.hpp"

namespace velvetreel::host {

// What a wrong value or option throws: one line, without the program's name.
struct OptionFailure {
    std::string message;
};

// The value among `choices` that `value` names.
template <typename T>
T choose(std::string_view option, std::string_view value,
         std::initializer_list<std::pair<std::string_view, T>> choices) {
    std::string list;
    for (const auto& [name, v] : choices) {
        if (value == name) return v;
        list += (list.empty() ? "" : "|") + std::string(name);
    }
    throw OptionFailure{std::string(option) + " must be " + list + " (not " + shown(value) + ")"};
}

// A directory named on the command line: not empty, no zero byte.
std::filesystem::path directory_value(std::string_view option, std::string_view value);
// A file named on the command line, checked once for every option that names one: not empty,
// no zero byte, a file's name and not a directory's (no trailing slash, not . or ..); with
// `extensions`, ending in one of them. Messages show the name as every message shows a file's,
// escaped and whole.
std::filesystem::path file_value(std::string_view option, std::string_view value,
                                 std::initializer_list<std::string_view> extensions = {});
// A flag's value: "" (given bare on the command line) or on turn it on, off turns it off.
bool flag_value(std::string_view option, std::string_view value);
std::string on_off(bool on);

void set_clock(Options& options, std::string_view value);
// --keys SCRIPT or @FILE.
void set_keys(Options& options, std::string_view value);
// --replay FILE|LINK: the session's settings, key script and argument.
void replay(Options& options, std::string_view value);
// --print-link FILE|LINK, and the page's address it begins with.
void set_print_link(Options& options, std::string_view value);
void set_site(Options& options, std::string_view value);
void add_shot(Options& options, std::string_view value);
void set_record(Options& options, std::string_view value);
void set_max_frames(Options& options, std::string_view value);
void set_machine_speed(Options& options, std::string_view value);
void set_scale(Options& options, std::string_view value);
// --fast-forward N|max.
void set_fast_forward(Options& options, std::string_view value);

}  // namespace velvetreel::host
