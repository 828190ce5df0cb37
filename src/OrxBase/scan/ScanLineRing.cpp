#include "OrxBase/scan/ScanLineRing.h"

#include <algorithm>
#include <new>
#include <thread>

#include "OrxBase/os/AddressWait.h"
#include "OrxBase/os/Clock.h"
#include "OrxBase/os/ContractCheck.h"

namespace ORXBASE_NAMESPACE {

ORX_DEFINE_CLASS(ScanLineRing, BaseNode)

ScanLineRing* ScanLineRing::create(std::uint32_t numScans, std::uint32_t numPointsPerScan) noexcept {
  try {
    return new ScanLineRing(numScans, numPointsPerScan);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

ScanLineRing::ScanLineRing(std::uint32_t numScans, std::uint32_t numPointsPerScan)
    : numScans_(numScans), numPointsPerScan_(numPointsPerScan), scans_(new Line[numScans]) {
  for (std::uint32_t i = 0; i < numScans_; ++i) scans_[i].resize(numPointsPerScan_);
}

ScanLineRing::~ScanLineRing() = default;

namespace {

// Made when the library loads, so that asking for it never allocates; its
// point is zeroed too, so reading it gives 0.
ScanLineRing::Line makeNilLine() {
  ScanLineRing::Line line;
  line[0] = RawScanLinePt::NIL;
  return line;
}

ScanLineRing::Line nilLine = makeNilLine();

}  // namespace

ScanLineRing::Line& ScanLineRing::nil() noexcept { return nilLine; }

void ScanLineRing::clear() {
  if (!scans_) return;
  for (std::uint32_t i = 0; i < numScans_; ++i) {
    scans_[i].setLineTag(0);
    setState(i, SLOT_FREE);
  }
  // Neither side runs: every slot taken counts as freed.
  const std::uint32_t taken = takenScans_.load(std::memory_order_relaxed);
  freedScans_.store(taken, std::memory_order_release);
  freedSeen_ = taken;
  announce(freed_);
  announce(published_);
}

std::uint32_t ScanLineRing::inqNumUsedScans() const noexcept {
  // The freed count first: it never passes the taken count read after it.
  const std::uint32_t freed = freedScans_.load(std::memory_order_acquire);
  const std::uint32_t taken = takenScans_.load(std::memory_order_acquire);
  return std::min(taken - freed, numScans_);
}

namespace {

// The part of a hand-over that wakes a sleeping side, out of the way of the
// path on which nobody sleeps.
[[gnu::noinline]] void wakeSleepers(std::atomic<std::uint32_t>& events) noexcept {
  events.fetch_add(1, std::memory_order_seq_cst);
  wakeAllWaitingOnWord(events);
}

}  // namespace

inline void ScanLineRing::handedOver(WaitWord& word) noexcept {
  wakerFence();
  if (word.sleepers.load(std::memory_order_relaxed) != 0) wakeSleepers(word.events);
}

ScanLineRing::SlotState ScanLineRing::inqSlotState(std::uint32_t index) const noexcept {
  return index < numScans_ ? stateOf(index) : SLOT_FREE;
}

inline std::uint32_t ScanLineRing::firstInState(std::uint32_t start, std::uint32_t count,
                                                SlotState state) const noexcept {
  std::uint32_t index = start;
  for (std::uint32_t k = 0; k < count; ++k) {
    if (stateOf(index) == state) return index;
    if (++index == numScans_) index = 0;
  }
  return INVALID_INDEX;
}

inline std::uint32_t ScanLineRing::findForward(std::uint32_t start, std::uint32_t count,
                                               SlotState state) const noexcept {
  if (numScans_ == 0) return INVALID_INDEX;
  // The callers start one after a slot (or after INVALID_INDEX, which wraps
  // to 0): at most numScans_, so a comparison spares the division.
  if (start >= numScans_) start = start == numScans_ ? 0 : start % numScans_;
  std::uint32_t found = firstInState(start, count, state);
  // The search is not one atomic look: while it went on, the other side may
  // have moved a slot that it had passed over into the state sought (a free
  // slot for the producing side, a full one for the consuming side). Only the
  // other side moves slots into that state, and only this side moves them out
  // of it, so they stay there; and the other side does so in ring order, so
  // having seen a later slot in the state (with acquire ordering) makes an
  // earlier one visible in it too. Looking again at the slots passed over
  // until none is gives the first slot in ring order, and keeps the lines in
  // the order in which they were published.
  while (found != INVALID_INDEX) {
    const std::uint32_t passed = found >= start ? found - start : found + numScans_ - start;
    if (passed == 0) return found;
    const std::uint32_t earlier = firstInState(start, passed, state);
    if (earlier == INVALID_INDEX) return found;
    found = earlier;
  }
  return found;
}

inline void ScanLineRing::countTakenSlot() noexcept {
  // Only the producing side writes the taken count and the maximum.
  const std::uint32_t taken = takenScans_.load(std::memory_order_relaxed) + 1;
  takenScans_.store(taken, std::memory_order_release);
  const std::uint32_t highest = maxUsedScans_.load(std::memory_order_relaxed);
  if (highest >= numScans_ || taken - freedSeen_ <= highest) return;
  freedSeen_ = freedScans_.load(std::memory_order_acquire);
  const std::uint32_t used = std::min(taken - freedSeen_, numScans_);
  if (used > highest) maxUsedScans_.store(used, std::memory_order_release);
}

std::uint32_t ScanLineRing::peekNextWriteScan() const {
  // writeIndex_ + 1 wraps INVALID_INDEX to slot 0.
  return findForward(writeIndex_ + 1, numScans_, SLOT_FREE);
}

std::uint32_t ScanLineRing::nextWriteScan(bool publish) {
  std::uint32_t start;
  if (writeIndex_ < numScans_) {
    if (publish && stateOf(writeIndex_) == SLOT_BEING_WRITTEN) {
      setState(writeIndex_, SLOT_FULL);
      handedOver(published_);
    }
    start = writeIndex_ + 1;
    writeIndex_ = INVALID_INDEX;
  } else {
    start = lastWriteIndex_ + 1;
  }
  const std::uint32_t index = findForward(start, numScans_, SLOT_FREE);
  if (index == INVALID_INDEX) return INVALID_INDEX;
  writeIndex_ = index;
  lastWriteIndex_ = index;
  // The taken count goes up before the slot is taken, and the consuming side
  // counts a slot freed before it frees it: the slots in use may run one
  // ahead of the slots marked in use for a moment, but never exceed the
  // number of slots.
  countTakenSlot();
  setState(index, SLOT_BEING_WRITTEN);
  return index;
}

bool ScanLineRing::releaseWriteLock(std::uint32_t index) {
  if (!ORX_CHECK(index < numScans_)) return false;
  if (index == writeIndex_) writeIndex_ = INVALID_INDEX;
  if (stateOf(index) != SLOT_BEING_WRITTEN) return false;
  setState(index, SLOT_FULL);
  handedOver(published_);
  return true;
}

std::uint32_t ScanLineRing::nextReadScan(bool release) {
  std::uint32_t start;
  if (readIndex_ < numScans_) {
    // A slot that clear() freed meanwhile is not counted out a second time.
    if (release && stateOf(readIndex_) == SLOT_BEING_READ) {
      // Only the consuming side writes the freed count.
      freedScans_.store(freedScans_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
      setState(readIndex_, SLOT_FREE);
      handedOver(freed_);
    }
    start = readIndex_ + 1;
    readIndex_ = INVALID_INDEX;
  } else {
    start = lastReadIndex_ + 1;
  }
  const std::uint32_t index = findForward(start, numScans_, SLOT_FULL);
  if (index == INVALID_INDEX) return INVALID_INDEX;
  readIndex_ = index;
  lastReadIndex_ = index;
  setState(index, SLOT_BEING_READ);
  return index;
}

// --- Waiting ---------------------------------------------------------------
//
// A side that finds no slot looks again for a while, then sleeps on its
// wait word. The other side, after each slot it publishes (frees), looks
// whether the word has sleepers, and only then counts an event there and
// wakes them. The sleeper registers, reads the count, takes the sleeper's
// fence and looks at the slots once more before it sleeps, while the other
// side changes the slot, takes the waker's fence and reads the number of
// sleepers (os/AddressWait.h): so either the sleeper's last look finds the
// slot, or the other side sees the sleeper and wakes it (a sleep on a count
// that has moved on ends at once). While no side sleeps, handing a slot
// over thus costs a look at a counter that does not change, and no fence
// of the processor.
//
// How long a side looks adapts to the other side's pace: each wait that the
// looks ended doubles the number of looks of the next one, each wait that
// had to sleep halves it. A side that hands over to a fast peer thus hardly
// ever sleeps (a sleep and a wake-up cost microseconds), and a side that
// waits for a slow one sleeps after a few microseconds and uses next to no
// processor time. The first looks pause the processor, the later ones give
// it to other threads.

namespace {

constexpr std::uint32_t PAUSED_LOOKS = 64;
constexpr std::uint32_t MIN_LOOKS = PAUSED_LOOKS;
constexpr std::uint32_t MAX_LOOKS = 16384;
constexpr std::int64_t UNFENCED_SLEEP_NANOSECONDS = 1'000'000;

void pauseProcessor() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

void ScanLineRing::announce(WaitWord& word) noexcept {
  word.events.fetch_add(1, std::memory_order_seq_cst);
  if (word.sleepers.load(std::memory_order_seq_cst) != 0) wakeAllWaitingOnWord(word.events);
}

template <class Look>
std::uint32_t ScanLineRing::waitForSlot(WaitWord& word, std::uint32_t timeoutMilliseconds, const Look& look) {
  const bool forever = timeoutMilliseconds == WAIT_FOREVER;
  const std::int64_t frequency = getCounterFrequency();
  const std::int64_t start = getCounterValue();
  // What is left of the time-out, in nanoseconds (below 0: it has passed).
  const auto remaining = [&]() -> std::int64_t {
    if (frequency <= 0) return 0;
    const std::int64_t elapsed = getCounterValue() - start;
    const auto elapsedNanoseconds =
        static_cast<std::int64_t>(static_cast<double>(elapsed) * 1e9 / static_cast<double>(frequency));
    return static_cast<std::int64_t>(timeoutMilliseconds) * 1'000'000 - elapsedNanoseconds;
  };
  const std::uint32_t looks = word.looks.load(std::memory_order_relaxed);
  for (std::uint32_t k = 0; k < looks; ++k) {
    if (waitingStopped_.load(std::memory_order_acquire)) return look();
    if (k < PAUSED_LOOKS) {
      pauseProcessor();
    } else {
      std::this_thread::yield();
    }
    const std::uint32_t index = look();
    if (index != INVALID_INDEX) {
      if (looks < MAX_LOOKS) word.looks.store(std::min(MAX_LOOKS, 2 * looks), std::memory_order_relaxed);
      return index;
    }
    if (!forever && remaining() <= 0) return INVALID_INDEX;
  }
  if (looks > MIN_LOOKS) word.looks.store(std::max(MIN_LOOKS, looks / 2), std::memory_order_relaxed);
  for (;;) {
    word.sleepers.fetch_add(1, std::memory_order_seq_cst);
    const std::uint32_t seen = word.events.load(std::memory_order_seq_cst);
    const bool stopped = waitingStopped_.load(std::memory_order_seq_cst);
    const bool fenced = sleeperFence();
    const std::uint32_t index = look();
    std::int64_t left = forever ? -1 : remaining();
    const bool sleep = index == INVALID_INDEX && !stopped && (forever || left > 0);
    // A fence that did not reach the other side may let its wake-up pass
    // unseen: then the sleep is short, and the look comes again.
    if (!fenced && (left < 0 || left > UNFENCED_SLEEP_NANOSECONDS)) left = UNFENCED_SLEEP_NANOSECONDS;
    if (sleep) waitWhileWordIs(word.events, seen, left);
    word.sleepers.fetch_sub(1, std::memory_order_seq_cst);
    if (!sleep) return index;
  }
}

std::uint32_t ScanLineRing::waitNextReadScan(bool release, std::uint32_t timeoutMilliseconds) {
  const std::uint32_t index = nextReadScan(release);
  if (index != INVALID_INDEX || timeoutMilliseconds == 0) return index;
  return waitForSlot(published_, timeoutMilliseconds, [this] { return nextReadScan(false); });
}

std::uint32_t ScanLineRing::waitNextWriteScan(bool publish, std::uint32_t timeoutMilliseconds) {
  const std::uint32_t index = nextWriteScan(publish);
  if (index != INVALID_INDEX || timeoutMilliseconds == 0) return index;
  return waitForSlot(freed_, timeoutMilliseconds, [this] { return nextWriteScan(false); });
}

void ScanLineRing::setWaitingStopped(bool stopped) {
  waitingStopped_.store(stopped, std::memory_order_seq_cst);
  announce(published_);
  announce(freed_);
}

std::uint32_t ScanLineRing::getNextReadScan(std::uint32_t index) const {
  if (numScans_ == 0) return INVALID_INDEX;
  if (index >= numScans_ && index != INVALID_INDEX) return INVALID_INDEX;
  return findForward(index + 1, numScans_ - 1, SLOT_FULL);
}

std::uint32_t ScanLineRing::getPrevReadScan(std::uint32_t index) const {
  if (index >= numScans_ || numScans_ == 1) return INVALID_INDEX;
  for (std::uint32_t k = 1; k < numScans_; ++k) {
    const std::uint32_t slot = index >= k ? index - k : index + numScans_ - k;
    if (stateOf(slot) == SLOT_BEING_READ) return slot;
  }
  return INVALID_INDEX;
}

std::uint32_t ScanLineRing::inqNumReadScans() const {
  std::uint32_t full = 0;
  for (std::uint32_t i = 0; i < numScans_; ++i) {
    if (stateOf(i) == SLOT_FULL) ++full;
  }
  return full;
}

}  // namespace ORXBASE_NAMESPACE
