#include "host/capture/gif_recorder.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "host/capture/gif_writer.hpp"
#include "host/system/output_file.hpp"

namespace velvetreel::host {

namespace {

constexpr std::int64_t ns_per_hundredth = 10'000'000;
constexpr int min_gif_delay = 2;  // browsers stretch shorter delays
constexpr int max_gif_delay = 65'535;

// The rectangle of a picture where `now` differs from `before`, in the picture's pixels.
struct Change {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; right < 0: nothing changed
};

Change find_change(const ScreenColours& before, const ScreenColours& now) {
    Change change;
    change.left = now.width;
    const auto width = static_cast<std::size_t>(now.width);
    for (int y = 0; y < now.height; ++y) {
        const std::uint8_t* a = before.colours.data() + static_cast<std::size_t>(y) * width;
        const std::uint8_t* b = now.colours.data() + static_cast<std::size_t>(y) * width;
        if (std::memcmp(a, b, width) == 0) continue;
        int first = 0;
        while (a[first] == b[first])
            ++first;
        int last = now.width - 1;
        while (a[last] == b[last])
            --last;
        if (change.right < 0) change.top = y;
        change.bottom = y;
        change.left = std::min(change.left, first);
        change.right = std::max(change.right, last);
    }
    return change;
}

// Frames at refreshes, only when the picture changed, each shown until the next; a delay is
// counted in whole hundredths of emulated time since the start, so the delays add up to the
// recording's length. Each frame stores only the rectangle that changed, and inside it the
// pixels that stayed are transparent.
class GifRecorder final : public Recorder {
  public:
    GifRecorder(const std::filesystem::path& file, std::int64_t start_ns, NextName next_name)
        : Recorder(file), out_(file, std::move(next_name)), start_ns_(start_ns) {
        GifWriter::write_header(out_, recording_width, recording_height);
    }

    void refresh(const pc::Machine& machine) override { sample(machine); }
    void mark(const pc::Machine& machine) override { sample(machine); }

    bool finish(const pc::Machine& machine, std::string& message) override {
        sample(machine);
        const std::int64_t end_cs = hundredths(machine.now_ns());
        if (have_held_) commit(std::max<std::int64_t>(min_gif_delay, end_cs - held_start_cs_));
        flush_pending();
        GifWriter::write_trailer(out_);
        try {
            out_.commit();
        } catch (const std::runtime_error& error) {
            message = error.what();
            return false;
        }
        took_name(out_.file());
        message = recording_summary(file(), frames_written_, total_cs_ * ns_per_hundredth);
        return true;
    }

  private:
    std::int64_t hundredths(std::int64_t now_ns) const {
        return std::max<std::int64_t>(0, now_ns - start_ns_) / ns_per_hundredth;
    }

    // The picture the sampler holds is the held one until a different one comes.
    void sample(const pc::Machine& machine) {
        const pc::Video& video = machine.video();
        const std::uint64_t generation = video.generation();
        if (have_held_ && generation == sampled_generation_) return;
        sampled_generation_ = generation;
        if (!have_held_) {
            sampler_.update(video);
            have_held_ = true;
            held_start_cs_ = 0;
            return;
        }
        if (!sampler_.changed(video)) return;
        const std::int64_t now_cs = hundredths(machine.now_ns());
        // One too short-lived to show is not committed: the newer picture takes its place.
        if (now_cs - held_start_cs_ >= min_gif_delay) {
            commit(now_cs - held_start_cs_);
            held_start_cs_ = now_cs;
        }
        sampler_.apply(video);
    }

    // The held picture, shown for `delay_cs`, becomes the pending frame: what differs from
    // what the file shows so far. A picture the file already shows lengthens the frame before.
    void commit(std::int64_t delay_cs) {
        total_cs_ += delay_cs;
        const ScreenColours& held = sampler_.picture();
        const bool first = !have_canvas_;
        // Across a change of mode the two pictures are compared column by column of the
        // recording, where both are whole.
        const bool same_mode = have_canvas_ && canvas_.text == held.text;
        const ScreenColours* before = &canvas_;
        const ScreenColours* now = &held;
        const ScaleMap* scale = &recording_scale(held.text);
        if (!first && !same_mode) {
            widen(canvas_, wide_before_);
            widen(held, wide_now_);
            before = &wide_before_;
            now = &wide_now_;
            scale = &wide_scale();
        }
        const Change change =
            first ? Change{0, 0, held.width - 1, held.height - 1} : find_change(*before, *now);
        if (change.right < 0) {
            pending_delay_cs_ += delay_cs;
            return;
        }
        flush_pending();
        pending_.bytes.clear();
        encode(change, first ? nullptr : before, *now, *scale);
        have_pending_ = true;
        pending_delay_cs_ = delay_cs;
        if (same_mode) {
            const auto row = static_cast<std::size_t>(held.width);
            std::memcpy(canvas_.colours.data() + static_cast<std::size_t>(change.top) * row,
                        held.colours.data() + static_cast<std::size_t>(change.top) * row,
                        static_cast<std::size_t>(change.bottom - change.top + 1) * row);
        } else {
            canvas_ = held;
        }
        have_canvas_ = true;
    }

    // The changed rectangle of `now` as a frame. A pixel that stays may be drawn either in a
    // colour no changed pixel has, made transparent, or as it is: each row takes, of these,
    // the fewest runs of one colour, what LZW codes best.
    void encode(const Change& change, const ScreenColours* before, const ScreenColours& now,
                const ScaleMap& scale) {
        const auto width = static_cast<std::size_t>(now.width);
        std::optional<std::uint8_t> transparent;
        if (before) {
            std::uint32_t used = 0;
            for (int y = change.top; y <= change.bottom; ++y) {
                const std::size_t row = static_cast<std::size_t>(y) * width;
                const std::uint8_t* a = before->colours.data() + row;
                const std::uint8_t* b = now.colours.data() + row;
                for (int x = change.left; x <= change.right; ++x)
                    used |= static_cast<std::uint32_t>(a[x] != b[x]) << b[x];
            }
            for (std::uint8_t c = 0; c < pc::colour_count && !transparent; ++c)
                if ((used & (1u << c)) == 0) transparent = c;
        }
        const auto column = [&](int x) { return scale.first_column[static_cast<std::size_t>(x)]; };
        const auto row = [&](int y) { return scale.first_row[static_cast<std::size_t>(y)]; };
        const GifWriter::FrameRect rect{column(change.left), row(change.top),
                                        column(change.right + 1) - column(change.left),
                                        row(change.bottom + 1) - row(change.top)};
        GifWriter::begin_frame(pending_, rect, 0, transparent);
        lzw_.begin(pending_);
        for (int y = change.top; y <= change.bottom; ++y) {
            const std::size_t offset = static_cast<std::size_t>(y) * width;
            const std::uint8_t* was = before ? before->colours.data() + offset : nullptr;
            choose_row(now.colours.data() + offset, was, change.left, change.right, transparent,
                       column);
            // The row's runs, made once, are put as often as the row is repeated.
            for (int repeat = row(y); repeat < row(y + 1); ++repeat)
                for (const Run& run : runs_)
                    lzw_.put_run(run.colour, run.length);
        }
        lzw_.end();
    }

    // runs_ for pixels `left` to `right` of a row: at each pixel that stays, the transparent
    // colour or its own, whichever gives the fewest runs (the transparent one on a tie).
    template <typename Column>
    void choose_row(const std::uint8_t* now, const std::uint8_t* was, int left, int right,
                    std::optional<std::uint8_t> transparent, Column column) {
        runs_.clear();
        const auto add = [&](std::uint8_t colour, int x) {
            const int length = column(x + 1) - column(x);
            if (!runs_.empty() && runs_.back().colour == colour)
                runs_.back().length += length;
            else
                runs_.push_back({colour, length});
        };
        const auto count = static_cast<std::size_t>(right - left + 1);
        if (!was || !transparent) {
            for (int x = left; x <= right; ++x)
                add(now[x], x);
            return;
        }
        const std::uint8_t clear = *transparent;
        if (std::memcmp(now + left, was + left, count) == 0) {
            runs_.push_back({clear, column(right + 1) - column(left)});
            return;
        }
        // cost0: the fewest runs up to here with this pixel in its own colour; cost1: with it
        // transparent. from_[i] bit k: pixel i - 1 was transparent on the way to choice k.
        constexpr int impossible = 1 << 28;
        from_.resize(count);
        now += left;
        was += left;
        int cost0 = 1;
        int cost1 = was[0] == now[0] ? 1 : impossible;
        for (std::size_t i = 1; i < count; ++i) {
            const std::uint8_t colour = now[i];
            const std::uint8_t before = now[i - 1];
            const int own_from_own = cost0 + (before != colour);
            const int own_from_clear = cost1 + (clear != colour);
            const int clear_from_own = cost0 + (before != clear);
            const int clear_from_clear = cost1;
            const bool own_after_clear = own_from_clear <= own_from_own;
            const bool clear_after_clear = clear_from_clear <= clear_from_own;
            cost0 = own_after_clear ? own_from_clear : own_from_own;
            cost1 = was[i] == colour ? (clear_after_clear ? clear_from_clear : clear_from_own)
                                     : impossible;
            from_[i] = static_cast<std::uint8_t>(own_after_clear | (clear_after_clear << 1));
        }
        // Back from the end, then the runs in order.
        choice_.resize(count);
        int k = cost1 <= cost0 ? 1 : 0;
        for (std::size_t i = count; i-- > 0;) {
            choice_[i] = static_cast<std::uint8_t>(k);
            if (i > 0) k = (from_[i] >> k) & 1;
        }
        for (std::size_t i = 0; i < count; ++i)
            add(choice_[i] ? clear : now[i], left + static_cast<int>(i));
    }

    // A picture spread to one column per column of the recording.
    static void widen(const ScreenColours& picture, ScreenColours& out) {
        const ScaleMap& scale = recording_scale(picture.text);
        out.text = picture.text;
        out.width = recording_width;
        out.height = picture.height;
        out.colours.resize(static_cast<std::size_t>(recording_width) *
                           static_cast<std::size_t>(picture.height));
        for (int y = 0; y < picture.height; ++y) {
            const std::uint8_t* from =
                picture.colours.data() + static_cast<std::size_t>(y * picture.width);
            std::uint8_t* to = out.colours.data() + static_cast<std::size_t>(y) * recording_width;
            for (int x = 0; x < picture.width; ++x)
                std::fill(to + scale.first_column[static_cast<std::size_t>(x)],
                          to + scale.first_column[static_cast<std::size_t>(x) + 1], from[x]);
        }
    }
    static const ScaleMap& wide_scale() {
        static const ScaleMap scale = [] {
            ScaleMap map = make_scale_map(recording_width, pc::screen_height);
            return map;
        }();
        return scale;
    }

    // The pending frame goes into the file with its delay, now known.
    void flush_pending() {
        if (!have_pending_) return;
        have_pending_ = false;
        GifWriter::set_frame_delay(pending_.bytes, static_cast<int>(std::min<std::int64_t>(
                                                       pending_delay_cs_, max_gif_delay)));
        out_.write(pending_.bytes.data(), pending_.bytes.size());
        ++frames_written_;
        // A wait longer than one GIF delay holds: one transparent pixel per further delay.
        for (std::int64_t left = pending_delay_cs_ - max_gif_delay; left > 0;
             left -= max_gif_delay) {
            const int delay = static_cast<int>(
                std::max<std::int64_t>(min_gif_delay, std::min<std::int64_t>(left, max_gif_delay)));
            GifWriter::begin_frame(out_, {0, 0, 1, 1}, delay, std::uint8_t{0});
            lzw_.begin(out_);
            lzw_.put_run(0, 1);
            lzw_.end();
            ++frames_written_;
        }
    }

    struct MemorySink final : ByteSink {
        void write(const std::uint8_t* data, std::size_t count) override {
            bytes.insert(bytes.end(), data, data + count);
        }
        std::vector<std::uint8_t> bytes;
    };
    struct Run {
        std::uint8_t colour;
        int length;
    };

    OutputFile out_;
    std::int64_t start_ns_;
    LzwEncoder lzw_;
    ScreenSampler sampler_;
    ScreenColours canvas_;
    bool have_held_ = false;
    bool have_canvas_ = false;
    std::int64_t held_start_cs_ = 0;
    std::uint64_t sampled_generation_ = 0;
    ScreenColours wide_before_, wide_now_;
    std::vector<std::uint8_t> from_;
    std::vector<std::uint8_t> choice_;
    MemorySink pending_;
    bool have_pending_ = false;
    std::int64_t pending_delay_cs_ = 0;
    std::vector<Run> runs_;
    std::int64_t frames_written_ = 0;
    std::int64_t total_cs_ = 0;
};

}  // namespace

std::unique_ptr<Recorder> start_gif_recording(const std::filesystem::path& file,
                                              std::int64_t start_ns, NextName next_name) {
    return std::make_unique<GifRecorder>(file, start_ns, std::move(next_name));
}

}  // namespace velvetreel::host
