#pragma once
// Hand-placed and generated points of interest of a region (road, roof and
// wall points), loaded in place inside the region's pathfinding data and
// kept in its list of points. A wall point carries nine more floats as
// stored. The kind code of each class is written by post_unmash, whatever
// the image held, except the ped-spawn bit (0x10) of the stored word.

#include <cstdint>

#include "core/math/vector3d.h"
#include "resources/classes/mash_class_glue.h"

inline constexpr uint32_t region_point_kind_road = 0;
inline constexpr uint32_t region_point_kind_roof = 1;
inline constexpr uint32_t region_point_kind_wall = 2;
inline constexpr uint32_t region_point_kind_hand_selected_roof = 4;
inline constexpr uint32_t region_point_kind_hand_selected_wall = 5;

// Abstract: the glue's in-place construction is the derived classes'.
class base_region_point : public mash_virtual_base {
 public:
  using mash_base_class = mash_virtual_base;
  static constexpr const char* mash_class_name = "base_region_point";
  static constexpr uint32_t mash_class_hash = ::mash_name_hash("base_region_point");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return ::mash_chain_has<mash_virtual_base>(hash); }
  uint32_t get_size() const override { return 20; }
  explicit base_region_point(::mash_in_place_t in_place) : mash_virtual_base(in_place) {}
  base_region_point() {}
  // A new object of the same class with the position, the kind code and
  // (for wall points) the nine floats; the caller owns it.
  virtual base_region_point* clone() const = 0;

  vector3d position;
  uint32_t kind;
};
static_assert(sizeof(base_region_point) == 20);
static_assert(offsetof(base_region_point, position) == 4);
static_assert(offsetof(base_region_point, kind) == 16);

class region_road_point : public base_region_point {
  MASH_CLASS(region_road_point, "region_road_point", base_region_point)
 public:
  region_road_point() {}
  void post_unmash() override;
  base_region_point* clone() const override;
};
static_assert(sizeof(region_road_point) == 20);

class region_roof_point : public base_region_point {
  MASH_CLASS(region_roof_point, "region_roof_point", base_region_point)
 public:
  region_roof_point() {}
  void post_unmash() override;
  base_region_point* clone() const override;
};
static_assert(sizeof(region_roof_point) == 20);

class hand_selected_region_roof_point : public region_roof_point {
  MASH_CLASS(hand_selected_region_roof_point, "hand_selected_region_roof_point", region_roof_point)
 public:
  hand_selected_region_roof_point() {}
  void post_unmash() override;
  base_region_point* clone() const override;
};
static_assert(sizeof(hand_selected_region_roof_point) == 20);

class region_wall_point : public base_region_point {
  MASH_CLASS(region_wall_point, "region_wall_point", base_region_point)
 public:
  region_wall_point() {}
  void post_unmash() override;
  base_region_point* clone() const override;

  float extra[9];  // as stored
};
static_assert(sizeof(region_wall_point) == 56);
static_assert(offsetof(region_wall_point, extra) == 20);

class hand_selected_region_wall_point : public region_wall_point {
  MASH_CLASS(hand_selected_region_wall_point, "hand_selected_region_wall_point", region_wall_point)
 public:
  hand_selected_region_wall_point() {}
  void post_unmash() override;
  base_region_point* clone() const override;
};
static_assert(sizeof(hand_selected_region_wall_point) == 56);

// Binds the five classes to the class registry (the world's start-up).
void bind_region_point_mash_classes();
