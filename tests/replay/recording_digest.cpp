/*
 * Plays a GIF through record by record with giflib, composites its frames on an RGBA canvas and
 * reduces the pictures shown to SHA-256 digests. The canvas, the pending graphics control and the
 * last frame's disposal and area carry over from frame to frame. A frame is handled in a fixed
 * order: undo the one before as its disposal asks, draw, then hand the canvas to PictureList,
 * which merges equal neighbours. Its finish hashes size, pixel digests and durations into one
 * digest, and describe turns the result into lines of text.
 */
#include "replay/recording_digest.hpp"

#include <gif_lib.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace velvetreel::replay {

namespace {

constexpr int bytes_per_pixel = 4;  // red, green, blue, alpha

// Successive adds hash like one joined run of bytes, with no mark between them. The whole digest
// stays unambiguous because its pieces have fixed sizes: 8 bytes for a number, 32 for a digest.
class Sha256Stream {
  public:
    Sha256Stream() { sha256_init(&context_); }
    void add(const void* data, std::size_t size) {
        sha256_update(&context_, size, static_cast<const std::uint8_t*>(data));
    }
    // The low byte goes first whatever the host's byte order, so digests agree between machines:
    // 640 is 0x280 and adds 80 02 and six zero bytes.
    void add_number(std::int64_t value) {
        std::uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
        add(bytes, sizeof bytes);
    }
    Sha256 finish() {
        Sha256 digest{};
        sha256_digest(&context_, digest.size(), digest.data());
        return digest;
    }

  private:
    sha256_ctx context_{};
};

// Two digits come from a byte, the high half first, so 0x3a gives "3a". At most 64 digits may be
// asked for, as the digest has 32 bytes.
std::string hex(const Sha256& digest, std::size_t digits) {
    static constexpr char numerals[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < digits; ++i) {
        const std::uint8_t byte = digest[i / 2];
        text += numerals[i % 2 == 0 ? byte >> 4 : byte & 0x0f];
    }
    return text;
}

// Takes a count that is not negative: 2783 gives "27.83" and 5 gives "0.05".
std::string seconds(std::int64_t hundredths) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(hundredths / 100),
                  static_cast<long long>(hundredths % 100));
    return text;
}

struct GifCloser {
    // The pointer calls this for an open file only, also when an exception leaves the decoder. An
    // error on closing is dropped, as there is nobody to report it to.
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

// The rectangle of a frame that lies on the logical screen.
struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

// Collects the pictures: a frame without delay only builds the next picture, and a picture
// like the one before lengthens it.
class PictureList {
  public:
    PictureList(int width, int height) {
        digest_.width = width;
        digest_.height = height;
    }
    // Time advances in both branches, so a picture starts at the sum of all delays before it.
    // Delays 5 and 3 on the same canvas, then 4 on another, give pictures of 8 from 0 and of 4
    // from 8.
    void show(const std::vector<std::uint8_t>& canvas, int delay_cs) {
        if (!digest_.pictures.empty() && canvas == last_canvas_) {
            digest_.pictures.back().duration_cs += delay_cs;
        } else {
            Sha256Stream pixels;
            pixels.add(canvas.data(), canvas.size());
            digest_.pictures.push_back(ShownPicture{elapsed_cs_, delay_cs, pixels.finish()});
            last_canvas_ = canvas;
        }
        elapsed_cs_ += delay_cs;
    }
    // Call it once, last: the digest is moved out. Start times are not hashed, since they follow
    // from the durations.
    RecordingDigest finish() {
        Sha256Stream whole;
        whole.add_number(digest_.width);
        whole.add_number(digest_.height);
        for (const ShownPicture& picture : digest_.pictures) {
            whole.add(picture.pixels.data(), picture.pixels.size());
            whole.add_number(picture.duration_cs);
        }
        digest_.whole = whole.finish();
        return std::move(digest_);
    }

  private:
    RecordingDigest digest_;
    std::vector<std::uint8_t> last_canvas_;
    std::int64_t elapsed_cs_ = 0;
};

}  // namespace

RecordingDigest digest_recording(const std::filesystem::path& file) {
    int error = 0;
    const GifFile gif(DGifOpenFileName(file.c_str(), &error));
    if (!gif) throw std::runtime_error("cannot open the GIF " + file.string());
    const auto broken = [&](const std::string& why) {
        return std::runtime_error(file.string() + ": " + why);
    };
    const int width = gif->SWidth;
    const int height = gif->SHeight;
    if (width <= 0 || height <= 0) throw broken("no logical screen");
    // The byte offset of a pixel. For row height and column 0 it is the size of the whole canvas:
    // 640x480 gives 1,228,800.
    const auto at = [width](int x, int y) {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)) *
               bytes_per_pixel;
    };

    PictureList pictures(width, height);
    std::vector<std::uint8_t> canvas(at(0, height), 0);
    std::vector<std::uint8_t> before_frame;  // for a frame that is disposed to the previous
    // The control precedes its image as a record of its own, so it is kept here until that image
    // arrives. A frame without one gets these defaults.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    int last_disposal = DISPOSAL_UNSPECIFIED;
    Area last_area;
    bool unshown_frame = false;  // the last frame had no delay, so its picture is not listed

    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) != GIF_OK) throw broken("cut short");
        // The terminator is the one regular way out. A file that stops before it fails in the read
        // above, so a partial recording is not taken for a short one.
        if (record == TERMINATE_RECORD_TYPE) break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) throw broken("bad extension");
            // giflib puts the length of a block in its first byte and the data after it.
            if (code == GRAPHICS_EXT_FUNC_CODE && block &&
                DGifExtensionToGCB(block[0], block + 1, &control) != GIF_OK)
                throw broken("bad graphics control block");
            // The remaining blocks must be read to the end even though they are not used, or the
            // next record would be looked for inside the extension.
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK)
                    throw broken("bad extension");
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) throw broken("unknown record");
        if (DGifGetImageDesc(gif.get()) != GIF_OK) throw broken("bad image descriptor");
        const GifImageDesc& frame = gif->Image;
        const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        if (!colours) throw broken("a frame without a colour map");

        // What the frame before leaves behind.
        if (last_disposal == DISPOSE_BACKGROUND) {
            for (int y = last_area.top; y < last_area.bottom; ++y)
                std::memset(
                    &canvas[at(last_area.left, y)], 0,
                    static_cast<std::size_t>(last_area.right - last_area.left) * bytes_per_pixel);
        } else if (last_disposal == DISPOSE_PREVIOUS) {
            // The copy is there because the frame that asked for this disposal stored it before
            // drawing.
            canvas = before_frame;
        }
        // Taken after the earlier frame is cleared up and before this one draws. At any other
        // point the copy would hold pixels that should be gone.
        if (control.DisposalMode == DISPOSE_PREVIOUS) before_frame = canvas;

        std::vector<GifPixelType> line(static_cast<std::size_t>(std::max(frame.Width, 0)));
        const auto draw_line = [&](int row) {
            // The line is read before its row is checked, because the decoder delivers lines in
            // sequence: one that falls off the screen must still be consumed.
            if (DGifGetLine(gif.get(), line.data(), frame.Width) != GIF_OK)
                throw broken("cut short in a frame");
            const int y = frame.Top + row;
            if (y < 0 || y >= height) return;
            for (int column = 0; column < frame.Width; ++column) {
                const int x = frame.Left + column;
                const int index = line[static_cast<std::size_t>(column)];
                // A transparent pixel leaves what lies beneath. This comes before the check
                // against the map, so the transparent index itself may lie beyond the colours.
                if (x < 0 || x >= width || index == control.TransparentColor) continue;
                if (index >= colours->ColorCount) throw broken("a colour beyond its map");
                const GifColorType& colour = colours->Colors[index];
                std::uint8_t* pixel = &canvas[at(x, y)];
                pixel[0] = colour.Red;
                pixel[1] = colour.Green;
                pixel[2] = colour.Blue;
                // Tells drawn black from a pixel never drawn, which has alpha 0.
                pixel[3] = 0xff;
            }
        };
        if (frame.Interlace) {
            // Interlaced lines arrive in four passes: with ten rows 0 and 8, then 4, then 2 and 6,
            // then 1, 3, 5, 7 and 9.
            static constexpr int first_row[] = {0, 4, 2, 1};
            static constexpr int row_step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int row = first_row[pass]; row < frame.Height; row += row_step[pass])
                    draw_line(row);
        } else {
            for (int row = 0; row < frame.Height; ++row)
                draw_line(row);
        }

        unshown_frame = control.DelayTime == 0;
        if (!unshown_frame) pictures.show(canvas, control.DelayTime);
        last_disposal = control.DisposalMode;
        // Clipped, since a frame may reach over the edge: left 630 and width 20 on a screen 640
        // wide cover 630 to 640.
        last_area = Area{std::clamp(frame.Left, 0, width), std::clamp(frame.Top, 0, height),
                         std::clamp(frame.Left + frame.Width, 0, width),
                         std::clamp(frame.Top + frame.Height, 0, height)};
        // A control holds for one image. Without the reset, a later frame that brings none would
        // inherit this delay, disposal and transparency.
        control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    // The last frame stays on the screen however long its delay.
    if (unshown_frame) pictures.show(canvas, 0);
    // A GIF without frames gets here too and yields a digest with no pictures.
    return pictures.finish();
}

std::vector<std::string> describe(const RecordingDigest& digest) {
    // Summed over the pictures, so a last frame without delay adds a line but no time.
    std::int64_t total_cs = 0;
    for (const ShownPicture& picture : digest.pictures)
        total_cs += picture.duration_cs;
    std::vector<std::string> lines;
    lines.push_back(std::to_string(digest.width) + "x" + std::to_string(digest.height) + ", " +
                    std::to_string(digest.pictures.size()) + " pictures, " + seconds(total_cs) +
                    " s, sha256 " + hex(digest.whole, 64));
    for (const ShownPicture& picture : digest.pictures)
        lines.push_back(seconds(picture.start_cs) + " " + seconds(picture.duration_cs) + " " +
                        hex(picture.pixels, 16));
    return lines;
}

}  // namespace velvetreel::replay
