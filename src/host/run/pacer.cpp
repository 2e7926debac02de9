/*
 * Measures both clocks from a common base and compares how far each has run.
 */
#include "host/run/pacer.hpp"

namespace velvetreel::host {

std::int64_t Pacer::wait_ns(std::int64_t emulated_ns, std::int64_t wall_ns) {
    if (!started_) {
        started_ = true;
        emulated_base_ns_ = emulated_ns;
        wall_base_ns_ = wall_ns;
        return 0;
    }
    // At pace 2, 100 ms emulated against 30 ms of wall time leaves 50 - 30 = 20 ms.
    const std::int64_t ahead_ns =
        (emulated_ns - emulated_base_ns_) / times_ - (wall_ns - wall_base_ns_);
    if (ahead_ns > 0) return ahead_ns;
    if (-ahead_ns > max_lag_ns) {
        emulated_base_ns_ = emulated_ns;
        wall_base_ns_ = wall_ns;
    }
    return 0;
}

}  // namespace velvetreel::host
