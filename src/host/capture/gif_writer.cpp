#include "host/capture/gif_writer.hpp"

#include <algorithm>

namespace velvetreel::host {

namespace {

constexpr int min_code_size = 4;
constexpr int clear_code = 1 << min_code_size;
constexpr int end_code = clear_code + 1;
constexpr int first_free_code = clear_code + 2;
constexpr int widest_code = 12;
// giflib's limit: the dictionary is cleared when this code would be added, so every decoder
// sees the largest code it expects.
constexpr int last_code = 4095;

}  // namespace

LzwEncoder::LzwEncoder()
    : chain_of_(static_cast<std::size_t>(max_code) * symbols, no_chain),
      chains_(max_code),
      last_colour_(max_code, 0),
      chain_id_(max_code, 0),
      chain_place_(max_code, 0) {
    used_slots_.reserve(max_code);
}

void LzwEncoder::begin(ByteSink& sink) {
    sink_ = &sink;
    bits_ = 0;
    bit_count_ = 0;
    block_length_ = 0;
    current_ = -1;
    const std::uint8_t code_size = min_code_size;
    sink_->write(&code_size, 1);
    reset_dictionary();
    emit(clear_code);
}

void LzwEncoder::reset_dictionary() {
    for (const std::uint32_t slot : used_slots_)
        chain_of_[slot] = no_chain;
    used_slots_.clear();
    for (std::size_t chain = 0; chain < chain_count_; ++chain)
        chains_[chain].clear();
    // The single colours: chain c of the empty string begins with code c.
    for (std::size_t colour = 0; colour < symbols; ++colour) {
        chains_[colour].push_back(static_cast<std::uint16_t>(colour));
        last_colour_[colour] = static_cast<std::uint8_t>(colour);
        chain_id_[colour] = static_cast<std::uint16_t>(colour);
        chain_place_[colour] = 1;
    }
    chain_count_ = symbols;
    next_free_ = first_free_code;
    width_ = min_code_size + 1;
}

void LzwEncoder::emit(int code) {
    bits_ |= static_cast<std::uint32_t>(code) << bit_count_;
    bit_count_ += width_;
    while (bit_count_ >= 8) {
        put_byte(static_cast<std::uint8_t>(bits_));
        bits_ >>= 8;
        bit_count_ -= 8;
    }
    // The decoder, one code behind, widens its codes when its dictionary reaches this size.
    if (next_free_ >= (1 << width_) && width_ < widest_code) ++width_;
}

void LzwEncoder::emit_and_extend(std::uint8_t colour) {
    emit(current_);
    if (next_free_ >= last_code) {
        emit(clear_code);
        reset_dictionary();
    } else {
        const auto code = static_cast<std::uint16_t>(next_free_++);
        const auto prefix = static_cast<std::size_t>(current_);
        std::uint16_t chain;
        if (last_colour_[prefix] == colour) {
            // The string ends its chain (or it would have been matched further): one longer.
            chain = chain_id_[prefix];
        } else {
            chain = static_cast<std::uint16_t>(chain_count_++);
            const auto slot = static_cast<std::uint32_t>(prefix * symbols + colour);
            chain_of_[slot] = chain;
            used_slots_.push_back(slot);
        }
        auto& codes = chains_[chain];
        codes.push_back(code);
        last_colour_[code] = colour;
        chain_id_[code] = chain;
        chain_place_[code] = static_cast<std::uint16_t>(codes.size());
    }
    current_ = colour;
}

void LzwEncoder::put_run(std::uint8_t colour, int count) {
    if (current_ < 0) {
        current_ = colour;
        --count;
    }
    while (count > 0) {
        const auto current = static_cast<std::size_t>(current_);
        // The chain of strings this run could follow: the current string's own, when it ends
        // in this colour already, else the one that starts from it.
        std::size_t place = 0;
        std::uint16_t chain = no_chain;
        if (last_colour_[current] == colour) {
            chain = chain_id_[current];
            place = chain_place_[current];
        } else {
            chain = chain_of_[current * symbols + colour];
        }
        if (chain != no_chain) {
            const auto& codes = chains_[chain];
            const std::size_t step =
                std::min(static_cast<std::size_t>(count), codes.size() - place);
            if (step > 0) {
                current_ = codes[place + step - 1];
                count -= static_cast<int>(step);
                if (count == 0) return;
            }
        }
        // The string cannot grow by this colour: it is coded, and the next begins.
        emit_and_extend(colour);
        --count;
    }
}

void LzwEncoder::end() {
    if (current_ >= 0) emit(current_);
    current_ = -1;
    emit(end_code);
    if (bit_count_ > 0) put_byte(static_cast<std::uint8_t>(bits_));
    bits_ = 0;
    bit_count_ = 0;
    flush_block();
    const std::uint8_t terminator = 0;
    sink_->write(&terminator, 1);
}

void LzwEncoder::put_byte(std::uint8_t byte) {
    block_[static_cast<std::size_t>(1 + block_length_++)] = byte;
    if (block_length_ == 255) flush_block();
}

void LzwEncoder::flush_block() {
    if (block_length_ == 0) return;
    block_[0] = static_cast<std::uint8_t>(block_length_);
    sink_->write(block_.data(), static_cast<std::size_t>(block_length_) + 1);
    block_length_ = 0;
}

namespace GifWriter {

namespace {

void put(ByteSink& sink, std::initializer_list<std::uint8_t> bytes) {
    sink.write(bytes.begin(), bytes.size());
}

void put_word(ByteSink& sink, int value) {
    put(sink,
        {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF)});
}

// Where a frame's delay sits: after the extension's introducer, label, size and flags.
constexpr std::size_t delay_offset = 4;

}  // namespace

void write_header(ByteSink& sink, int width, int height) {
    static constexpr std::uint8_t signature[] = {'G', 'I', 'F', '8', '9', 'a'};
    sink.write(signature, sizeof signature);
    put_word(sink, width);
    put_word(sink, height);
    // A global colour table of 16 entries (2 to the power 3 + 1), 8 bits a primary.
    put(sink, {0x80 | 0x70 | 0x03, 0, 0});
    for (const auto& colour : pc::standard_colours)
        put(sink, {colour.r, colour.g, colour.b});
    // Loop for ever, as a picture on a page should.
    static constexpr std::uint8_t loop[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                            'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
    sink.write(loop, sizeof loop);
}

void begin_frame(ByteSink& sink, const FrameRect& rect, int delay_cs,
                 std::optional<std::uint8_t> transparent) {
    // Graphic control: left in place for the next frame to draw over, the delay, transparency.
    constexpr std::uint8_t keep_in_place = 1 << 2;
    put(sink, {0x21, 0xF9, 4, static_cast<std::uint8_t>(keep_in_place | (transparent ? 1 : 0))});
    put_word(sink, delay_cs);
    put(sink, {transparent.value_or(0), 0});
    put(sink, {0x2C});
    put_word(sink, rect.left);
    put_word(sink, rect.top);
    put_word(sink, rect.width);
    put_word(sink, rect.height);
    put(sink, {0});  // no local colour table, not interlaced
}

void set_frame_delay(std::vector<std::uint8_t>& frame, int delay_cs) {
    frame[delay_offset] = static_cast<std::uint8_t>(delay_cs & 0xFF);
    frame[delay_offset + 1] = static_cast<std::uint8_t>((delay_cs >> 8) & 0xFF);
}

void write_trailer(ByteSink& sink) {
    put(sink, {0x3B});
}

}  // namespace GifWriter

}  // namespace velvetreel::host
