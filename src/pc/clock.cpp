/*
 * Turns emulated nanoseconds into a time of day. The first read ties the start time to that
 * moment; later reads add the hundredths passed since and wrap at midnight.
 */
#include "pc/clock.hpp"

namespace velvetreel::pc {

TimeOfDay TimeOfDay::from_hundredths(std::int64_t h) {
    h %= hundredths_per_day;
    // The remainder keeps the sign of h, so -1 becomes 8639999, which is 23:59:59.99.
    if (h < 0) h += hundredths_per_day;
    TimeOfDay t;
    t.hundredths = static_cast<int>(h % 100);
    h /= 100;
    t.seconds = static_cast<int>(h % 60);
    h /= 60;
    t.minutes = static_cast<int>(h % 60);
    t.hours = static_cast<int>(h / 60);
    return t;
}

TimeOfDay Clock::read(std::int64_t now_ns) {
    const std::int64_t elapsed = now_ns / ns_per_hundredth;
    if (!started_) {
        started_ = true;
        const TimeOfDay start = start_.value_or(TimeOfDay{});
        base_hundredths_ = start.total_hundredths() - elapsed;
        first_reading_ = start;
    }
    return TimeOfDay::from_hundredths(base_hundredths_ + elapsed);
}

}  // namespace velvetreel::pc
