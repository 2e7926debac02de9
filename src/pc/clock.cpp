#include "pc/clock.hpp"

#include <chrono>
#include <ctime>

namespace velvetreel::pc {

namespace {

constexpr std::int64_t ns_per_hundredth = 10'000'000;

}  // namespace

TimeOfDay TimeOfDay::from_hundredths(std::int64_t h) {
    h %= hundredths_per_day;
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
        const TimeOfDay start = start_ ? *start_ : real_time_of_day();
        base_hundredths_ = start.total_hundredths() - elapsed;
        first_reading_ = start;
    }
    return TimeOfDay::from_hundredths(base_hundredths_ + elapsed);
}

TimeOfDay real_time_of_day() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds_since_epoch = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds_since_epoch, &local);
    const auto since_second = now - system_clock::from_time_t(seconds_since_epoch);
    auto hundredths = duration_cast<milliseconds>(since_second).count() / 10;
    if (hundredths < 0 || hundredths > 99) hundredths = 0;
    return {local.tm_hour, local.tm_min, local.tm_sec % 60, static_cast<int>(hundredths)};
}

}  // namespace velvetreel::pc
