// ScanLineDataInfo: the side information of one scan line, values that the
// library carries along for the producers and consumers of lines without
// interpreting them, and a shared reference to the encoder snapshots taken
// during the line (ScanLineDataInfo::EncoderSnapShots).
//
// Copying is deliberately partial: the six 64-bit values, the 32-bit value
// and the snapshot reference travel with a copy; the three pairs of 16-bit
// values and the float are the object's own. A copy-constructed object
// starts them at 0 and -1.0; an assignment leaves the target's as they were.
//
// Not reference-counted and not locked: one thread at a time per object.
// The snapshots are shared through their reference count.
#pragma once

#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/core/SmartPtr.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API ScanLineDataInfo {
 public:
  // Encoder readings taken while a line was measured: a contiguous sequence
  // and a list of them, which their users fill and read; the library only
  // keeps and releases them.
  class ORXBASE_API EncoderSnapShots : public BaseNode {
    ORX_DECLARE_CLASS(EncoderSnapShots)

    struct SnapShot {
      std::uint64_t timeStamp;
      std::uint32_t encoderIndex;
      std::uint32_t pointIndex;
    };

    EncoderSnapShots();

    std::vector<SnapShot>& getSequence() noexcept { return sequence_; }
    const std::vector<SnapShot>& getSequence() const noexcept { return sequence_; }
    std::list<SnapShot>& getList() noexcept { return list_; }
    const std::list<SnapShot>& getList() const noexcept { return list_; }

   protected:
    ~EncoderSnapShots() override;

   private:
    std::vector<SnapShot> sequence_;
    std::list<SnapShot> list_;
  };

  static constexpr int NUM_CARRIED64 = 6;
  static constexpr int NUM_PAIRS = 3;

  // A shared object in the default state.
  static const ScanLineDataInfo nullVal;

  // All values 0, the float -1.0, no snapshots.
  ScanLineDataInfo() noexcept;
  // Copies the six 64-bit values, the 32-bit value and the snapshot
  // reference; the pairs start at 0 and the float at -1.0.
  ScanLineDataInfo(const ScanLineDataInfo& other) noexcept;
  // Copies the same; the pairs and the float keep their values.
  ScanLineDataInfo& operator=(const ScanLineDataInfo& other) noexcept;
  virtual ~ScanLineDataInfo();

  // index 0 to NUM_CARRIED64 - 1, unchecked.
  std::uint64_t getCarried64(int index) const noexcept { return carried64_[index]; }
  void setCarried64(int index, std::uint64_t value) noexcept { carried64_[index] = value; }
  std::uint32_t getCarried32() const noexcept { return carried32_; }
  void setCarried32(std::uint32_t value) noexcept { carried32_ = value; }
  // pair 0 to NUM_PAIRS - 1, element 0 or 1, unchecked.
  unsigned short getPairValue(int pair, int element) const noexcept { return pairs_[pair][element]; }
  void setPairValue(int pair, int element, unsigned short value) noexcept { pairs_[pair][element] = value; }
  float getFloatValue() const noexcept { return floatValue_; }
  void setFloatValue(float value) noexcept { floatValue_ = value; }

  // The held snapshots, or null.
  SmartPtr<EncoderSnapShots> getEncoderSnapShots() const noexcept { return encoderSnapShots_; }
  // References the new snapshots (null allowed) and releases the old.
  void setEncoderSnapShots(SmartPtr<EncoderSnapShots> snapShots) noexcept { encoderSnapShots_ = std::move(snapShots); }

 private:
  std::uint64_t carried64_[NUM_CARRIED64];
  std::uint32_t carried32_;
  unsigned short pairs_[NUM_PAIRS][2];
  float floatValue_;
  SmartPtr<EncoderSnapShots> encoderSnapShots_;
};

}  // namespace ORXBASE_NAMESPACE
