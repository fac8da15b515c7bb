// standing_interface (interface type 2, answers "actor"): keeps an actor on
// the ground. It knows how high above the floor the actor's origin sits (the
// floor offset), whether the actor stands this frame, the entity it stands on
// (its standing parent, to which the owner is parented so it rides along) and
// the floor found last. Each frame the standing job calls frame_update for
// every interface the job filter lets through; states call manage_standing
// directly (often through standing_update_fixed_step) to settle an actor now.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "interfaces/base/actor_interface.h"
#include "interfaces/base/interfaces_ai.h"

class entity_base;
struct physical_interface;

// A floor hit as the floor queries report it: the kind byte of the geometry
// hit (top bit a marker), the surface word of a kind-15 hit, the entity hit
// (0 for the static world) and the hit geometry's box for the face rule.
struct standing_floor_hit {
  uint8_t kind;
  uint8_t pad_[3];
  int32_t surface;     // kind 15: the surface id itself
  uint32_t entity;     // entity handle of what was hit, 0 for none
  vector3d point;      // the contact point
  vector3d box_centre; // the hit geometry's box
  // Kinds 4 and 6: three u16 scaled by 70/65535 per unit; kinds 5, 7-9: floats.
  uint16_t half_extents_u16[3];
  uint16_t pad2_;
  vector3d half_extents;
  // The geometry's surface table: face +x, -x, +y, -y, +z, -z to an id.
  int32_t face_surface[6];
};

class standing_interface : public actor_interface {
  MASH_CLASS_GLUE(standing_interface, "standing_interface", actor_interface)

 public:

  // ---- flag word ----
  static constexpr uint32_t flag_allow_manage = 1u << 0;      // "ALLOW_MANAGE_STANDING"
  static constexpr uint32_t flag_standing = 1u << 1;
  static constexpr uint32_t flag_was_standing = 1u << 2;
  static constexpr uint32_t flag_adv_standing = 1u << 3;      // "ALLOW_ADV_STANDING"
  static constexpr uint32_t flag_uses_render_scale = 1u << 4; // "FLOOR_OFFSET_USES_RENDER_SCALE"
  static constexpr uint32_t flag_force_snap = 1u << 5;
  static constexpr uint32_t flag_adv_stand_test = 1u << 6;
  static constexpr uint32_t flag_7 = 1u << 7;  // cleared every frame; what it means is not known
  static constexpr uint32_t flag_allow_swimming = 1u << 9;    // "ALLOW_SWIMMING"
  static constexpr uint32_t flag_adv_surface_sweep = 1u << 10;
  static constexpr uint32_t flag_no_snap = 1u << 11;
  static constexpr uint32_t flag_not_job_managed = 1u << 12;
  static constexpr uint32_t flag_simple = 1u << 13;           // "SIMPLE_STANDING"
  static constexpr uint32_t flag_manage_animation_driven = 1u << 14;
  static constexpr uint32_t flag_held = 1u << 15;
  static constexpr uint32_t flag_floor_extra = 1u << 16;
  // What a reset keeps: bits 0, 4, 13 and 17 up.
  static constexpr uint32_t kept_by_reset = 0xfffe2011u;

  static constexpr float no_floor_height = -10000.0f;
  static constexpr float min_floor_offset = 0.05f;

  // Not standing, no parent, surface -1, in the registry.
  standing_interface();
  explicit standing_interface(mash_in_place_t t) : actor_interface(t) {}
  ~standing_interface() override;

  void post_unmash() override;
  void release_members() override;

  uint32_t get_type_id() const override { return interface_type_standing; }
  uint32_t get_owner_level() const override { return 3; }

  bool get_num(string_hash name, float& out, uint32_t flags_word) override;
  bool set_num(string_hash name, float value, uint32_t flags_word) override;

  // The class's own operation after set_owner: two arguments, nothing done.
  virtual void unused_two_args(uint32_t, uint32_t) {}

  // ---- life cycle and accessors ----
  void reset();
  // The override, else 0.25 under body physics, else the owner's own; times
  // the owner's vertical render scale with bit 4. Stored and returned.
  float get_floor_offset();
  // The same for a caller that already holds the owner's physical interface
  // (null when the owner has none), which is then not looked up again.
  float get_floor_offset(const physical_interface* owners_physical);
  // The same without the override, the cache and the render scale.
  float get_base_floor_offset() const;
  float get_base_floor_offset(const physical_interface* owners_physical) const;
  void set_floor_offset_override(float value) { floor_offset_override = value; }
  void set_hold_timer(float seconds);
  void clear_standing();
  bool is_standing() const { return (flags & flag_standing) != 0; }
  entity_base* get_standing_parent();
  void set_standing_parent(entity_base* e);

  // ---- managing ----
  // snap_limit < 0: no limit of the caller's.
  void manage_standing(float dt, bool forced, float snap_limit);
  // Whether the per-frame standing batch runs this interface's job.
  bool wanted_by_frame_job() const;
  // The standing job's body for one interface: the entity's time step from
  // the frame time, manage_standing (not forced, no limit), then a standing
  // owner's simple physical velocity loses its x and z.
  void frame_update(float frame_seconds);

  // The probes manage_standing dispatches to.
  void probe_floor_falling(float dt, bool forced, float snap_limit, physical_interface* pi, const vector3d& v,
                           bool gravity_on, const vector3d& g);
  void probe_floor_stand_test(float dt, bool forced, float snap_limit, physical_interface* pi, const vector3d& v,
                              bool gravity_on, const vector3d& g);
  void probe_surface_sweep(float dt, bool forced, float snap_limit, physical_interface* pi, const vector3d& v,
                           bool gravity_on, const vector3d& g);
  void probe_water_surface(float dt, bool forced, float snap_limit, physical_interface* pi, const vector3d& v,
                           bool gravity_on, const vector3d& g);
  void probe_body(physical_interface* pi);
  static int32_t surface_id_of_hit(const standing_floor_hit& hit);

  void set_bit(uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

  // ---- fields (after generic_interface's constructed flag and owner) ----
  vector3d floor_normal;        // 12
  float floor_offset_scale;     // 24 "FLOOR_OFFSET_SCALE"
  float floor_offset_override;  // 28
  float previous_floor_height;  // 32
  float floor_height;           // 36
  float floor_offset;           // 40
  uint32_t flags;               // 44
  float hold_timer;             // 48
  uint32_t standing_parent;     // 52 entity handle
  int32_t surface_id;           // 56
  uint32_t pad_60;
  recursive_lock lock;          // 64
};
static_assert(offsetof(standing_interface, floor_normal) == 12);
static_assert(offsetof(standing_interface, flags) == 44);
static_assert(offsetof(standing_interface, surface_id) == 56);
static_assert(offsetof(standing_interface, lock) == 64);
static_assert(sizeof(standing_interface) == 80);

// The snap decision of the falling probe: the floor height and normal found,
// the gap from the feet, the snap limit in force, the forced flag and the
// caller's limit, gravity and the velocity along the gravity direction.
bool standing_snap_decision(uint32_t flags, float floor_y, float normal_y, float gap, float limit, bool forced,
                            float snap_limit, bool gravity_on, float v_dot_g);

// Settles an actor at once: manage_standing with dt 0.01.
void standing_update_fixed_step(standing_interface* si, bool forced, float snap_limit);

// ---- the registry ----
std::vector<standing_interface*>* standing_interface_registry();
recursive_lock& standing_interface_registry_lock();
// A copy in registration order (empty without a registry).
std::vector<standing_interface*> standing_interface_registry_copy();

standing_interface* find_standing_interface(const entity_base* e);
standing_interface* create_standing_interface_on_demand(entity_base* e);

// What the physical interface's motion step reads and does: the flag word
// (0 without an interface), the entity stood on (get_standing_parent, null
// without), and a release (clear_standing and a null standing parent;
// nothing without an interface).
uint32_t standing_interface_flags_of(const entity_base* e);
entity_base* standing_interface_parent_of(entity_base* e);
void standing_interface_release(entity_base* e);

// Installs the standing interface's answer to the capsule floor clamp of
// the physics below.
// The capsule clamp's floor facts in the physical interface's answers,
// which physical_interface_install_services installs.
struct phys_interface_services;
void standing_interface_floor_answers(phys_interface_services& s);
