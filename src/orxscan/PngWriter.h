// PngWriter: an 8-bit greyscale image as a PNG file, compressed with zlib.
//
// Each row is filtered with the PNG filter that suits it best (the common
// heuristic: the smallest sum of absolute filtered bytes, sixteen pixels at
// a time), and the image data is deflated with run-length matches and
// Huffman codes only: a panorama of the simulated room shrinks to about
// 50 % of its pixels that way, less than deflate's fastest level gives
// (59 %) in half its time. Stripes of rows are filtered and deflated on
// threads of their own and joined into the one zlib stream of the image
// (each stripe starts without a window of the one before, which costs a
// few bytes), each stripe's IDAT chunks with their CRCs made on its thread.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace orxscan {

// zlib's compression level of the image data (0 stores it; with
// run-length matches every other level compresses alike).
inline constexpr int PNG_COMPRESSION_LEVEL = 1;

// Writes width x height pixels (row by row, pixels.size() == width * height);
// false when the stream goes bad. Throws std::bad_alloc when zlib's or the
// buffers' memory cannot be had.
bool writeGreyPng(std::ostream& out, std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& pixels,
                  int level = PNG_COMPRESSION_LEVEL);

}  // namespace orxscan
