#include "host/capture/recorder.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "host/capture/gif_writer.hpp"
#include "host/system/output_file.hpp"
#include "host/system/text_util.hpp"

extern char** environ;

namespace velvetreel::host {

namespace {

constexpr std::int64_t ns_per_hundredth = 10'000'000;
constexpr int min_gif_delay = 2;  // browsers stretch shorter delays
constexpr int max_gif_delay = 65'535;

std::string seconds_text(std::int64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(ns) / 1e9);
    return text;
}

std::string summary(const std::filesystem::path& file, std::int64_t frames, std::int64_t ns) {
    return "recorded " + shown_name(file) + ": " + std::to_string(frames) + " frames, " +
           seconds_text(ns) + " seconds of emulated time";
}

// Each pixel of the recording takes the picture's pixel it falls in, as screenshots do: the
// first column of picture column x is the smallest X with X * width / recording_width == x.
ScaleMap make_scale(int width, int height) {
    ScaleMap map;
    map.first_column.resize(static_cast<std::size_t>(width) + 1);
    map.first_row.resize(static_cast<std::size_t>(height) + 1);
    for (int x = 0; x <= width; ++x)
        map.first_column[static_cast<std::size_t>(x)] = (x * recording_width + width - 1) / width;
    for (int y = 0; y <= height; ++y)
        map.first_row[static_cast<std::size_t>(y)] = (y * recording_height + height - 1) / height;
    return map;
}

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
    GifRecorder(const std::filesystem::path& file, std::int64_t start_ns)
        : Recorder(file), out_(file), start_ns_(start_ns) {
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
        message = summary(file(), frames_written_, total_cs_ * ns_per_hundredth);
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
            ScaleMap map = make_scale(recording_width, pc::screen_height);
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

// The sixteen colours in Rec. 709's Y'CbCr, studio range (Y' 16-235, Cb and Cr 16-240), as the
// movies are tagged: the encoder gets them exactly and no player has to guess the matrix.
struct Ycbcr {
    std::uint8_t y, cb, cr;
};
std::array<Ycbcr, pc::colour_count> rec709_colours() {
    std::array<Ycbcr, pc::colour_count> out{};
    constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto& c = pc::standard_colours[i];
        const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
        const double y = kr * r + kg * g + kb * b;
        const double cb = (b - y) / (2 * (1 - kb));
        const double cr = (r - y) / (2 * (1 - kr));
        out[i] = {static_cast<std::uint8_t>(std::lround(16 + 219 * y)),
                  static_cast<std::uint8_t>(std::lround(128 + 224 * cb)),
                  static_cast<std::uint8_t>(std::lround(128 + 224 * cr))};
    }
    return out;
}

// A Matroska stream of raw 4:2:0 pictures, each with its own time: what ffmpeg reads from its
// standard input, so that only the pictures that differ are sent, at the moments they appear.
class MatroskaStream {
  public:
    // Timestamps count refreshes of the display.
    static constexpr std::uint64_t tick_ns = pc::Machine::refresh_period_ns;

    static std::vector<std::uint8_t> header(int width, int height) {
        std::vector<std::uint8_t> out;
        element(out, 0x1A45DFA3, [](auto& e) {  // EBML
            uint(e, 0x4286, 1);                 // EBMLVersion
            uint(e, 0x42F7, 1);                 // EBMLReadVersion
            uint(e, 0x42F2, 4);                 // EBMLMaxIDLength
            uint(e, 0x42F3, 8);                 // EBMLMaxSizeLength
            text(e, 0x4282, "matroska");        // DocType
            uint(e, 0x4287, 4);                 // DocTypeVersion
            uint(e, 0x4285, 2);                 // DocTypeReadVersion
        });
        // Segment, of unknown size: it lasts as long as the stream.
        put_id(out, 0x18538067);
        for (const std::uint8_t b : {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})
            out.push_back(b);
        element(out, 0x1549A966, [](auto& e) {  // Info
            uint(e, 0x2AD7B1, tick_ns);         // TimestampScale
            text(e, 0x4D80, "velvetreel");      // MuxingApp
            text(e, 0x5741, "velvetreel");      // WritingApp
        });
        element(out, 0x1654AE6B, [&](auto& tracks) {
            element(tracks, 0xAE, [&](auto& e) {  // TrackEntry
                uint(e, 0xD7, 1);                 // TrackNumber
                uint(e, 0x73C5, 1);               // TrackUID
                uint(e, 0x83, 1);                 // TrackType: video
                uint(e, 0x9C, 0);                 // FlagLacing
                text(e, 0x86, "V_UNCOMPRESSED");  // CodecID
                element(e, 0xE0, [&](auto& video) {
                    uint(video, 0xB0, static_cast<std::uint64_t>(width));   // PixelWidth
                    uint(video, 0xBA, static_cast<std::uint64_t>(height));  // PixelHeight
                    text(video, 0x2EB524, "I420");                          // ColourSpace
                    element(video, 0x55B0, [](auto& colour) {
                        uint(colour, 0x55B1, 1);  // MatrixCoefficients: Rec. 709
                        uint(colour, 0x55B9, 1);  // Range: studio
                        uint(colour, 0x55BA, 1);  // TransferCharacteristics: Rec. 709
                        uint(colour, 0x55BB, 1);  // Primaries: Rec. 709
                    });
                });
            });
        });
        return out;
    }

    // A cluster holding one key frame at `tick`; `picture` is its bytes, put after these.
    static void frame_header(std::vector<std::uint8_t>& out, std::uint64_t tick,
                             std::size_t picture_bytes) {
        // The cluster's timestamp first, then its size is known; `out` keeps its storage.
        out.clear();
        uint(out, 0xE7, tick);
        const std::size_t timestamp_bytes = out.size();
        const std::size_t block = 4 + picture_bytes;  // track, relative time, flags, picture
        put_id(out, 0x1F43B675);
        put_size(out, timestamp_bytes + id_bytes(0xA3) + size_bytes(block) + block);
        std::rotate(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(timestamp_bytes),
                    out.end());
        put_id(out, 0xA3);  // SimpleBlock
        put_size(out, block);
        for (const std::uint8_t b : {0x81, 0x00, 0x00, 0x80})  // track 1, +0, a key frame
            out.push_back(b);
    }

  private:
    static int id_bytes(std::uint32_t id) {
        return id > 0xFFFFFF ? 4 : id > 0xFFFF ? 3 : id > 0xFF ? 2 : 1;
    }
    static int size_bytes(std::uint64_t size) {
        int bytes = 1;
        while (bytes < 8 && size >= (std::uint64_t{1} << (7 * bytes)) - 1)
            ++bytes;
        return bytes;
    }
    static void put_id(std::vector<std::uint8_t>& out, std::uint32_t id) {
        for (int i = id_bytes(id) - 1; i >= 0; --i)
            out.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
    }
    static void put_size(std::vector<std::uint8_t>& out, std::uint64_t size) {
        const int bytes = size_bytes(size);
        const std::uint64_t coded = size | (std::uint64_t{1} << (7 * bytes));
        for (int i = bytes - 1; i >= 0; --i)
            out.push_back(static_cast<std::uint8_t>(coded >> (8 * i)));
    }
    template <typename Body>
    static void element(std::vector<std::uint8_t>& out, std::uint32_t id, Body body) {
        std::vector<std::uint8_t> inside;
        body(inside);
        put_id(out, id);
        put_size(out, inside.size());
        out.insert(out.end(), inside.begin(), inside.end());
    }
    static void uint(std::vector<std::uint8_t>& out, std::uint32_t id, std::uint64_t value) {
        int bytes = 1;
        while (bytes < 8 && (value >> (8 * bytes)) != 0)
            ++bytes;
        put_id(out, id);
        put_size(out, static_cast<std::uint64_t>(bytes));
        for (int i = bytes - 1; i >= 0; --i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    static void text(std::vector<std::uint8_t>& out, std::uint32_t id, const char* value) {
        put_id(out, id);
        put_size(out, std::strlen(value));
        out.insert(out.end(), value, value + std::strlen(value));
    }
};

// The pictures sent to ffmpeg: 640 x 400, the graphics screen with each pixel 2 x 2 so that its
// colour difference samples are its own, the text picture with its rows doubled. ffmpeg enlarges
// them, pixel for pixel, to the recording's size.
constexpr int movie_source_width = 640;
constexpr int movie_source_height = 400;

void movie_picture(const ScreenColours& screen, std::vector<std::uint8_t>& out) {
    static const auto colours = rec709_colours();
    constexpr std::size_t luma_bytes = std::size_t{movie_source_width} * movie_source_height;
    constexpr std::size_t chroma_width = movie_source_width / 2;
    constexpr std::size_t chroma_bytes = luma_bytes / 4;
    out.resize(luma_bytes + 2 * chroma_bytes);
    std::uint8_t* luma = out.data();
    std::uint8_t* cb = luma + luma_bytes;
    std::uint8_t* cr = cb + chroma_bytes;
    const bool graphics = !screen.text;
    const auto source_width = static_cast<std::size_t>(screen.width);
    for (std::size_t y = 0; y < static_cast<std::size_t>(screen.height); ++y) {
        const std::uint8_t* from = screen.colours.data() + y * source_width;
        std::uint8_t* row = luma + 2 * y * movie_source_width;
        std::uint8_t* cb_row = cb + y * chroma_width;
        std::uint8_t* cr_row = cr + y * chroma_width;
        for (std::size_t x = 0; x < chroma_width; ++x) {
            const Ycbcr& left = colours[from[graphics ? x : 2 * x] & 15];
            const Ycbcr& right = colours[from[graphics ? x : 2 * x + 1] & 15];
            row[2 * x] = left.y;
            row[2 * x + 1] = right.y;
            cb_row[x] = static_cast<std::uint8_t>((left.cb + right.cb + 1) / 2);
            cr_row[x] = static_cast<std::uint8_t>((left.cr + right.cr + 1) / 2);
        }
        std::memcpy(row + movie_source_width, row, movie_source_width);
    }
}

// The pictures that differ, each at the refresh it appeared, down a pipe to ffmpeg, which
// enlarges and encodes them at a variable frame rate: a picture held for seconds is one frame.
class MovieRecorder final : public Recorder {
  public:
    MovieRecorder(const std::filesystem::path& file, std::unique_ptr<OutputFile> out, pid_t pid,
                  int pipe_fd, std::int64_t start_ns)
        : Recorder(file), out_(std::move(out)), pid_(pid), fd_(pipe_fd), start_ns_(start_ns) {
        const auto header = MatroskaStream::header(movie_source_width, movie_source_height);
        send(header.data(), header.size());
    }
    ~MovieRecorder() override {
        // Unfinished: ffmpeg is stopped before its file is removed, so it cannot write again.
        if (pid_ > 0) ::kill(pid_, SIGKILL);
        close_pipe_and_wait();
    }

    void refresh(const pc::Machine& machine) override { sample(machine, false); }
    void mark(const pc::Machine&) override {}

    bool finish(const pc::Machine& machine, std::string& message) override {
        sample(machine, true);
        const bool ended_well = close_pipe_and_wait();
        if (failed_ || !ended_well) {
            message = "ffmpeg could not write " + shown_name(file());
            return false;
        }
        try {
            out_->commit();
        } catch (const std::runtime_error& error) {
            message = error.what();
            return false;
        }
        message = summary(file(), frames_, machine.now_ns() - start_ns_);
        return true;
    }

  private:
    // More than x264's B-frames and their pyramid hold back.
    static constexpr std::uint64_t closing_frames = 6;

    std::uint64_t tick_at(std::int64_t now_ns) const {
        return static_cast<std::uint64_t>(std::max<std::int64_t>(0, now_ns - start_ns_)) /
               MatroskaStream::tick_ns;
    }

    // At the end the picture shown last is sent once more, so the movie lasts to the end.
    void sample(const pc::Machine& machine, bool last) {
        if (fd_ < 0 || failed_) return;
        const pc::Video& video = machine.video();
        const std::uint64_t generation = video.generation();
        const std::uint64_t tick = frames_ == 0 ? 0 : tick_at(machine.now_ns());
        if (frames_ > 0 && generation == sampled_generation_ && !last) return;
        sampled_generation_ = generation;
        if (sampler_.update(video) || frames_ == 0) {
            // Two pictures within one refresh: the later one is shown at the next.
            movie_picture(sampler_.picture(), picture_);
            put(frames_ == 0 ? 0 : std::max(tick, last_tick_ + 1));
        }
        if (!last) return;
        // The last picture is sent again for each of the last refreshes, so that the encoder's
        // reordering (its decoding times trail the showing times by a few frames) ends at the
        // end: a player takes a movie's length from the decoding times, and a picture held
        // for seconds at the end would otherwise be cut short.
        const std::uint64_t end = std::max(tick, last_tick_ + 1);
        for (std::uint64_t at = std::max(last_tick_ + 1, end - std::min(end, closing_frames - 1));
             at <= end; ++at)
            put(at);
    }

    void put(std::uint64_t tick) {
        MatroskaStream::frame_header(frame_header_, tick, picture_.size());
        send(frame_header_.data(), frame_header_.size());
        send(picture_.data(), picture_.size());
        last_tick_ = tick;
        ++frames_;
    }

    void send(const std::uint8_t* data, std::size_t size) {
        std::size_t done = 0;
        while (done < size && !failed_) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed_ = true;
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }

    bool close_pipe_and_wait() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (pid_ <= 0) return true;
        int status = 0;
        pid_t waited;
        do
            waited = ::waitpid(pid_, &status, 0);
        while (waited < 0 && errno == EINTR);
        pid_ = -1;
        return waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::unique_ptr<OutputFile> out_;
    pid_t pid_;
    int fd_;
    std::int64_t start_ns_;
    ScreenSampler sampler_;
    std::vector<std::uint8_t> picture_;
    std::vector<std::uint8_t> frame_header_;
    std::uint64_t sampled_generation_ = 0;
    std::uint64_t last_tick_ = 0;
    std::int64_t frames_ = 0;
    bool failed_ = false;
};

std::string needs_ffmpeg(const std::filesystem::path& file) {
    return "recording " + shown_name(file) +
           " needs the ffmpeg program, which is not on PATH (install ffmpeg, or record a .gif)";
}

std::unique_ptr<Recorder> start_movie(const std::filesystem::path& file, std::int64_t start_ns,
                                      std::string& error) {
    const auto ffmpeg = find_on_path("ffmpeg");
    if (!ffmpeg) {
        error = needs_ffmpeg(file);
        return nullptr;
    }
    std::unique_ptr<OutputFile> out;
    try {
        out = std::make_unique<OutputFile>(file);
    } catch (const std::runtime_error& failure) {
        error = failure.what();
        return nullptr;
    }
    // The path goes to ffmpeg as one argument with the file: protocol, so neither a shell nor
    // ffmpeg's option and protocol parsing reads anything into it.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(out->temporary_file(), ec);
    if (ec) {
        error = "cannot record to " + shown_name(file);
        return nullptr;
    }
    const bool webm = lower_case(file.extension().string()) == ".webm";
    const std::string scale = "scale=" + std::to_string(recording_width) + ":" +
                              std::to_string(recording_height) + ":flags=neighbor";
    std::vector<std::string> args = {ffmpeg->string(),
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-nostdin",
                                     "-y",
                                     "-f",
                                     "matroska",
                                     "-i",
                                     "pipe:0",
                                     "-vf",
                                     scale,
                                     "-fps_mode",
                                     "passthrough",
                                     "-enc_time_base",
                                     "1/70"};
    if (webm) {
        for (const char* a : {"-c:v", "libvpx-vp9", "-b:v", "0", "-crf", "30", "-deadline",
                              "realtime", "-cpu-used", "8", "-row-mt", "1", "-f", "webm"})
            args.emplace_back(a);
    } else {
        // Flat colours held for long: x264's animation tuning and its medium preset make a
        // file smaller than the realtime presets' in about the same time, as only the pictures
        // that differ are encoded.
        for (const char* a : {"-c:v", "libx264", "-preset", "medium", "-tune", "animation", "-crf",
                              "18", "-movflags", "+faststart", "-f", "mp4"})
            args.emplace_back(a);
    }
    for (const char* a : {"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries",
                          "bt709", "-color_trc", "bt709", "-color_range", "tv"})
        args.emplace_back(a);
    args.push_back("file:" + absolute.string());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = "cannot start ffmpeg";
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    // Its own process group, so that Ctrl+C or a closed terminal reaches only us, and we end
    // the movie properly; the signals we ignore are its defaults again.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, ffmpeg->c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (spawned != 0) {
        ::close(fds[1]);
        error = "cannot start " + shown_name(*ffmpeg);
        return nullptr;
    }
    return std::make_unique<MovieRecorder>(file, std::move(out), pid, fds[1], start_ns);
}

}  // namespace

const ScaleMap& recording_scale(bool text) {
    static const ScaleMap graphics = make_scale(pc::screen_width, pc::screen_height);
    static const ScaleMap text_picture = make_scale(pc::text_image_width, pc::text_image_height);
    return text ? text_picture : graphics;
}

std::optional<std::filesystem::path> find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = path;
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        if (!dir.empty()) {
            const std::filesystem::path candidate = std::filesystem::path(std::string(dir)) / name;
            struct stat info {};
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

bool Recorder::can_record(const std::filesystem::path& file, std::string& error) {
    const std::string ext = lower_case(file.extension().string());
    if (ext == ".gif") return true;
    if (ext != ".mp4" && ext != ".webm") {
        error = "cannot record " + shown_name(file) +
                ": a recording is a .gif, .mp4 or .webm (a still picture is --shot WHEN=FILE)";
        return false;
    }
    if (find_on_path("ffmpeg")) return true;
    error = needs_ffmpeg(file);
    return false;
}

std::unique_ptr<Recorder> Recorder::start(const std::filesystem::path& file, std::int64_t start_ns,
                                          std::string& error) {
    if (!can_record(file, error)) return nullptr;
    if (lower_case(file.extension().string()) != ".gif") return start_movie(file, start_ns, error);
    try {
        return std::make_unique<GifRecorder>(file, start_ns);
    } catch (const std::runtime_error& failure) {
        error = failure.what();
        return nullptr;
    }
}

}  // namespace velvetreel::host
