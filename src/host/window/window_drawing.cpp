// The window host's picture: drawn on the processor where it changed, then sent to the window's
// framebuffer or through the renderer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "host/options/host_keys.hpp"
#include "host/window/window_host.hpp"
#include "host/window/window_support.hpp"
#include "pc/machine.hpp"

namespace velvetreel::host::window {

namespace {

// Whether the screen's picture shows anything but black.
bool shows_something(const ScreenPicture& screen) {
    // The alpha byte is masked off, so opaque black still counts as black.
    const Size size = screen.size();
    const std::uint32_t* pixels = screen.pixels();
    return std::any_of(pixels, pixels + static_cast<std::size_t>(size.width) * size.height,
                       [](std::uint32_t argb) { return (argb & 0xFFFFFF) != 0; });
}

// Negative times count as zero, and minutes never roll over into hours: 125 s gives "REC 2:05",
// 3600 s gives "REC 60:00".
std::string running_time(std::int64_t ns) {
    const std::int64_t seconds = std::max<std::int64_t>(0, ns / 1'000'000'000);
    char text[32];
    std::snprintf(text, sizeof text, "REC %lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

}  // namespace

// Prints only while VELVETREEL_TIMES is set, whatever its value. The first time is the system
// clock's, counted from its epoch; a negative emulated_ns leaves the emulated time out.
void report_time(const char* what, std::int64_t emulated_ns) {
    if (std::getenv("VELVETREEL_TIMES") == nullptr) return;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::fprintf(stderr, "velvetreel: %s at %.6f s", what,
                 std::chrono::duration<double>(now).count());
    if (emulated_ns >= 0)
        std::fprintf(stderr, ", emulated %.6f s", static_cast<double>(emulated_ns) / 1e9);
    std::fputc('\n', stderr);
}

// --- The picture --------------------------------------------------------------------------

Rect WindowHost::picture_rect(Size output, bool text) const {
    const PictureShape shape = text ? text_shape(aspect_) : graphics_shape(aspect_);
    return fit_picture(output, shape, options().integer_scale);
}

// Returns the pixels to draw on, or a Frame with null pixels when there is nothing to draw on.
// `everything` is only ever raised here, whenever the target may no longer hold the previous
// picture, so a caller's own wish for a full redraw survives.
Frame WindowHost::begin_frame(bool& everything) {
    if (renderer_ != nullptr) {
        Size size;
        if (SDL_GetRendererOutputSize(renderer_, &size.width, &size.height) != 0 ||
            size.width <= 0 || size.height <= 0)
            return {};
        // A new texture has no defined contents, so it must be filled whole before it is shown.
        if (texture_ == nullptr || texture_size_ != size) {
            if (texture_ != nullptr) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, size.width, size.height);
            texture_size_ = texture_ != nullptr ? size : Size{};
            everything = true;
            if (texture_ == nullptr) return {};
        }
        // Tracked apart from the texture's size: after a device reset the texture is made anew
        // while this buffer, still the right size, is kept.
        if (frame_size_ != size) {
            frame_buffer_.assign(static_cast<std::size_t>(size.width) * size.height, 0);
            frame_size_ = size;
            everything = true;
        }
        return {frame_buffer_.data(), size.width, size};
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return {};
    const Size size{surface->w, surface->h};
    // SDL hands out a different surface after a resize, and that one holds nothing drawn earlier.
    if (surface != surface_ || size != surface_size_) everything = true;
    surface_ = surface;
    surface_size_ = size;
    const Uint32 format = surface->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        // The lock outlives this call, since the caller draws straight into the surface. send()
        // releases it, or draw_changes() when there is nothing to send.
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return {};
        frame_size_ = size;
        // SDL's pitch is in bytes, a Frame's in 4-byte pixels.
        return {static_cast<std::uint32_t*>(surface->pixels), surface->pitch / 4, size};
    }
    // A framebuffer of another layout: drawn here, converted as it is sent.
    if (frame_size_ != size || frame_buffer_.empty()) {
        frame_buffer_.assign(static_cast<std::size_t>(size.width) * size.height, 0);
        frame_size_ = size;
        everything = true;
    }
    return {frame_buffer_.data(), size.width, size};
}

// Takes areas in frame pixels and finishes what begin_frame() started, by whichever of the three
// routes it chose: texture, direct surface or converted surface.
void WindowHost::send(const std::vector<Rect>& areas) {
    if (display_lost_) return;
    std::vector<SDL_Rect> rects;
    rects.reserve(areas.size());
    for (const Rect& area : areas)
        rects.push_back({area.x, area.y, area.width, area.height});
    if (renderer_ != nullptr) {
        for (const SDL_Rect& rect : rects)
            SDL_UpdateTexture(texture_, &rect,
                              frame_buffer_.data() +
                                  static_cast<std::size_t>(rect.y) * frame_size_.width + rect.x,
                              frame_size_.width * static_cast<int>(sizeof(std::uint32_t)));
        // The whole texture is copied even for a small change, because a renderer's back buffer
        // cannot be relied on after a present. The texture keeps the complete picture between
        // calls.
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
        return;
    }
    // Surfaces in the two direct formats were drawn on in place; any other layout gets its changed
    // rectangles converted from frame_buffer_ here.
    if (!frame_buffer_.empty() && surface_->pixels != nullptr &&
        surface_->format->format != SDL_PIXELFORMAT_RGB888 &&
        surface_->format->format != SDL_PIXELFORMAT_ARGB8888) {
        if (SDL_MUSTLOCK(surface_)) SDL_LockSurface(surface_);
        for (const SDL_Rect& rect : rects) {
            auto* target = static_cast<std::uint8_t*>(surface_->pixels) +
                           static_cast<std::size_t>(rect.y) * surface_->pitch +
                           static_cast<std::size_t>(rect.x) * surface_->format->BytesPerPixel;
            SDL_ConvertPixels(rect.w, rect.h, SDL_PIXELFORMAT_ARGB8888,
                              frame_buffer_.data() +
                                  static_cast<std::size_t>(rect.y) * frame_size_.width + rect.x,
                              frame_size_.width * static_cast<int>(sizeof(std::uint32_t)),
                              surface_->format->format, target, surface_->pitch);
        }
    }
    // Pairs with the lock taken in begin_frame() or, for a converted surface, just above.
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
}

// Shows the last picture again without drawing, for a window whose contents the window system
// lost.
void WindowHost::resend() {
    if (display_lost_) return;
    if (renderer_ != nullptr) {
        if (texture_ == nullptr) return;
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    } else if (surface_ != nullptr && surface_ == SDL_GetWindowSurface(window_)) {
        // Reached only while SDL still returns the surface last drawn on; a replacement would not
        // hold the picture.
        SDL_UpdateWindowSurface(window_);
    }
}

void WindowHost::present(const pc::Machine& machine, bool blink_on) {
    if (draw_changes(machine, blink_on)) send_drawn();
}

// Draws what changed and leaves the areas in to_send_, returning whether there is anything to
// send. Drawing is apart from send_drawn() so that refresh() can draw early, wait for the
// picture's moment and only then show it.
bool WindowHost::draw_changes(const pc::Machine& machine, bool blink_on) {
    if (display_lost_) return false;
    const pc::Video& video = machine.video();
    const bool text = video.mode() == pc::VideoMode::text;
    // Until one picture has gone out, each attempt draws in full.
    if (!first_picture_shown_) redraw_needed_ = true;
    // The blink phase counts only in text mode with the cursor shown; otherwise each blink would
    // cause a needless draw.
    const bool screen_moved = redraw_needed_ || video.generation() != shown_generation_ ||
                              text != shown_text_mode_ ||
                              (text && video.cursor_shown() && blink_on != shown_blink_on_);
    // The mark runs with Ctrl+F7's recording, else with the whole run's.
    if (recording())
        messages_.set_status(
            Messages::Lasting::recording,
            running_time(machine.now_ns() - (toggled_recording() ? recording_started_ns_ : 0)));
    else
        messages_.set_status(Messages::Lasting::recording, "");
    const std::int64_t now = wall_ns();
    if (!keys_line_said_) {
        keys_line_said_ = true;
        // Its entries two spaces apart, each kept whole on a row where the picture is narrow.
        messages_.say(Messages::Kind::keys, host_keys_line(), now);
    }
    if (!screen_moved) {
        // Nothing on the screen moved: only the messages may have.
        const std::vector<MessageBox> boxes =
            messages_.layout(frame_size_, compositor_.picture(), now);
        // The same boxes on an unmoved screen leave nothing to draw, so at most the old picture is
        // sent again.
        if (boxes == message_boxes_) {
            if (resend_needed_) resend();
            resend_needed_ = false;
            return false;
        }
    }
    bool everything = redraw_needed_;
    const Frame frame = begin_frame(everything);
    if (frame.pixels == nullptr) {
        // Minimised: nothing to draw on; restoring the window asks for the picture again.
        redraw_needed_ = false;
        return false;
    }
    const Rect picture = picture_rect(frame.size, text);
    compositor_.set_layout(frame.size, picture, filter_);
    message_boxes_ = messages_.layout(frame.size, picture, now);
    // Stands in for the changes when only messages moved; update() is then not called at all.
    static const std::vector<Rect> no_changes;
    const std::vector<Rect>& changes = screen_moved ? screen_.update(video, blink_on) : no_changes;
    if (screen_moved) {
        shown_generation_ = video.generation();
        shown_text_mode_ = text;
        shown_blink_on_ = blink_on;
    }
    // Only marks the notice as due, with the emulated time of the machine's first key wait. The
    // report follows in send_drawn(), once the picture has really gone out.
    if (!notice_reported_ && !notice_due_ && machine.key_waits() >= 1) {
        notice_due_ = true;
        notice_emulated_ns_ = machine.now_ns();
    }
    const std::vector<Rect>& areas =
        compositor_.draw(frame, screen_, changes, message_boxes_, everything);
    redraw_needed_ = false;
    if (resend_needed_) {
        // Everything goes again: what the window system lost, and what changed.
        to_send_.assign(1, {0, 0, frame.size.width, frame.size.height});
        resend_needed_ = false;
    } else {
        to_send_ = rectangles_to_send(areas);
    }
    // With nothing to send, send() will not run, so the lock begin_frame() left on the surface has
    // to be released here.
    if (to_send_.empty() && renderer_ == nullptr && SDL_MUSTLOCK(surface_))
        SDL_UnlockSurface(surface_);
    return !to_send_.empty();
}

// Must follow a draw_changes() that returned true, whose areas it sends and then clears. The flags
// below change only after sending, so the reported times are those of pictures already handed
// over.
void WindowHost::send_drawn() {
    send(to_send_);
    to_send_.clear();
    // refresh() measures from this time to hold unpaced and fast-forwarded drawing to the
    // display's rate.
    last_present_wall_ns_ = wall_ns();
    ++presents_;
    if (!first_picture_shown_) {
        first_picture_shown_ = true;
        report_time("first picture shown");
    }
    // The pixels are scanned at each send only until something other than black turns up; after
    // that the flag spares the scan.
    if (!something_shown_ && shows_something(screen_)) {
        something_shown_ = true;
        report_time("first picture with something in it");
    }
    if (notice_due_ && !notice_reported_) {
        notice_reported_ = true;
        report_time("notice shown", notice_emulated_ns_);
    }
    if (present_observer_) present_observer_();
}

// Draws the current screen and message boxes at the last frame's size through a new Compositor,
// which carries nothing over from earlier draws. The window's own state stays untouched, and
// `size` receives the dimensions of the packed result.
std::vector<std::uint32_t> WindowHost::redraw_from_nothing(Size& size) const {
    size = frame_size_;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * size.height);
    Compositor fresh;
    fresh.set_layout(size, compositor_.picture(), filter_);
    // The list of changes can be empty because the last argument asks for everything.
    fresh.draw({pixels.data(), size.width, size}, screen_, {}, message_boxes_, true);
    return pixels;
}

}  // namespace velvetreel::host::window
