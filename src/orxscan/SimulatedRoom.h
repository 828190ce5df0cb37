// SimulatedRoom: the scene that `orxscan simulate` measures in place of a
// real scanner's surroundings: a closed box-shaped room around the scanner,
// each of its six surfaces with a reflectance pattern of its own.
//
// Distances are in metres from the scanner's centre, which lies inside the
// room; directions are unit vectors (x, y horizontal, z up).
#pragma once

#include <algorithm>
#include <array>
#include <limits>

namespace orxscan {

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// The direction of vertical angle theta (π/2 straight up) and horizontal
// angle phi.
Vec3 directionFromAngles(double theta, double phi);

class SimulatedRoom {
 public:
  // The walls at minCorner and maxCorner; the origin must lie strictly inside.
  SimulatedRoom(const Vec3& minCorner, const Vec3& maxCorner) : min_(minCorner), max_(maxCorner) {}
  // A room of 9 m x 8 m x 4 m, the scanner 1.5 m above the floor and off
  // centre so that no two walls are at the same distance.
  static SimulatedRoom standard();

  struct Hit {
    double distance = 0.0;
    // 0 ... 5: the -x, +x, -y, +y, -z (floor), +z (ceiling) surface.
    int surface = 0;
    Vec3 point;
  };
  // Where the ray from the origin along the direction (not zero) leaves the
  // room.
  Hit intersect(const Vec3& direction) const noexcept;
  // The reflectance (0 ... 1) of a point on a surface: a base value per
  // surface with a chequer pattern of half-metre tiles.
  double reflectanceAt(const Hit& hit) const noexcept;
  // The distance of a point from the nearest surface (0 on a wall).
  double distanceFromSurfaces(const Vec3& p) const noexcept;

  const Vec3& getMinCorner() const noexcept { return min_; }
  const Vec3& getMaxCorner() const noexcept { return max_; }

 private:
  Vec3 min_;
  Vec3 max_;
};

// The two that the simulated scanner asks for every point, inline.
inline SimulatedRoom::Hit SimulatedRoom::intersect(const Vec3& d) const noexcept {
  Hit hit;
  hit.distance = std::numeric_limits<double>::infinity();
  // The nearest wall, the first axis of equal distances winning, an axis
  // the ray does not move along never. Selected rather than branched to:
  // which axis is nearest changes from one ray to the next.
  const auto axis = [&hit](int index, double dir, double lo, double hi) {
    const bool positive = dir > 0.0;
    const double quotient = (positive ? hi : lo) / dir;
    const double t = dir == 0.0 ? std::numeric_limits<double>::infinity() : quotient;
    const bool nearer = t < hit.distance;
    hit.surface = nearer ? 2 * index + (positive ? 1 : 0) : hit.surface;
    hit.distance = std::min(hit.distance, t);
  };
  axis(0, d.x, min_.x, max_.x);
  axis(1, d.y, min_.y, max_.y);
  axis(2, d.z, min_.z, max_.z);
  hit.point = {d.x * hit.distance, d.y * hit.distance, d.z * hit.distance};
  return hit;
}

inline double SimulatedRoom::reflectanceAt(const Hit& hit) const noexcept {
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

}  // namespace orxscan
