#include "host/web/web_host.hpp"

#include <algorithm>
#include <stdexcept>

#include "host/picture/text_shot.hpp"
#include "host/run/bell_tone.hpp"
#include "host/system/text_util.hpp"
#include "host/web/page_bridge.hpp"
#include "pc/keyboard.hpp"

namespace velvetreel::host::web {

namespace {

// Paced, the program runs ahead of wall time until the screen changes, or at most this far; then
// the page waits until wall time has caught up (or a key comes) and shows the screen at its
// moment. So the page wakes once a change of the screen, not once a refresh, and a key waits
// at most this long for the program.
constexpr std::int64_t max_lead_ns = 100'000'000;
// Closer to wall time than this counts as level.
constexpr std::int64_t level_ns = 1'000'000;
// Unpaced (machineSpeed=max), the page still gets its turn this often, to show the screen and
// take keys.
constexpr std::int64_t unpaced_turn_interval_ns = 15'000'000;

}  // namespace

void PageDisk::add(std::string name, std::vector<std::uint8_t> bytes) {
    files_[std::move(name)] = std::move(bytes);
}

pc::FileContents PageDisk::read(std::string_view directory, std::string_view name,
                                std::size_t limit) const {
    if (directory != folder) return {pc::FileFault::no_directory, {}, {}};
    for (const auto& [file, bytes] : files_) {
        if (!equals_ignoring_case(file, name)) continue;
        const std::size_t size = std::min(limit, bytes.size());
        return {pc::FileFault::none, {bytes.begin(), bytes.begin() + static_cast<long>(size)}, {}};
    }
    return {pc::FileFault::not_found, {}, {}};
}

WebHost::WebHost(const Options& options, const PageDisk& disk) : Session(options), disk_(disk) {
    // The canvas reads the pixels where they are, so they never move.
    rgba_.reserve(static_cast<std::size_t>(pc::text_image_width) * pc::text_image_height);
}

void WebHost::refresh(pc::Machine& machine) {
    hold_queued_keys(machine);
    type_due_time_items(machine);
    if (!waiting_) type_overdue_keys(machine);
    if (machine.quit_requested()) return;
    if (options().machine_speed_max) {
        if (page::wall_ns() - last_turn_wall_ns_ >= unpaced_turn_interval_ns) {
            show_if_changed(machine);
            give_page_its_turn(machine, 0);
        }
        return;
    }
    const std::int64_t ahead = pacer_.wait_ns(machine.now_ns(), page::wall_ns());
    const bool changed = take_changes(machine);
    if (!changed && ahead < max_lead_ns) return;
    if (ahead >= level_ns) give_page_its_turn(machine, ahead);
    if (changed) show_changes();
}

void WebHost::idle(pc::Machine& machine) {
    // As the headless runner does, so that a key script gives its screens: a refresh passes
    // before the script's next `wait` item is typed.
    waiting_ = true;
    machine.spend(pc::Machine::refresh_period_ns);
    waiting_ = false;
    if (machine.quit_requested() || machine.key_waiting()) return;
    if (std::string why; type_wait_item(machine, why)) return;
    hold_queued_keys(machine);
    if (keys_held()) {
        type_held_keys(machine, wait_moment());
        return;
    }
    // Unpaced there is nothing to wait against: wait for the viewer instead of spinning.
    if (options().machine_speed_max) {
        show_if_changed(machine);
        give_page_its_turn(machine, pc::Machine::refresh_period_ns);
    }
}

void WebHost::beep(pc::Machine&) {
    if (options().sound) page::ring_bell(bell_frequency_hz, bell_duration_ms);
}

void WebHost::error_line(std::string_view line) {
    page::error_line(line);
}

pc::TimeOfDay WebHost::wall_clock() {
    return pc::TimeOfDay::from_hundredths(page::local_hundredths_since_midnight());
}

void WebHost::warn(std::string_view line) {
    page::error_line(line);
}

void WebHost::key_wait_starting(pc::Machine& machine, int count) {
    show_if_changed(machine);
    page::key_wait_starting(count);
}

void WebHost::leaving_graphics_mode(pc::Machine& machine) {
    final_screen_ = text_shot(machine.video());
}

void WebHost::program_ended(pc::Machine& machine, int exit_status) {
    Session::program_ended(machine, exit_status);
    show_if_changed(machine);
    page::program_ended(exit_status);
}

void WebHost::hold_queued_keys(const pc::Machine& machine) {
    while (!queued_.empty()) {
        hold_key(machine, queued_.front());
        queued_.pop_front();
    }
}

void WebHost::give_page_its_turn(pc::Machine& machine, std::int64_t wait_ns) {
    page::wait(static_cast<double>(wait_ns) / 1e6);
    last_turn_wall_ns_ = page::wall_ns();
    hold_queued_keys(machine);
}

bool WebHost::take_changes(const pc::Machine& machine) {
    const pc::Video& video = machine.video();
    const bool blink_on = pc::Machine::cursor_blink_on_at(machine.now_ns());
    const bool cursor_shown = video.mode() == pc::VideoMode::text && video.cursor_shown();
    // The adapter counts every change of the screen's memory, its palette and its mode: with
    // the same count and the cursor in the same half, the picture is as it was.
    if (seen_any_ && video.generation() == seen_generation_ &&
        (!cursor_shown || blink_on == seen_blink_on_))
        return !empty(unshown_);
    seen_any_ = true;
    seen_generation_ = video.generation();
    seen_blink_on_ = blink_on;
    for (const Rect& changed : picture_.update(video, blink_on))
        unshown_ = bounding(unshown_, changed);
    return !empty(unshown_);
}

void WebHost::show_changes() {
    const Size size = picture_.size();
    rgba_.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
    // Changes gathered before a change of mode may reach past the picture of the new one.
    const Rect area = intersection(unshown_, {0, 0, size.width, size.height});
    // The picture's pixels are words 0xAARRGGBB; the canvas's are R, G, B, A bytes, which are
    // little-endian words 0xAABBGGRR.
    for (int y = area.y; y < area.y + area.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width);
        for (int x = area.x; x < area.x + area.width; ++x) {
            const std::uint32_t argb = picture_.pixels()[row + static_cast<std::size_t>(x)];
            rgba_[row + static_cast<std::size_t>(x)] =
                (argb & 0xFF00FF00u) | (argb >> 16 & 0xFFu) | (argb & 0xFFu) << 16;
        }
    }
    page::show_picture(reinterpret_cast<const std::uint8_t*>(rgba_.data()), size.width, size.height,
                       area.x, area.y, area.width, area.height);
    unshown_ = {};
}

}  // namespace velvetreel::host::web
