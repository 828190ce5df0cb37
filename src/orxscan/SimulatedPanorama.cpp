#include "SimulatedScan.h"

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace orxscan {

using namespace orx;

namespace {
// Bytes of a column-major block (rows x columns, column c at c * rows) into
// a row-major one (row r at r * columns), for rows and columns from r0 and
// c0 up to r1 and c1.
void transposeBytes(const std::uint8_t* from, std::uint8_t* to, std::uint32_t rows, std::uint32_t columns,
                    std::uint32_t r0, std::uint32_t r1, std::uint32_t c0, std::uint32_t c1) {
  for (std::uint32_t r = r0; r < r1; ++r) {
    for (std::uint32_t c = c0; c < c1; ++c) {
      to[static_cast<std::size_t>(r) * columns + c] = from[static_cast<std::size_t>(c) * rows + r];
    }
  }
}

#if defined(__SSE2__)
// Eight bytes of each of eight columns, from row r and column c on, into
// eight bytes of each of eight rows: the 8 x 8 transposition by unpacking.
void transpose8x8(const std::uint8_t* from, std::uint8_t* to, std::uint32_t rows, std::uint32_t columns,
                  std::uint32_t r, std::uint32_t c) {
  const auto column = [&](std::uint32_t j) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + static_cast<std::size_t>(c + j) * rows + r));
  };
  const __m128i t0 = _mm_unpacklo_epi8(column(0), column(1));
  const __m128i t1 = _mm_unpacklo_epi8(column(2), column(3));
  const __m128i t2 = _mm_unpacklo_epi8(column(4), column(5));
  const __m128i t3 = _mm_unpacklo_epi8(column(6), column(7));
  const __m128i u0 = _mm_unpacklo_epi16(t0, t1);  // rows 0 to 3 of columns 0 to 3
  const __m128i u1 = _mm_unpackhi_epi16(t0, t1);  // rows 4 to 7 of columns 0 to 3
  const __m128i u2 = _mm_unpacklo_epi16(t2, t3);  // rows 0 to 3 of columns 4 to 7
  const __m128i u3 = _mm_unpackhi_epi16(t2, t3);
  const __m128i pairs[4] = {_mm_unpacklo_epi32(u0, u2), _mm_unpackhi_epi32(u0, u2), _mm_unpacklo_epi32(u1, u3),
                            _mm_unpackhi_epi32(u1, u3)};  // rows 0-1, 2-3, 4-5, 6-7
  for (std::uint32_t i = 0; i < 4; ++i) {
    auto* row = reinterpret_cast<__m128i*>(to + static_cast<std::size_t>(r + 2 * i) * columns + c);
    _mm_storel_epi64(row, pairs[i]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(reinterpret_cast<std::uint8_t*>(row) + columns),
                     _mm_unpackhi_epi64(pairs[i], pairs[i]));
  }
}
#endif

}  // namespace

void SimulatedRoad::finishPanorama(SimulationResult& result) const {
  const std::uint8_t* from = result.panoramaByColumn.data();
  std::uint8_t* to = result.panorama.data();
  std::uint32_t wholeRows = 0;
  std::uint32_t wholeColumns = 0;
#if defined(__SSE2__)
  wholeRows = rows_ / 8 * 8;
  wholeColumns = columns_ / 8 * 8;
  // Column by column of blocks, so that the eight columns read stay in the
  // cache while their rows are written.
  for (std::uint32_t c = 0; c < wholeColumns; c += 8) {
    for (std::uint32_t r = 0; r < wholeRows; r += 8) transpose8x8(from, to, rows_, columns_, r, c);
  }
#endif
  transposeBytes(from, to, rows_, columns_, wholeRows, rows_, 0, columns_);
  transposeBytes(from, to, rows_, columns_, 0, wholeRows, wholeColumns, columns_);
}

}  // namespace orxscan
