/*
 * Checks the ring on one thread and then under real concurrency. A table of operation sequences
 * runs step by step against a new ring, comparing results, slot states and usage counts, and
 * further tests cover lines, coding parameters, memory exhaustion and the scoped guard. The
 * threaded tests send numbered lines from one producer to one consumer, each holding its own
 * side's lock, and judge the tallies after both threads have been joined. The last group puts a
 * side to sleep in a wait without limit and checks what ends that wait. In all of them a filled
 * line becomes readable only when its producer takes the next slot or calls releaseWriteLock, so
 * the order of those calls decides what the consumer can see.
 */
#include "OrxBase/scan/ScanLineRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "OrxBase/os/ContractCheck.h"
#include "OrxBase/os/HeapWatch_test.h"
#include "OrxBase/scan/ScanLineInterf.h"
#include "OrxBase/scan/ScanPtCodeInterf.h"

namespace ORXBASE_NAMESPACE {
namespace {

using testing::HeapWatch;
constexpr std::uint32_t X = ScanLineRing::INVALID_INDEX;

// ---------------------------------------------------------------------------
// The ring as a state machine: each step is one operation with its result,
// the slot states after it ('.' free, 'W' being written, 'F' full, 'R' being
// read) and the two usage counters.

enum class Op { Write, ReleaseWrite, Read, Peek, NextRead, PrevRead, NumRead, Clear };

// One row of the table. Flags and bool results are held as numbers, so true is 1. In these
// single-threaded sequences used equals the number of characters in states other than '.', and
// maxUsed never falls from one row to the next, not even over a Clear: "RWR." goes with 3, and
// "...." after it with 0 while maxUsed stays 4.
struct Step {
  Op op;
  std::uint32_t argument;  // publish / release flag, or a slot index
  std::uint32_t result;    // the index, the bool, the count; unused for Clear
  const char* states;
  std::uint32_t used;
  std::uint32_t maxUsed;
};

struct Sequence {
  const char* what;
  std::uint32_t numScans;
  std::vector<Step> steps;
};

// The slot state itself indexes ".FWR", so the letters must stay in the order of the SlotState
// values: 0 free, 1 full, 2 being written, 3 being read. A ring of no slots gives the empty
// string.
std::string statesOf(const ScanLineRing& ring) {
  std::string s;
  for (std::uint32_t i = 0; i < ring.getNumScans(); ++i) s += ".FWR"[ring.inqSlotState(i)];
  return s;
}

// Maps every result to a number so that one comparison serves all operations: releaseWriteLock
// gives 1 or 0, and Clear gives 0, which its rows therefore carry as their result. Peek, NumRead
// and Clear ignore the argument.
std::uint32_t run(ScanLineRing& ring, const Step& step) {
  switch (step.op) {
    case Op::Write:
      return ring.nextWriteScan(step.argument != 0);
    case Op::ReleaseWrite:
      return ring.releaseWriteLock(step.argument) ? 1 : 0;
    case Op::Read:
      return ring.nextReadScan(step.argument != 0);
    case Op::Peek:
      return ring.peekNextWriteScan();
    case Op::NextRead:
      return ring.getNextReadScan(step.argument);
    case Op::PrevRead:
      return ring.getPrevReadScan(step.argument);
    case Op::NumRead:
      return ring.inqNumReadScans();
    case Op::Clear:
      ring.clear();
      return 0;
  }
  return 0;
}

// Each sequence starts on a new ring, and a step builds on the state left by the steps before it,
// cursors included, so inserting or removing a row changes what the later rows must expect. Take
// the fourth step of the first sequence: slot 0 is being read and slot 1 written ("RW.."). The
// read first frees slot 0, which lowers the count from 2 to 1, then finds no full slot and gives
// X. The freeing happens even though the call returns no slot.
const std::vector<Sequence> sequences = {
    {"each side publishes or frees a slot when it takes the next",
     4,
     {
         {Op::Write, true, 0, "W...", 1, 1},     {Op::Write, true, 1, "FW..", 2, 2},
         {Op::Read, true, 0, "RW..", 2, 2},      {Op::Read, true, X, ".W..", 1, 2},  // slot 1 is still being written
         {Op::ReleaseWrite, 1, 1, ".F..", 1, 2}, {Op::Read, true, 1, ".R..", 1, 2},
         {Op::Write, true, 2, ".RW.", 2, 2},  // after the last slot written
         {Op::Write, true, 3, ".RFW", 3, 3},     {Op::Write, true, 0, "WRFF", 4, 4},
         {Op::Write, true, X, "FRFF", 4, 4},  // full: the slot is published all the same
         {Op::NumRead, 0, 3, "FRFF", 4, 4},      {Op::Read, true, 2, "F.RF", 3, 4},
         {Op::Read, false, 3, "F.RR", 3, 4},  // slot 2 stays being read
         {Op::PrevRead, 3, 2, "F.RR", 3, 4},     {Op::Read, true, 0, "R.R.", 2, 4},
         {Op::PrevRead, 0, 2, "R.R.", 2, 4},     {Op::NumRead, 0, 0, "R.R.", 2, 4},
         {Op::Write, true, 1, "RWR.", 3, 4},     {Op::Peek, 0, 3, "RWR.", 3, 4},
         {Op::Clear, 0, 0, "....", 0, 4},    // maxUsedScans stays
         {Op::Read, true, X, "....", 0, 4},  // the cleared read slot is not counted out again
         {Op::Write, true, 2, "..W.", 1, 4},
     }},
    {"a producer alone fills the ring and then gets no slot",
     2,
     {
         {Op::Write, true, 0, "W.", 1, 1},
         {Op::Write, true, 1, "FW", 2, 2},
         {Op::Write, true, X, "FF", 2, 2},
         {Op::Write, true, X, "FF", 2, 2},
         {Op::NumRead, 0, 2, "FF", 2, 2},
         {Op::Peek, 0, X, "FF", 2, 2},
     }},
    {"publish false keeps the slot being written until releaseWriteLock",
     3,
     {
         {Op::Write, true, 0, "W..", 1, 1},
         {Op::Write, false, 1, "WW.", 2, 2},
         {Op::ReleaseWrite, 0, 1, "FW.", 2, 2},
         {Op::ReleaseWrite, 0, 0, "FW.", 2, 2},  // no longer being written
         {Op::ReleaseWrite, 3, 0, "FW.", 2, 2},  // index == numScans
         {Op::ReleaseWrite, X, 0, "FW.", 2, 2},
         {Op::ReleaseWrite, 1, 1, "FF.", 2, 2},
         {Op::Write, true, 2, "FFW", 3, 3},  // nothing to publish: slot 1 was left
     }},
    {"after releaseWriteLock peek searches from slot 0, nextWriteScan after the last slot",
     4,
     {
         {Op::Write, true, 0, "W...", 1, 1},
         {Op::Write, true, 1, "FW..", 2, 2},
         {Op::Read, true, 0, "RW..", 2, 2},
         {Op::Read, true, X, ".W..", 1, 2},
         {Op::Peek, 0, 2, ".W..", 1, 2},  // from the slot after the one being written
         {Op::ReleaseWrite, 1, 1, ".F..", 1, 2},
         {Op::Peek, 0, 0, ".F..", 1, 2},
         {Op::Write, true, 2, ".FW.", 2, 2},
     }},
    {"getNextReadScan on a ring of one full slot",
     1,
     {
         {Op::Write, true, 0, "W", 1, 1},
         {Op::ReleaseWrite, 0, 1, "F", 1, 1},
         {Op::NextRead, X, X, "F", 1, 1},  // examines numScans - 1 = 0 slots
         {Op::NextRead, 0, X, "F", 1, 1},
         {Op::PrevRead, 0, X, "F", 1, 1},
         {Op::Read, true, 0, "R", 1, 1},
         {Op::Read, true, X, ".", 0, 1},
         {Op::Write, true, 0, "W", 1, 1},
     }},
    {"getNextReadScan and getPrevReadScan on three slots, only slot 2 full",
     3,
     {
         {Op::Write, true, 0, "W..", 1, 1},
         {Op::Write, true, 1, "FW.", 2, 2},
         {Op::Write, true, 2, "FFW", 3, 3},
         {Op::ReleaseWrite, 2, 1, "FFF", 3, 3},
         {Op::Read, true, 0, "RFF", 3, 3},
         {Op::Read, false, 1, "RRF", 3, 3},
         {Op::NextRead, X, X, "RRF", 3, 3},  // slots 0 and 1 only
         {Op::NextRead, 0, 2, "RRF", 3, 3},
         {Op::NextRead, 2, X, "RRF", 3, 3},
         {Op::NextRead, 3, X, "RRF", 3, 3},
         {Op::PrevRead, 2, 1, "RRF", 3, 3},
         {Op::PrevRead, 1, 0, "RRF", 3, 3},
         {Op::PrevRead, 0, 1, "RRF", 3, 3},  // backwards round the ring: 2, then 1
         {Op::PrevRead, 3, X, "RRF", 3, 3},
     }},
    {"getNextReadScan from no slot finds slot 1 full",
     3,
     {
         {Op::Write, true, 0, "W..", 1, 1},
         {Op::Write, true, 1, "FW.", 2, 2},
         {Op::ReleaseWrite, 1, 1, "FF.", 2, 2},
         {Op::Read, true, 0, "RF.", 2, 2},
         {Op::NextRead, X, 1, "RF.", 2, 2},
         {Op::NextRead, 1, X, "RF.", 2, 2},
         {Op::PrevRead, 1, 0, "RF.", 2, 2},
     }},
    {"a ring of no slots finds nothing",
     0,
     {
         {Op::Write, true, X, "", 0, 0},
         {Op::Write, false, X, "", 0, 0},
         {Op::ReleaseWrite, 0, 0, "", 0, 0},
         {Op::Read, true, X, "", 0, 0},
         {Op::Read, false, X, "", 0, 0},
         {Op::Peek, 0, X, "", 0, 0},
         {Op::NextRead, X, X, "", 0, 0},
         {Op::NextRead, 0, X, "", 0, 0},
         {Op::PrevRead, 0, X, "", 0, 0},
         {Op::NumRead, 0, 0, "", 0, 0},
         {Op::Clear, 0, 0, "", 0, 0},
     }},
};

class RingStateMachine : public ::testing::TestWithParam<Sequence> {};

// GoogleTest finds this overload by argument-dependent lookup and prints the description when a
// sequence fails, instead of the raw bytes of the struct.
void PrintTo(const Sequence& s, std::ostream* os) { *os << s.what; }

// Runs one sequence and checks the ring after every step, so a failure points at the first
// operation that went wrong and not just at a bad end state.
TEST_P(RingStateMachine, EveryStepGivesItsResultStatesAndCounters) {
  const Sequence& sequence = GetParam();
  // Some steps release a write lock on an index outside the ring.
  ContractViolationsReportOnly reportOnly;
  SmartPtr<ScanLineRing> ring = ScanLineRing::create(sequence.numScans, 3);
  ASSERT_TRUE(ring);
  // One thread can hold both guards because they take different locks. The steps of the two sides
  // then alternate freely in the table.
  AllocScanLineRing producer(ring, false);
  AllocScanLineRing consumer(ring, true);
  EXPECT_EQ(statesOf(*ring), std::string(sequence.numScans, '.'));
  for (std::size_t k = 0; k < sequence.steps.size(); ++k) {
    const Step& step = sequence.steps[k];
    SCOPED_TRACE("step " + std::to_string(k));
    // The operation has to run in a statement of its own before the three checks below, which read
    // the state it leaves behind.
    EXPECT_EQ(run(*ring, step), step.result);
    EXPECT_EQ(statesOf(*ring), step.states);
    EXPECT_EQ(ring->inqNumUsedScans(), step.used);
    EXPECT_EQ(ring->inqMaxUsedScans(), step.maxUsed);
  }
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so the tests are
// named by index (sequence0, sequence1 and so on) and the readable description comes from PrintTo.
INSTANTIATE_TEST_SUITE_P(Sequences, RingStateMachine, ::testing::ValuesIn(sequences),
                         [](const auto& param) { return "sequence" + std::to_string(param.index); });

// ---------------------------------------------------------------------------
// Construction, lines, parameters.

TEST(ScanLineRing, ANewRingHasFreeSlotsOfTheFullLengthAndNoParameters) {
  SmartPtr<ScanLineRing> ring = ScanLineRing::create(3, 10000);
  ASSERT_TRUE(ring);
  // create returns a node with reference count 0; the one reference counted here is the SmartPtr's
  // own.
  EXPECT_EQ(ring->getRefCounter(), 1u);
  EXPECT_EQ(ring->getNumScans(), 3u);
  EXPECT_EQ(ring->getNumPointsPerScan(), 10000u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ring->getScanLine(i).getNumPoints(), 10000u);
    EXPECT_EQ(ring->getScanLine(i).getStatus(), 0u);
    EXPECT_EQ(ring->getScanLine(i).getLineTag(), 0u);
  }
  EXPECT_EQ(ring->getScanPtCodeInfo(), nullptr);
  EXPECT_EQ(ring->inqNumUsedScans(), 0u);
  EXPECT_EQ(ring->inqMaxUsedScans(), 0u);
  EXPECT_EQ(std::u16string_view(ring->getClassName()), u"ScanLineRing");
}

TEST(ScanLineRing, ClearSetsTheLineTagsToZero) {
  SmartPtr<ScanLineRing> ring = ScanLineRing::create(2, 1);
  ring->getScanLine(0).setLineTag(7);
  ring->getScanLine(1).setLineTag(8);
  ring->clear();
  EXPECT_EQ(ring->getScanLine(0).getLineTag(), 0u);
  EXPECT_EQ(ring->getScanLine(1).getLineTag(), 0u);
}

// The empty line is one object for all rings, not one per ring: index 2 of a ring of two slots,
// INVALID_INDEX, and index 0 of a ring of no slots must all give the same address.
TEST(ScanLineRing, AnIndexOutsideTheRingGivesTheSharedEmptyLine) {
  SmartPtr<ScanLineRing> ring = ScanLineRing::create(2, 50);
  SmartPtr<ScanLineRing> other = ScanLineRing::create(0, 50);
  ScanLineRing::Line& nil = ring->getScanLine(2);
  EXPECT_EQ(&nil, &ring->getScanLine(X));
  EXPECT_EQ(&nil, &other->getScanLine(0));
  EXPECT_NE(&nil, &ring->getScanLine(1));
  EXPECT_EQ(nil.getNumPoints(), 1u);
  EXPECT_EQ(nil.getStatus(), 0u);
  EXPECT_EQ(nil.getLineTag(), 0u);
  EXPECT_EQ(nil.getHeader().carried6, 0u);
  EXPECT_EQ(nil[0].distance, 0);
}

// The ring must take its own reference when parameters are set and drop it when they are replaced
// or set to null. The counts show this: first goes from 1 to 2 and back to 1 once second replaces
// it, and second is back at 1 after the null.
TEST(ScanLineRing, HoldsAReferenceOnItsCodingParameters) {
  SmartPtr<ScanLineRing> ring = ScanLineRing::create(1, 1);
  SmartPtr<ScanPtCodeInfo> first = makeNode<ScanPtCodeInfo>(1);
  SmartPtr<ScanPtCodeInfo> second = makeNode<ScanPtCodeInfo>(2);
  ring->setScanPtCodeInfo(first.get());
  EXPECT_EQ(first->getRefCounter(), 2u);
  ring->setScanPtCodeInfo(second.get());
  EXPECT_EQ(first->getRefCounter(), 1u);
  // The getter returns a SmartPtr by value. That temporary reference ends with the statement, so
  // it does not disturb the count checked two lines below.
  EXPECT_EQ(ring->getScanPtCodeInfo(), second);
  ring->setScanPtCodeInfo(nullptr);
  EXPECT_EQ(second->getRefCounter(), 1u);
  EXPECT_EQ(ring->getScanPtCodeInfo(), nullptr);
}

TEST(ScanLineRing, CreateGivesNullWhenMemoryIsExhausted) {
  if (!HeapWatch::isAvailable) GTEST_SKIP() << "the allocation functions cannot be replaced here";
  // While this object lives, allocations fail, so it has to come after anything the test itself
  // needs from the heap.
  HeapWatch exhausted(true);
  EXPECT_EQ(ScanLineRing::create(4, 100), nullptr);
  // Even a ring of no slots and no points needs memory for the ring object, so null is expected
  // here as well.
  EXPECT_EQ(ScanLineRing::create(0, 0), nullptr);
}

// ---------------------------------------------------------------------------
// The guard.

// A ring that reports its destruction.
class CountedRing : public ScanLineRing {
 public:
  // The counter is held by reference, so it must outlive the ring. Starting the base with two
  // slots gives the test a slot to take after its own SmartPtr has gone.
  CountedRing(int& destroyed) : ScanLineRing(2, 4), destroyed_(destroyed) {}

 protected:
  ~CountedRing() override { ++destroyed_; }

 private:
  int& destroyed_;
};

// Follows the reference count down: held and the guard make 2, clearing held leaves the guard's 1,
// and the end of the block takes the last one and destroys the ring exactly once. raw must not be
// used after the block.
TEST(AllocScanLineRing, KeepsTheRingAliveUntilItEnds) {
  int destroyed = 0;
  ScanLineRing* raw = new CountedRing(destroyed);
  {
    SmartPtr<ScanLineRing> held = raw;
    AllocScanLineRing guard(held, true);
    EXPECT_EQ(raw->getRefCounter(), 2u);
    held = nullptr;
    EXPECT_EQ(destroyed, 0);
    // A real operation on the ring, made when the guard's reference is the only one left.
    EXPECT_EQ(raw->nextWriteScan(true), 0u);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(AllocScanLineRing, GuardsOfOneSideNestOnOneThread) {
  SmartPtr<ScanLineRing> ring = ScanLineRing::create(2, 1);
  AllocScanLineRing outer(ring, false);
  {
    AllocScanLineRing inner(ring, false);
    EXPECT_EQ(ring->nextWriteScan(true), 0u);
  }
  AllocScanLineRing again(ring.get(), false);
  // Three references: ring, outer and again. The inner guard has already given its own back at the
  // end of its block.
  EXPECT_EQ(ring->getRefCounter(), 3u);
}

TEST(AllocScanLineRing, TheTwoSidesDoNotWaitForEachOther) {
  SmartPtr<ScanLineRing> ring = ScanLineRing::create(2, 1);
  std::atomic<bool> consumerIn{false};
  {
    // Stays in force while the other thread takes the second lock. If both flags led to the same
    // lock, consumerIn would remain false until this guard ended.
    AllocScanLineRing producer(ring, false);
    std::thread consumer([&] {
      AllocScanLineRing guard(ring, true);
      consumerIn.store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!consumerIn.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(consumerIn.load()) << "the second lock waited for the first";
    consumer.join();  // if it still waits, the producer's guard is left below
  }
}

TEST(AllocScanLineRing, AGuardOfTheSameSideWaitsForTheHolder) {
  SmartPtr<ScanLineRing> ring = ScanLineRing::create(2, 1);
  std::atomic<bool> starting{false};
  std::atomic<bool> otherIn{false};
  // Declared outside the block because the join must come after holder has ended. Joining inside
  // the block would wait for a thread that itself waits for holder's lock.
  std::thread other;
  {
    AllocScanLineRing holder(ring, true);
    other = std::thread([&] {
      // Set before the guard is asked for, since after it the flag could not be seen until the
      // lock was free, and the main thread would wait for it while holding that lock.
      starting.store(true);
      AllocScanLineRing guard(ring, true);
      otherIn.store(true);
    });
    while (!starting.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(otherIn.load());
  }
  other.join();
  EXPECT_TRUE(otherIn.load());
}

// ---------------------------------------------------------------------------
// The road of a line, producer and consumer on one thread: nothing allocates
// once the lines exist.

constexpr std::uint32_t POINTS = 10000;

// Takes a slot and fills it, but does not publish it: the line becomes full only when the next
// produce calls nextWriteScan(true). A consumer therefore runs one line behind. The ASSERT macros
// return from this function only, not from the calling test, and the guard ends on that path too.
void produce(ScanLineRing& ring, const ScanPtCodeInterf& codec, std::uint32_t sequence) {
  AllocScanLineRing guard(&ring, false);
  const std::uint32_t slot = ring.nextWriteScan(true);
  ASSERT_NE(slot, X);
  ScanLineRing::Line& line = ring.getScanLine(slot);
  line.setLineTag(sequence);
  SVec5d<double> phases;
  for (std::uint32_t i = 0; i < line.getNumPoints(); ++i) {
    RawScanLinePt& p = line[i];
    // With 10000 points the distances run from 0.5 to 10.499, and phase k from k to k + 0.99. The
    // codec must be able to code all of them, since a false result ends the function.
    ASSERT_TRUE(codec.codeDistance(0.5 + 0.001 * i, p.distance));
    for (unsigned k = 0; k < 5; ++k) phases[k] = 0.01 * (i % 100) + k;
    ASSERT_TRUE(codec.codePhases(phases, p.phases));
    p.value = static_cast<unsigned short>(i);
    p.extra = 0;
  }
}

// Frees the line read by the previous consume, takes the next full one, decodes all its points and
// copies it into reduced. The line read here stays in use until the next call frees it.
void consume(ScanLineRing& ring, ScanLineBase<ScanLinePt>& reduced, double& sum) {
  AllocScanLineRing guard(&ring, true);
  const std::uint32_t slot = ring.nextReadScan(true);
  ASSERT_NE(slot, X);
  const SmartPtr<ScanPtCodeInfo> info = ring.getScanPtCodeInfo();
  // Built anew for each line from the ring's parameters, so the steady-state test covers this
  // construction as well. info holds a reference to the parameters for as long as codec is used.
  const ScanPtCodeInterf codec(info.get());
  const ScanLineRing::Line& line = ring.getScanLine(slot);
  SVec5d<double> phases;
  for (std::uint32_t i = 0; i < line.getNumPoints(); ++i) {
    double distance = 0;
    ASSERT_TRUE(codec.decodeDistance(line[i].distance, distance));
    ASSERT_TRUE(codec.decodePhases(line[i].phases, phases));
    // Adding the decoded values up gives the test a result to check at the end: it must be above
    // zero.
    sum += distance + phases[4];
  }
  ASSERT_TRUE(ScanLineInterf::fillScanLine(&reduced, line));
}

TEST(ScanLineRing, NothingAllocatesPerLineOrPerPointInSteadyState) {
  if (!HeapWatch::isAvailable) GTEST_SKIP() << "the allocation functions cannot be replaced here";
  SmartPtr<ScanLineRing> ring = ScanLineRing::create(4, POINTS);
  SmartPtr<ScanPtCodeInfo> info = makeNode<ScanPtCodeInfo>(2);
  info->setDataMode(1);
  ring->setScanPtCodeInfo(info.get());
  const ScanPtCodeInterf codec(info.get());
  ScanLineBase<ScanLinePt> reduced;
  double sum = 0;
  // The first round makes the reduced line as long as the ring's.
  produce(*ring, codec, 0);
  produce(*ring, codec, 1);
  consume(*ring, reduced, sum);
  {
    // Counting starts only after the ring, the parameters and the reduced line exist. The 38
    // rounds that follow go round the four slots nine times, so every slot is reused under the
    // watch.
    HeapWatch watch;
    for (std::uint32_t n = 2; n < 40; ++n) {
      produce(*ring, codec, n);
      consume(*ring, reduced, sum);
    }
    EXPECT_EQ(watch.inqAllocations(), 0);
  }
  EXPECT_EQ(reduced.getNumPoints(), POINTS);
  EXPECT_GT(sum, 0.0);
  // The watch sees what the library allocates.
  HeapWatch watch;
  // A counter-check: creating a ring must allocate. If the watch counted nothing here, the zero
  // expected above would prove nothing.
  SmartPtr<ScanLineRing> another = ScanLineRing::create(1, 1);
  EXPECT_GT(watch.inqAllocations(), 0);
}

// ---------------------------------------------------------------------------
// One producer and one consumer thread, each through its own guard, through a
// ring of a few slots. Every line carries its sequence number and a checksum
// of its points, and its points follow from the sequence number: the
// consumer must read every published line exactly once, in order and whole,
// and a full ring must never overwrite a line.

#if defined(__SANITIZE_THREAD__)
#define ORX_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORX_TSAN_BUILD 1
#endif
#endif

std::uint64_t stressLines() {
  if (const char* text = std::getenv("ORX_SCAN_STRESS_LINES")) return std::strtoull(text, nullptr, 10);
#if defined(ORX_TSAN_BUILD)
  return 200000;  // ThreadSanitizer runs threads some ten times slower
#elif !defined(__OPTIMIZE__)
  return 100000;  // the unoptimised build (with AddressSanitizer) is slower still
#else
  return 1000000;
#endif
}

// Kept far below the number of lines so that the producer catches up with the consumer and the
// slots are reused constantly.
constexpr std::uint32_t STRESS_SLOTS = 4;
constexpr std::uint32_t STRESS_POINTS = 32;

// Derives a point from the line's number and its position alone, so the consumer can recompute
// what it should find without sharing data with the producer. For sequence 2 and i = 3 the
// distance is 15841, the value 5, the phases 5, 7, 9, 11 and 13, and extra is 1. Large sequence
// numbers are cut to the width of the fields; that does no harm, because both sides cut them
// alike.
RawScanLinePt pointOf(std::uint64_t sequence, std::uint32_t i) {
  RawScanLinePt p;
  p.distance = static_cast<int>(sequence * 7919 + i);
  p.value = static_cast<unsigned short>(sequence + i);
  for (unsigned k = 0; k < 5; ++k) p.phases[k] = static_cast<unsigned short>(sequence * (k + 1) + i);
  p.extra = static_cast<unsigned short>(sequence ^ i);
  return p;
}

// Chains the fields by exclusive-or and multiplication, so the result depends on their order as
// well as their values. It covers the points only, not the tag or the header, which is why the
// producer can store the result in the line's own header without changing it.
std::uint64_t checksumOf(const ScanLineRing::Line& line) {
  std::uint64_t h = 1469598103934665603u;
  auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211u; };
  for (std::uint32_t i = 0; i < line.getNumPoints(); ++i) {
    const RawScanLinePt& p = line[i];
    mix(static_cast<std::uint32_t>(p.distance));
    mix(p.value);
    for (unsigned k = 0; k < 5; ++k) mix(p.phases[k]);
    mix(p.extra);
  }
  return h;
}

// The tallies of one run, indexed by sequence number where they are vectors. Each member has a
// single writing thread: the producer writes published and fullRings, the consumer readCount,
// outOfOrder and torn. They need no atomics as long as the results are read after both threads
// have been joined.
struct StressResult {
  std::vector<std::uint8_t> published;
  std::vector<std::uint8_t> readCount;
  std::uint64_t fullRings = 0;
  std::uint64_t outOfOrder = 0;
  std::uint64_t torn = 0;
};

// How the producer meets a full ring: it retries (spinning), drops the line,
// or waits with a time-out of a few milliseconds (or none) and drops the
// line when that passes; a waiting producer's consumer waits as well.
enum class FullRing { Retry, Drop, Wait };

// The time-outs the waiting sides use by turns: none at all, short ones,
// and no limit.
std::uint32_t timeoutFor(std::uint64_t sequence) {
  // The list repeats every six numbers: sequence 9 takes entry 3, which is no limit. A wait
  // without limit can end only through the other side, so a run that uses this list must stop the
  // waits once the producer is done.
  constexpr std::uint32_t timeouts[] = {0, 1, 3, ScanLineRing::WAIT_FOREVER, 2, ScanLineRing::WAIT_FOREVER};
  return timeouts[sequence % std::size(timeouts)];
}

// Runs one producer and one consumer over a small ring and returns what each of them saw. Whatever
// the mode, a line counts as published once it has been written into a slot, and every slot taken
// is handed over later, by the producer's next nextWriteScan(true) or by its final release.
StressResult runStress(std::uint64_t lines, FullRing fullRing) {
  const bool dropWhenFull = fullRing == FullRing::Drop;
  const bool wait = fullRing == FullRing::Wait;
  SmartPtr<ScanLineRing> ring = ScanLineRing::create(STRESS_SLOTS, STRESS_POINTS);
  StressResult r;
  r.published.assign(lines, 0);
  r.readCount.assign(lines, 0);
  std::atomic<bool> producerDone{false};
  // The consumer starts once the ring has been full, so that a full ring is
  // met in every run.
  std::atomic<bool> ringWasFull{false};

  std::thread producer([&] {
    // Lives outside the loop because the last line has no following nextWriteScan to publish it;
    // the release after the loop needs its index.
    std::uint32_t slot = X;
    for (std::uint64_t sequence = 0; sequence < lines; ++sequence) {
      AllocScanLineRing guard(ring, false);
      slot = ring->nextWriteScan(true);
      if (slot == X && wait) {
        ++r.fullRings;
        ringWasFull.store(true, std::memory_order_relaxed);
        // Passes false because the nextWriteScan(true) just above has already published the
        // previous line, even though it found no free slot. Nothing is being written at this
        // point.
        slot = ring->waitNextWriteScan(false, timeoutFor(sequence));
        if (slot == X) continue;  // dropped after the time-out
      }
      while (slot == X) {
        // Counts failed attempts, not separate occasions: one full ring can add many while the
        // producer retries. The producer keeps its lock meanwhile, which does not hinder the
        // consumer, since that frees slots under the other lock.
        ++r.fullRings;
        ringWasFull.store(true, std::memory_order_relaxed);
        if (dropWhenFull) break;
        std::this_thread::yield();
        slot = ring->nextWriteScan(true);
      }
      if (slot == X) continue;  // dropped
      ScanLineRing::Line& line = ring->getScanLine(slot);
      for (std::uint32_t i = 0; i < STRESS_POINTS; ++i) line[i] = pointOf(sequence, i);
      line.setLineTag(static_cast<std::uint32_t>(sequence));
      line.getHeader().carried0 = sequence;
      // The checksum needs the finished points, so it comes after the loop. Everything in the line
      // must be written before the next call on the ring publishes it, because from then on the
      // consumer may read it.
      line.getHeader().carried1 = checksumOf(line);
      r.published[sequence] = 1;
    }
    AllocScanLineRing guard(ring, false);
    // Publishes the last line. slot is X when that line was dropped, and then there is nothing to
    // release.
    if (slot != X) ring->releaseWriteLock(slot);
    // Comes after the last release, so a consumer that sees the flag also finds the last line in
    // the ring. The same order holds for stopping the waits below, which also wakes a consumer
    // that waits without limit.
    producerDone.store(true, std::memory_order_release);
    if (wait) ring->setWaitingStopped(true);
  });

  std::thread consumer([&] {
    while (!ringWasFull.load(std::memory_order_relaxed)) std::this_thread::yield();
    std::uint64_t next = 0;  // the lowest sequence number still expected
    for (std::uint64_t reads = 0;; ++reads) {
      // A waiting consumer ends when the producer has stopped the waits and
      // a wait after that found no line.
      const bool finished = wait ? ring->isWaitingStopped() : producerDone.load(std::memory_order_acquire);
      AllocScanLineRing guard(ring, true);
      // Frees the previous line in either mode, also when it returns X. With the waits stopped,
      // lines still in the ring are handed out first, and X comes only when none is full.
      const std::uint32_t slot = wait ? ring->waitNextReadScan(true, timeoutFor(reads)) : ring->nextReadScan(true);
      if (slot == X) {
        // finished was read before the ring was looked at, and that order matters. If it were read
        // afterwards, the producer could publish its last line and set the flag between an empty
        // look and the check, and the consumer would leave with that line unread.
        if (finished) break;
        if (!wait) std::this_thread::yield();
        continue;
      }
      const ScanLineRing::Line& line = ring->getScanLine(slot);
      const std::uint64_t sequence = line.getHeader().carried0;
      if (sequence < next || sequence >= lines) {
        ++r.outOfOrder;
        continue;
      }
      next = sequence + 1;
      ++r.readCount[sequence];
      bool whole =
          line.getLineTag() == static_cast<std::uint32_t>(sequence) && line.getHeader().carried1 == checksumOf(line);
      // Compares the points with their recomputed values in addition to the checksum, since a
      // checksum stored in the line shows only that the line agrees with itself. The loop stops at
      // the first difference.
      for (std::uint32_t i = 0; whole && i < STRESS_POINTS; ++i) {
        const RawScanLinePt expected = pointOf(sequence, i);
        whole = line[i].distance == expected.distance && line[i].value == expected.value &&
                line[i].phases == expected.phases && line[i].extra == expected.extra;
      }
      if (!whole) ++r.torn;
    }
  });

  producer.join();
  consumer.join();
  // The consumer's last call returned X but still freed the slot it had read before, so no slot is
  // left in use once both threads have ended.
  EXPECT_EQ(ring->inqNumUsedScans(), 0u) << "every slot was freed";
  EXPECT_LE(ring->inqMaxUsedScans(), STRESS_SLOTS);
  EXPECT_EQ(ring->inqNumReadScans(), 0u);
  return r;
}

// Compares the two records line by line, so a lost line, a line read twice and a line read without
// being published each count as wrong.
void expectEveryPublishedLineReadOnce(const StressResult& r) {
  EXPECT_EQ(r.outOfOrder, 0u);
  EXPECT_EQ(r.torn, 0u);
  // Without a full ring the run would not have tested what it is for. In the same way, published
  // must be above zero below, because a run that published nothing would match its empty read
  // counts.
  EXPECT_GT(r.fullRings, 0u);
  std::uint64_t wrong = 0;
  std::uint64_t published = 0;
  for (std::size_t s = 0; s < r.published.size(); ++s) {
    published += r.published[s];
    if (r.readCount[s] != r.published[s]) ++wrong;
  }
  EXPECT_EQ(wrong, 0u) << "lines read other than exactly once, or read without being published";
  EXPECT_GT(published, 0u);
}

TEST(ScanLineRingThreads, AProducerThatRetriesHandsOverEveryLineOnceInOrder) {
  const std::uint64_t lines = stressLines();
  const StressResult r = runStress(lines, FullRing::Retry);
  expectEveryPublishedLineReadOnce(r);
  // A retrying producer gives up no line, so here every number must have been published. The modes
  // that drop lines cannot ask for this.
  for (std::size_t s = 0; s < r.published.size(); ++s) ASSERT_EQ(r.published[s], 1) << s;
}

TEST(ScanLineRingThreads, AProducerThatDropsOnAFullRingOverwritesNothing) {
  const StressResult r = runStress(stressLines(), FullRing::Drop);
  expectEveryPublishedLineReadOnce(r);
}

TEST(ScanLineRingThreads, SidesThatWaitWithTimeOutsHandOverEveryPublishedLineOnceInOrder) {
  // Both sides wait in this mode. The built-in line counts become 250000, 50000 or 25000 after the
  // division.
  const StressResult r = runStress(stressLines() / 4, FullRing::Wait);
  expectEveryPublishedLineReadOnce(r);
}

// --- Waits on their own -----------------------------------------------------------

// A ring of two slots, both full.
SmartPtr<ScanLineRing> fullRing() {
  SmartPtr<ScanLineRing> ring = ScanLineRing::create(2, 4);
  AllocScanLineRing guard(ring, false);
  ring->nextWriteScan(true);
  // The inner call runs first: it publishes slot 0 and takes slot 1, which the outer call then
  // publishes. The ring goes from "W." through "FW" to "FF", and no slot is left being written.
  ring->releaseWriteLock(ring->nextWriteScan(true));
  return ring;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Only the lower bound of the time is checked, since the scheduler may delay the return by any
// amount. The calls need no guard because a single thread uses both rings.
TEST(ScanLineRingWaits, TimeOutsEndTheWaitsOfBothSidesWithNoSlot) {
  SmartPtr<ScanLineRing> empty = ScanLineRing::create(2, 4);
  SmartPtr<ScanLineRing> full = fullRing();
  for (std::uint32_t timeout : {0u, 1u, 40u}) {
    SCOPED_TRACE(timeout);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(empty->waitNextReadScan(true, timeout), X);
    EXPECT_GE(secondsSince(start), timeout / 1000.0) << "a wait never ends before its time-out";
    start = std::chrono::steady_clock::now();
    // Nothing is being written in this ring, so the call publishes nothing and the ring stays full
    // for the next time-out in the list.
    EXPECT_EQ(full->waitNextWriteScan(true, timeout), X);
    EXPECT_GE(secondsSince(start), timeout / 1000.0);
  }
  // With a slot there, no time passes in waiting.
  EXPECT_EQ(full->waitNextReadScan(true, ScanLineRing::WAIT_FOREVER), 0u);
  EXPECT_EQ(empty->waitNextWriteScan(true, ScanLineRing::WAIT_FOREVER), 0u);
}

// One side waits without limit on a thread of its own, holding its lock;
// what the main thread does ends the wait, or does not.
class WaitingSide {
 public:
  // The thread starts in the constructor's body, when all members, including the atomics declared
  // after thread_, are initialised. It keeps a pointer to this object, which therefore must stay
  // where it is until the thread has been joined.
  WaitingSide(SmartPtr<ScanLineRing> ring, bool reader) : ring_(std::move(ring)) {
    thread_ = std::thread([this, reader] {
      AllocScanLineRing guard(ring_, reader);
      // Set once the lock is held and just before the wait. From here on the main thread may use
      // only the other side's lock: asking for this one would block until the wait ends.
      started_.store(true);
      const std::uint32_t slot = reader ? ring_->waitNextReadScan(true, ScanLineRing::WAIT_FOREVER)
                                        : ring_->waitNextWriteScan(true, ScanLineRing::WAIT_FOREVER);
      slot_.store(slot);
      done_.store(true);
    });
    while (!started_.load()) std::this_thread::yield();
    // Long past the spin: the side sleeps.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Blocks until the wait has ended, so a test must end it, by a slot or by stopping the waits,
  // before this object goes out of scope.
  ~WaitingSide() { thread_.join(); }
  bool isDone() const { return done_.load(); }
  std::uint32_t result() {
    thread_.join();
    // join throws on a thread that has already been joined. An empty thread takes the place of the
    // old one so that the destructor, or a second call of this method, has one to join.
    thread_ = std::thread([] {});
    return slot_.load();
  }

 private:
  SmartPtr<ScanLineRing> ring_;
  std::thread thread_;
  std::atomic<bool> started_{false};
  std::atomic<bool> done_{false};
  std::atomic<std::uint32_t> slot_{X};
};

TEST(ScanLineRingWaits, TheOtherSideWakesASleepingSide) {
  SmartPtr<ScanLineRing> ring = ScanLineRing::create(2, 4);
  {
    WaitingSide reader(ring, true);
    EXPECT_FALSE(reader.isDone());
    AllocScanLineRing guard(ring, false);
    ring->releaseWriteLock(ring->nextWriteScan(true));
    EXPECT_EQ(reader.result(), 0u);
  }
  SmartPtr<ScanLineRing> full = fullRing();
  {
    WaitingSide writer(full, false);
    EXPECT_FALSE(writer.isDone());
    AllocScanLineRing guard(full, true);
    // The first call only takes slot 0 and frees nothing, as no slot was being read. It is the
    // second call that frees slot 0 and so ends the writer's wait.
    full->nextReadScan(true);
    full->nextReadScan(true);  // frees slot 0
    EXPECT_EQ(writer.result(), 0u);
  }
}

// Both sides wait without limit on a ring of two slots and pause now and
// then: long enough for the other side to go to sleep, about as long as its
// looks before it sleeps, or not at all, so that hand-overs meet sides going
// to sleep at every moment. A wake-up lost between a slot handed over and a
// side going to sleep would leave both asleep: a watchdog then stops the
// waits, and lines are missing.
TEST(ScanLineRingWaits, EveryHandOverWakesASideThatGoesToSleep) {
  constexpr std::uint32_t kLines = 2000;
  SmartPtr<ScanLineRing> ring = ScanLineRing::create(2, 4);
  std::atomic<bool> done{false};
  std::atomic<bool> stoppedByWatchdog{false};
  // Pauses from a fixed sequence: one line in eight 200 to 1700
  // microseconds, two in eight up to 60, the rest none.
  const auto pause = [](std::uint32_t n) {
    // Unsigned multiplication wraps, so the pauses look irregular but are the same in every run.
    // For n = 0 both values are 0 and the pause is 200 microseconds; for n = 1 kind is 40503 % 8 =
    // 7, which means no pause.
    const std::uint32_t kind = (n * 2654435761u >> 16) % 8;
    const std::uint32_t spread = (n * 40503u >> 8) % 1500;
    const std::uint32_t micros = kind == 0 ? 200 + spread : kind <= 2 ? spread % 60 : 0;
    if (micros != 0) std::this_thread::sleep_for(std::chrono::microseconds(micros));
  };
  std::thread producer([&] {
    AllocScanLineRing guard(ring, false);
    for (std::uint32_t n = 0; n < kLines; ++n) {
      const std::uint32_t slot = ring->waitNextWriteScan(true, ScanLineRing::WAIT_FOREVER);
      if (slot == X) return;
      ring->getScanLine(slot).setLineTag(n);
      // Hands the line over before the pause. Left to the next waitNextWriteScan, the publishing
      // would come after the pause, and the pauses would no longer vary the moment between
      // hand-over and sleep.
      ring->releaseWriteLock(slot);
      pause(n);
    }
  });
  std::uint32_t received = 0;
  std::uint32_t outOfOrder = 0;
  std::thread consumer([&] {
    AllocScanLineRing guard(ring, true);
    while (received < kLines) {
      // Frees the previous line before it waits. The line taken here is held through the
      // consumer's own pause, which leaves the producer one slot to work with.
      const std::uint32_t slot = ring->waitNextReadScan(true, ScanLineRing::WAIT_FOREVER);
      if (slot == X) return;
      // The producer drops nothing in this test, so the tag must equal the number of lines
      // received so far.
      if (ring->getScanLine(slot).getLineTag() != received) ++outOfOrder;
      ++received;
      pause(received * 7 + 3);
    }
    // Frees the last line, which no further wait would do, so that the used count can be expected
    // to be 0. It finds no full slot, since all lines have been received.
    ring->nextReadScan(true);
  });
  std::thread watchdog([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done.load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The loop above ends either because the test is done or because the time is up, so the flag
    // is read again to tell the two apart. Stopping the waits makes both sides return X and lets
    // the joins finish, and the test then fails instead of hanging.
    if (!done.load()) {
      stoppedByWatchdog.store(true);
      ring->setWaitingStopped(true);
    }
  });
  producer.join();
  consumer.join();
  // Set only after both sides have ended, as the watchdog must keep watch for as long as either
  // could still be asleep.
  done.store(true);
  watchdog.join();
  EXPECT_FALSE(stoppedByWatchdog.load()) << "both sides slept with a line or a slot there";
  EXPECT_EQ(received, kLines);
  EXPECT_EQ(outOfOrder, 0u);
  EXPECT_EQ(ring->inqNumUsedScans(), 0u);
}

TEST(ScanLineRingWaits, ClearWakesASleepingWriterAndLeavesAReaderWaiting) {
  SmartPtr<ScanLineRing> full = fullRing();
  {
    WaitingSide writer(full, false);
    // Called without the writer's lock, which the waiting thread holds. The writer then looks
    // again from the slot after its last one, slot 1, and so takes slot 0.
    full->clear();
    EXPECT_EQ(writer.result(), 0u) << "clear() frees every slot";
  }
  SmartPtr<ScanLineRing> ring = ScanLineRing::create(2, 4);
  WaitingSide reader(ring, true);
  // Each clear wakes the reader, which finds no full slot and must go back to waiting. The pause
  // below gives a reader that wrongly returned time to show it.
  for (int k = 0; k < 20; ++k) ring->clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(reader.isDone()) << "no slot is full after clear(): the reader waits on";
  AllocScanLineRing guard(ring, false);
  // Besides checking that the reader still responds after all those wake-ups, this ends its wait,
  // without which the reader's destructor would block.
  ring->releaseWriteLock(ring->nextWriteScan(true));
  EXPECT_EQ(reader.result(), 0u);
}

TEST(ScanLineRingWaits, StoppedWaitsReturnAtOnce) {
  SmartPtr<ScanLineRing> ring = ScanLineRing::create(2, 4);
  EXPECT_FALSE(ring->isWaitingStopped());
  {
    WaitingSide reader(ring, true);
    ring->setWaitingStopped(true);
    EXPECT_EQ(reader.result(), X);
  }
  // The stop is a lasting state and not a single wake-up: a wait that begins after it returns at
  // once too, even without a limit.
  EXPECT_EQ(ring->waitNextReadScan(true, ScanLineRing::WAIT_FOREVER), X);
  EXPECT_TRUE(ring->isWaitingStopped()) << "clear() leaves it";
  ring->clear();
  EXPECT_TRUE(ring->isWaitingStopped());
  ring->setWaitingStopped(false);
  // With the stop lifted the call waits again, so it has a finite time-out: nobody is left to
  // publish a line and end it.
  EXPECT_EQ(ring->waitNextReadScan(true, 5), X);
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
