/*
 * Feeds a fuzzer's bytes to the loaders and parsers and aborts when a result or an error breaks a
 * promise. The plane file targets write the bytes into memory files and load them onto an emulated
 * screen; the others pass them on directly, as text or as PNG data. Errors the code may throw are
 * caught and checked, while any other exception escapes and ends the process as a crash. Files and
 * screens are static, so each input meets the screen as the last one left it.
 */
#include "fuzz_inputs.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "display/picture.hpp"
#include "display/run_time_error.hpp"
#include "display/screen.hpp"
#include "display/sprites.hpp"
#include "flow/speed_argument.hpp"
#include "host/options/key_script.hpp"
#include "host/options/options.hpp"
#include "host/system/system_services.hpp"
#include "pc/host.hpp"
#include "pc/machine.hpp"
#include "picture_format.hpp"

namespace velvetreel::fuzzing {
namespace {

// A broken promise of the code under test: reported and ended as a crash, so the fuzzer keeps
// the input.
void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzzing: %s\n", what);
    // Unlike assert, this also works in builds with NDEBUG.
    std::abort();
}

// Only a view: it ends with the input's own life, and no NUL follows its last character.
std::string_view as_text(Input input) {
    return {reinterpret_cast<const char*>(input.data()), input.size()};
}

// Shows and sounds nothing, and answers idle by asking the machine to quit, not by waiting for a
// key that cannot come.
class QuietHost final : public host::SystemHost {
  public:
    void refresh(pc::Machine&) override {}
    void idle(pc::Machine& machine) override { machine.request_quit(); }
    void beep(pc::Machine&) override {}
};

// A file that lives in memory only, rewritten for every input; its path is /proc/self/fd/N.
class MemoryFile {
  public:
    // Owns the descriptor, on which the file's life and its path both depend.
    explicit MemoryFile(const char* name) : fd_(::memfd_create(name, MFD_CLOEXEC)) {
        check(fd_ >= 0, "memfd_create failed");
    }
    // A copy would close the same descriptor a second time, perhaps when the number already
    // belongs to another file.
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() { ::close(fd_); }

    // Emptying the file first keeps the tail of a longer, earlier input out of this one. An empty
    // input leaves an empty file.
    void write(Input bytes) const {
        check(::ftruncate(fd_, 0) == 0, "ftruncate failed");
        std::size_t written = 0;
        while (written < bytes.size()) {
            // pwrite may take fewer bytes than offered, so the loop goes on from what was written.
            // A result of 0 is refused as well, since it would repeat for ever.
            const ssize_t n = ::pwrite(fd_, bytes.data() + written, bytes.size() - written,
                                       static_cast<off_t>(written));
            check(n > 0, "pwrite failed");
            written += static_cast<std::size_t>(n);
        }
    }
    // Opening this path on Linux starts at the file's beginning with an offset of its own. It is
    // valid only while the descriptor is open.
    std::filesystem::path path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_;
};

// A machine in the graphics mode with page 0 active and shown, as the picture load finds it.
struct GraphicsScreen {
    // The order matters: the machine is built on the host and the screen on the machine, and they
    // are destroyed in reverse.
    QuietHost host;
    pc::Machine machine{pc::MachineConfig{}, host};
    display::Screen screen{machine};
    GraphicsScreen() {
        screen.set_screen_mode(7, 0, 0);
        screen.clear_page();
    }
};

// The memory file is there for every load, so an error such as a missing file would itself be a
// broken promise.
void expect_plane_error(const display::RunTimeError& error) {
    check(error.code == display::ErrorCode::bad_file_mode,
          "a plane file that is there fails only with a bad file mode");
    check(!error.detail.empty(), "a plane file error says what went wrong");
}

}  // namespace

void plane_file(Input input) {
    static const MemoryFile file("TAMVOREL.BLU");
    static GraphicsScreen graphics;
    file.write(input);
    try {
        // The loader takes directory and name apart, so "/proc/self/fd/5" goes in as
        // "/proc/self/fd" and "5".
        display::load_plane_file(graphics.screen, file.path().parent_path().string(),
                                 file.path().filename().string());
    } catch (const display::RunTimeError& error) {
        expect_plane_error(error);
        // Input of the header plus 65,536 bytes or more has to load whatever its header says; only
        // shorter input may fail.
        check(input.size() < display::plane_file_header_bytes + 0x10000,
              "a load fails only when the file is shorter than it says");
    }
}

void scene_picture(Input input) {
    // The four files under their own names in one directory of memory files.
    static const std::array<MemoryFile, 4> files = {
        MemoryFile("TAMVOREL.BLU"), MemoryFile("TAMVOREL.GRN"), MemoryFile("TAMVOREL.RED"),
        MemoryFile("TAMVOREL.INT")};
    // A directory of links to them under the plane files' names. libFuzzer may leave without
    // running destructors, so each process names its directory by its id and removes those of
    // processes that are gone.
    struct LinkDirectory {
        std::filesystem::path path;
        LinkDirectory() {
            const std::filesystem::path temporary = std::filesystem::temp_directory_path();
            const std::string prefix = "velvetreel-fuzz-";
            std::error_code error;
            // With an error code, a directory that cannot be read gives an empty loop instead of
            // an exception.
            for (const auto& entry : std::filesystem::directory_iterator(temporary, error)) {
                const std::string name = entry.path().filename().string();
                if (!name.starts_with(prefix)) continue;
                const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
                // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone
                // means that it is gone; EPERM means a live process of another user, whose
                // directory stays. The test for more than 0 leaves out names without a number and
                // the values that kill takes for process groups.
                if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                    std::filesystem::remove_all(entry.path(), error);
            }
            path = temporary / (prefix + std::to_string(::getpid()));
            // A dead process may have had the same id, and its leftover links would make
            // create_symlink throw.
            std::filesystem::remove_all(path, error);
            std::filesystem::create_directory(path);
            // The links are made once and then hold for each input, because a write changes the
            // contents behind them and not the path.
            for (std::size_t k = 0; k < files.size(); ++k)
                std::filesystem::create_symlink(files[k].path(),
                                                path / display::plane_files[k].name);
        }
        ~LinkDirectory() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    // Declared after `files`, so it is destroyed first and the links go before the files they lead
    // to.
    static const LinkDirectory directory;

    // The first 8 bytes are four lengths of 16 bits, low byte first, and the contents follow. In
    // 20 bytes that begin 05 00 03 00 FF 00, the files get 5, 3, 4 and 0 bytes: 255 is cut to the
    // 4 that are left.
    std::size_t at = 8;
    for (std::size_t k = 0; k < files.size(); ++k) {
        std::size_t length = 0;
        if (input.size() >= 8) length = input[2 * k] | (std::size_t{input[2 * k + 1]} << 8);
        const std::size_t left = input.size() > at ? input.size() - at : 0;
        // The last file takes the whole rest, so its own length, bytes 6 and 7, has no effect.
        if (k == files.size() - 1 || length > left) length = left;
        // Input under 8 bytes is shorter than `at`, and a subspan may not start past the end; the
        // smaller value gives four empty files.
        files[k].write(input.subspan(std::min(at, input.size()), length));
        at += length;
    }

    static GraphicsScreen graphics;
    static display::SpriteTable sprites;
    bool failed = false;
    // Catches a step's error here, so it does not leave load_scene_picture, and skips the steps
    // after the first failure.
    const display::StepRunner run_once = [&](const std::function<void()>& step) {
        if (failed) return;
        try {
            step();
        } catch (const display::RunTimeError& error) {
            expect_plane_error(error);
            failed = true;
        }
    };
    display::load_scene_picture(graphics.screen, sprites, directory.path.string(), run_once);
}

void speed_argument(Input input) {
    // At most two characters of the tail are read: "-9" to "99" and anything between.
    const std::int16_t delay = flow::parse_speed_argument(as_text(input));
    // The bounds are the readings "-9" and "99", each less one.
    check(delay >= -10 && delay <= 98, "the speed argument gives -10 to 98");
}

void key_script(Input input) {
    const auto parsed = host::parse_key_script(as_text(input));
    if (const auto* items = std::get_if<std::vector<host::KeyScriptItem>>(&parsed)) {
        for (const auto& item : *items) {
            // Frame 0 stands for wait, so it is allowed beside the numbered frames.
            check(item.frame >= 0 && item.frame <= host::max_script_frame,
                  "a script item's frame is wait or 1 to the frame limit");
            check(!item.keys.empty(), "a script item types at least one key");
        }
    } else {
        check(!std::get<host::KeyScriptError>(parsed).message.empty(), "a bad key script says why");
    }
    // The same bytes are also tried as a single key name, whatever the script parser made of them.
    const auto key = host::parse_key_name(as_text(input));
    if (const auto* error = std::get_if<host::KeyScriptError>(&key))
        check(!error->message.empty(), "a bad key name says why");
}

void clock(Input input) {
    const auto time = host::parse_clock(as_text(input));
    // Refusing the text is a proper answer; only a time that was accepted has promises to keep.
    if (!time) return;
    check(time->hours >= 0 && time->hours <= 23 && time->minutes >= 0 && time->minutes <= 59 &&
              time->seconds >= 0 && time->seconds <= 59 && time->hundredths >= 0 &&
              time->hundredths <= 99,
          "a clock that parses is a time of day");
}

void host_options(Input input) {
    std::vector<std::string_view> args;
    const std::string_view text = as_text(input);
    std::size_t start = 0;
    // The `<=` keeps a last empty argument: "a" and a NUL give "a" and "", and empty input gives
    // one empty argument. When no NUL is left, `end` is the size, and `start` then passes it and
    // ends the loop.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const host::ParseResult result = host::parse_options(args);
    if (const auto* options = std::get_if<host::Options>(&result)) {
        check(options->video_memory_kb == 64 || options->video_memory_kb == 128 ||
                  options->video_memory_kb == 192 || options->video_memory_kb == 256,
              "display memory is 64, 128, 192 or 256 KB");
        // 0 stands for fit.
        check(options->scale >= 0 && options->scale <= 16, "the scale is 1 to 16, or fit");
        check(!options->max_frames ||
                  (*options->max_frames >= 1 && *options->max_frames <= host::max_script_frame),
              "the frame limit is 1 to 1000000000");
        check(options->machine_speed >= 0.01 && options->machine_speed <= 10000,
              "the machine speed is 0.01 to 10000");
        // The options hold the script as text, so it is parsed again here to show that
        // parse_options took no script that would fail later.
        check(!host::parse_key_script(options->keys).valueless_by_exception() &&
                  std::holds_alternative<std::vector<host::KeyScriptItem>>(
                      host::parse_key_script(options->keys)),
              "a key script that was taken parses");
    } else if (const auto* error = std::get_if<host::OptionError>(&result)) {
        check(!error->message.empty(), "a wrong option says why");
        check(error->message.find('\n') == std::string::npos, "an option error is one line");
    }
}

void picture_png(Input input) {
    static const std::string name = "fuzzed-scene.png";
    try {
        // The name serves only for messages here, as the bytes come from `input`; the checks on
        // errors below look for it.
        const picture::Picture picture = picture::decode_png(input, name);
        check(picture.pixels.size() == std::size_t{picture::width} * picture::height,
              "a picture is 320 x 200");
        // The pixels are looked at one by one, since a single value of 16 or more would be no
        // attribute.
        for (const std::uint8_t attribute : picture.pixels)
            check(attribute < picture::attribute_count, "a pixel is an attribute 0-15");
    } catch (const picture::PictureError& error) {
        const std::string_view message = error.what();
        check(message.starts_with(name + ": "), "a picture error begins with the file's name");
        check(message.find('\n') == std::string_view::npos, "a picture error is one line");
    }
}

}  // namespace velvetreel::fuzzing
