#include "OrxBase/scan/ScanPtCodeInterf.h"

#include "OrxBase/scan/PointRounding_p.h"

namespace Orxv4m8p0i23502t0 {

using namespace pointrounding;

namespace {

// Data modes; see ScanPtCodeInfo.h.
constexpr int DISTANCE_VALUES = 0;
constexpr int RAW_VALUES = 1;
constexpr int RAW_RELATIVE_VALUES = 2;

// Integer distances and phases are 10000 times smaller units than the
// floating-point forms.
constexpr double FLOAT_UNIT_FROM_INT_UNIT = 0.0001;
constexpr double INT_UNIT_FROM_FLOAT_UNIT = 10000.0;

// Below this, round(f * this) is 0 and f cannot code a distance.
constexpr double FACTOR_RESOLUTION = 100000.0;

constexpr unsigned CHANNELS = 5;

// The data mode of the parameters, or -1 when there are none.
int dataModeOf(const ScanPtCodeInfo* info) noexcept { return info ? info->getDataMode() : -1; }

bool isKnownDataMode(int mode) noexcept { return mode == DISTANCE_VALUES || mode == RAW_VALUES || mode == RAW_RELATIVE_VALUES; }

// The parameters of one call, read once into registers: the outputs are
// written by reference and could otherwise force a reload after each store.
struct Parameters {
  explicit Parameters(const ScanPtCodeInfo& info) noexcept
      : k(info.getRawDistFact()), range(info.getRawDistRange()), o(info.getDistOffset()), f(info.getDistFactor()) {}
  SVec5d<double> k;
  SVec5d<int> range;
  double o;
  double f;
};

}  // namespace

ScanPtCodeInterf::ScanPtCodeInterf(const ScanPtCodeInfo* codeInfo) noexcept : phaseRefVal_{}, codeInfo_(codeInfo) {}

double ScanPtCodeInterf::referenceOf(unsigned channel) const noexcept {
  return channel < 3 ? static_cast<double>(phaseRefVal_[channel]) : 0.0;
}

bool ScanPtCodeInterf::decodeDistance(const int& coded, int& distance) const noexcept {
  const int mode = dataModeOf(codeInfo_);
  if (!isKnownDataMode(mode)) return false;
  if (mode == DISTANCE_VALUES) {
    distance = coded;
    return true;
  }
  distance = intFromRounding(static_cast<double>(coded) * codeInfo_->getDistFactor() + codeInfo_->getDistOffset());
  return true;
}

bool ScanPtCodeInterf::decodeDistance(const int& coded, double& distance) const noexcept {
  int decoded;
  if (!decodeDistance(coded, decoded)) return false;
  distance = static_cast<double>(decoded) * FLOAT_UNIT_FROM_INT_UNIT;
  return true;
}

bool ScanPtCodeInterf::codeDistance(const int& distance, int& coded) const noexcept {
  const int mode = dataModeOf(codeInfo_);
  if (!isKnownDataMode(mode)) return false;
  if (mode == DISTANCE_VALUES) {
    coded = distance;
    return true;
  }
  const double f = codeInfo_->getDistFactor();
  if (roundHalfAwayFromZero(f * FACTOR_RESOLUTION) == 0.0) return false;
  coded = intFromRounding((static_cast<double>(distance) - codeInfo_->getDistOffset()) / f);
  return true;
}

bool ScanPtCodeInterf::codeDistance(const double& distance, int& coded) const noexcept {
  const int intDistance = intFromRounding(distance * INT_UNIT_FROM_FLOAT_UNIT);
  return codeDistance(intDistance, coded);
}

bool ScanPtCodeInterf::decodeRawDist(const int& coded, int& rawDistance) const noexcept {
  const int mode = dataModeOf(codeInfo_);
  if (!isKnownDataMode(mode)) return false;
  if (mode != DISTANCE_VALUES) {
    rawDistance = coded;
    return true;
  }
  rawDistance = intFromRounding((static_cast<double>(coded) - codeInfo_->getDistOffset()) / codeInfo_->getDistFactor());
  return true;
}

bool ScanPtCodeInterf::codeRawDist(const int& rawDistance, int& coded) const noexcept {
  const int mode = dataModeOf(codeInfo_);
  if (!isKnownDataMode(mode)) return false;
  if (mode != DISTANCE_VALUES) {
    coded = rawDistance;
    return true;
  }
  coded = intFromRounding(static_cast<double>(rawDistance) * codeInfo_->getDistFactor() + codeInfo_->getDistOffset());
  return true;
}

bool ScanPtCodeInterf::decodePhases(const SVec5d<unsigned short>& coded, SVec5d<int>& phases) const noexcept {
  const int mode = dataModeOf(codeInfo_);
  if (!isKnownDataMode(mode)) return false;
  const Parameters p(*codeInfo_);
  SVec5d<int> result;
  for (unsigned i = 0; i < CHANNELS; ++i) {
    const double c = static_cast<double>(coded[i]);
    if (mode == DISTANCE_VALUES) {
      result[i] = intFromRounding(c * p.k[i]);
    } else if (mode == RAW_VALUES) {
      result[i] = intFromRounding(c * p.k[i] * p.f + p.o);
    } else {
      // Wrapped into the period whose distances start at 0; the test uses
      // the distance of the unwrapped value.
      const double range = static_cast<double>(p.range[i]);
      double v = c * p.k[i] - referenceOf(i);
      const double e = p.f * v + p.o;
      if (e < 0.0) {
        v = v + range;
      } else if (e >= range * p.f) {
        v = v - range;
      }
      result[i] = intFromRounding(v * p.f + p.o);
    }
  }
  phases = result;
  return true;
}

bool ScanPtCodeInterf::decodePhases(const SVec5d<unsigned short>& coded, SVec5d<double>& phases) const noexcept {
  SVec5d<int> decoded;
  if (!decodePhases(coded, decoded)) return false;
  for (unsigned i = 0; i < CHANNELS; ++i) phases[i] = static_cast<double>(decoded[i]) * FLOAT_UNIT_FROM_INT_UNIT;
  return true;
}

bool ScanPtCodeInterf::codePhases(const SVec5d<int>& phases, SVec5d<unsigned short>& coded) const noexcept {
  const int mode = dataModeOf(codeInfo_);
  if (!isKnownDataMode(mode)) return false;
  const Parameters p(*codeInfo_);
  SVec5d<unsigned short> result;
  for (unsigned i = 0; i < CHANNELS; ++i) {
    const double d = static_cast<double>(phases[i]);
    if (mode == DISTANCE_VALUES) {
      result[i] = codedFromRounding(d / p.k[i]);
      continue;
    }
    const double range = static_cast<double>(p.range[i]);
    double v = roundHalfAwayFromZero((d - p.o) / p.f);
    if (mode == RAW_VALUES) {
      if (v < 0.0) v = v + range;
    } else {
      v = v + referenceOf(i);
      if (v < 0.0) {
        v = v + range;
      } else if (v >= range) {
        v = v - range;
      }
    }
    result[i] = codedFromRounding(v / p.k[i]);
  }
  coded = result;
  return true;
}

bool ScanPtCodeInterf::codePhases(const SVec5d<double>& phases, SVec5d<unsigned short>& coded) const noexcept {
  SVec5d<int> intPhases;
  for (unsigned i = 0; i < CHANNELS; ++i) intPhases[i] = intFromRounding(phases[i] * INT_UNIT_FROM_FLOAT_UNIT);
  return codePhases(intPhases, coded);
}

bool ScanPtCodeInterf::decodeRawPhases(const SVec5d<unsigned short>& coded, SVec5d<int>& rawPhases) const noexcept {
  const int mode = dataModeOf(codeInfo_);
  if (!isKnownDataMode(mode)) return false;
  const Parameters p(*codeInfo_);
  SVec5d<int> result;
  for (unsigned i = 0; i < CHANNELS; ++i) {
    const double c = static_cast<double>(coded[i]);
    const double range = static_cast<double>(p.range[i]);
    if (mode == DISTANCE_VALUES) {
      // The stored value is a distance: back to a raw value, without k.
      double v = roundHalfAwayFromZero((c - p.o) / p.f);
      if (v < 0.0) v = v + range;
      result[i] = intFromInt64(int64FromWhole(v));
    } else if (mode == RAW_VALUES) {
      result[i] = intFromRounding(c * p.k[i]);
    } else {
      double v = c * p.k[i] - referenceOf(i);
      if (v < 0.0) v = v + range;
      result[i] = intFromRounding(v);
    }
  }
  rawPhases = result;
  return true;
}

bool ScanPtCodeInterf::codeRawPhases(const SVec5d<int>& rawPhases, SVec5d<unsigned short>& coded) const noexcept {
  const int mode = dataModeOf(codeInfo_);
  if (!isKnownDataMode(mode)) return false;
  const Parameters p(*codeInfo_);
  SVec5d<unsigned short> result;
  for (unsigned i = 0; i < CHANNELS; ++i) {
    const double r = static_cast<double>(rawPhases[i]);
    if (mode == DISTANCE_VALUES) {
      result[i] = codedFromRounding((r * p.f + p.o) / p.k[i]);
    } else if (mode == RAW_VALUES) {
      result[i] = codedFromRounding(r / p.k[i]);
    } else {
      // An integer sum, wrapped from above only; 64 bits so that it cannot
      // overflow.
      const std::int64_t reference = i < 3 ? phaseRefVal_[i] : 0;
      std::int64_t v = std::int64_t{rawPhases[i]} + reference;
      if (v >= p.range[i]) v = v - p.range[i];
      result[i] = codedFromRounding(static_cast<double>(v) / p.k[i]);
    }
  }
  coded = result;
  return true;
}

}  // namespace Orxv4m8p0i23502t0
