#include "host/capture/movie_recorder.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "host/system/output_file.hpp"
#include "host/system/text_util.hpp"

extern char** environ;

namespace velvetreel::host {

namespace {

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
        took_name(out_->file());
        message = recording_summary(file(), frames_, machine.now_ns() - start_ns_);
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

}  // namespace

std::string needs_ffmpeg(const std::filesystem::path& file) {
    return "recording " + shown_name(file) +
           " needs the ffmpeg program, which is not on PATH (install ffmpeg, or record a .gif)";
}

namespace {

// ffmpeg's arguments: the Matroska stream on its standard input, enlarged pixel for pixel, into
// `output` (a path given with the file: protocol, so that neither a shell nor ffmpeg's option
// and protocol parsing reads anything into it), tagged Rec. 709.
std::vector<std::string> ffmpeg_arguments(const std::filesystem::path& ffmpeg, bool webm,
                                          const std::filesystem::path& output) {
    const std::string scale = "scale=" + std::to_string(recording_width) + ":" +
                              std::to_string(recording_height) + ":flags=neighbor";
    std::vector<std::string> args = {ffmpeg.string(),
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
    // The pictures are few, held long and flat in sixteen colours; a change is a few small
    // places (the flame, a star, the performer), and what changes often goes back and forth
    // between a few states. So the encoders look back far and ahead little, and spend nothing
    // on what such pictures never have. Two threads: the encoders' cost grows with the picture's
    // size whatever is in it, and more threads would add memory and little speed.
    if (webm) {
        // VP9's fastest mode, tuned for screen content, without frames held for look-ahead.
        for (const char* a : {"-c:v",
                              "libvpx-vp9",
                              "-b:v",
                              "0",
                              "-crf",
                              "30",
                              "-deadline",
                              "realtime",
                              "-cpu-used",
                              "8",
                              "-tune-content",
                              "screen",
                              "-lag-in-frames",
                              "0",
                              "-row-mt",
                              "1",
                              "-threads",
                              "2",
                              "-f",
                              "webm"})
            args.emplace_back(a);
    } else {
        // x264's fast analysis with eight reference frames to find a state shown before; motion
        // only by whole pixels (the screen's pixels move by whole multiples of the picture's),
        // no deblocking to blur the pixels' edges, no weighting for fades the show never makes,
        // the same quality over flat and busy places and a little more for the colours, a key
        // frame at most every 720 pictures (about a minute of the scene), so that a seek stays
        // short.
        for (const char* a : {"-c:v", "libx264", "-preset", "veryfast", "-tune", "animation",
                              "-crf", "16", "-threads", "2", "-x264-params",
                              "ref=8:subme=0:me=dia:8x8dct=0:weightp=0:no-deblock=1:aq-mode=0:"
                              "chroma-qp-offset=-4:rc-lookahead=5:keyint=720",
                              "-movflags", "+faststart", "-f", "mp4"})
            args.emplace_back(a);
    }
    for (const char* a : {"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries",
                          "bt709", "-color_trc", "bt709", "-color_range", "tv"})
        args.emplace_back(a);
    args.push_back("file:" + output.string());
    return args;
}

// Starts `args` with its standard input the read end of a new pipe; the write end in `input`.
// Its own process group, so that Ctrl+C or a closed terminal reaches only us, and we end the
// movie properly; the signals we ignore are its defaults again. 0 when it cannot start.
pid_t spawn_with_pipe(std::vector<std::string>& args, int& input) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return 0;
    // A picture or more in the pipe at once, rather than a sixth of one, where the system allows.
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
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
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (spawned != 0) {
        ::close(fds[1]);
        return 0;
    }
    input = fds[1];
    return pid;
}

}  // namespace

std::unique_ptr<Recorder> start_movie(const std::filesystem::path& file, std::int64_t start_ns,
                                      std::string& error, NextName next_name) {
    const auto ffmpeg = find_on_path("ffmpeg");
    if (!ffmpeg) {
        error = needs_ffmpeg(file);
        return nullptr;
    }
    std::unique_ptr<OutputFile> out;
    try {
        out = std::make_unique<OutputFile>(file, std::move(next_name));
    } catch (const std::runtime_error& failure) {
        error = failure.what();
        return nullptr;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(out->temporary_file(), ec);
    if (ec) {
        error = "cannot record to " + shown_name(file);
        return nullptr;
    }
    const bool webm = lower_case(file.extension().string()) == ".webm";
    std::vector<std::string> args = ffmpeg_arguments(*ffmpeg, webm, absolute);
    int input = -1;
    const pid_t pid = spawn_with_pipe(args, input);
    if (pid == 0) {
        error = "cannot start " + shown_name(*ffmpeg);
        return nullptr;
    }
    return std::make_unique<MovieRecorder>(file, std::move(out), pid, input, start_ns);
}

}  // namespace velvetreel::host
