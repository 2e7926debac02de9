// The emulated PC the program runs on: video adapter, keyboard buffer, clock and bell, all on
// emulated time, shown and fed by a host.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/clock.hpp"
#include "pc/host.hpp"
#include "pc/keyboard.hpp"
#include "pc/operation_costs.hpp"
#include "pc/video.hpp"

namespace velvetreel::pc {

struct MachineConfig {
    VideoConfig video;
    std::optional<TimeOfDay> clock_start;  // what the clock reads at its first reading
    double speed = 1.0;                    // multiplies the speed of every operation
};

// Whoever runs on the machine decides what a pending trapped key or a quit request leads to.
class AttentionHandler {
  public:
    virtual ~AttentionHandler() = default;
    virtual void attend(class Machine& machine) = 0;
};

class Machine {
  public:
    static constexpr std::int64_t refresh_period_ns = 1'000'000'000 / 70;
    // The adapter blinks the text cursor: 16 refreshes on, 16 off.
    static constexpr std::int64_t cursor_blink_ns = 16 * refresh_period_ns;
    static constexpr bool cursor_blink_on_at(std::int64_t emulated_ns) {
        return (emulated_ns / cursor_blink_ns) % 2 == 0;
    }

    Machine(const MachineConfig& config, Host& host);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Video& video() { return video_; }
    const Video& video() const { return video_; }
    Host& host() { return host_; }
    const OperationCosts& costs() const { return costs_; }

    // Emulated time, in nanoseconds since power-on. Every operation spends its cost here.
    std::int64_t now_ns() const { return now_ns_; }
    void spend(std::int64_t ns) {
        now_ns_ += ns;
        if (now_ns_ >= next_refresh_ns_) [[unlikely]]
            pass_refresh();
    }

    // A loop whose every pass is a step boundary and `pass_ns` of emulated time, and whose
    // passes see nothing new before `moment_ns` unless a refresh brings it: the passes that end
    // before `moment_ns` are made at once, each refresh passed where they would pass it. Returns
    // early, after the pass whose refresh left a trapped key or a quit for the next boundary.
    // Emulators skip a program's idle loops so; what the program sees is the same.
    void skip_passes_before(std::int64_t moment_ns, std::int64_t pass_ns);

    // Step boundary: costs one flag read unless a trapped key or a quit request is pending.
    void boundary() {
        if (attention_) [[unlikely]]
            attend();
    }
    void set_attention_handler(AttentionHandler* handler) { attention_handler_ = handler; }

    // Hosts: the window was closed, Ctrl+C, the key script ran out, the last frame was reached.
    void request_quit();
    bool quit_requested() const { return quit_requested_; }

    // Keyboard, host side: a keystroke typed. A trapped key that is armed does not enter the
    // buffer but is marked pending. False when the buffer was full and the key was dropped.
    bool type_key(Keystroke key);

    // Keyboard, program side (the BIOS services).
    std::optional<Keystroke> read_key();  // without waiting; empty when nothing is buffered
    // Waits (in emulated time, through the host) for one keystroke and takes it. When a quit is
    // requested while waiting it returns {0, 0} at once; the next step boundary acts on it.
    Keystroke wait_key();
    void discard_keys() { keyboard_.clear(); }
    bool key_waiting() const { return !keyboard_.empty(); }
    const KeyboardBuffer& keyboard() const { return keyboard_; }

    // The key trap: the keyboard layer catches `scan_code` as it is typed, once armed.
    void register_key_trap(std::uint8_t scan_code);
    void arm_key_trap() { trap_armed_ = true; }
    void forget_key_traps();
    bool key_trap_armed() const { return trap_armed_; }
    bool trapped_key_pending() const { return trapped_pending_; }
    // Clears the pending mark; true if it was set.
    bool take_trapped_key();

    TimeOfDay time_of_day() {
        if (!clock_.has_start()) [[unlikely]]
            clock_.set_start(host_.wall_clock());
        return clock_.read(now_ns_);
    }
    // What the clock gave at its first reading, once it has been read.
    std::optional<TimeOfDay> clock_first_reading() const { return clock_.first_reading(); }
    // The first emulated moment at which the clock reads `hundredths` (at least 1) later than
    // it reads now.
    std::int64_t clock_moment_after(std::int64_t hundredths) const {
        return Clock::moment_after(now_ns_, hundredths);
    }
    void beep() { host_.beep(*this); }

    // The disk and the error stream, through the host.
    FileContents read_file(std::string_view directory, std::string_view name, std::size_t limit) {
        return host_.read_file(directory, name, limit);
    }
    void report_error(std::string_view line) { host_.error_line(line); }

    // Marks the program gives its hosts.
    void mark_frame_starting(int frame) { host_.frame_starting(*this, frame); }
    void mark_frame_finished(int frame) { host_.frame_finished(*this, frame); }
    void mark_leaving_graphics_mode() { host_.leaving_graphics_mode(*this); }
    void mark_program_ended(int exit_status) { host_.program_ended(*this, exit_status); }
    int key_waits() const { return key_waits_; }

  private:
    void pass_refresh();
    void attend();
    void update_attention() { attention_ = quit_requested_ || trapped_pending_; }

    Host& host_;
    OperationCosts costs_;
    Video video_;
    KeyboardBuffer keyboard_;
    Clock clock_;
    std::int64_t now_ns_ = 0;
    std::int64_t next_refresh_ns_ = refresh_period_ns;
    AttentionHandler* attention_handler_ = nullptr;
    bool attention_ = false;
    bool quit_requested_ = false;
    std::optional<std::uint8_t> trap_scan_code_;
    bool trap_armed_ = false;
    bool trapped_pending_ = false;
    int key_waits_ = 0;
};

}  // namespace velvetreel::pc
