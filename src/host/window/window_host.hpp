// The SDL2 window: shows the screen at its monitor's shape, feeds the keyboard, holds emulated
// time to wall time, rings the bell, and keeps a few keys of its own for fullscreen and capture.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/options.hpp"
#include "host/pacer.hpp"
#include "host/session.hpp"
#include "host/window/bell.hpp"
#include "host/window/layout.hpp"
#include "host/window/sharp_scaler.hpp"
#include "pc/render.hpp"

namespace velvetreel::host::window {

class WindowHost final : public Session {
  public:
    // Null when no window can be opened; `error` then says why in one line.
    static std::unique_ptr<WindowHost> open(const Options& options, std::string& error);
    ~WindowHost() override;

    void refresh(pc::Machine& machine) override;
    void idle(pc::Machine& machine) override;
    void beep(pc::Machine& machine) override;
    void program_ended(pc::Machine& machine, int exit_status) override;

    // For tests: handles one event as if SDL had delivered it.
    void handle_event(pc::Machine& machine, const SDL_Event& event);
    SDL_Window* sdl_window() const { return window_; }
    bool fullscreen() const { return fullscreen_; }
    int presents() const { return presents_; }

  private:
    explicit WindowHost(const Options& options);
    bool create(std::string& error);

    void pump_events(pc::Machine& machine);
    void handle_key_down(pc::Machine& machine, const SDL_KeyboardEvent& key);
    void toggle_fullscreen();
    void update_title();
    // Waits, handling events, until wall time has caught up with emulated time.
    void hold_to_wall_time(pc::Machine& machine);
    void check_for_stop(pc::Machine& machine);

    bool screen_changed(const pc::Machine& machine) const;
    void present(const pc::Machine& machine);
    // False when the screen looks just as it was last shown.
    bool upload_screen(const pc::Video& video, bool blink_on);
    SDL_Texture* prescaled_texture(Size size);
    SDL_Texture* scaled_texture(Size size);
    // Sharp-bilinear done on the processor into a texture of the picture's size; false when
    // it cannot be (the picture is then scaled by the renderer).
    bool scale_on_processor(const Rect& picture, Size source);
    static bool blink_on_at(std::int64_t emulated_ns);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* graphics_texture_ = nullptr;  // 320 x 200
    SDL_Texture* text_texture_ = nullptr;      // 640 x 200
    SDL_Texture* prescaled_ = nullptr;         // sharp-bilinear's whole-multiple enlargement
    Size prescaled_size_;
    SDL_Texture* scaled_ = nullptr;  // the picture already at its size on the window
    Size scaled_size_;
    SharpScaler scaler_;
    bool software_renderer_ = false;
    bool video_started_ = false;

    std::vector<std::uint32_t> pixels_;  // the screen as 0xAARRGGBB, for the texture
    std::vector<std::uint32_t> shown_pixels_;
    pc::ScreenImage text_image_;

    Pacer pacer_;
    Bell bell_;
    bool fullscreen_ = false;
    bool redraw_needed_ = true;
    bool shown_text_mode_ = false;
    bool shown_blink_on_ = true;
    bool shown_recording_ = false;
    std::uint64_t shown_generation_ = 0;
    std::int64_t last_present_wall_ns_ = 0;
    std::int64_t last_pump_wall_ns_ = 0;
    int presents_ = 0;
};

}  // namespace velvetreel::host::window
