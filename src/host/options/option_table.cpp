/*
 * Holds the one table of options, the table of exit statuses, and the small lookups that go with
 * them. A row joins the words shown to the user with the functions that act on Options: one sets
 * the option from its text, and the rows marked file_setting end with another that gives the value
 * in force as text. The parser and the configuration file find rows through find_option(), while
 * help and the written configuration walk option_table() in row order. The two functions of a row
 * must agree, or a written configuration would not read back to the same settings.
 */
#include <array>

#include "host/options/option_values.hpp"
#include "host/options/options.hpp"

namespace velvetreel::host {

namespace {

using enum OptionGroup;
using enum OptionKind;

// Every option, once: the parser, --help and the manual page are made from this table.
// clang-format off
const std::array<OptionInfo, 29> options_table = {{
    {"--aspect", "on|off", display, "", "on",
     "show pixels 1.2 times as tall as wide, as a 4:3 monitor did; off: square pixels",
     file_setting, [](Options& o, std::string_view v) {
         // The words listed here must match the "on|off" this row shows in the help, and include
         // whatever on_off() returns in the function below, since that text is written to a
         // configuration file and read back through this one.
         o.aspect = choose<bool>("--aspect", v, {{"on", true}, {"off", false}});
     },
     [](const Options& o) { return on_off(o.aspect); }},
    {"--filter", "nearest|sharp|linear|crt", display, "", "sharp",
     "how the picture is scaled: nearest repeats whole pixels; sharp enlarges by whole pixels, "
     "then fits smoothly; linear blends throughout; crt draws a colour monitor of the time, "
     "with scanlines (from 3 window rows a screen row), a glow on bright colours and a faint "
     "aperture mask. Ctrl+F12 goes to the next; the enlarged Ctrl+F5 screenshot uses the "
     "filter in force",
     file_setting, [](Options& o, std::string_view v) {
         // A new filter needs an entry in this list, its word in the row's value text, and a case
         // in both filter_name() and next_filter(). The words must be those filter_name() returns,
         // as that is what a written configuration contains.
         o.filter = choose<Filter>("--filter", v, {{"nearest", Filter::nearest},
                                                   {"sharp", Filter::sharp},
                                                   {"linear", Filter::linear},
                                                   {"crt", Filter::crt}});
     },
     [](const Options& o) { return std::string(filter_name(o.filter)); }},
    {"--integer-scale", "", display, "", "off",
     "a whole number of window rows for each screen row, and the width the 4:3 shape needs "
     "(whole pixels across too with --aspect off); the rest of the window stays black",
     file_setting,
     [](Options& o, std::string_view v) { o.integer_scale = flag_value("--integer-scale", v); },
     [](const Options& o) { return on_off(o.integer_scale); }},
    {"--scale", "N", display, "", "3",
     "open the window at N times the screen, 1-16, made smaller where the desktop is smaller",
     file_setting, set_scale, [](const Options& o) { return std::to_string(o.scale); }},
    {"--fullscreen", "", display, "", "off",
     "start in desktop fullscreen; Alt+Enter toggles",
     file_setting,
     [](Options& o, std::string_view v) { o.fullscreen = flag_value("--fullscreen", v); },
     [](const Options& o) { return on_off(o.fullscreen); }},
    {"--vsync", "", display, "", "off",
     "pace refreshes by the monitor's vertical sync",
     file_setting, [](Options& o, std::string_view v) { o.vsync = flag_value("--vsync", v); },
     [](const Options& o) { return on_off(o.vsync); }},
    {"--nosound", "", display, "", "sound on",
     "silence the console bell",
     file_setting, [](Options& o, std::string_view v) { o.sound = !flag_value("--nosound", v); },
     [](const Options& o) { return on_off(!o.sound); }},
    {"--pause-on-focus-loss", "", display, "", "off",
     "pause while the window does not have the keyboard",
     file_setting, [](Options& o, std::string_view v) {
         // Flags pass their text to flag_value() instead of simply setting true, because they can
         // also be given as on or off: "fullscreen = off" in a file, --fullscreen=off on the
         // command line. The flags that name an absence, --nosound and --no-messages, turn the
         // result round both when setting and when telling: "nosound = on" stores sound as false,
         // and is written out again as on.
         o.pause_on_focus_loss = flag_value("--pause-on-focus-loss", v);
     },
     [](const Options& o) { return on_off(o.pause_on_focus_loss); }},
    {"--fast-forward", "N|max", display, "", "8",
     "how many times the normal pace Alt+F12 runs the show while it is held, 2-1000; max: as "
     "fast as the machine goes",
     file_setting, set_fast_forward, [](const Options& o) {
         // The two fields hold one setting, and the max flag outranks the number: while it is set
         // the number is not shown. The word returned is the one the row's value text offers, so
         // it can be given back to the option.
         return o.fast_forward_max ? std::string("max") : std::to_string(o.fast_forward);
     }},
    {"--no-messages", "", display, "", "messages on",
     "draw no messages over the picture (the line of window keys at the start, screenshots "
     "saved, the recording mark, pause, fast-forward, mute, shape and filter)",
     file_setting,
     [](Options& o, std::string_view v) { o.messages = !flag_value("--no-messages", v); },
     [](const Options& o) { return on_off(!o.messages); }},

    {"--shot", "WHEN=FILE", capture, "", "none",
     "write the screen to FILE (.png or .txt) at WHEN; repeatable. WHEN: N (the end of frame N), "
     "waitK (the K-th wait for a key begins; wait1 is the notice), tS (S seconds of emulated "
     "time into the run, to the hundredth: t31.5), final (just before the last switch back to "
     "the text mode), exit (the text screen as the program leaves it). A .png is the raw "
     "320 x 200 picture, pixel value = attribute. A .txt of the graphics mode: 200 lines of 320 "
     "hexadecimal attributes, then one line of 16 hexadecimal digits, the colours attributes "
     "0-15 show; of the text mode: the 25 rows of 80 characters",
     setting, add_shot},
    {"--record", "FILE", capture, "", "none",
     "record the whole run to FILE: .gif, or .mp4 or .webm through an installed ffmpeg; at "
     "most once. The file appears when the run ends, whole",
     setting_once, set_record},
    {"--capture-dir", "DIR", capture, "",
     "a velvetreel folder in the pictures directory, ~/Pictures or as xdg-user-dir names it, "
     "made at the first capture",
     "where Ctrl+F5 screenshots and Ctrl+F7 recordings go; each file's name is printed",
     file_setting,
     [](Options& o, std::string_view v) { o.capture_dir = directory_value("--capture-dir", v); },
     // Written out absolute: the window that reads it back may start anywhere.
     [](const Options& o) {
         // With no directory set this gives an empty string, which config_text() turns into a
         // commented line, so the default still holds when the file is read. Otherwise the path is
         // joined to the current directory and tidied: "out/../shots" in a run started in /tmp is
         // written as "/tmp/shots". The tidying works on the text alone and does not follow
         // symbolic links on the disk.
         return o.capture_dir
                    ? std::filesystem::absolute(*o.capture_dir).lexically_normal().string()
                    : std::string();
     }},

    {"--headless", "", run_control, "", "off: a window",
     "run without a window or sound, on emulated time, as fast as the machine can, "
     "deterministically",
     setting, [](Options& o, std::string_view) { o.headless = true; }},
    {"--keys", "SCRIPT|@FILE", run_control, "", "none",
     "keys to type: items WHEN:KEY separated by spaces, in the order they are typed (a frame or "
     "a time never before the last one's). WHEN: a frame number (typed just before "
     "that frame begins), wait (typed when the program next waits for a key) or tS (typed at "
     "the first refresh of the display S seconds of emulated time into the run or later, to "
     "the hundredth: t31.5). KEY: a printable character, or Space, Enter, Esc, Tab, Shift+Tab, "
     "Backspace, F1-F12 (also with Shift+, Ctrl+ or Alt+), Up, Down, Left, Right, Home, End, "
     "PgUp, PgDn, Ins, Del; several at once: 30:Z,X. @FILE reads the items from FILE (of a "
     "--save-keys file, only its keys). At most once: one script for the run",
     setting_once, set_keys},
    {"--save-keys", "FILE", run_control, "", "none",
     "when the run ends, write what was typed to FILE as a key script, as the program took the "
     "keys (frame numbers in the show, wait items for keys that ended a wait, tS items at other "
     "times; closing the window or Ctrl+C is written as the F1 that leaves the same way), with "
     "the clock the run started at, the machine speed, the frame it ran to and the program's "
     "argument",
     setting_once,
     [](Options& o, std::string_view v) { o.save_keys = file_value("--save-keys", v); }},
    {"--replay", "FILE|LINK", run_control, "", "none",
     "run a session written by --save-keys, or the run of a link the page shared (the link, or "
     "its query string ?run=...): its keys, clock, machine speed, frame limit and argument "
     "(options after it, and an argument on the command line, override them); headless, the "
     "screens are those the window or the page showed, byte for byte",
     setting_once, replay},
    {"--print-link", "FILE|LINK", run_control, "", "",
     "write the session of FILE (as --save-keys writes it) or of LINK as a link to the page, "
     "which plays the same run: the page's address from --site, else the query string alone "
     "(?run=...) to put after it; and exit. A link cannot carry a picture of --data",
     setting_once, set_print_link},
    {"--site", "URL", run_control, "", "none: the query string alone",
     "the page's address --print-link's link begins with, such as "
     "https://example.org/velvetreel/",
     setting_once, set_site},
    {"--max-frames", "N", run_control, "", "headless: 100000; window: no limit",
     "end through the quick exit after frame N",
     setting, set_max_frames},
    {"--data", "DIR", run_control, "", "none",
     "read the plane files from DIR and from nowhere else. Without it they are looked for in "
     "each directory of $VELVETREEL_DATA, the current directory, ../share/velvetreel and "
     "../share/games/velvetreel from the program's directory, $XDG_DATA_HOME/velvetreel, "
     "each of $XDG_DATA_DIRS with /velvetreel, and the program's directory, in this order",
     setting, [](Options& o, std::string_view v) { o.data_dir = directory_value("--data", v); }},
    {"--clock", "HH:MM:SS.hh", run_control, "", "the real time of day; headless: 12:00:00.00",
     "what the emulated clock reads first",
     setting_once, set_clock},
    {"--config", "FILE", run_control, "",
     "~/.config/velvetreel/velvetreel.conf, or under $XDG_CONFIG_HOME, when it exists; "
     "headless: none",
     "read the settings from FILE: lines KEY = VALUE, each KEY an option of the display and "
     "capture groups without its dashes (scale = 4, nosound = on), # starting a comment line, "
     "in UTF-8 (a byte-order mark is skipped). A key set twice takes its later value, as an "
     "option given twice on the command line does. The command line overrides the file; a flag "
     "there takes on or off (--fullscreen=off)", config_file},
    {"--print-config", "", run_control, "", "",
     "write the settings in force, the file's and the command line's, as a commented "
     "configuration file to standard output, and exit", print_config},
    {"--help", "", run_control, "-h", "",
     "show this help and exit", help},
    {"--version", "", run_control, "-V, -v", "",
     "show the version, the build's git commit and the libraries' versions, and exit", version},

    {"--adapter", "ega|vga|cga|mda", machine, "", "vga",
     "the display adapter; a CGA or MDA cannot show the scene",
     setting, [](Options& o, std::string_view v) {
         // All four adapters are accepted here, including the two that the row's text says cannot
         // show the scene; choosing one is not an error of the command line.
         o.adapter = choose<pc::AdapterKind>("--adapter", v, {{"ega", pc::AdapterKind::ega},
                                                              {"vga", pc::AdapterKind::vga},
                                                              {"cga", pc::AdapterKind::cga},
                                                              {"mda", pc::AdapterKind::mda}});
     }},
    {"--video-memory", "64|128|192|256", machine, "", "256",
     "display memory in KB; the show needs 256",
     setting, [](Options& o, std::string_view v) {
         // The sizes are a fixed set of words and not a range, so a number between them, such as
         // 100, has no entry. Each word must also stand in the row's value text, which is what the
         // help shows.
         o.video_memory_kb =
             choose<int>("--video-memory", v,
                         {{"64", 64}, {"128", 128}, {"192", 192}, {"256", 256}});
     }},
    {"--machine-speed", "X|max", machine, "", "1",
     "how many times as fast as the 1989 PC, 0.01-10000; max: no pacing to wall time",
     setting, set_machine_speed},
}};
// clang-format on

const std::array<ExitStatusInfo, 3> exit_status_table = {{
    {0,
     "the show ended: by its own keys, the window closed, the frame limit, or a signal. "
     "SIGINT (Ctrl+C), SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM and SIGPIPE end "
     "the show through its quick exit, as F1 does, with every recording and shot written in "
     "full: a show stopped so, or by closing the window, has ended as it should, and keys of "
     "the key script left untyped do not count"},
    {1, "the plane files cannot be read"},
    {2,
     "an option is wrong, no window can be opened, something asked for was not done (a "
     "shot, a recording, a key of the key script never typed), the window's display was lost "
     "(the show then ends as at a signal, its recordings and session written), standard "
     "output could not be written, or memory ran out. A file that could not be written in "
     "full is not left behind, and a file of that name already there is kept as it was. A "
     "window run that cannot start, started where nobody reads standard error, says why in a "
     "message box too"},
}};

// `short_names` lists the short forms as --help shows them: "-V, -v".
bool is_short_form(std::string_view word, std::string_view short_names) {
    // Takes the list apart from the front. For "-v" in "-V, -v" the first pass compares "-V" and
    // drops four characters, and the second compares "-v" and matches. An empty list never enters
    // the loop, so a row without a short form matches no word here, not even an empty one.
    while (!short_names.empty()) {
        const std::size_t comma = short_names.find(", ");
        // For the last form in the list comma is npos, and substr then takes all that remains.
        if (word == short_names.substr(0, comma)) return true;
        // Must come before the removal below: npos + 2 wraps round to 1, which would cut one
        // character off the last form and compare the remainder.
        if (comma == std::string_view::npos) break;
        short_names.remove_prefix(comma + 2);
    }
    return false;
}

}  // namespace

// Compares the whole word, and case counts: "-V" and "-v" are listed as two forms. A word such as
// "--filter=crt" matches nothing, so the value has to be split off before the call. The pointer
// leads into the table itself and stays good for the whole run; null means that no row has this
// name or short form.
const OptionInfo* find_option(std::string_view word) {
    for (const OptionInfo& option : options_table)
        if (word == option.name || is_short_form(word, option.short_name)) return &option;
    return nullptr;
}

// Goes round in the order nearest, sharp, linear, crt and back to nearest, the order the --filter
// row and the Ctrl+F12 text give. Four steps from any filter lead back to it.
Filter next_filter(Filter filter) {
    switch (filter) {
        case Filter::nearest:
            return Filter::sharp;
        case Filter::sharp:
            return Filter::linear;
        case Filter::linear:
            return Filter::crt;
        case Filter::crt:
            return Filter::nearest;
    }
    // Reached only by a value that is none of the enumerators; it falls back to sharp, the default
    // the --filter row names. The switch has no default branch, so a compiler that checks for it
    // can point out a filter added without a case.
    return Filter::sharp;
}

// The order of the rows is part of the result: the help and the written configuration list the
// options of a group in the order they stand here.
std::span<const OptionInfo> option_table() {
    return options_table;
}

std::span<const ExitStatusInfo> exit_statuses() {
    return exit_status_table;
}

// These words are what --filter accepts, and they go into a written configuration, so changing one
// here alone would produce a file that the option refuses.
std::string_view filter_name(Filter filter) {
    switch (filter) {
        case Filter::nearest:
            return "nearest";
        case Filter::sharp:
            return "sharp";
        case Filter::linear:
            return "linear";
        case Filter::crt:
            return "crt";
    }
    return "";
}

// The titles serve as headings in both the help, where a colon is added, and the written
// configuration, where they become comment lines; they carry no punctuation of their own for that
// reason.
std::string_view group_title(OptionGroup group) {
    switch (group) {
        case OptionGroup::display:
            return "Display";
        case OptionGroup::capture:
            return "Capture";
        case OptionGroup::run_control:
            return "Run control";
        case OptionGroup::machine:
            return "Emulated machine";
    }
    return "";
}

std::optional<pc::TimeOfDay> parse_clock(std::string_view text) {
    // Exactly HH:MM:SS.hh.
    if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.')
        return std::nullopt;
    // Reads the two characters at `at`. The length check above has already made sure that the last
    // pair, at 9, lies inside the text.
    const auto two = [&](std::size_t at) { return parse_count(text.substr(at, 2), 99); };
    // The pairs start at 0, 3, 6 and 9, stepping over the separators at 2, 5 and 8: "12:34:56.78"
    // gives 12, 34, 56 and 78.
    const auto h = two(0), m = two(3), s = two(6), hh = two(9);
    // Hundredths need no check of their own, because the limit of 99 given to parse_count is
    // already their range. 23:59:59.99 is the latest time accepted; 24:00:00.00 and a 60th second
    // are refused.
    if (!h || !m || !s || !hh || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
    return pc::TimeOfDay{static_cast<int>(*h), static_cast<int>(*m), static_cast<int>(*s),
                         static_cast<int>(*hh)};
}

}  // namespace velvetreel::host
