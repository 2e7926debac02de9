// Where things are kept on the user's machine: the plane files, the configuration file, the
// captures. Worked out from the environment the host was started in, never fixed at build time,
// so an installed tree works wherever it is put.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velvetreel::host {

// The parts of the process's environment the places are worked out from.
struct Environment {
    std::map<std::string, std::string, std::less<>> variables;
    std::optional<std::filesystem::path> executable_directory;

    // A variable's value; none when it is unset or empty.
    std::optional<std::string> get(std::string_view name) const;
    // The home directory: $HOME, else the user database's.
    std::optional<std::filesystem::path> home() const;

    // This process's: the variables below, and the directory its executable lives in.
    static Environment of_this_process();
    static constexpr std::string_view variable_names[] = {
        "VELVETREEL_DATA", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "HOME"};
};

// Where the plane files are looked for, in order, each place once. An explicit --data
// directory is the only place: a user who names one means that one. Otherwise each entry of
// $VELVETREEL_DATA (a list like PATH), the current directory, the installed data relative to
// the program (../share/velvetreel, and ../share/games/velvetreel as Debian's games are laid
// out), $XDG_DATA_HOME/velvetreel (~/.local/share by default), each of $XDG_DATA_DIRS
// (/usr/local/share:/usr/share by default) with /velvetreel, and the program's own directory.
std::vector<std::filesystem::path> data_places(const std::optional<std::filesystem::path>& data,
                                               const Environment& environment);

// $XDG_CONFIG_HOME/velvetreel/velvetreel.conf, ~/.config by default; none without a home.
std::optional<std::filesystem::path> default_config_file(const Environment& environment);

// Where captures go without --capture-dir: a velvetreel folder in the user's pictures
// directory (XDG_PICTURES_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, as xdg-user-dir reads it;
// ~/Pictures when that names none or names the home directory itself); the current directory
// when there is no home.
std::filesystem::path default_capture_directory(const Environment& environment);

// The directory the running executable lives in.
std::optional<std::filesystem::path> executable_directory();

// What keeps `directory` from being a directory to use, in words to follow its name: "does not
// exist", "is not a directory", "cannot be read (Too many levels of symbolic links)".
std::optional<std::string> directory_fault(const std::filesystem::path& directory);

// What is wrong with an explicit --data directory: missing, unreadable, or holding none of the
// plane files (their names matched without regard to case); none when it may hold the scene.
std::optional<std::string> data_directory_fault(const std::filesystem::path& directory);

}  // namespace velvetreel::host
