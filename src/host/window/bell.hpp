// The console bell through SDL audio: an 800 Hz tone of a quarter second. Opened on the first
// beep; where no audio device opens, the bell is silent and nothing else changes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "host/run/bell_tone.hpp"

namespace velvetreel::host::window {

// The samples of one beep: signed 16-bit mono, a square wave with short ramps at both ends so
// that it starts and stops without a click.
std::vector<std::int16_t> bell_samples(int sample_rate);

class Bell {
  public:
    explicit Bell(bool enabled) : enabled_(enabled) {}
    Bell(const Bell&) = delete;
    Bell& operator=(const Bell&) = delete;
    ~Bell();

    void ring();
    // Muted, a ring is silent (and a beep sounding now stops).
    void set_muted(bool muted);
    bool muted() const { return muted_; }
    // Lets a beep that is still sounding finish (at most its own length), before the program
    // leaves.
    void let_finish();

  private:
    bool open();

    bool enabled_ = true;
    bool muted_ = false;
    bool tried_ = false;
    bool subsystem_started_ = false;
    SDL_AudioDeviceID device_ = 0;
    int sample_rate_ = 0;
    std::vector<std::int16_t> samples_;
};

}  // namespace velvetreel::host::window
