// keld_base: the base of every object that scripts and the event system
// address by entity handle (world entities, cameras, triggers, the app
// object, script controllers, mission data). It holds the object's handle
// and a fixed row of type tests that code asks instead of casting.
#pragma once

#include <cstddef>
#include <cstdint>

#include "entity/handles/entity_handle.h"
#include "resources/classes/mash_class_glue.h"

class keld_base : public mash_virtual_base {
  MASH_CLASS(keld_base, "keld_base", mash_virtual_base)

 public:
  // Takes a fresh handle (0 when the table is exhausted).
  keld_base();
  ~keld_base() override;

  keld_base(const keld_base&) = delete;
  keld_base& operator=(const keld_base&) = delete;

  // mash operations
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  // Type tests, in their fixed order. Each class answers true for its own
  // test and inherits the true answers of its bases.
  virtual bool is_keld_base() const { return true; }
  virtual bool is_entity_base() const { return false; }
  virtual bool is_entity() const { return false; }
  virtual bool is_actor() const { return false; }
  virtual bool is_conglomerate() const { return false; }
  virtual bool is_conglomerate_clone() const { return false; }
  virtual bool is_dynamic_conglomerate_clone() const { return false; }
  virtual bool is_grenade() const { return false; }
  virtual bool is_beam() const { return false; }
  virtual bool is_particle_generator() const { return false; }
  virtual bool is_polytube() const { return false; }
  virtual bool is_sky() const { return false; }
  virtual bool is_sign() const { return false; }
  virtual bool is_web_wall() const { return false; }
  virtual bool is_marker() const { return false; }
  virtual bool is_ai_cover_marker() const { return false; }
  virtual bool is_anchor_marker() const { return false; }
  virtual bool is_line_marker_base() const { return false; }
  virtual bool is_line_anchor() const { return false; }
  virtual bool is_camera() const { return false; }
  virtual bool is_game_camera() const { return false; }
  virtual bool is_tavik_camera() const { return false; }
  virtual bool is_quellan_camera() const { return false; }
  virtual bool is_animated_camera() const { return false; }
  virtual bool is_light_source() const { return false; }
  virtual bool is_door() const { return false; }
  virtual bool is_spare_kind_a() const { return false; }
  virtual bool is_trigger() const { return false; }
  virtual bool is_box_trigger() const { return false; }
  virtual bool is_sphere_trigger() const { return false; }
  virtual bool is_double_sphere_trigger() const { return false; }
  virtual bool is_spare_kind_b() const { return false; }
  virtual bool is_vehicle() const { return false; }
  virtual bool is_water_box() const { return false; }
  virtual bool is_spare_kind_c() const { return false; }
  virtual bool is_spare_kind_d() const { return false; }
  virtual bool is_fight_group() const { return false; }
  virtual bool is_fakir() const { return false; }
  virtual bool is_script_instance_shadow() const { return false; }
  virtual bool is_script_controller() const { return false; }
  virtual bool is_mission_progression_data() const { return false; }
  virtual bool is_mission_stage_data() const { return false; }
  virtual bool is_mission_objective_data() const { return false; }
  virtual bool is_finger_of_god() const { return false; }

  // Releases the handle; with mode 1 an entity_base also settles the memory
  // of its image (see release_members). The destructor uses mode 0.
  void tear_down(int mode);


  uint32_t handle;  // the object's entity handle, 0 when it has none
};

static_assert(sizeof(keld_base) == 8);
static_assert(offsetof(keld_base, handle) == 4);
