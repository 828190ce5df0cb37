// SimulatedRoom: the scene that `orxscan simulate` measures in place of a
// real scanner's surroundings: a closed box-shaped room around the scanner,
// each of its six surfaces with a reflectance pattern of its own.
//
// Distances are in metres from the scanner's centre, which lies inside the
// room; directions are unit vectors (x, y horizontal, z up).
#pragma once

#include <array>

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

}  // namespace orxscan
