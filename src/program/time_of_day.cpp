#include "program/time_of_day.hpp"

#include <algorithm>

namespace velvetreel::program {

std::array<char, 8> time_of_day_text(const pc::TimeOfDay& time) {
    // The seconds count up from the half-second on; the carry may take the hour to 24.
    const std::int64_t seconds = (time.total_hundredths() + 50) / 100;
    const auto two_digits = [](std::int64_t value, char* out) {
        out[0] = static_cast<char>('0' + value / 10 % 10);
        out[1] = static_cast<char>('0' + value % 10);
    };
    std::array<char, 8> text{};
    two_digits(seconds / 3600, &text[0]);
    text[2] = ':';
    two_digits(seconds / 60 % 60, &text[3]);
    text[5] = ':';
    two_digits(seconds % 60, &text[6]);
    return text;
}

std::int64_t hundredths_until_text_changes(const pc::TimeOfDay& time) {
    const std::int64_t now = time.total_hundredths();
    // The text steps at each half second, and at midnight from "24:00:00" to "00:00:00".
    const std::int64_t to_half_second = 100 - (now + 50) % 100;
    return std::min(to_half_second, pc::hundredths_per_day - now);
}

void seed_random(Program& program) {
    program.boundary();
    program.machine.spend(program.machine.costs().clock_read_ns);
    program.random.seed(program.machine.time_of_day());
}

void wait_seconds(Program& program, int n) {
    pc::Machine& machine = program.machine;
    const std::int64_t read_ns = machine.costs().clock_read_ns;
    const auto read_clock = [&] {
        machine.spend(read_ns);
        return machine.time_of_day();
    };
    program.boundary();
    int count = 0;
    pc::TimeOfDay reading = read_clock();
    auto last = time_of_day_text(reading);
    for (;;) {
        // The reads before the text's next change would find it as it is: they are skipped.
        machine.skip_passes_before(
            machine.clock_moment_after(hundredths_until_text_changes(reading)), read_ns);
        program.boundary();
        reading = read_clock();
        const auto now = time_of_day_text(reading);
        if (now != last) {
            last = now;
            if (++count >= n) return;
        }
    }
}

}  // namespace velvetreel::program
