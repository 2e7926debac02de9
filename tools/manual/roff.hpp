// Text made safe for roff, shared by the manual pages written at build time.
#pragma once

#include <string>
#include <string_view>

namespace velvetreel::manual {

// Backslashes and hyphens escaped, and no line read as a request.
inline std::string roff(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

}  // namespace velvetreel::manual
