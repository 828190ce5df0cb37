// InterlockedCounter: a 32-bit unsigned counter whose increments, decrements
// and value assignments are single atomic read-modify-write operations with
// full ordering, so several threads may count with it at once.
//
// Reading the value and copying a counter are plain (relaxed) accesses: they
// are meant for diagnostics and for single-threaded use.
#pragma once

#include <atomic>
#include <cstdint>

#include "OrxBase/base/Export.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API InterlockedCounter {
 public:
  InterlockedCounter() noexcept : count_(0) {}
  // Keeps the bit pattern: a counter made from -1 reads 0xFFFFFFFF.
  InterlockedCounter(std::int32_t value) noexcept : count_(static_cast<std::uint32_t>(value)) {}
  InterlockedCounter(const InterlockedCounter& other) noexcept : count_(other.load()) {}

  // Plain copy of the other counter's value (not atomic as a whole).
  InterlockedCounter& operator=(const InterlockedCounter& other) noexcept {
    count_.store(other.load(), std::memory_order_relaxed);
    return *this;
  }
  // Atomic exchange; returns the value assigned.
  std::uint32_t operator=(std::uint32_t value) noexcept {
    count_.exchange(value, std::memory_order_seq_cst);
    return value;
  }

  // Prefix forms return the value after the change, postfix forms the value
  // before it. Arithmetic wraps modulo 2^32.
  std::uint32_t operator++() noexcept { return count_.fetch_add(1, std::memory_order_seq_cst) + 1; }
  std::uint32_t operator++(int) noexcept { return count_.fetch_add(1, std::memory_order_seq_cst); }
  std::uint32_t operator--() noexcept { return count_.fetch_sub(1, std::memory_order_seq_cst) - 1; }
  std::uint32_t operator--(int) noexcept { return count_.fetch_sub(1, std::memory_order_seq_cst); }

  operator unsigned int() const noexcept { return load(); }

 private:
  std::uint32_t load() const noexcept { return count_.load(std::memory_order_relaxed); }

  std::atomic<std::uint32_t> count_;
};

static_assert(sizeof(InterlockedCounter) == 4, "InterlockedCounter is one 32-bit count");

}  // namespace ORXBASE_NAMESPACE
