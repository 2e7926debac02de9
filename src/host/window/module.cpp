// The window module's one exported entry.
#include "host/window/factory.hpp"

// Returns a constant table of the factory functions; it is static, so the pointer stays valid
// while the module is loaded.
extern "C" const velvetreel::host::WindowModule* velvetreel_window_module() {
    static constexpr velvetreel::host::WindowModule entries{
        &velvetreel::host::make_window_host, &velvetreel::host::show_start_failure,
        &velvetreel::host::window_library_version};
    return &entries;
}
