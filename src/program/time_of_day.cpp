#include "program/time_of_day.hpp"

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

namespace {

std::array<char, 8> read_time_of_day_text(Program& program) {
    program.machine.spend(program.machine.costs().clock_read_ns);
    return time_of_day_text(program.machine.time_of_day());
}

}  // namespace

void seed_random(Program& program) {
    program.boundary();
    program.machine.spend(program.machine.costs().clock_read_ns);
    program.random.seed(program.machine.time_of_day());
}

void wait_seconds(Program& program, int n) {
    program.boundary();
    int count = 0;
    auto last = read_time_of_day_text(program);
    for (;;) {
        program.boundary();
        const auto now = read_time_of_day_text(program);
        if (now != last) {
            last = now;
            if (++count >= n) return;
        }
    }
}

}  // namespace velvetreel::program
