/*
 * Synthesises one beep and plays it by queueing the same sample buffer on an SDL audio device. The
 * first ring that is neither disabled nor muted opens the device and builds the samples at the
 * rate obtained; later rings reuse both. The queued byte count tells whether an earlier beep is
 * still waiting to play.
 */
#include "host/window/bell.hpp"

#include <algorithm>

namespace velvetreel::host::window {

namespace {

constexpr int preferred_sample_rate = 48'000;
constexpr int ramp_ms = 4;
constexpr int amplitude = 6'000;  // a quarter of full scale: a bell, not an alarm

}  // namespace

std::vector<std::int16_t> bell_samples(int sample_rate) {
    const int count = sample_rate * bell_duration_ms / 1000;
    const int ramp = std::max(1, sample_rate * ramp_ms / 1000);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Which half of the period sample i lies in, counted without rounding drift.
        const long long phase = 2LL * i * bell_frequency_hz / sample_rate;
        const int sign = (phase % 2 == 0) ? 1 : -1;
        // The distance to the nearer end, capped at the ramp, scales the amplitude. At 48,000 Hz
        // the ramp is 192 samples, so sample 96 has half the amplitude, 3,000, and the first and
        // last samples are zero.
        const int edge = std::min({i, count - 1 - i, ramp});
        samples[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(sign * amplitude * edge / ramp);
    }
    return samples;
}

Bell::~Bell() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (subsystem_started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool Bell::open() {
    if (tried_) return device_ != 0;
    // Set before the attempt, so a failed open is not repeated at each ring.
    tried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_started_ = true;
    SDL_AudioSpec wanted{};
    wanted.freq = preferred_sample_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 1024;
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) return false;
    sample_rate_ = obtained.freq;
    samples_ = bell_samples(sample_rate_);
    // SDL opens a device paused; queued samples would not play until this call.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void Bell::set_muted(bool muted) {
    muted_ = muted;
    if (muted_ && device_ != 0) SDL_ClearQueuedAudio(device_);
}

void Bell::ring() {
    // open() is tested last, so a disabled or muted bell does not start the audio system.
    if (!enabled_ || muted_ || !open()) return;
    // A beep still sounding is not stacked on: the PC's bell does not queue either.
    if (SDL_GetQueuedAudioSize(device_) > 0) return;
    SDL_QueueAudio(device_, samples_.data(),
                   static_cast<Uint32>(samples_.size() * sizeof(std::int16_t)));
}

void Bell::let_finish() {
    if (device_ == 0) return;
    for (int waited_ms = 0; SDL_GetQueuedAudioSize(device_) > 0 && waited_ms < bell_duration_ms;
         waited_ms += 10)
        SDL_Delay(10);
}

}  // namespace velvetreel::host::window
