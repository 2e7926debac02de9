#include "host/web/web_host.hpp"

#include <algorithm>
#include <stdexcept>

#include "host/picture/messages.hpp"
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
// Unpaced (machineSpeed=max, or fast-forward at its most), the page still gets its turn this
// often, to show the screen and take keys.
constexpr std::int64_t unpaced_turn_interval_ns = 15'000'000;
// Paused, the page wakes the program when it acts; this is only a backstop.
constexpr std::int64_t longest_paused_wait_ns = 1'000'000'000;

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

WebHost::WebHost(const Options& options, const PageDisk& disk, PageView& view)
    : Session(options, KeptKeys::always), disk_(disk), view_(view) {
    tell_controls();
}

void WebHost::refresh(pc::Machine& machine) {
    hold_queued_keys(machine);
    type_due_time_items(machine);
    if (!waiting_) type_overdue_keys(machine);
    // A pause asked in the start-up, whose screen is black, begins with the show's first frame.
    if (pause_requested_ && !waiting_ && !in_the_show(machine) && !in_start_up(machine))
        hold_paused(machine);
    if (machine.quit_requested()) return;
    if (!paced()) {
        if (page::wall_ns() - last_turn_wall_ns_ >= unpaced_turn_interval_ns) {
            show_if_changed(machine);
            give_page_its_turn(machine, 0);
        }
        return;
    }
    const std::int64_t ahead = pacer_.wait_ns(machine.now_ns(), page::wall_ns());
    const bool changed =
        view_.take_changes(machine.video(), pc::Machine::cursor_blink_on_at(machine.now_ns())) ||
        view_.messages_changed(page::wall_ns());
    if (!changed && ahead < max_lead_ns) return;
    if (ahead >= level_ns) give_page_its_turn(machine, ahead);
    if (changed) view_.draw(page::wall_ns());
}

void WebHost::idle(pc::Machine& machine) {
    if (pause_requested_) hold_paused(machine);
    // Until something answers the wait, emulated time stands still: a wait costs one refresh
    // however long the viewer took, as in the window and headless, so that the kept session's
    // emulated moments are its replay's.
    if (!next_item_is_time()) wait_for_an_answer(machine);
    waiting_ = true;
    machine.spend(pc::Machine::refresh_period_ns);
    waiting_ = false;
    if (machine.quit_requested() || machine.key_waiting()) return;
    if (std::string why; type_wait_item(machine, why)) return;
    hold_queued_keys(machine);
    if (keys_held()) type_held_keys(machine, wait_moment());
}

void WebHost::wait_for_an_answer(pc::Machine& machine) {
    // A shared run waiting with its keys all typed stands where it stood when it was shared:
    // it ends there, as the headless runner's replay of it ends, the viewer's keys being none
    // of its.
    if (shared_run_ && !next_item_is_wait()) {
        machine.request_quit();
        return;
    }
    for (;;) {
        hold_queued_keys(machine);
        if (pause_requested_) hold_paused(machine);
        if (machine.quit_requested() || machine.key_waiting() || keys_held() || next_item_is_wait())
            break;
        const std::int64_t now = page::wall_ns();
        if (view_.take_changes(machine.video(), pc::Machine::cursor_blink_on_at(now)) ||
            view_.messages_changed(now))
            view_.draw(now);
        // Asleep until the viewer acts, the cursor blinks or a message over the picture fades.
        constexpr std::int64_t blink_ns = pc::Machine::cursor_blink_ns;
        const std::int64_t next =
            std::min(view_.messages().next_change_ns(now), (now / blink_ns + 1) * blink_ns);
        give_page_its_turn(machine,
                           std::clamp<std::int64_t>(next - now, level_ns, longest_paused_wait_ns));
    }
    pacer_.reset();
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

void WebHost::frame_finished(pc::Machine& machine, int frame) {
    Session::frame_finished(machine, frame);
    if (frame == 1) {
        show_if_changed(machine);
        page::first_frame_shown();
        if (hurry_) {
            hurry_ = false;
            pacer_.reset();  // level with wall time from here, nothing to wait off
        }
    }
    // In the show a pause begins with a frame complete: the screen is the end of that frame.
    if (pause_requested_ && !machine.quit_requested()) hold_paused(machine);
}

void WebHost::key_wait_starting(pc::Machine& machine, int count) {
    if (booting_) {
        booting_ = false;
        pacer_.reset();
    }
    show_if_changed(machine);
    page::key_wait_starting(count);
}

void WebHost::leaving_graphics_mode(pc::Machine& machine) {
    final_screen_ = text_shot(machine.video());
}

void WebHost::program_ended(pc::Machine& machine, int exit_status) {
    Session::program_ended(machine, exit_status);
    if (fast_forward_) end_fast_forward();
    show_if_changed(machine);
    page::program_ended(exit_status);
}

void WebHost::act(HostAction action) {
    if (action == HostAction::toggle_pause) {
        if (paused_)
            paused_ = false;  // hold_paused() sees it when the page next lets it run
        else
            pause_requested_ = !pause_requested_;
    } else if (action == HostAction::fast_forward && !paused_ && !fast_forward_) {
        fast_forward_ = true;
        if (!options().fast_forward_max) pacer_.set_pace(options().fast_forward);
        view_.messages().set_status(
            Messages::Lasting::fast_forward,
            options().fast_forward_max
                ? std::string("Fast-forward max")
                : "Fast-forward " + std::to_string(options().fast_forward) + "x");
    }
    tell_controls();
}

void WebHost::end_fast_forward() {
    if (!fast_forward_) return;
    fast_forward_ = false;
    pacer_.set_pace(1);  // on at the normal pace from here, nothing to catch up
    view_.messages().set_status(Messages::Lasting::fast_forward, "");
    tell_controls();
}

void WebHost::hold_queued_keys(const pc::Machine& machine) {
    while (!queued_.empty()) {
        hold_key(machine, queued_.front());
        queued_.pop_front();
    }
}

void WebHost::show_if_changed(const pc::Machine& machine) {
    if (view_.take_changes(machine.video(), pc::Machine::cursor_blink_on_at(machine.now_ns())) ||
        view_.messages_changed(page::wall_ns()))
        view_.draw(page::wall_ns());
}

void WebHost::give_page_its_turn(pc::Machine& machine, std::int64_t wait_ns) {
    page::wait(static_cast<double>(wait_ns) / 1e6);
    last_turn_wall_ns_ = page::wall_ns();
    hold_queued_keys(machine);
}

void WebHost::hold_paused(pc::Machine& machine) {
    pause_requested_ = false;
    paused_ = true;
    end_fast_forward();
    view_.messages().set_status(Messages::Lasting::pause, "Paused");
    tell_controls();
    while (paused_ && !machine.quit_requested()) {
        show_if_changed(machine);
        // Asleep until the page acts, or until a message over the picture fades.
        const std::int64_t now = page::wall_ns();
        const std::int64_t next = view_.messages().next_change_ns(now);
        give_page_its_turn(machine,
                           std::clamp<std::int64_t>(next - now, level_ns, longest_paused_wait_ns));
    }
    paused_ = false;
    view_.messages().set_status(Messages::Lasting::pause, "");
    show_if_changed(machine);
    pacer_.reset();
    tell_controls();
}

bool WebHost::paced() const {
    return !booting_ && !hurry_ && !options().machine_speed_max &&
           !(fast_forward_ && options().fast_forward_max);
}

void WebHost::tell_controls() const {
    page::controls_changed(filter_name(view_.filter()), view_.aspect(), paused_, fast_forward_);
}

}  // namespace velvetreel::host::web
