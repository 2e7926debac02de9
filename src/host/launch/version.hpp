// What --version says: the version, the build's identity, the libraries' versions.
#pragma once

#include <string>
#include <string_view>

namespace velvetreel::host {

// The git commit the build was made from, or "not from a git checkout"; never a date, so two
// builds of one commit say the same.
std::string_view build_identity();

// `window_library` is the window library's own line ("SDL 2.26.5"); empty in a build without
// the window.
std::string version_text(std::string_view window_library);

}  // namespace velvetreel::host
