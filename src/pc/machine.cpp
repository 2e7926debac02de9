#include "pc/machine.hpp"

namespace velvetreel::pc {

Machine::Machine(const MachineConfig& config, Host& host)
    : host_(host),
      costs_(scaled_costs(config.speed)),
      video_(config.video),
      clock_(config.clock_start) {}

void Machine::pass_refresh() {
    // The next tick is set before the host runs, so that time the host spends cannot call it
    // again from inside itself.
    next_refresh_ns_ = (now_ns_ / refresh_period_ns + 1) * refresh_period_ns;
    host_.refresh(*this);
}

void Machine::skip_passes_before(std::int64_t moment_ns, std::int64_t pass_ns) {
    if (pass_ns <= 0) return;
    while (!attention_ && now_ns_ + pass_ns < moment_ns) {
        // The passes that end before the moment, and those that end before the next refresh.
        const std::int64_t before_moment = (moment_ns - now_ns_ - 1) / pass_ns;
        const std::int64_t before_refresh = (next_refresh_ns_ - now_ns_ - 1) / pass_ns;
        if (before_moment <= before_refresh) {
            now_ns_ += before_moment * pass_ns;
            return;
        }
        now_ns_ += before_refresh * pass_ns;
        spend(pass_ns);  // the pass that reaches the refresh
    }
}

void Machine::attend() {
    if (attention_handler_ != nullptr) attention_handler_->attend(*this);
}

void Machine::request_quit() {
    quit_requested_ = true;
    update_attention();
}

bool Machine::type_key(Keystroke key) {
    if (trap_scan_code_ && trap_armed_ && key.character == 0 && key.scan_code == *trap_scan_code_) {
        trapped_pending_ = true;
        update_attention();
        return true;
    }
    return keyboard_.push(key);
}

std::optional<Keystroke> Machine::read_key() {
    spend(costs_.key_read_ns);
    return keyboard_.pop();
}

Keystroke Machine::wait_key() {
    ++key_waits_;
    host_.key_wait_starting(*this, key_waits_);
    spend(costs_.key_read_ns);
    for (;;) {
        if (auto key = keyboard_.pop()) return *key;
        if (quit_requested_) return {0, 0};
        host_.idle(*this);
    }
}

void Machine::register_key_trap(std::uint8_t scan_code) {
    trap_scan_code_ = scan_code;
}

void Machine::forget_key_traps() {
    trap_scan_code_.reset();
    trap_armed_ = false;
    trapped_pending_ = false;
    update_attention();
}

bool Machine::take_trapped_key() {
    const bool was_pending = trapped_pending_;
    trapped_pending_ = false;
    update_attention();
    return was_pending;
}

}  // namespace velvetreel::pc
