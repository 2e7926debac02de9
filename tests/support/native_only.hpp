// What a test can check only in a native build.
#pragma once

namespace velvetreel::testing {

// GoogleTest captures standard error by redirecting its file descriptor, which WebAssembly
// under node cannot: there the test checks everything else.
#if defined(__EMSCRIPTEN__)
inline constexpr bool standard_error_captured = false;
#else
inline constexpr bool standard_error_captured = true;
#endif

}  // namespace velvetreel::testing
