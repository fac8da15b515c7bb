// water_box: an actor that stands for a volume of water, a box given by
// three vectors (B is the water's up, its length the half depth). At set-up
// it makes two box triggers, the volume and a surface one unit thick, and
// hands each to the water events (the entity interfaces, through
// scene_entity_world.water_trigger_made), which file their callbacks on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor.h"

// The two trigger boxes a water box asks for.
struct water_box_frames {
  vector3d water_b;          // the volume's second vector
  vector3d water_offset;     // from the owner
  bool water_has_offset;
  vector3d surface_b;        // water_b normalised: one unit thick
  vector3d surface_offset;
};

// A box shallower than 10 whose up leans from the vertical (B·up < 0.95) in
// a region whose water type is 0 becomes 10 deep, moved down so that its top
// stays where it was. The surface trigger sits at the original B (plus that
// move).
water_box_frames water_box_compute_frames(const vector3d& b, bool region_exists, uint32_t region_flags);

class water_box : public actor {
  MASH_CLASS_GLUE(water_box, "water_box", actor)

 public:
  explicit water_box(mash_in_place_t t) : actor(t) {}
  ~water_box() override;

  void post_unmash() override;
  void release_members() override;
  void setup(uint32_t arg) override;

  bool is_water_box() const override { return true; }
  uint32_t get_object_size() const override { return get_size(); }

  // Bit 7 of the primary region's flags (the owning conglomerate's for a
  // member); 0 without a region.
  uint32_t get_water_type();
  float get_water_height(const vector3d& point) const;

  // The four tests water boxes add; false while the trigger is missing.
  virtual bool water_contains_point(const vector3d& point) const;
  virtual bool water_contains_entity(entity_base* e) const;
  virtual bool surface_contains_point(const vector3d& point) const;
  virtual bool surface_contains_entity(entity_base* e) const;

  uint32_t water_trigger;    // 232: the trigger's handle, made at set-up
  uint32_t surface_trigger;  // 236
  vector3d axis_a;           // 240
  vector3d axis_b;           // 252
  vector3d axis_c;           // 264
  uint32_t reserved;         // 276

 private:
  region* water_region();
  void delete_triggers();
};
static_assert(sizeof(water_box) == 280);
static_assert(offsetof(water_box, axis_a) == 240);
static_assert(offsetof(water_box, axis_b) == 252);
static_assert(offsetof(water_box, reserved) == 276);
