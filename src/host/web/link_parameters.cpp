/*
 * Turns the parameters of a link into the program's options, or into one error message.
 * options_from_link() checks each parameter in turn and passes it to apply(), which uses the
 * command line's own options, so their checks hold for links too. Failures below it travel as
 * OptionFailure and come out as a LinkError. The `parameters` table serves the lookup, the list in
 * messages and link_parameters() alike.
 */
#include "host/web/link_parameters.hpp"

#include <array>
#include <cstdio>
#include <set>

#include "host/options/option_values.hpp"
#include "host/options/session_link.hpp"
#include "host/system/text_util.hpp"

namespace velvetreel::host::web {

namespace {

// clang-format off
constexpr std::array<LinkParameterInfo, 10> parameters = {{
    {"clock", "--clock"},               {"keys", "--keys"},
    {"speed", ""},                      // the program's own argument
    {"maxFrames", "--max-frames"},      {"machineSpeed", "--machine-speed"},
    {"adapter", "--adapter"},           {"videoMemory", "--video-memory"},
    {"filter", "--filter"},             {"aspect", "--aspect"},
    {"run", ""},                        // a shared run: a session in a link's compact form
}};
// clang-format on

// DOS keeps at most 126 characters of a command tail.
constexpr std::size_t max_argument = 126;

// Names match exactly, case included. The pointer leads into the constant table and stays valid;
// null means an unknown name.
const LinkParameterInfo* find_parameter(std::string_view name) {
    for (const auto& info : parameters)
        if (info.name == name) return &info;
    return nullptr;
}

std::string parameter_list() {
    std::string list;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        // The last name is joined by " and ", the others by commas: "clock, keys, ... aspect and
        // run".
        if (i > 0) list += i + 1 == parameters.size() ? " and " : ", ";
        list += parameters[i].name;
    }
    return list;
}

// The first control character of `value`, named ("a control character (a line end, U+000A)");
// empty for none. The value is UTF-8: the C1 controls are two bytes, 0xC2 0x80-0x9F.
std::string first_control_character(std::string_view value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        // 0x10000 marks "no control character here"; a code found below is at most 0x9F.
        unsigned code = 0x10000;
        if (byte < 0x20 || byte == 0x7F)
            code = byte;
        else if (byte == 0xC2 && i + 1 < value.size() &&
                 static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(value[i + 1]) <= 0x9F)
            code = static_cast<unsigned char>(value[i + 1]);
        if (code == 0x10000) continue;
        char text[32];
        std::snprintf(text, sizeof text, "U+%04X", code);
        const std::string what = code == '\n' || code == '\r' ? "a line end, "
                                 : code == '\t'               ? "a tab, "
                                                              : "";
        return "a control character (" + what + text + ")";
    }
    return {};
}

// The command line's words in an option's failure, put as the link says them.
std::string in_the_links_words(std::string message, const LinkParameterInfo& info) {
    // Each aside is erased wherever it occurs. Neither text contains the other, so their order
    // does not matter.
    for (const std::string_view aside : {" (see --help)", " (see --help for the keys)"})
        for (std::size_t at; (at = message.find(aside)) != std::string::npos;)
            message.erase(at, aside.size());
    // `info.option` must not be empty: find() would match at 0 for ever. apply() keeps to this by
    // handling "speed" and "run" before it comes here. The loop ends because each name is shorter
    // than its option, as "clock" is than "--clock".
    for (std::size_t at; (at = message.find(info.option)) != std::string::npos;)
        message.replace(at, info.option.size(), info.name);
    return message;
}

// A shared run: the session's settings, keys and argument, as --replay takes them.
void apply_shared_run(Options& options, std::string_view value) {
    SessionFile session;
    try {
        session = session_of_run_value(value);
    } catch (const SessionLinkError& error) {
        // Rethrown as OptionFailure, the one type options_from_link() catches.
        throw OptionFailure{error.what()};
    }
    // The settings go through the same options as the command line's, and the keys follow them. A
    // failure gets a prefix here because the setting at fault is inside the run and not a
    // parameter the user can see in the link.
    try {
        for (const auto& [option, setting] : session.settings)
            find_option(option)->apply(options, setting);
        find_option("--keys")->apply(options, session.keys);
    } catch (const OptionFailure& failure) {
        throw OptionFailure{"the link's run holds what this page cannot play: " + failure.message};
    }
    options.command_tail = session.argument;
}

// The run fixes the run's own settings: beside it only the view's parameters may stand.
bool stands_beside_a_run(const LinkParameterInfo& info) {
    // "run" is in the list so that the shared run itself passes the check in options_from_link().
    return info.name == "filter" || info.name == "aspect" || info.name == "run";
}

void apply(Options& options, const LinkParameterInfo& info, std::string_view value) {
    if (info.name == "run") {
        apply_shared_run(options, value);
        return;
    }
    if (info.name == "speed") {
        // Counted in bytes: 126 are accepted, 127 refused.
        if (value.size() > max_argument)
            throw OptionFailure{"speed is longer than DOS allows the program's argument (" +
                                std::to_string(max_argument) + " characters)"};
        options.command_tail = value;
        return;
    }
    // Refused before the option sees it, so no value starting with "@" reaches --keys from this
    // parameter.
    if (info.name == "keys" && value.starts_with("@"))
        throw OptionFailure{"keys is a key script such as wait:Enter 30:X, not a file"};
    try {
        find_option(info.option)->apply(options, value);
    } catch (const OptionFailure& failure) {
        throw OptionFailure{in_the_links_words(failure.message, info)};
    }
}

}  // namespace

// The span views a constant table that lasts as long as the program, so callers may keep it.
std::span<const LinkParameterInfo> link_parameters() {
    return parameters;
}

std::variant<LinkRun, LinkError> options_from_link(std::span<const LinkParameter> given) {
    LinkRun run;
    std::set<std::string_view> seen;
    // A pass of its own, so that the order in the link does not matter: a clock given before the
    // run is refused just as one after it.
    for (const LinkParameter& parameter : given)
        run.shared = run.shared || parameter.name == "run";
    Options& options = run.options;
    try {
        for (const LinkParameter& parameter : given) {
            const LinkParameterInfo* info = find_parameter(parameter.name);
            if (info == nullptr)
                return LinkError{"the link has a parameter this page does not know, " +
                                 shown(parameter.name) + " (it takes " + parameter_list() + ")"};
            // The set keeps views of the table's names, which outlive it. insert() reports false
            // in `second` when the name was there already.
            if (!seen.insert(info->name).second)
                return LinkError{"the link gives " + std::string(info->name) +
                                 " twice; it may give it once"};
            // Checked before apply(), so no option is handed a parameter's value with a line end
            // in it.
            if (const std::string control = first_control_character(parameter.value);
                !control.empty())
                return LinkError{"the link's " + std::string(info->name) + " holds " + control +
                                 "; a value of a link is one value, and may hold none"};
            if (run.shared && !stands_beside_a_run(*info))
                return LinkError{"the link gives " + std::string(info->name) +
                                 " beside a shared run, which fixes it itself"};
            apply(options, *info, parameter.value);
        }
    } catch (const OptionFailure& failure) {
        // The first failure ends the work, and the partly filled options are dropped with `run`.
        return LinkError{failure.message};
    }
    return run;
}

}  // namespace velvetreel::host::web
