#include "SimulatedRoom.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orxscan {

Vec3 directionFromAngles(double theta, double phi) {
  const double c = std::cos(theta);
  return {c * std::cos(phi), c * std::sin(phi), std::sin(theta)};
}

SimulatedRoom SimulatedRoom::standard() { return SimulatedRoom({-4.0, -3.0, -1.5}, {5.0, 5.0, 2.5}); }

SimulatedRoom::Hit SimulatedRoom::intersect(const Vec3& d) const noexcept {
  const double dir[3] = {d.x, d.y, d.z};
  const double lo[3] = {min_.x, min_.y, min_.z};
  const double hi[3] = {max_.x, max_.y, max_.z};
  Hit hit;
  hit.distance = std::numeric_limits<double>::infinity();
  // The nearest wall, the first axis of equal distances winning, an axis
  // the ray does not move along never. Selected rather than branched to:
  // which axis is nearest changes from one ray to the next.
  for (int axis = 0; axis < 3; ++axis) {
    const bool positive = dir[axis] > 0.0;
    const double quotient = (positive ? hi[axis] : lo[axis]) / dir[axis];
    const double t = dir[axis] == 0.0 ? std::numeric_limits<double>::infinity() : quotient;
    const bool nearer = t < hit.distance;
    hit.distance = nearer ? t : hit.distance;
    hit.surface = nearer ? 2 * axis + (positive ? 1 : 0) : hit.surface;
  }
  hit.point = {d.x * hit.distance, d.y * hit.distance, d.z * hit.distance};
  return hit;
}

double SimulatedRoom::reflectanceAt(const Hit& hit) const noexcept {
  static constexpr double BASE[6] = {0.55, 0.70, 0.45, 0.80, 0.30, 0.90};
  const Vec3& p = hit.point;
  // The two coordinates that run along the surface.
  double u = p.x;
  double v = p.y;
  if (hit.surface < 2)
    u = p.z;
  else if (hit.surface < 4)
    v = p.z;
  // floor(c / 0.5) as an integer: the truncation, one less below zero
  // where it is not whole (the coordinates of a hit are finite and small).
  const auto tile = [](double c) {
    const double q = c / 0.5;
    const auto t = static_cast<long>(q);
    return t - (q < static_cast<double>(t) ? 1 : 0);
  };
  const bool dark = ((tile(u) + tile(v)) & 1) != 0;
  return BASE[hit.surface] * (dark ? 0.6 : 1.0);
}

double SimulatedRoom::distanceFromSurfaces(const Vec3& p) const noexcept {
  return std::min({std::abs(p.x - min_.x), std::abs(p.x - max_.x), std::abs(p.y - min_.y), std::abs(p.y - max_.y),
                   std::abs(p.z - min_.z), std::abs(p.z - max_.z)});
}

}  // namespace orxscan
