// PNG files made byte by byte, for the tests and the benchmarks: any chunks, and a picture whose
// image data runs on past what it needs, to a gigabyte in a file of a megabyte.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "picture_format.hpp"

namespace velvetreel::testing {

struct Chunk {
    const char* type;
    std::vector<std::uint8_t> data;
};

inline std::vector<std::uint8_t> png_of_chunks(const std::vector<Chunk>& chunks) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto put32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    for (const Chunk& chunk : chunks) {
        put32(static_cast<std::uint32_t>(chunk.data.size()));
        const std::size_t type_at = out.size();
        out.insert(out.end(), chunk.type, chunk.type + 4);
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
        put32(static_cast<std::uint32_t>(
            crc32(0, out.data() + type_at, static_cast<uInt>(4 + chunk.data.size()))));
    }
    return out;
}

// A 320 x 200 8-bit indexed PNG, all attribute 0, whose image data is the 64,200 bytes it needs
// followed by `extra` more zeros, split into IDAT chunks of 64 KB.
inline std::vector<std::uint8_t> png_with_image_data(std::uint64_t extra) {
    constexpr std::size_t needed = picture::height * (1 + picture::width);
    const std::uint64_t total = needed + extra;
    // Zeros compress to the same bytes, block after block, once each block is flushed whole:
    // a gigabyte's stream is a megabyte's blocks repeated, made in a moment.
    constexpr std::size_t block = 1 << 20;
    const std::vector<std::uint8_t> zeros(block, 0);
    z_stream stream{};
    deflateInit(&stream, 9);
    std::vector<std::uint8_t> compressed;
    std::vector<std::uint8_t> out(block);
    const auto deflate_part = [&](std::size_t count, int flush) {
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(count);
        std::vector<std::uint8_t> part;
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            part.insert(part.end(), out.data(), out.data() + (out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
        return part;
    };
    std::uint64_t left = total;
    std::vector<std::uint8_t> repeated_block;  // a flushed block after the first
    for (int made = 0; left >= block; ++made, left -= block) {
        if (made < 3) {
            const auto part = deflate_part(block, Z_FULL_FLUSH);
            if (made == 2 && part != repeated_block)
                throw std::logic_error("flushed blocks of zeros compress differently");
            if (made == 1) repeated_block = part;
            compressed.insert(compressed.end(), part.begin(), part.end());
        } else {
            compressed.insert(compressed.end(), repeated_block.begin(), repeated_block.end());
        }
    }
    const auto last = deflate_part(static_cast<std::size_t>(left), Z_FINISH);
    compressed.insert(compressed.end(), last.begin(), last.end() - 4);
    deflateEnd(&stream);
    // The stream's checksum is of every byte it holds, whether or not zlib saw them all.
    uLong adler = adler32(0, nullptr, 0);
    const uLong block_adler = adler32(adler32(0, nullptr, 0), zeros.data(), block);
    for (std::uint64_t done = 0; done + block <= total; done += block)
        adler = adler32_combine(adler, block_adler, block);
    adler = adler32_combine(
        adler, adler32(adler32(0, nullptr, 0), zeros.data(), static_cast<uInt>(total % block)),
        static_cast<z_off_t>(total % block));
    for (int shift = 24; shift >= 0; shift -= 8)
        compressed.push_back(static_cast<std::uint8_t>(adler >> shift));

    std::vector<Chunk> chunks = {
        {"IHDR", {0, 0, 1, 64, 0, 0, 0, 200, 8, 3, 0, 0, 0}},
        {"PLTE", {0, 0, 0}},
    };
    for (std::size_t at = 0; at < compressed.size(); at += 65536)
        chunks.push_back({"IDAT",
                          {compressed.begin() + static_cast<std::ptrdiff_t>(at),
                           compressed.begin() + static_cast<std::ptrdiff_t>(
                                                    std::min(compressed.size(), at + 65536))}});
    chunks.push_back({"IEND", {}});
    return png_of_chunks(chunks);
}

}  // namespace velvetreel::testing
