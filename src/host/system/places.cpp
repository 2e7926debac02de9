/*
 * Turns a snapshot of the environment and the program's own location into the paths for data,
 * settings and captures, and puts into words what is wrong with a directory. The path functions
 * take their variables from the Environment passed in, not from the process, so a hand-built one
 * can stand in for it. Only the home directory, when HOME gives none, and the user's pictures
 * setting are looked up outside it. They create nothing and do not check that a returned path
 * exists. The two fault functions do look at the disk, the second starting with the first's check.
 */
#include "host/system/places.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "display/scene_layout.hpp"
#include "host/system/system_services.hpp"
#include "host/system/text_util.hpp"

namespace velvetreel::host {

namespace {

using std::filesystem::path;

// The entries of a list like PATH, empty ones left out.
std::vector<std::string> list_entries(std::string_view list) {
    std::vector<std::string> entries;
    // An empty entry is dropped, not read as the current directory as a shell does with PATH:
    // "/a::/b:" gives "/a" and "/b".
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        if (!entry.empty()) entries.emplace_back(entry);
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return entries;
}

// An XDG base directory from the environment; relative ones are to be ignored.
std::optional<path> absolute_variable(const Environment& environment, std::string_view name) {
    // With none returned here, a relative value takes the same fallback in the callers as an unset
    // one.
    const auto value = environment.get(name);
    if (!value || !path(*value).is_absolute()) return std::nullopt;
    return path(*value);
}

// The first line that starts with the key decides: if its value is malformed, or is the home
// directory, the result is none and later lines are not tried.
std::optional<path> pictures_from_user_dirs(const Environment& environment, const path& home) {
    const path config =
        absolute_variable(environment, "XDG_CONFIG_HOME").value_or(home / ".config");
    // Read as every file of the user's is: never a FIFO waited on, nor without end.
    constexpr std::size_t largest_user_dirs_bytes = 64 * 1024;
    // The error is not looked at: a file that is missing, too large or unreadable leaves the text
    // empty, so the loop below does not run and the result is none.
    const WholeFile file =
        read_whole_file((config / "user-dirs.dirs").string(), largest_user_dirs_bytes);
    constexpr std::string_view key = "XDG_PICTURES_DIR=";
    std::string_view rest = file.text;
    while (!rest.empty()) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        // The last line may lack its newline, and then line.size() + 1 is one more than what is
        // left; the min keeps remove_prefix within the view.
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        if (!line.starts_with(key)) continue;
        std::string_view value = line.substr(key.size());
        // The size test comes first, as front() and back() need a character, and a lone quote
        // would otherwise pass as both the opening and the closing one.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
        value = value.substr(1, value.size() - 2);
        path directory;
        // "$HOME/Shots" leaves "/Shots" after the five characters. Joining an absolute path would
        // replace home altogether, so relative_path() strips the slash first and the result is
        // home/Shots.
        if (value.starts_with("$HOME"))
            directory = home / path(std::string(value.substr(5))).relative_path();
        else if (value.starts_with("/"))
            directory = path(std::string(value));
        else
            return std::nullopt;
        // A folder switched off in user-dirs.dirs is set to the home directory itself.
        if (directory.lexically_normal() == home.lexically_normal() ||
            directory.lexically_normal() == (home / "").lexically_normal())
            return std::nullopt;
        return directory;
    }
    return std::nullopt;
}

}  // namespace

// Empty counts as unset, so callers can go straight to their defaults. The map's transparent
// comparison lets a string_view be looked up without making a string of it.
std::optional<std::string> Environment::get(std::string_view name) const {
    const auto found = variables.find(name);
    if (found == variables.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

std::optional<path> Environment::home() const {
    if (const auto value = get("HOME")) return path(*value);
    // getpwuid returns storage that a later call may overwrite, so the directory is copied into a
    // path at once.
    if (const passwd* user = ::getpwuid(::getuid());
        user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] != '\0')
        return path(user->pw_dir);
    return std::nullopt;
}

Environment Environment::of_this_process() {
    Environment environment;
    // Only the names listed in variable_names are taken: a variable that get() is to find must be
    // added there too.
    for (const std::string_view name : variable_names)
        if (const char* value = std::getenv(std::string(name).c_str()))
            environment.variables.emplace(name, value);
    // Qualified with host::, since inside this member the plain name means the field and not the
    // function.
    environment.executable_directory = host::executable_directory();
    return environment;
}

std::vector<path> data_places(const std::optional<path>& data, const Environment& environment) {
    // Returned as given: neither normalised nor checked here.
    if (data) return {*data};
    std::vector<path> candidates;
    if (const auto list = environment.get("VELVETREEL_DATA"))
        for (const auto& entry : list_entries(*list))
            candidates.emplace_back(entry);
    candidates.emplace_back(".");
    const auto& program = environment.executable_directory;
    if (program) {
        // The ".." is resolved as text further down: a program in /opt/v/bin gives
        // /opt/v/share/velvetreel.
        candidates.push_back(*program / ".." / "share" / "velvetreel");
        candidates.push_back(*program / ".." / "share" / "games" / "velvetreel");
    }
    if (const auto data_home = absolute_variable(environment, "XDG_DATA_HOME"))
        candidates.push_back(*data_home / "velvetreel");
    else if (const auto home = environment.home())
        candidates.push_back(*home / ".local" / "share" / "velvetreel");
    // The defaults apply only when the variable is unset or empty. A list holding nothing but
    // relative entries adds no place at all.
    const auto data_dirs = environment.get("XDG_DATA_DIRS").value_or("/usr/local/share:/usr/share");
    for (const auto& entry : list_entries(data_dirs))
        if (path(entry).is_absolute()) candidates.push_back(path(entry) / "velvetreel");
    if (program) candidates.push_back(*program);

    // Each place once, where it was first named.
    std::vector<path> places;
    // Compared as normalised text, not as files on disk, so two links to one directory stay two
    // places. A program in /usr/bin yields /usr/share/velvetreel, and the default data directories
    // yield it again; the second is dropped and the earlier position kept.
    std::set<path> seen;
    for (const auto& candidate : candidates) {
        path place = candidate.lexically_normal();
        // "/data/" normalises with its slash and has no filename, so it is cut to "/data" to match
        // the same place written without one. The root has no relative part and stays "/".
        if (!place.has_filename() && place.has_relative_path()) place = place.parent_path();
        if (seen.insert(place).second) places.push_back(place);
    }
    return places;
}

std::optional<path> default_config_file(const Environment& environment) {
    std::optional<path> config = absolute_variable(environment, "XDG_CONFIG_HOME");
    if (!config) {
        const auto home = environment.home();
        if (!home) return std::nullopt;
        config = *home / ".config";
    }
    return *config / "velvetreel" / "velvetreel.conf";
}

path default_capture_directory(const Environment& environment) {
    const auto home = environment.home();
    if (!home) return ".";
    return pictures_from_user_dirs(environment, *home).value_or(*home / "Pictures") / "velvetreel";
}

std::optional<path> executable_directory() {
    std::error_code ec;
    // The kernel's link to the running program, so the answer depends neither on argv[0] nor on
    // the current directory. The error_code form makes a failure a missing result, not an
    // exception.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    return exe.parent_path();
}

std::optional<std::string> directory_fault(const path& directory) {
    struct stat status {};
    // stat follows symbolic links: a link to a directory passes, and one that leads nowhere "does
    // not exist".
    if (::stat(directory.c_str(), &status) != 0)
        return errno == ENOENT ? std::string("does not exist")
                               : "cannot be read (" + std::string(std::strerror(errno)) + ")";
    if (!S_ISDIR(status.st_mode)) return "is not a directory";
    return std::nullopt;
}

std::optional<std::string> data_directory_fault(const path& directory) {
    const std::string name = shown_name(directory);
    if (const auto fault = directory_fault(directory)) return name + " " + *fault;
    // The plane files are matched without regard to case, as the DOS file system did: the
    // directory must be listed to know which names it holds.
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) {
        // Saved now, because the opens below overwrite errno and the message must give the reason
        // the listing failed.
        const int why = errno;
        // A directory that may be searched but not listed still gives its files by exact name.
        for (const auto& plane : display::plane_files)
            if (const int file =
                    ::open((directory / plane.name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                file >= 0) {
                ::close(file);
                // One plane file that opens is enough; whether the others are there is not checked
                // here.
                return std::nullopt;
            }
        if (why == EACCES || why == EPERM) return "no permission to read " + name;
        return name + " cannot be read (" + std::strerror(why) + ")";
    }
    // A single matching name is enough here as well. The match is by name alone: the entry is not
    // opened, nor its type looked at.
    bool holds_one = false;
    while (const dirent* entry = ::readdir(listing))
        for (const auto& plane : display::plane_files)
            holds_one = holds_one || equals_ignoring_case(entry->d_name, plane.name);
    ::closedir(listing);
    if (!holds_one) {
        std::string names;
        for (const auto& plane : display::plane_files)
            names += (names.empty() ? "" : ", ") + std::string(plane.name);
        return name + " holds none of the plane files (" + names + ")";
    }
    return std::nullopt;
}

}  // namespace velvetreel::host
