// PngWriter: an 8-bit greyscale image as a PNG file, without a compression
// library: the image data goes into stored (uncompressed) deflate blocks,
// which every PNG reader accepts. The files are larger than compressed ones
// by the image size, which is what a panorama preview can afford.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace orxscan {

// CRC-32 (ISO 3309, as PNG chunks use it) of data, continuing from crc.
std::uint32_t crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t size) noexcept;
// Adler-32 (as zlib streams end with it) of data, continuing from adler.
std::uint32_t adler32Update(std::uint32_t adler, const std::uint8_t* data, std::size_t size) noexcept;

// Writes width x height pixels (row by row, pixels.size() == width * height);
// false when the stream goes bad.
bool writeGreyPng(std::ostream& out, std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& pixels);

}  // namespace orxscan
