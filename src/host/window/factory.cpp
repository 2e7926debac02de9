#include "host/window/window_host.hpp"
#include "host/window_factory.hpp"

namespace velvetreel::host {

std::unique_ptr<Session> make_window_host(const Options& options, std::string& error) {
    return window::WindowHost::open(options, error);
}

}  // namespace velvetreel::host
