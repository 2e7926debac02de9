// The time of day, to the hundredth of a second, running on emulated time.
#pragma once

#include <cstdint>
#include <optional>

namespace velvetreel::pc {

inline constexpr std::int64_t hundredths_per_day = 24LL * 60 * 60 * 100;
inline constexpr std::int64_t ns_per_hundredth = 10'000'000;

struct TimeOfDay {
    int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
    std::int64_t total_hundredths() const {
        return ((hours * 60LL + minutes) * 60 + seconds) * 100 + hundredths;
    }
    static TimeOfDay from_hundredths(std::int64_t h);
    friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

class Clock {
  public:
    // `start`: what the first reading gives. Without one, the machine gives it the host's wall
    // clock at the first reading.
    explicit Clock(std::optional<TimeOfDay> start) : start_(start) {}

    bool has_start() const { return start_.has_value(); }
    void set_start(const TimeOfDay& start) { start_ = start; }

    // The time of day at emulated time `now_ns`. The first call fixes where the clock stands.
    TimeOfDay read(std::int64_t now_ns);
    // The first emulated moment after `now_ns` at which the reading has moved on by
    // `hundredths` (at least 1): the reading steps at whole hundredths of emulated time.
    static std::int64_t moment_after(std::int64_t now_ns, std::int64_t hundredths) {
        return (now_ns / ns_per_hundredth + hundredths) * ns_per_hundredth;
    }
    // What the first reading gave; empty while the clock has not been read.
    std::optional<TimeOfDay> first_reading() const { return first_reading_; }

  private:
    std::optional<TimeOfDay> start_;
    bool started_ = false;
    std::int64_t base_hundredths_ = 0;  // time of day at emulated time 0
    std::optional<TimeOfDay> first_reading_;
};

}  // namespace velvetreel::pc
