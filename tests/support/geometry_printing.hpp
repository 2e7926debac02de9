// Sizes and rectangles as the tests' messages show them.
#pragma once

#include <ostream>

#include "host/picture/picture_geometry.hpp"

namespace velvetreel::host {

inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "{" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << "}";
}

inline std::ostream& operator<<(std::ostream& out, const Size& s) {
    return out << s.width << " x " << s.height;
}

}  // namespace velvetreel::host
