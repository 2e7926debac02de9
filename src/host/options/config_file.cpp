/*
 * Reads a settings file of KEY = VALUE lines into Options, and writes Options back out as a
 * commented file of the same form. Both directions lean on the option table: reading looks a key
 * up as "--" plus the key and calls that row's apply, writing walks the rows group by group and
 * asks each for its current value. What is written must therefore survive the trimming and
 * unquoting done on reading. Options is changed in place, so the lines before a failing one have
 * already taken effect when OptionFailure is thrown.
 */
#include "host/options/config_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "host/options/option_values.hpp"
#include "host/system/system_services.hpp"
#include "host/system/text_util.hpp"

namespace velvetreel::host {

namespace {

// `text` as comment lines of at most 98 characters.
std::string comment(const std::string& text) {
    // The 96 columns of text and the 2 of "# " make up the 98. The leading mark is added here,
    // since the one handed to wrapped is for the lines it folds.
    return "# " + wrapped(text, 96, 0, 96, "# ") + "\n";
}

// The result is a view into `text`, so it lives no longer than the caller's string. Nothing but
// blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

// Sets what the configuration file `file` says. A file that is not there is an error only
// when it was asked for.
void apply_config_file(Options& options, const std::filesystem::path& file, bool asked_for) {
    constexpr std::size_t largest_config_bytes = 64 * 1024;
    const std::string name = shown_name(file);
    const WholeFile read = read_whole_file(file.string(), largest_config_bytes);
    if (read.error != 0) {
        // The default file in a folder that is not there, or under a "folder" that is a file
        // (HOME=/dev/null), cannot exist: there is none.
        if (!asked_for && (read.error == ENOENT || read.error == ENOTDIR)) return;
        throw OptionFailure{(asked_for ? "--config: " : "the configuration file ") + name + " " +
                            read.problem};
    }
    // Noted once the file has been read but before its lines are parsed, so the entry is there
    // even if a line then fails.
    options.read_from.emplace_back(asked_for ? "--config " : "the configuration file ", file);
    // An editor's byte-order mark before the first key is no part of it.
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    const std::size_t first = read.text.starts_with(byte_order_mark) ? byte_order_mark.size() : 0;
    int number = 0;
    for (std::size_t start = first; start < read.text.size();) {
        // A last line without '\n' makes find return npos, which min cuts to the size of the text;
        // start then lands past the end and the loop stops.
        const std::size_t end = std::min(read.text.find('\n', start), read.text.size());
        std::string_view line = std::string_view(read.text).substr(start, end - start);
        start = end + 1;
        ++number;
        // Lines ending in CRLF leave a '\r' here, and trimmed() strips only spaces and tabs, so it
        // would otherwise end up in the value.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string where = name + ":" + std::to_string(number) + ": ";
        const std::string_view text = trimmed(line);
        // A '#' starts a comment only as the first character after blanks; later in a line it
        // belongs to the value.
        if (text.empty() || text.front() == '#') continue;
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            throw OptionFailure{where + "not a line KEY = VALUE: " + shown(text)};
        const std::string key(trimmed(text.substr(0, equals)));
        std::string_view value = trimmed(text.substr(equals + 1));
        // Takes off one pair of quotes, so blanks inside them are kept: `" a "` gives ` a `. The
        // size check keeps a lone quote from counting as both ends of a pair.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        const OptionInfo* option = key.empty() ? nullptr : find_option("--" + key);
        if (option == nullptr || key.starts_with("-"))
            throw OptionFailure{where + "unknown key " + shown(key) + " (see velvetreel --help)"};
        if (!option->in_config_file())
            throw OptionFailure{where + key + ": only on the command line, as " +
                                std::string(option->name)};
        // apply knows the option but not the place it was set from, so its failure is thrown again
        // with FILE:LINE and the key in front.
        try {
            option->apply(options, value);
        } catch (const OptionFailure& failure) {
            throw OptionFailure{where + key + ": " + failure.message};
        }
    }
}

std::string config_text(const Options& options) {
    std::string text = comment(
        "velvetreel's settings: lines KEY = VALUE, each KEY an option of velvetreel --help "
        "without its dashes; a flag takes on or off; a line starting with # is a comment. The "
        "window reads $XDG_CONFIG_HOME/velvetreel/velvetreel.conf "
        "(~/.config/velvetreel/velvetreel.conf), a headless run only the file --config names; "
        "the command line overrides what is set here.");
    for (const OptionGroup group : option_groups) {
        bool titled = false;
        for (const OptionInfo& option : option_table()) {
            if (option.group != group || !option.in_config_file()) continue;
            // The heading waits for the group's first option that may stand in a file, so a group
            // without one leaves no empty heading.
            if (!titled) text += "\n" + comment(std::string(group_title(group)));
            titled = true;
            const std::string key(option.name.substr(2));
            std::string about = key + ": " + std::string(option.text) + ". Values: " +
                                std::string(option.value.empty() ? "on|off" : option.value);
            if (!option.default_value.empty())
                about += "; default: " + std::string(option.default_value);
            text += "\n" + comment(about + ".");
            const std::string value = option.current(options);
            // The reader splits at '\n' and drops a '\r' at the end of a line, so such a value
            // could not be read back as it was.
            if (value.find_first_of("\n\r") != std::string::npos)
                throw std::runtime_error(option.name.substr(2).data() +
                                         std::string(": a value with a line break cannot be "
                                                     "written to a configuration file"));
            // An unset option becomes a comment line showing the form of its value, so reading the
            // file back leaves it unset.
            if (value.empty()) {
                text += "# " + key + " = " + std::string(option.value) + "\n";
                continue;
            }
            // Quotes keep outer blanks from being trimmed on reading. A value that starts with a
            // quote gets a second pair because the reader removes one: `"a"` is written as `""a""`
            // and comes back as `"a"`.
            const bool quoted = value.front() == '"' || value.front() == ' ' ||
                                value.front() == '\t' || value.back() == ' ' ||
                                value.back() == '\t';
            text += key + " = " + (quoted ? "\"" + value + "\"" : value) + "\n";
        }
    }
    return text;
}

}  // namespace velvetreel::host
