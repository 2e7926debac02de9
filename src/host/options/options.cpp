#include "host/options/options.hpp"

#include <set>
#include <utility>
#include <vector>

#include "host/options/config_file.hpp"
#include "host/options/option_values.hpp"
#include "host/system/text_util.hpp"

namespace velvetreel::host {

namespace {

// DOS keeps at most 126 characters of a command tail.
constexpr std::size_t max_command_tail = 126;

}  // namespace

namespace {

// What the command line's words ask for, before the configuration file is read.
struct GivenWords {
    Options command_line;  // the options applied as they came, to check each value at once
    std::vector<std::pair<const OptionInfo*, std::string_view>> given;
    std::optional<std::filesystem::path> config_file;
    bool print_config = false;
    std::optional<ParseResult> answer;  // --help or --version: nothing else is done
    std::size_t tail_start = 0;         // the first word of the command tail
};

// The value of `option`, spelled `name` in `word` (`equals` where an = is, if any); may take
// the next word, moving `i` on.
std::string_view option_value(const OptionInfo& option, std::string_view word,
                              std::string_view name, std::size_t equals,
                              std::span<const std::string_view> args, std::size_t& i) {
    if (option.value.empty()) {
        // A flag of the configuration file may be turned off again: --vsync=off.
        if (equals != std::string_view::npos && !option.in_config_file())
            throw OptionFailure{std::string(name) + " takes no value"};
        return equals != std::string_view::npos ? word.substr(equals + 1) : std::string_view{};
    }
    if (equals != std::string_view::npos) return word.substr(equals + 1);
    if (i + 1 < args.size()) return args[++i];
    throw OptionFailure{std::string(name) + " needs a value (see --help)"};
}

const OptionInfo& named_option(std::string_view word, std::string_view name, bool long_form) {
    const OptionInfo* option = find_option(name);
    if (option == nullptr && !long_form)
        throw OptionFailure{"unknown option " + shown(word) +
                            " (to pass it to the program, put -- before it)"};
    if (option == nullptr) throw OptionFailure{"unknown option " + shown(name) + " (see --help)"};
    return *option;
}

// Each value is applied as it comes, so that the first wrong one is the one reported.
GivenWords read_words(std::span<const std::string_view> args) {
    GivenWords words;
    std::set<std::string_view> given_once;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string_view word = args[i];
        if (word == "--") {
            ++i;
            break;
        }
        if (word.size() < 2 || word[0] != '-') break;  // the command tail begins
        const bool long_form = word[1] == '-';
        const std::size_t equals = long_form ? word.find('=') : std::string_view::npos;
        const std::string_view name = word.substr(0, equals);
        const OptionInfo& option = named_option(word, name, long_form);
        const bool once =
            option.kind == OptionKind::setting_once || option.kind == OptionKind::config_file;
        if (once && !given_once.insert(option.name).second)
            throw OptionFailure{std::string(option.name) +
                                " is given twice; it may be given once (see --help)"};
        const std::string_view value = option_value(option, word, name, equals, args, i);
        switch (option.kind) {
            case OptionKind::help:
                words.answer = ShowHelp{};
                return words;
            case OptionKind::version:
                words.answer = ShowVersion{};
                return words;
            case OptionKind::print_config:
                words.print_config = true;
                break;
            case OptionKind::config_file:
                words.config_file = file_value(option.name, value);
                break;
            case OptionKind::setting:
            case OptionKind::setting_once:
            case OptionKind::file_setting:
                option.apply(words.command_line, value);
                words.given.emplace_back(&option, value);
                break;
        }
    }
    words.tail_start = i;
    return words;
}

}  // namespace

ParseResult parse_options(std::span<const std::string_view> args,
                          const std::optional<std::filesystem::path>& default_config) {
    try {
        GivenWords words = read_words(args);
        if (words.answer) return *words.answer;
        // The settings are made again, the configuration file's first.
        Options options;
        if (words.config_file)
            apply_config_file(options, *words.config_file, true);
        else if (default_config && !words.command_line.headless)
            apply_config_file(options, *default_config, false);
        for (const auto& [option, value] : words.given)
            option->apply(options, value);
        for (std::size_t i = words.tail_start; i < args.size(); ++i) {
            if (!options.command_tail.empty()) options.command_tail += ' ';
            options.command_tail += args[i];
        }
        if (options.command_tail.empty() && options.replay_argument)
            options.command_tail = *options.replay_argument;
        if (options.command_tail.size() > max_command_tail)
            return OptionError{"the program's command tail is longer than DOS allows (" +
                               std::to_string(max_command_tail) + " characters)"};
        if (options.site && !options.print_link)
            return OptionError{"--site is the page's address for --print-link, given without it"};
        if (words.print_config) return PrintConfig{std::move(options)};
        return options;
    } catch (const OptionFailure& failure) {
        return OptionError{failure.message};
    }
}

}  // namespace velvetreel::host
