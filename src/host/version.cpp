/*
 * Builds the version text as lines for the program, the build and the libraries, each ended by a
 * newline.
 */
#include "host/version.hpp"

#include <gif_lib.h>
#include <png.h>

#ifndef VELVETREEL_VERSION
// Used when the build defines no version. Any definition must be a string literal, as it is joined
// to its neighbours at compile time.
#define VELVETREEL_VERSION "0"
#endif

namespace velvetreel::host {

std::string version_text(std::string_view window_library) {
    std::string text = "velvetreel " VELVETREEL_VERSION "\n";
    text += "build: ";
    text += build_identity();
    text += "\nlibraries: ";
    text += window_library.empty() ? "no window (built without SDL)" : window_library;
    // giflib says its version only as it was built against.
    text += ", libpng ";
    text += png_get_libpng_ver(nullptr);
    text += ", giflib " + std::to_string(GIFLIB_MAJOR) + "." + std::to_string(GIFLIB_MINOR) + "." +
            std::to_string(GIFLIB_RELEASE) + "\n";
    return text;
}

}  // namespace velvetreel::host
