/*
 * Turns beam angles into unit directions and measures how far points miss the room's wall planes.
 */
#include "SimulatedRoom.h"

#include <algorithm>
#include <cmath>

namespace orxscan {

Vec3 directionFromAngles(double theta, double phi) {
  // Horizontal share of the unit length, shrinking towards the vertical.
  const double c = std::cos(theta);
  return {c * std::cos(phi), c * std::sin(phi), std::sin(theta)};
}

SimulatedRoom SimulatedRoom::standard() { return SimulatedRoom({-4.0, -3.0, -1.5}, {5.0, 5.0, 2.5}); }

double SimulatedRoom::distanceFromSurfaces(const Vec3& p) const noexcept {
  // Unsigned on either side of a wall; the standard room's origin gives 1.5, from the floor.
  return std::min({std::abs(p.x - min_.x), std::abs(p.x - max_.x), std::abs(p.y - min_.y), std::abs(p.y - max_.y),
                   std::abs(p.z - min_.z), std::abs(p.z - max_.z)});
}

}  // namespace orxscan
