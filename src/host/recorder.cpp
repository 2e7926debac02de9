/*
 * Records the emulated screen as an animated GIF through giflib, or as a movie through an ffmpeg
 * child process, chosen by the file's extension. Both recorders reduce the screen to a fixed size
 * and the standard colours, and take time from the emulated clock, counted from start_ns. The GIF
 * recorder holds each picture back until its duration is known; the movie recorder writes a frame
 * per refresh period, repeating pictures where needed. finish adds the last picture, closes the
 * output and reports the outcome, so it comes last; destruction without it just closes what is
 * open.
 */
#include "host/recorder.hpp"

#include <fcntl.h>
#include <gif_lib.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/text_util.hpp"

// POSIX leaves this declaration to the program; posix_spawn gets it so that ffmpeg inherits the
// environment.
extern char** environ;

namespace velvetreel::host {

namespace {

constexpr std::size_t frame_pixels =
    static_cast<std::size_t>(recording_width) * static_cast<std::size_t>(recording_height);
// GIF delays are counted in hundredths of a second.
constexpr std::int64_t ns_per_hundredth = 10'000'000;
constexpr int min_gif_delay = 2;  // browsers stretch shorter delays
// The delay is a 16-bit field in the file.
constexpr int max_gif_delay = 65'535;

std::string seconds_text(std::int64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(ns) / 1e9);
    return text;
}

std::vector<std::uint8_t> screen_frame(const pc::Machine& machine) {
    pc::ScreenImage image;
    pc::render_screen(machine.video(), image);
    return recording_frame(image);
}

// Frames at refreshes, only when the picture changed, each shown until the next; a delay is
// counted in whole hundredths of emulated time since the start, so the delays add up to the
// recording's length. Each frame stores only the rectangle that changed.
class GifRecorder final : public Recorder {
  public:
    // Takes over `gif`, which finish or the destructor closes.
    GifRecorder(std::filesystem::path file, GifFileType* gif, std::int64_t start_ns)
        : Recorder(std::move(file)), gif_(gif), start_ns_(start_ns), canvas_(frame_pixels, 0) {}
    // Without finish, the held and pending pictures are dropped and the file is just closed. After
    // finish gif_ is null and nothing is left to do.
    ~GifRecorder() override {
        if (gif_) {
            int error = 0;
            EGifCloseFile(gif_, &error);
        }
    }

    void refresh(const pc::Machine& machine) override { sample(machine); }
    // Frames carry their own start times, so a sample may come at any moment, not just at a
    // refresh.
    void mark(const pc::Machine& machine) override { sample(machine); }

    bool finish(const pc::Machine& machine, std::string& message) override {
        sample(machine);
        const std::int64_t end_cs = hundredths(machine.now_ns());
        // The last picture lasts until now, but at least the minimum: held from 120 and ended at
        // 121, it gets a delay of 2.
        if (held_) commit(std::max<std::int64_t>(min_gif_delay, end_cs - held_start_cs_));
        flush();
        int error = 0;
        const int closed = EGifCloseFile(gif_, &error);
        // Keeps the destructor from closing it again. No refresh or mark may follow, since writing
        // a frame needs the open file.
        gif_ = nullptr;
        if (closed != GIF_OK || failed_) {
            message = "cannot write " + file().string();
            return false;
        }
        message = "recorded " + file().string() + ": " + std::to_string(frames_written_) +
                  " frames, " + seconds_text(total_cs_ * ns_per_hundredth) +
                  " seconds of emulated time";
        return true;
    }

  private:
    // A changed rectangle not yet in the file. The delay is written ahead of the pixels, so the
    // rectangle waits until a different picture, or the end, settles how long it lasts.
    struct Pending {
        int left = 0, top = 0, width = 0, height = 0;
        std::vector<std::uint8_t> pixels;
        std::int64_t delay_cs = 0;
    };

    // Rounded down from the start of the recording, not per frame, so errors don't pile up:
    // changes at 25 ms and 58 ms fall on 2 and 5, giving delays of 2 and 3. A clock before the
    // start counts as 0.
    std::int64_t hundredths(std::int64_t now_ns) const {
        return std::max<std::int64_t>(0, now_ns - start_ns_) / ns_per_hundredth;
    }

    void sample(const pc::Machine& machine) {
        const std::uint64_t generation = machine.video().generation();
        // An unchanged generation saves rendering the screen. The first sample must pass
        // regardless, as its generation could equal the initial 0.
        if (held_ && generation == sampled_generation_) return;
        sampled_generation_ = generation;
        std::vector<std::uint8_t> frame = screen_frame(machine);
        const std::int64_t now_cs = hundredths(machine.now_ns());
        if (!held_) {
            held_ = std::move(frame);
            // The first picture counts from the start of the recording, even when it is sampled
            // later.
            held_start_cs_ = 0;
            return;
        }
        // The generation can move on while the picture stays equal; the held frame then keeps its
        // start and goes on lasting.
        if (frame == *held_) return;
        if (now_cs - held_start_cs_ < min_gif_delay) {
            // Too short-lived to show: the newer picture takes its place.
            held_ = std::move(frame);
            // held_start_cs_ stays, so no time is lost: a picture held from 100 and replaced at
            // 101 leaves its successor starting at 100, and a change at 105 commits that one with
            // a delay of 5.
            return;
        }
        // Must come before held_ is replaced, because commit reads the picture from it.
        commit(now_cs - held_start_cs_);
        held_ = std::move(frame);
        held_start_cs_ = now_cs;
    }

    // The held frame, shown for `delay_cs`, goes into the file as the rectangle that differs
    // from what the file shows so far; an unchanged picture lengthens the frame before.
    void commit(std::int64_t delay_cs) {
        total_cs_ += delay_cs;
        const auto& frame = *held_;
        // The bounds start inside out, so right is still -1 after the loops when no pixel differs.
        int left = recording_width, right = -1, top = recording_height, bottom = -1;
        for (int y = 0; y < recording_height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * recording_width;
            for (int x = 0; x < recording_width; ++x) {
                // The first frame is taken whole: canvas_ starts as zeros that the file does not
                // yet show.
                if (first_ || frame[row + static_cast<std::size_t>(x)] !=
                                  canvas_[row + static_cast<std::size_t>(x)]) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            }
        }
        first_ = false;
        // Happens when a short-lived picture gave way to the one before it. With A in the canvas,
        // B held from 100 and A back at 101, a change at 110 commits A again, and its pending
        // frame gets 10 more.
        if (right < 0) {
            if (pending_) pending_->delay_cs += delay_cs;
            return;
        }
        // A new picture settles the delay of the pending one. This must run before canvas_
        // changes, since flush takes its filler pixel from there.
        flush();
        Pending next;
        next.left = left, next.top = top;
        next.width = right - left + 1, next.height = bottom - top + 1;
        next.delay_cs = delay_cs;
        next.pixels.reserve(static_cast<std::size_t>(next.width * next.height));
        for (int y = top; y <= bottom; ++y) {
            const auto* row = frame.data() + static_cast<std::size_t>(y) * recording_width;
            next.pixels.insert(next.pixels.end(), row + left, row + right + 1);
        }
        // From here canvas_ is the picture the file will show once the new pending frame is
        // written.
        canvas_ = frame;
        pending_ = std::move(next);
    }

    void put_frame(int left, int top, int width, int height, const std::uint8_t* pixels,
                   int delay_cs) {
        GraphicsControlBlock control{};
        // The picture stays in place when its time is up, so the next frame can be a rectangle
        // laid over it.
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = delay_cs;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        // The control extension applies to the image that follows, so it goes before the image
        // descriptor.
        bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length),
                                   extension) == GIF_OK;
        ok = ok && EGifPutImageDesc(gif_, left, top, width, height, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < height; ++y)
            ok =
                EGifPutLine(gif_,
                            const_cast<GifPixelType*>(pixels + static_cast<std::size_t>(y) *
                                                                   static_cast<std::size_t>(width)),
                            width) == GIF_OK;
        // Stays set: flush then writes nothing more, and finish reports the failure.
        if (!ok) failed_ = true;
        ++frames_written_;
    }

    void flush() {
        if (!pending_ || failed_) return;
        Pending& p = *pending_;
        // A delay of 150,000 is split: 65,535 here, then fillers of 65,535 and 18,930.
        put_frame(p.left, p.top, p.width, p.height, p.pixels.data(),
                  static_cast<int>(std::min<std::int64_t>(p.delay_cs, max_gif_delay)));
        // A wait longer than one GIF delay holds: one-pixel frames that change nothing.
        for (std::int64_t left = p.delay_cs - max_gif_delay; left > 0 && !failed_;
             left -= max_gif_delay) {
            // Repeats the colour already at the top left corner, so the filler is invisible. A
            // remainder of 1 is raised to the minimum of 2.
            const std::uint8_t pixel = canvas_[0];
            put_frame(0, 0, 1, 1, &pixel,
                      static_cast<int>(std::max<std::int64_t>(
                          min_gif_delay, std::min<std::int64_t>(left, max_gif_delay))));
        }
        pending_.reset();
    }

    GifFileType* gif_;
    std::int64_t start_ns_;
    // The newest picture, whose end is not known yet. Pictures move from here to pending_ and then
    // to the file.
    std::optional<std::vector<std::uint8_t>> held_;
    std::int64_t held_start_cs_ = 0;
    std::uint64_t sampled_generation_ = 0;
    // The whole picture as of the pending frame, or of the last one written; commit compares
    // against it.
    std::vector<std::uint8_t> canvas_;
    bool first_ = true;
    std::optional<Pending> pending_;
    int frames_written_ = 0;
    // The sum of the committed delays, including those that merely lengthened a frame.
    std::int64_t total_cs_ = 0;
    bool failed_ = false;
};

std::unique_ptr<Recorder> start_gif(const std::filesystem::path& file, std::int64_t start_ns,
                                    std::string& error) {
    int status = 0;
    // Opened here rather than by giflib, which would make the file readable by its owner only.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // Once giflib has the descriptor, EGifCloseFile closes it too; until then it is closed by
    // hand.
    GifFileType* gif = fd >= 0 ? EGifOpenFileHandle(fd, &status) : nullptr;
    if (!gif) {
        if (fd >= 0) ::close(fd);
        error = "cannot create " + file.string();
        return nullptr;
    }
    // Selects GIF89a, which the delay and loop extensions need. It has to be set before the screen
    // descriptor, as that call writes the version.
    EGifSetGifVersion(gif, true);
    GifColorType colours[pc::colour_count];
    for (int i = 0; i < pc::colour_count; ++i) {
        const auto& c = pc::standard_colours[static_cast<std::size_t>(i)];
        colours[i] = GifColorType{c.r, c.g, c.b};
    }
    ColorMapObject* map = GifMakeMapObject(pc::colour_count, colours);
    bool ok = map && EGifPutScreenDesc(gif, recording_width, recording_height, 8, 0, map) == GIF_OK;
    // giflib keeps its own copy of the map, so this one is freed whether or not the call worked;
    // null is accepted.
    GifFreeMapObject(map);
    // Loop for ever, as a picture on a page should.
    static constexpr GifByteType netscape[] = "NETSCAPE2.0";
    // Sub-block number 1, then the loop count as a little-endian 16-bit number, where 0 means
    // without end.
    GifByteType loop[3] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, netscape) == GIF_OK &&
         EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    if (!ok) {
        EGifCloseFile(gif, &status);
        error = "cannot write " + file.string();
        return nullptr;
    }
    return std::make_unique<GifRecorder>(file, gif, start_ns);
}

// Raw frames at the display's rate down a pipe to ffmpeg, which enlarges and encodes them.
class MovieRecorder final : public Recorder {
  public:
    // Takes over the child process and the pipe's write end; close_pipe_and_wait gives up both.
    MovieRecorder(std::filesystem::path file, pid_t pid, int pipe_fd, std::int64_t start_ns)
        : Recorder(std::move(file)), pid_(pid), fd_(pipe_fd), start_ns_(start_ns) {}
    ~MovieRecorder() override { close_pipe_and_wait(); }

    // One operation may outlast several refreshes (a page copy takes three): the screen it
    // left is then shown for each of them, so the movie keeps to emulated time.
    void refresh(const pc::Machine& machine) override {
        // The frames owed by now, with one for time 0: after 3.5 refresh periods 4 are due, so if
        // 2 are written, the current screen goes out twice.
        const std::int64_t due = std::max<std::int64_t>(0, machine.now_ns() - start_ns_) /
                                     pc::Machine::refresh_period_ns +
                                 1;
        // A failed write leaves frames_ as it was, so without the failure test this loop would not
        // end.
        while (frames_ < due && !failed_ && fd_ >= 0)
            put(machine);
    }
    // The movie has a fixed frame rate, so a picture between two refreshes has no place of its
    // own.
    void mark(const pc::Machine&) override {}

    bool finish(const pc::Machine& machine, std::string& message) override {
        refresh(machine);
        // refresh adds nothing when this period's frame is already written, so one more frame
        // makes sure the movie ends on the final screen.
        put(machine);
        // ffmpeg completes the file after its input ends, so success is known from its exit
        // status, not from the writes alone.
        const bool ended_well = close_pipe_and_wait();
        if (failed_ || !ended_well) {
            message = "ffmpeg could not write " + file().string();
            return false;
        }
        const std::int64_t ns = machine.now_ns() - start_ns_;
        message = "recorded " + file().string() + ": " + std::to_string(frames_) + " frames, " +
                  seconds_text(ns) + " seconds of emulated time";
        return true;
    }

  private:
    void put(const pc::Machine& machine) {
        if (fd_ < 0 || failed_) return;
        const std::uint64_t generation = machine.video().generation();
        // Repeated frames reuse the converted bytes. The empty test forces the first conversion,
        // whatever the generation is.
        if (rgb_.empty() || generation != generation_) {
            generation_ = generation;
            const auto frame = screen_frame(machine);
            rgb_.resize(frame.size() * 3);
            for (std::size_t i = 0; i < frame.size(); ++i) {
                const auto& c = pc::standard_colours[frame[i] & 15];
                // Red, green, blue, matching the rgb24 format given to ffmpeg.
                rgb_[3 * i] = c.r, rgb_[3 * i + 1] = c.g, rgb_[3 * i + 2] = c.b;
            }
        }
        std::size_t done = 0;
        while (done < rgb_.size()) {
            // A pipe may take just part of the frame, so writing resumes at `done`. An interrupted
            // write is simply tried again.
            const ssize_t n = ::write(fd_, rgb_.data() + done, rgb_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // Also reached when ffmpeg has exited: with SIGPIPE ignored, the write fails with
                // EPIPE instead of ending the program.
                failed_ = true;
                return;
            }
            done += static_cast<std::size_t>(n);
        }
        ++frames_;
    }

    // Returns true when ffmpeg exited normally with status 0; death by a signal counts as failure.
    // Once the child has been waited for, a further call does nothing and returns true.
    bool close_pipe_and_wait() {
        if (pid_ <= 0) return true;
        // Must come before the wait: ffmpeg reads until the end of its input, so with the pipe
        // still open both sides would wait for each other.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        int status = 0;
        pid_t waited;
        do
            waited = ::waitpid(pid_, &status, 0);
        while (waited < 0 && errno == EINTR);
        // The process number may be reused after the wait, so it is forgotten.
        pid_ = -1;
        return waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    pid_t pid_;
    int fd_;
    std::int64_t start_ns_;
    // The generation that rgb_ was converted from.
    std::uint64_t generation_ = 0;
    std::vector<std::uint8_t> rgb_;
    // Counts frames written in full; refresh measures what is due against it.
    std::int64_t frames_ = 0;
    bool failed_ = false;
};

std::unique_ptr<Recorder> start_movie(const std::filesystem::path& file, std::int64_t start_ns,
                                      std::string& error) {
    const auto ffmpeg = find_on_path("ffmpeg");
    if (!ffmpeg) {
        error = "recording " + file.string() +
                " needs the ffmpeg program, which is not on PATH (install ffmpeg, or record a "
                ".gif)";
        return nullptr;
    }
    // The path goes to ffmpeg as one argument with the file: protocol, so neither a shell nor
    // ffmpeg's option and protocol parsing reads anything into it.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    if (ec) {
        error = "cannot record to " + file.string();
        return nullptr;
    }
    const bool webm = lower_case(file.extension().string()) == ".webm";
    const std::string size =
        std::to_string(recording_width) + "x" + std::to_string(recording_height);
    // Nearest-neighbour scaling keeps the enlarged pixels hard-edged.
    const std::string scale = "scale=" + std::to_string(movie_width) + ":" +
                              std::to_string(movie_height) + ":flags=neighbor";
    const std::string rate = std::to_string(movie_frames_per_second);
    const std::string output = "file:" + absolute.string();
    // Raw video has no header, so the options before -i must describe exactly what put writes:
    // size, pixel format and rate. -y overwrites an existing file without a question, which could
    // not be answered as stdin carries the frames.
    std::vector<std::string> args = {
        ffmpeg->string(), "-hide_banner", "-loglevel",   "error", "-y",         "-f", "rawvideo",
        "-pixel_format",  "rgb24",        "-video_size", size,    "-framerate", rate, "-i",
        "pipe:0",         "-vf",          scale,         "-r",    rate};
    if (webm) {
        for (const char* a : {"-c:v", "libvpx-vp9", "-b:v", "0", "-crf", "30", "-deadline",
                              "realtime", "-cpu-used", "8", "-pix_fmt", "yuv420p"})
            args.emplace_back(a);
    } else {
        for (const char* a : {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt",
                              "yuv420p", "-movflags", "+faststart"})
            args.emplace_back(a);
    }
    args.push_back(output);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until the process is
    // started.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps both original ends out of ffmpeg. If it inherited the write end, it
    // would hold its own input open and never see the end.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = "cannot start ffmpeg";
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard input does not carry the close-on-exec flag, so it survives into
    // ffmpeg.
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, ffmpeg->c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's read end is closed next, so that writes fail once ffmpeg is gone rather than
    // block on a full pipe.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    // posix_spawn returns the error number itself and does not report through errno.
    if (spawned != 0) {
        ::close(fds[1]);
        error = "cannot start " + ffmpeg->string();
        return nullptr;
    }
    // A movie process that dies must not take the program with it.
    std::signal(SIGPIPE, SIG_IGN);
    return std::make_unique<MovieRecorder>(file, pid, fds[1], start_ns);
}

}  // namespace

// Searches the directories of PATH in order and returns the first match, or nothing when PATH is
// unset or has none.
std::optional<std::filesystem::path> find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = path;
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        // An empty entry, as in "/bin::/usr/bin", is skipped and not taken as the current
        // directory.
        if (!dir.empty()) {
            const std::filesystem::path candidate = std::filesystem::path(std::string(dir)) / name;
            struct stat info {};
            // Directories can carry execute permission too, so the file type is tested as well.
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        // Without a further colon, substr took the whole rest, so this was the last entry.
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// Tells beforehand whether the needed encoder is there. Apart from .gif it does not judge the
// extension; start does that.
bool Recorder::can_record(const std::filesystem::path& file, std::string& error) {
    if (lower_case(file.extension().string()) == ".gif") return true;
    if (find_on_path("ffmpeg")) return true;
    error = "recording " + file.string() +
            " needs the ffmpeg program, which is not on PATH (install ffmpeg, or record a .gif)";
    return false;
}

std::unique_ptr<Recorder> Recorder::start(const std::filesystem::path& file, std::int64_t start_ns,
                                          std::string& error) {
    const std::string ext = lower_case(file.extension().string());
    if (ext == ".gif") return start_gif(file, start_ns, error);
    if (ext == ".mp4" || ext == ".webm") return start_movie(file, start_ns, error);
    error = "cannot record " + file.string() + ": the name must end in .gif, .mp4 or .webm";
    return nullptr;
}

// Maps each pixel from its attribute through the image's palette to an index into
// standard_colours, so frames stay comparable when the palette changes. A colour not found there
// becomes 0.
std::vector<std::uint8_t> recording_frame(const pc::ScreenImage& image) {
    std::array<std::uint8_t, pc::colour_count> colour_of{};
    for (std::size_t a = 0; a < pc::colour_count; ++a) {
        const auto found =
            std::find(pc::standard_colours.begin(), pc::standard_colours.end(), image.palette[a]);
        colour_of[a] = static_cast<std::uint8_t>(
            found == pc::standard_colours.end() ? 0 : found - pc::standard_colours.begin());
    }
    std::vector<std::uint8_t> out(frame_pixels);
    // An empty image has no pixels to read and yields a frame of zeros.
    if (image.width <= 0 || image.height <= 0) return out;
    for (int y = 0; y < recording_height; ++y) {
        // Nearest source row, rounded down: an image twice the frame's height gives row 2 * y. As
        // y is below recording_height, sy stays below image.height; columns work the same way.
        const int sy = y * image.height / recording_height;
        const auto* from = image.pixels.data() + static_cast<std::size_t>(sy * image.width);
        auto* to = out.data() + static_cast<std::size_t>(y) * recording_width;
        for (int x = 0; x < recording_width; ++x)
            to[x] = colour_of[from[x * image.width / recording_width] & 15];
    }
    return out;
}

}  // namespace velvetreel::host
