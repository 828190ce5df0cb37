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

// The operations below are the codec's; the members only forward to them.
// Being local to this file, they bind directly to one another and inline,
// which calls between exported members would not.

// The data mode of the parameters, or -1 when there are none.
int dataModeOf(const ScanPtCodeInfo* info) noexcept { return info ? info->getDataMode() : -1; }

bool isKnownDataMode(int mode) noexcept {
  return mode == DISTANCE_VALUES || mode == RAW_VALUES || mode == RAW_RELATIVE_VALUES;
}

// The parameters of one call, read once: the outputs are written by
// reference and could otherwise force a reload after each store.
struct Parameters {
  Parameters(const ScanPtCodeInfo& info, const SVec3d<int>& reference) noexcept
      : k(info.getRawDistFact()), range(info.getRawDistRange()), o(info.getDistOffset()), f(info.getDistFactor()) {
    for (unsigned i = 0; i < 3; ++i) p[i] = static_cast<double>(reference[i]);
    // The codec holds references for channels 0 to 2 only.
    p[3] = 0.0;
    p[4] = 0.0;
  }
  SVec5d<double> k;
  SVec5d<int> range;
  double p[CHANNELS];
  double o;
  double f;
};

bool decodeDistanceOf(const ScanPtCodeInfo* info, int coded, int& distance) noexcept {
  const int mode = dataModeOf(info);
  if (!isKnownDataMode(mode)) return false;
  if (mode == DISTANCE_VALUES) {
    distance = coded;
    return true;
  }
  distance = intFromRounding(static_cast<double>(coded) * info->getDistFactor() + info->getDistOffset());
  return true;
}

bool codeDistanceOf(const ScanPtCodeInfo* info, int distance, int& coded) noexcept {
  const int mode = dataModeOf(info);
  if (!isKnownDataMode(mode)) return false;
  if (mode == DISTANCE_VALUES) {
    coded = distance;
    return true;
  }
  const double f = info->getDistFactor();
  if (roundHalfAwayFromZero(f * FACTOR_RESOLUTION) == 0.0) return false;
  coded = intFromRounding((static_cast<double>(distance) - info->getDistOffset()) / f);
  return true;
}

// An int phase as the output wants it: as it is, or in the floating-point
// unit.
inline void store(int decoded, int& out) noexcept { out = decoded; }
inline void store(int decoded, double& out) noexcept {
  out = static_cast<double>(decoded) * FLOAT_UNIT_FROM_INT_UNIT;
}

// The five channels in one data mode; the mode is known, so each loop is
// without a branch on it. This is the per-point path: it reads the
// parameters in place rather than copying them, and writes every result
// straight to the output once (a detour through a temporary vector costs a
// stalled copy, whose wide load cannot be forwarded from narrow stores). An
// output that aliased the parameters would be the caller's error, as the
// parameters must not change while a codec uses them.
template <int MODE, class T>
void decodePhasesIn(const ScanPtCodeInfo& info, const SVec3d<int>& reference, const SVec5d<unsigned short>& coded,
                    SVec5d<T>& phases) noexcept {
  const SVec5d<double>& k = info.getRawDistFact();
  const double f = info.getDistFactor();
  const double o = info.getDistOffset();
  for (unsigned i = 0; i < CHANNELS; ++i) {
    const double c = static_cast<double>(coded[i]);
    if constexpr (MODE == DISTANCE_VALUES) {
      store(intFromRounding(c * k[i]), phases[i]);
    } else if constexpr (MODE == RAW_VALUES) {
      store(intFromRounding(c * k[i] * f + o), phases[i]);
    } else {
      // Wrapped into the period whose distances start at 0; the test uses
      // the distance of the unwrapped value. Channels 3 and 4 have no
      // reference of their own and use 0.
      const double range = static_cast<double>(info.getRawDistRange()[i]);
      const double p = i < 3 ? static_cast<double>(reference[i]) : 0.0;
      double v = c * k[i] - p;
      const double e = f * v + o;
      if (e < 0.0) {
        v = v + range;
      } else if (e >= range * f) {
        v = v - range;
      }
      store(intFromRounding(v * f + o), phases[i]);
    }
  }
}

template <class T>
bool decodePhasesOf(const ScanPtCodeInfo* info, const SVec3d<int>& reference, const SVec5d<unsigned short>& coded,
                    SVec5d<T>& phases) noexcept {
  const int mode = dataModeOf(info);
  if (mode == DISTANCE_VALUES) {
    decodePhasesIn<DISTANCE_VALUES>(*info, reference, coded, phases);
  } else if (mode == RAW_VALUES) {
    decodePhasesIn<RAW_VALUES>(*info, reference, coded, phases);
  } else if (mode == RAW_RELATIVE_VALUES) {
    decodePhasesIn<RAW_RELATIVE_VALUES>(*info, reference, coded, phases);
  } else {
    return false;
  }
  return true;
}

bool codePhasesOf(const ScanPtCodeInfo* info, const SVec3d<int>& reference, const SVec5d<int>& phases,
                  SVec5d<unsigned short>& coded) noexcept {
  const int mode = dataModeOf(info);
  if (!isKnownDataMode(mode)) return false;
  const Parameters p(*info, reference);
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
      v = v + p.p[i];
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

}  // namespace

ScanPtCodeInterf::ScanPtCodeInterf(const ScanPtCodeInfo* codeInfo) noexcept : phaseRefVal_{}, codeInfo_(codeInfo) {}

bool ScanPtCodeInterf::decodeDistance(const int& coded, int& distance) const noexcept {
  return decodeDistanceOf(codeInfo_, coded, distance);
}

bool ScanPtCodeInterf::decodeDistance(const int& coded, double& distance) const noexcept {
  int decoded;
  if (!decodeDistanceOf(codeInfo_, coded, decoded)) return false;
  distance = static_cast<double>(decoded) * FLOAT_UNIT_FROM_INT_UNIT;
  return true;
}

bool ScanPtCodeInterf::codeDistance(const int& distance, int& coded) const noexcept {
  return codeDistanceOf(codeInfo_, distance, coded);
}

bool ScanPtCodeInterf::codeDistance(const double& distance, int& coded) const noexcept {
  // Rounded to int units before the mode is looked at.
  const int intDistance = intFromRounding(distance * INT_UNIT_FROM_FLOAT_UNIT);
  return codeDistanceOf(codeInfo_, intDistance, coded);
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
  return decodePhasesOf(codeInfo_, phaseRefVal_, coded, phases);
}

bool ScanPtCodeInterf::decodePhases(const SVec5d<unsigned short>& coded, SVec5d<double>& phases) const noexcept {
  return decodePhasesOf(codeInfo_, phaseRefVal_, coded, phases);
}

bool ScanPtCodeInterf::codePhases(const SVec5d<int>& phases, SVec5d<unsigned short>& coded) const noexcept {
  return codePhasesOf(codeInfo_, phaseRefVal_, phases, coded);
}

bool ScanPtCodeInterf::codePhases(const SVec5d<double>& phases, SVec5d<unsigned short>& coded) const noexcept {
  SVec5d<int> intPhases;
  for (unsigned i = 0; i < CHANNELS; ++i) {
    intPhases[i] = intFromRounding(phases[i] * INT_UNIT_FROM_FLOAT_UNIT);
  }
  return codePhasesOf(codeInfo_, phaseRefVal_, intPhases, coded);
}

bool ScanPtCodeInterf::decodeRawPhases(const SVec5d<unsigned short>& coded, SVec5d<int>& rawPhases) const noexcept {
  const int mode = dataModeOf(codeInfo_);
  if (!isKnownDataMode(mode)) return false;
  const Parameters p(*codeInfo_, phaseRefVal_);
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
      double v = c * p.k[i] - p.p[i];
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
  const Parameters p(*codeInfo_, phaseRefVal_);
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
