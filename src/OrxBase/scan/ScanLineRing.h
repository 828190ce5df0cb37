// ScanLineRing: the ring of preallocated raw scan lines through which lines
// pass from the thread that acquires them to the thread that consumes them,
// and AllocScanLineRing, the scoped guard through which each side holds one
// of the ring's two locks.
//
// Every slot is in one of four states, kept in its line's status word:
//
//   FREE --nextWriteScan--> BEING_WRITTEN --publish--> FULL
//     ^                                                  |
//     +--nextReadScan(true)-- BEING_READ <--nextReadScan-+
//
// The producing side takes the next free slot with nextWriteScan, fills its
// line and publishes it with its next nextWriteScan(true) or with
// releaseWriteLock. The consuming side takes the next full slot with
// nextReadScan, reads it, and frees it with its next nextReadScan(true).
// Each side moves through the slots in ring order, starting after its own
// last slot. The plain calls do not wait: when no slot is free (or full),
// they return INVALID_INDEX and the caller decides whether to drop the line
// or to try again; nothing is ever overwritten. waitNextWriteScan and
// waitNextReadScan wait instead, up to a time-out, until the other side
// frees (publishes) a slot: a short spin, then a sleep that costs no
// processor time, ended by the other side. Nothing is copied and nothing is
// allocated after construction.
//
// Threads. The ring's operations take no lock themselves. Each side is
// serialised by one of the two locks, taken with AllocScanLineRing (false:
// the first lock, true: the second; which side takes which is the users'
// convention), so one producer and one consumer run at the same time.
// Several producers, or several consumers, share their side's lock: each
// side has a single cursor. The slot states and the usage counts are the
// only state both sides touch; they change atomically (each count is
// written by one side only), and a slot's
// state is stored with release and read with acquire ordering, so a line's
// contents are visible to the consumer before its slot reads as full, and
// the consumer is done with a line before its slot reads as free. clear()
// belongs to neither side: call it while holding both locks, or when
// neither side runs. setScanPtCodeInfo takes no lock; it must not run while
// a consumer uses the parameters.
//
//   SmartPtr<ScanLineRing> ring = ScanLineRing::create(8, 10000);
//   // producer                           // consumer
//   AllocScanLineRing guard(ring, false);  AllocScanLineRing guard(ring, true);
//   uint32_t slot = ring->nextWriteScan(true);
//                                         uint32_t slot = ring->nextReadScan(true);
//   if (slot != ScanLineRing::INVALID_INDEX) fill(ring->getScanLine(slot));
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/os/CriticalSection.h"
#include "OrxBase/scan/ScanLineBase.h"
#include "OrxBase/scan/ScanLinePt.h"
#include "OrxBase/scan/ScanPtCodeInfo.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API ScanLineRing : public BaseNode {
  ORX_DECLARE_CLASS(ScanLineRing)

  using Line = ScanLineBase2<RawScanLinePt>;

  // "No slot", in every result and cursor.
  static constexpr std::uint32_t INVALID_INDEX = 0xFFFFFFFF;

  // The slot states, as the status word of the slot's line holds them.
  enum SlotState : std::uint32_t {
    SLOT_FREE = 0,
    SLOT_FULL = 1,
    SLOT_BEING_WRITTEN = 2,
    SLOT_BEING_READ = 3,
  };

  // A new ring of numScans free slots, each a line of numPointsPerScan
  // points, with reference count 0; null when memory is exhausted.
  static ScanLineRing* create(std::uint32_t numScans, std::uint32_t numPointsPerScan) noexcept;
  // The same; throws std::bad_alloc when memory is exhausted.
  ScanLineRing(std::uint32_t numScans, std::uint32_t numPointsPerScan);

  // Every slot free with lineTag 0, numUsedScans 0. The cursors and
  // maxUsedScans stay.
  virtual void clear();

  // Producing side.
  // The slot that nextWriteScan would find free now, searching from the slot
  // after the one being written (from slot 0 when none is); changes nothing.
  virtual std::uint32_t peekNextWriteScan() const;
  // Leaves the slot being written (publishing it when publish is true; with
  // false it stays being written until releaseWriteLock) and takes the next
  // free slot after it, or after the last slot taken: its index, or
  // INVALID_INDEX when none is free.
  virtual std::uint32_t nextWriteScan(bool publish);
  // Publishes a slot that is being written: true if it was. The current
  // write slot is left in any case. An index outside the ring is a contract
  // violation (false).
  virtual bool releaseWriteLock(std::uint32_t index);

  // Consuming side.
  // Leaves the slot being read (freeing it when release is true) and takes
  // the next full slot after it, or after the last slot read: its index, or
  // INVALID_INDEX when none is full. Only a slot that is still being read is
  // freed and uncounted: after a clear() the slot may already be free, or
  // taken again by the producer, and must not be freed under it.
  virtual std::uint32_t nextReadScan(bool release);
  // Waiting. nextReadScan and nextWriteScan that, when no slot is full
  // (free), wait until the other side publishes (frees) one or
  // timeoutMilliseconds have passed (WAIT_FOREVER: no limit; 0: no wait),
  // and look again: the slot, or INVALID_INDEX after the time-out. They
  // look again for a while first (as long as the other side's recent pace
  // suggests: from microseconds for a slow peer up to a millisecond or so
  // for a fast one), then sleep; the other side's calls wake them (at the
  // cost of a system call only while a side sleeps; while none sleeps,
  // publishing and freeing a slot cost one load of a counter that stays in
  // both caches, and no fence). clear() wakes both sides,
  // which then look again; it may run while a side waits. Each side waits
  // holding its lock, as for the plain calls.
  static constexpr std::uint32_t WAIT_FOREVER = 0xFFFFFFFF;
  std::uint32_t waitNextReadScan(bool release, std::uint32_t timeoutMilliseconds);
  std::uint32_t waitNextWriteScan(bool publish, std::uint32_t timeoutMilliseconds);
  // While set, the waits do not wait: a side that is done (a producer after
  // its last line) sets it, and the other side's waits then return
  // INVALID_INDEX as soon as no slot is full (free), the waits going on
  // included. Set by neither side at construction; clear() leaves it.
  void setWaitingStopped(bool stopped);
  bool isWaitingStopped() const noexcept { return waitingStopped_.load(std::memory_order_acquire); }

  // The first full slot among the numScans - 1 slots after index (after
  // INVALID_INDEX: slots 0 to numScans - 2), or INVALID_INDEX; changes nothing.
  std::uint32_t getNextReadScan(std::uint32_t index) const;
  // The nearest slot before index that is being read, looking back over
  // numScans - 1 slots, or INVALID_INDEX; changes nothing.
  std::uint32_t getPrevReadScan(std::uint32_t index) const;

  // The number of full slots.
  std::uint32_t inqNumReadScans() const;
  // Slots taken for writing and not freed yet, and the most there ever were.
  // While the sides run, the count is a moment's, never above getNumScans().
  std::uint32_t inqNumUsedScans() const noexcept;
  std::uint32_t inqMaxUsedScans() const noexcept { return maxUsedScans_.load(std::memory_order_acquire); }
  std::uint32_t getNumScans() const noexcept { return numScans_; }
  std::uint32_t getNumPointsPerScan() const noexcept { return numPointsPerScan_; }
  // The state of a slot; SLOT_FREE for an index outside the ring.
  SlotState inqSlotState(std::uint32_t index) const noexcept;

  // The coding parameters of the lines (null after construction).
  void setScanPtCodeInfo(ScanPtCodeInfo* codeInfo) noexcept { scanPtCodeInfo_ = codeInfo; }
  SmartPtr<ScanPtCodeInfo> getScanPtCodeInfo() const noexcept { return scanPtCodeInfo_; }

  // The line of a slot; for an index outside the ring, a shared empty line
  // (one point, zero header, status 0) that belongs to no slot.
  Line& getScanLine(std::uint32_t index) noexcept { return index < numScans_ ? scans_[index] : nil(); }
  const Line& getScanLine(std::uint32_t index) const noexcept { return index < numScans_ ? scans_[index] : nil(); }

 protected:
  ~ScanLineRing() override;

 private:
  friend class AllocScanLineRing;

  static Line& nil() noexcept;

  SlotState stateOf(std::uint32_t index) const noexcept { return static_cast<SlotState>(scans_[index].getStatus()); }
  void setState(std::uint32_t index, SlotState state) noexcept { scans_[index].setStatus(state); }
  // The first slot in the given state among count slots in ring order from
  // start, or INVALID_INDEX.
  std::uint32_t findForward(std::uint32_t start, std::uint32_t count, SlotState state) const noexcept;
  // One look at each of count slots from start (below numScans).
  std::uint32_t firstInState(std::uint32_t start, std::uint32_t count, SlotState state) const noexcept;
  void countTakenSlot() noexcept;

  // What one side sleeps on: a count of the other side's wake-ups (after
  // slots published, for the reading side; freed, for the writing side), the
  // number of its threads asleep, and how many looks its next wait takes
  // before it sleeps (the waiting side's own).
  struct WaitWord {
    alignas(64) std::atomic<std::uint32_t> events{0};
    std::atomic<std::uint32_t> sleepers{0};
    // Apart from the other side's counting.
    alignas(64) std::atomic<std::uint32_t> looks{256};
  };
  // After a slot handed over to the side that waits on word: wakes it if it
  // sleeps. While nobody sleeps it costs one load of a cache line that stays
  // in both sides' caches (os/AddressWait.h).
  static void handedOver(WaitWord& word) noexcept;
  // Counts an event for the side that waits on word and wakes it if it
  // sleeps, with full fences: for the rare events (clear, stopping waits).
  static void announce(WaitWord& word) noexcept;
  template <class Look>
  std::uint32_t waitForSlot(WaitWord& word, std::uint32_t timeoutMilliseconds, const Look& look);

  CriticalSection& lockFor(bool second) noexcept { return second ? secondLock_ : firstLock_; }

  // Fixed at construction, read by both sides: away from the reference
  // count, which every guard changes.
  alignas(64) const std::uint32_t numScans_;
  const std::uint32_t numPointsPerScan_;
  std::unique_ptr<Line[]> scans_;
  SmartPtr<ScanPtCodeInfo> scanPtCodeInfo_;
  // Each side's cursors and counters, and each lock, on cache lines of their
  // own, so that the two sides do not slow each other down by sharing them.
  // The slots in use are the slots taken (counted by the producing side)
  // less those freed (counted by the consuming side): each side writes only
  // its own count, with no read-modify-write that both would contend for.
  // A side's cursors are guarded by the lock that its users take for it,
  // which they choose at run time (AllocScanLineRing's second), so the
  // thread-safety analysis has no lock to name for them.
  alignas(64) std::uint32_t readIndex_ = INVALID_INDEX;
  std::uint32_t lastReadIndex_ = INVALID_INDEX;
  std::atomic<std::uint32_t> freedScans_{0};
  alignas(64) std::uint32_t writeIndex_ = INVALID_INDEX;
  std::uint32_t lastWriteIndex_ = INVALID_INDEX;
  std::atomic<std::uint32_t> takenScans_{0};
  // The consuming side's count as the producing side saw it last: it is
  // never ahead, so takenScans_ less it bounds the slots in use from above,
  // and the other side's count needs to be read only when that bound could
  // set a new maxUsedScans_.
  std::uint32_t freedSeen_ = 0;
  // Written by the producing side only.
  std::atomic<std::uint32_t> maxUsedScans_{0};
  alignas(64) CriticalSection firstLock_;
  alignas(64) CriticalSection secondLock_;
  WaitWord published_;  // the reading side waits on it
  WaitWord freed_;      // the writing side waits on it
  std::atomic<bool> waitingStopped_{false};
};

// Holds one of a ring's two locks (the second when second is true) and a
// reference to the ring for the guard's scope: the lock goes first, then the
// reference, which may destroy the ring. A guard on a null ring does nothing.
// The locks are recursive: one thread may nest guards of the same side.
class ORXBASE_API AllocScanLineRing {
 public:
  [[nodiscard]] AllocScanLineRing(ScanLineRing* ring, bool second) : ring_(ring) {
    if (ring != nullptr) guard_.emplace(ring->lockFor(second));
  }
  [[nodiscard]] AllocScanLineRing(const SmartPtr<ScanLineRing>& ring, bool second)
      : AllocScanLineRing(ring.get(), second) {}
  AllocScanLineRing(const AllocScanLineRing&) = delete;
  AllocScanLineRing& operator=(const AllocScanLineRing&) = delete;

 private:
  // Destroyed in reverse: the lock is released before the reference.
  SmartPtr<ScanLineRing> ring_;
  std::optional<CriticalSectionGuard> guard_;
};

}  // namespace ORXBASE_NAMESPACE
