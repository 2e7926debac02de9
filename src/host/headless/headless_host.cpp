/*
 * Runs the machine without a window, typing scripted keys as it goes. Each refresh types the time
 * items that are due and then records the screen. Each idle step passes one refresh period and
 * then types a `wait` item, waits on for a time item, or ends the run.
 */
#include "host/headless/headless_host.hpp"

#include "host/system/signals.hpp"

namespace velvetreel::host {

Options with_headless_defaults(Options options) {
    options.headless = true;
    if (!options.max_frames) options.max_frames = HeadlessHost::default_max_frames;
    return options;
}

HeadlessHost::HeadlessHost(const Options& options, std::ostream& out, std::ostream& err)
    : CaptureSession(with_headless_defaults(options), out, err) {}

void HeadlessHost::refresh(pc::Machine& machine) {
    if (quit_signalled()) machine.request_quit();
    type_due_time_items(machine);
    record_refresh(machine);
}

void HeadlessHost::idle(pc::Machine& machine) {
    if (quit_signalled()) {
        machine.request_quit();
        return;
    }
    machine.spend(pc::Machine::refresh_period_ns);
    // If a key arrived while that period passed, the `wait` item is kept for a later wait.
    if (machine.quit_requested() || machine.key_waiting()) return;
    // A time item still to come is typed by a refresh: the wait passes time until then.
    if (next_item_is_time()) return;
    std::string why;
    if (type_wait_item(machine, why)) return;
    // An empty `why` means there is no stuck item to explain.
    if (why.empty())
        report_run_out_of_keys(machine);
    else
        report_stuck_script(why);
    machine.request_quit();
}

}  // namespace velvetreel::host
