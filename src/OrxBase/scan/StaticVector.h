// StaticVector: the fixed-size numeric vector in which the scan records keep
// per-point channel values (the five coded phases of a raw point, the five
// ranges and factors of the coding parameters, three reference values).
//
// It is a plain value: exactly N elements of T, contiguous and in index
// order, with no count and no header, so a five-element vector of unsigned
// short takes the room of five 16-bit values and records that embed it can be
// sized by arithmetic. The default constructor leaves the elements
// uninitialised, because point arrays of many thousand entries are made
// without touching them: assign or clear before reading. Element access is
// not range checked.
//
// The library provides eight of them: N = 3 and N = 5, each with T =
// unsigned short, int, unsigned int and double (SVec3d<T> and SVec5d<T>).
//
// Text forms: the elements in index order, separated by exactly one space,
// nothing before the first or after the last (no brackets, no count). Onto a
// String each element is written in String's own form for its type (doubles
// in the adaptive decimal form) and read back with String's extractor for it;
// the records of the scan subsystem print and parse their vectors this way.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <type_traits>

#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

template <unsigned N, class T>
class StaticVector {
  static_assert(N == 3 || N == 5, "the library's vectors have 3 or 5 elements");
  static_assert(std::is_same_v<T, unsigned short> || std::is_same_v<T, int> || std::is_same_v<T, unsigned int> ||
                    std::is_same_v<T, double>,
                "the library's vectors hold unsigned short, int, unsigned int or double");

 public:
  using value_type = T;

  // Leaves the elements uninitialised; a value-initialised vector
  // (StaticVector<5, int>{}) is all zero.
  StaticVector() = default;

  T& operator[](std::uint32_t index) noexcept { return elements_[index]; }
  T operator[](std::uint32_t index) const noexcept { return elements_[index]; }

  int size() const noexcept { return static_cast<int>(N); }

  // Every element to zero (0.0 for double).
  void clear() noexcept {
    for (T& element : elements_) element = T{};
  }

  // Element-wise, for tests and callers that compare parameter sets.
  friend bool operator==(const StaticVector& a, const StaticVector& b) noexcept {
    for (unsigned i = 0; i < N; ++i) {
      if (!(a.elements_[i] == b.elements_[i])) return false;
    }
    return true;
  }

 private:
  T elements_[N];
};

template <class T>
using SVec3d = StaticVector<3, T>;
template <class T>
using SVec5d = StaticVector<5, T>;

// Exactly N elements and nothing else, copied as plain bytes. (T is a
// template argument, which cannot be put in parentheses.)
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ORX_STATIC_VECTOR_LAYOUT(N, T)                                                 \
  static_assert(sizeof(StaticVector<N, T>) == (N) * sizeof(T), "N elements, no more"); \
  static_assert(alignof(StaticVector<N, T>) == alignof(T), "aligned as its elements"); \
  static_assert(std::is_trivially_copyable_v<StaticVector<N, T>>, "a plain value");    \
  static_assert(std::is_standard_layout_v<StaticVector<N, T>>, "a plain value")
// NOLINTEND(bugprone-macro-parentheses)
ORX_STATIC_VECTOR_LAYOUT(3, unsigned short);
ORX_STATIC_VECTOR_LAYOUT(3, int);
ORX_STATIC_VECTOR_LAYOUT(3, unsigned int);
ORX_STATIC_VECTOR_LAYOUT(3, double);
ORX_STATIC_VECTOR_LAYOUT(5, unsigned short);
ORX_STATIC_VECTOR_LAYOUT(5, int);
ORX_STATIC_VECTOR_LAYOUT(5, unsigned int);
ORX_STATIC_VECTOR_LAYOUT(5, double);
#undef ORX_STATIC_VECTOR_LAYOUT

// Appends the elements, one space between them ("1 -2 3"); appending to a
// non-empty string adds no separator in front ("x" becomes "x1 -2 3").
template <unsigned N, class T>
String& operator<<(String& s, const StaticVector<N, T>& v) {
  s << v[0];
  for (unsigned i = 1; i < N; ++i) s << u' ' << v[i];
  return s;
}

// Takes N values off the front, element 0 first, with String's extractor of
// the element type; an unsigned short is read as an int and keeps its low 16
// bits (70000 gives 4464). Never fails: when the text runs out the remaining
// elements read 0, so "4 5" gives 4 5 0 and leaves the empty text.
template <unsigned N, class T>
String& operator>>(String& s, StaticVector<N, T>& v) {
  for (unsigned i = 0; i < N; ++i) {
    if constexpr (std::is_same_v<T, unsigned short>) {
      int value = 0;
      s >> value;
      v[i] = static_cast<unsigned short>(value);
    } else {
      s >> v[i];
    }
  }
  return s;
}

// Element 0 with the stream's own inserter for T (its flags and precision
// apply), then a space and the element for each further one.
template <unsigned N, class T>
std::ostream& operator<<(std::ostream& out, const StaticVector<N, T>& v) {
  out << v[0];
  for (unsigned i = 1; i < N; ++i) out << ' ' << v[i];
  return out;
}

// N values in index order with the stream's own extractor for T (an
// unsigned short directly as unsigned short). A failure stays in the
// stream's state and nothing is reset here: the element being read gets what
// the stream's extractor leaves in it, the ones not reached keep their values.
template <unsigned N, class T>
std::istream& operator>>(std::istream& in, StaticVector<N, T>& v) {
  for (unsigned i = 0; i < N && in; ++i) in >> v[i];
  return in;
}

}  // namespace ORXBASE_NAMESPACE
