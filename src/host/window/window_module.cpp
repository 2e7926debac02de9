/*
 * Finds the window's shared library on disk, loads it and passes requests on through the table of
 * functions it hands back. The three public functions share one load result, made by whichever of
 * them needs it first and kept, success or failure, for the rest of the run. In that result either
 * the table is set or the error text is, so a caller tests the table before calling through it.
 */
#include "host/window/window_module.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/system/places.hpp"
#include "host/window/factory.hpp"

#ifndef VELVETREEL_WINDOW_MODULE_FILE
#define VELVETREEL_WINDOW_MODULE_FILE "velvetreel-window.so"
#endif
// Where an install puts the module, relative to where it puts the program.
#ifndef VELVETREEL_WINDOW_MODULE_FROM_PROGRAM
#define VELVETREEL_WINDOW_MODULE_FROM_PROGRAM "../lib/velvetreel"
#endif

namespace velvetreel::host {

namespace {

struct LoadedModule {
    const WindowModule* entries = nullptr;
    std::string error;
};

// The places looked in: beside the program (a build tree), then where an install puts it.
std::vector<std::filesystem::path> module_places() {
    std::vector<std::filesystem::path> places;
    if (const auto directory = executable_directory()) {
        places.push_back(*directory / VELVETREEL_WINDOW_MODULE_FILE);
        // With the default names, a program in /opt/v/bin gives
        // /opt/v/lib/velvetreel/velvetreel-window.so. The ".." is folded as text, without asking
        // the disk, so symbolic links on the way are not followed.
        places.push_back(
            (*directory / VELVETREEL_WINDOW_MODULE_FROM_PROGRAM / VELVETREEL_WINDOW_MODULE_FILE)
                .lexically_normal());
    }
    return places;
}

LoadedModule load() {
    LoadedModule loaded;
    const auto places = module_places();
    if (places.empty()) {
        loaded.error = "cannot find the window module: the program's own place is unknown";
        return loaded;
    }
    for (const auto& place : places) {
        std::error_code ec;
        // With the error code passed in, a place that cannot be examined counts as absent instead
        // of throwing. The first place that has the file settles the outcome: if that file fails
        // to load, the next place is not tried.
        if (!std::filesystem::exists(place, ec)) continue;
        // Never unloaded: the window's code runs until the program ends.
        void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = ::dlerror();
            loaded.error = "cannot load the window module " + place.string() + ": " +
                           (why ? why : "unknown error");
            return loaded;
        }
        void* symbol = ::dlsym(handle, "velvetreel_window_module");
        const WindowModule* (*entry)() = nullptr;
        // The address is copied as bytes because dlsym returns an object pointer, which C++ does
        // not promise can be cast to a function pointer. A symbol not found leaves entry null,
        // which the next test catches before any call.
        std::memcpy(&entry, &symbol, sizeof entry);
        if (entry == nullptr || entry() == nullptr) {
            loaded.error = place.string() + " is not a window module of this program";
            return loaded;
        }
        loaded.entries = entry();
        return loaded;
    }
    loaded.error = "the window module is missing (looked for " + places.front().string() + " and " +
                   places.back().string() + ")";
    return loaded;
}

const LoadedModule& module() {
    // The static is initialised on the first call only, so a failed load is remembered too and the
    // disk is not searched again.
    static const LoadedModule loaded = load();
    return loaded;
}

}  // namespace

std::unique_ptr<CaptureSession> open_window_from_module(const Options& options,
                                                        std::string& error) {
    const LoadedModule& loaded = module();
    if (loaded.entries == nullptr) {
        error = loaded.error;
        return nullptr;
    }
    return loaded.entries->open(options, error);
}

void show_start_failure_through_module(const std::string& message) {
    if (::isatty(STDERR_FILENO) == 1) return;
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) return;
    const LoadedModule& loaded = module();
    // A module that did not load is passed over silently here: without it there is nothing to draw
    // the box with.
    if (loaded.entries != nullptr) loaded.entries->show_start_failure(message);
}

std::string window_module_version() {
    const LoadedModule& loaded = module();
    if (loaded.entries == nullptr) return "no window (" + loaded.error + ")";
    return loaded.entries->library_version();
}

}  // namespace velvetreel::host
