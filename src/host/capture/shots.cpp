/*
 * Writes the screen to files at requested moments, as a palette PNG or as text. Each event method
 * looks through the requests for those of its moment and writes them at once, except for `final`
 * shots, whose content is held in memory because a later graphics screen may still replace it.
 * Failed writes are stored with the shot rather than thrown, so the run goes on. finish() comes
 * after the last event: it writes the held shots and reports each one that is missing.
 */
#include "host/capture/shots.hpp"

#include <ostream>
#include <stdexcept>

#include "host/system/text_util.hpp"

namespace velvetreel::host {

namespace {

// The letter case of the extension does not matter, and any name that is not a PNG's gets the text
// form.
bool is_png(const std::filesystem::path& file) {
    return lower_case(file.extension().string()) == ".png";
}

std::string never_reached(const ShotMoment& moment) {
    switch (moment.kind) {
        case ShotMoment::Kind::frame:
            return "the run ended before frame " + std::to_string(moment.number) + " ended";
        case ShotMoment::Kind::wait:
            return "the run ended before wait for a key number " + std::to_string(moment.number);
        case ShotMoment::Kind::final:
            return "the run never left the graphics mode";
        case ShotMoment::Kind::exit:
            return "the program did not reach its exit";
        case ShotMoment::Kind::time:
            // The name's leading "t" is dropped: 3150 is named "t31.5" and reads as "31.5
            // seconds".
            return "the run ended before " + moment_name(moment).substr(1) +
                   " seconds of emulated time";
    }
    return "its moment never came";
}

}  // namespace

std::string moment_name(const ShotMoment& moment) {
    switch (moment.kind) {
        case ShotMoment::Kind::frame:
            return std::to_string(moment.number);
        case ShotMoment::Kind::wait:
            return "wait" + std::to_string(moment.number);
        case ShotMoment::Kind::final:
            return "final";
        case ShotMoment::Kind::exit:
            return "exit";
        case ShotMoment::Kind::time: {
            // A time is counted in hundredths of a second, and trailing zeros are left out: 3100
            // gives "t31", 3150 gives "t31.5", 3125 gives "t31.25" and 3105 gives "t31.05".
            std::string name = "t" + std::to_string(moment.number / 100);
            if (const int fraction = moment.number % 100; fraction != 0)
                name += fraction % 10 == 0
                            ? "." + std::to_string(fraction / 10)
                            : (fraction < 10 ? ".0" : ".") + std::to_string(fraction);
            return name;
        }
    }
    return "?";
}

void write_shot(const std::filesystem::path& file, const pc::Video& video) {
    if (is_png(file)) {
        const PixelShape shape;
        write_palette_png(file, shot_image(video), &shape);
    } else {
        write_text_file(file, text_shot(video));
    }
}

ShotTaker::ShotTaker(std::vector<ShotRequest> shots) {
    for (auto& request : shots) {
        // The kind is read before the request is moved from below. These flags let
        // frame_finished() and refresh() return without a walk through the shots.
        any_frame_shot_ = any_frame_shot_ || request.moment.kind == ShotMoment::Kind::frame;
        any_time_shot_ = any_time_shot_ || request.moment.kind == ShotMoment::Kind::time;
        shots_.push_back(Shot{std::move(request), false, std::nullopt, std::nullopt, std::nullopt});
    }
}

// Only a runtime_error is kept for finish() to report; other exceptions pass through. A write that
// succeeds clears an earlier failure.
void ShotTaker::take(Shot& shot, const pc::Video& video) {
    try {
        write_shot(shot.request.file, video);
        shot.taken = true;
        shot.failure.reset();
    } catch (const std::runtime_error& error) {
        shot.failure = error.what();
    }
}

// Each call replaces what was held, so the last graphics screen left is the one written.
void ShotTaker::capture(Shot& shot, const pc::Video& video) {
    if (is_png(shot.request.file))
        shot.held_image = shot_image(video);
    else
        shot.held_text = text_shot(video);
}

void ShotTaker::write_held(Shot& shot) {
    try {
        if (shot.held_image) {
            const PixelShape shape;
            write_palette_png(shot.request.file, *shot.held_image, &shape);
        } else if (shot.held_text) {
            write_text_file(shot.request.file, *shot.held_text);
        } else {
            // Nothing was ever captured: with neither `taken` nor `failure` set, finish() reports
            // that the moment never came.
            return;
        }
        shot.taken = true;
    } catch (const std::runtime_error& error) {
        shot.failure = error.what();
    }
}

void ShotTaker::frame_finished(const pc::Video& video, int frame) {
    if (!any_frame_shot_) return;
    for (auto& shot : shots_)
        if (shot.request.moment == ShotMoment{ShotMoment::Kind::frame, frame}) take(shot, video);
}

void ShotTaker::key_wait_starting(const pc::Video& video, int count) {
    for (auto& shot : shots_)
        if (shot.request.moment == ShotMoment{ShotMoment::Kind::wait, count}) take(shot, video);
}

void ShotTaker::refresh(const pc::Video& video, std::int64_t now_ns) {
    if (!any_time_shot_) return;
    constexpr std::int64_t ns_per_hundredth = 10'000'000;
    // Refreshes need not fall exactly on the time asked for, so the first at or after it is used:
    // t31.5 is 3150 hundredths, or 31,500,000,000 ns. Checking `failure` keeps a failed write from
    // being tried again at each later refresh.
    for (auto& shot : shots_)
        if (shot.request.moment.kind == ShotMoment::Kind::time && !shot.taken && !shot.failure &&
            now_ns >= shot.request.moment.number * ns_per_hundredth)
            take(shot, video);
}

void ShotTaker::leaving_graphics_mode(const pc::Video& video) {
    for (auto& shot : shots_)
        if (shot.request.moment.kind == ShotMoment::Kind::final) capture(shot, video);
}

void ShotTaker::program_ended(const pc::Video& video) {
    for (auto& shot : shots_)
        if (shot.request.moment.kind == ShotMoment::Kind::exit && !shot.taken) take(shot, video);
}

bool ShotTaker::finish(std::ostream& err) {
    // Only the first call writes, reports and gives the result; later ones return true at once.
    if (finished_) return true;
    finished_ = true;
    bool all = true;
    for (auto& shot : shots_) {
        // This must precede the check of `taken`, which write_held() sets.
        if (shot.request.moment.kind == ShotMoment::Kind::final) write_held(shot);
        if (shot.taken) continue;
        all = false;
        const std::string what =
            "shot " + moment_name(shot.request.moment) + "=" + shown_name(shot.request.file);
        if (shot.failure)
            err << "velvetreel: " << what << " not written: " << *shot.failure << '\n';
        else
            err << "velvetreel: " << what << " not written: " << never_reached(shot.request.moment)
                << '\n';
    }
    return all;
}

}  // namespace velvetreel::host
