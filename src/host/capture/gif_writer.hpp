// Animated GIF files in the 16 standard colours, written frame by frame as runs of pixels.
//
// Our own encoder rather than giflib's: recordings are enlarged pictures, every pixel repeated
// in runs, and most of each frame's rectangle is left transparent. The LZW coder here steps over
// a run of one colour a whole dictionary string at a time instead of hashing every pixel, which
// makes a recording a small part of the run's cost. What it writes is ordinary LZW that any GIF
// decoder reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/system/output_file.hpp"
#include "pc/colours.hpp"

namespace velvetreel::host {

// The LZW code stream of one GIF image, for pixels of 16 colours (a minimum code size of 4).
//
// Every string in the dictionary followed by one colour repeated forms a chain: S+c, S+cc,
// S+ccc, ... up to the longest one added, and a chain only ever grows at its end. Kept as
// arrays, the chains let a run of one colour be matched in one step however long it is, so
// the coder's work is one step per run and per code, not per pixel. The codes are the ones a
// greedy coder that looks at every pixel would choose.
class LzwEncoder {
  public:
    LzwEncoder();
    // Starts an image's stream: the code size byte and a clear code.
    void begin(ByteSink& sink);
    // `count` pixels of `colour` (0-15), next in the image's order.
    void put_run(std::uint8_t colour, int count);
    // The last code, the end code, and the sub-block terminator.
    void end();

  private:
    static constexpr int symbols = 16;
    static constexpr int max_code = 4096;
    static constexpr std::uint16_t no_chain = 0xFFFF;
    void reset_dictionary();
    void emit(int code);
    // Emits the current string, adds it followed by `colour` to the dictionary (or clears a
    // full one), and starts the next string at `colour`.
    void emit_and_extend(std::uint8_t colour);
    void put_byte(std::uint8_t byte);
    void flush_block();

    ByteSink* sink_ = nullptr;
    // chain_of_[code * 16 + colour]: the chain of that string followed by that colour, or
    // no_chain. Single colours are the chains of the empty string.
    std::vector<std::uint16_t> chain_of_;
    std::vector<std::uint32_t> used_slots_;
    // Each chain's codes in order (element k - 1 is the string followed by k of its colour),
    // and for each code, its last colour, its chain and its place in it (k).
    std::vector<std::vector<std::uint16_t>> chains_;
    std::size_t chain_count_ = 0;
    std::vector<std::uint8_t> last_colour_;
    std::vector<std::uint16_t> chain_id_;
    std::vector<std::uint16_t> chain_place_;
    int current_ = -1;
    int next_free_ = 0;
    int width_ = 0;
    std::uint32_t bits_ = 0;
    int bit_count_ = 0;
    std::array<std::uint8_t, 256> block_{};
    int block_length_ = 0;
};

// The parts of an animated GIF around the LZW streams: it loops for ever, its palette is the
// 16 standard colours, and every frame is drawn over the ones before it.
namespace GifWriter {

struct FrameRect {
    int left = 0, top = 0, width = 0, height = 0;
};

// The header: the screen's size, the palette and the loop.
void write_header(ByteSink& sink, int width, int height);
// What comes before a frame's LZW stream: shown for `delay_cs` hundredths of a second, pixels
// of colour `transparent` leaving what the frames before showed.
void begin_frame(ByteSink& sink, const FrameRect& rect, int delay_cs,
                 std::optional<std::uint8_t> transparent);
// Changes the delay of a frame kept in memory, `frame` starting where begin_frame began.
void set_frame_delay(std::vector<std::uint8_t>& frame, int delay_cs);
void write_trailer(ByteSink& sink);

}  // namespace GifWriter

}  // namespace velvetreel::host
