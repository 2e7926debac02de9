#include "host/launch/version.hpp"

#include <png.h>

#ifndef VELVETREEL_VERSION
#define VELVETREEL_VERSION "0"
#endif

namespace velvetreel::host {

std::string version_text(std::string_view window_library) {
    std::string text = "velvetreel " VELVETREEL_VERSION "\n";
    text += "build: ";
    text += build_identity();
    text += "\nlibraries: ";
    text += window_library.empty() ? "no window (built without SDL)" : window_library;
    // GIFs are the program's own encoder's: libpng is the only image library it uses.
    text += ", libpng ";
    text += png_get_libpng_ver(nullptr);
    text += "\n";
    return text;
}

}  // namespace velvetreel::host
