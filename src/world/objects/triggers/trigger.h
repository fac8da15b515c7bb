#pragma once
// A trigger: an invisible volume that reports characters entering and
// leaving it. Triggers are keld_base objects (a handle, events raised on
// them) but no entities: no transform, no rendering, no interfaces. Every
// trigger registers with the trigger manager when it is made and leaves it
// when it goes; the manager does all per-frame detection and raises ENTER and
// LEAVE through notify_enter / notify_leave.
//
// The base class is shapeless: it contains nothing, sits at the origin and
// has no radius, so the manager never files it. box_trigger gives it a shape.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/model/keld_base.h"

class trigger : public keld_base {
 public:
  // Flag bits.
  static constexpr uint32_t flag_active = 0x1;
  static constexpr uint32_t flag_use_any_char = 0x2;       // every character is tested; keeps occupants
  static constexpr uint32_t flag_multiple_entrance = 0x4;  // ENTER and LEAVE per entity; keeps occupants
  static constexpr uint32_t flag_sees_dead_people = 0x8;
  static constexpr uint32_t flag_occupied = 0x10;          // in the manager's occupied list
  static constexpr uint32_t flag_extended_events = 0x20;   // EXTENDED_ENTER / EXTENDED_LEAVE follow
  static constexpr uint32_t flag_member_mark = 0x80;       // made from a conglomerate member's data
  static constexpr uint32_t flag_entity_mark = 0x100;      // made from an entity's own data
  static constexpr uint32_t flag_chain_on_conglomerate = 0x200;
  static constexpr uint32_t flag_attached = 0x400;         // linked into an entity's trigger chain
  static constexpr uint32_t flag_queued_refile = 0x800;    // in the manager's refile list
  static constexpr uint32_t flag_script_locked = 0x1000;
  static constexpr uint32_t flag_water = 0x2000;
  static constexpr uint32_t flag_construction_mark = 0x4000;  // the constructor's second argument
  static constexpr uint32_t flag_in_hero_index = 0x40000000;
  static constexpr uint32_t flag_in_any_char_index = 0x80000000;
  static constexpr uint32_t flags_keep_occupants = flag_use_any_char | flag_multiple_entrance;

  static constexpr uint32_t mash_class_hash = mash_name_hash("trigger");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  uint32_t get_size() const override { return sizeof(trigger); }

  // Active, every link and word 0, the mark in flag 0x4000; registered with
  // the trigger manager (when there is one).
  explicit trigger(string_hash trigger_id, bool mark = false);
  // Leaves its entity's chain (when still attached) and the manager, and
  // frees the occupant list.
  ~trigger() override;

  bool is_trigger() const override { return true; }

  // ---- the shape, answered by the subclasses ----
  // Whether the segment a -> b meets the volume (a fast mover's test).
  virtual bool segment_test(const vector3d& a, const vector3d& b) const { return false; }
  // Entering.
  virtual bool contains_point(const vector3d& p) const { return false; }
  // Staying inside (a volume may be larger for leaving than for entering).
  virtual bool still_contains_point(const vector3d& p) const { return false; }
  virtual float get_radius() const { return 0.0f; }
  // The trigger's centre in the world; the origin for a shapeless trigger.
  virtual vector3d get_abs_position() const { return vector3d(0.0f, 0.0f, 0.0f); }
  virtual void set_position(const vector3d& position) {}
  // Centre from the owner and the offset.
  virtual void update_position() {}
  virtual bool has_owner() const { return false; }
  virtual uint32_t get_owner() const { return 0; }

  // ---- events, raised on this trigger's handle ----
  // "ENTER", then with flag 0x20 the script event EXTENDED_ENTER(entity)
  // about the last entity.
  void notify_enter();
  // "LEAVE", then with flag 0x20 EXTENDED_LEAVE(entity).
  void notify_leave();

  // ---- occupants (under the occupant lock) ----
  // True when occupied, keeping occupants, the handle resolves and the list
  // holds it.
  bool has_occupant(uint32_t entity_handle) const;
  // Appends, making the list on first use.
  void add_occupant(uint32_t entity_handle);

  bool has_flag(uint32_t bits) const { return (flags & bits) != 0; }

  // Into (out of) the trigger chain of the entity, or of its conglomerate
  // owner; see trigger_attach_to_entity.
  void attach_to_entity(uint32_t entity_handle);
  void detach_from_entity(uint32_t entity_handle);

  // ---- setters; each does nothing when the value does not change ----
  // The first five are the scripts' and change nothing while the trigger is
  // script locked (0x1000).
  // Off: the occupants are dropped (LEAVE as for their leaving) and the
  // trigger leaves the occupied list; either way it is refiled.
  void set_active(bool on);
  // Off: every occupant but the hero is dropped.
  void set_use_any_char(bool on);
  // On also turns use-any-character on; off leaves it on.
  void set_multiple_entrance(bool on);
  // Off: the dead occupants are dropped.
  void set_sees_dead_people(bool on);
  void set_uses_extended_events(bool on);
  void set_script_locked(bool on) { set_flag(flag_script_locked, on); }
  void set_water(bool on) { set_flag(flag_water, on); }
  void set_member_mark(bool on) { set_flag(flag_member_mark, on); }
  void set_entity_mark(bool on) { set_flag(flag_entity_mark, on); }

  // ---- fields, in order ----
  trigger* occupied_prev;
  trigger* occupied_next;
  trigger* all_prev;
  trigger* all_next;
  trigger* refile_prev;
  trigger* refile_next;
  uint32_t id;             // string_hash of the trigger's name
  uint32_t flags;
  trigger* chain_next;     // next trigger of the same entity's chain
  uint32_t chain_holder;   // entity whose chain holds this trigger (owner or its conglomerate)
  std::vector<uint32_t>* occupants;  // entity handles in order of entry; made on first use
  uint32_t last_entity;    // the entity that last entered or left

 private:
  void set_flag(uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; }
  bool script_may_set(uint32_t bit, bool on) const {
    return !(flags & flag_script_locked) && ((flags & bit) != 0) != on;
  }
  void make_occupant_list();
  // Raises LEAVE once per entity (last entity set before each), or once
  // about the last entity when `each` is false and the list is not empty;
  // stops when a callback deletes this trigger.
  void raise_leaves(const std::vector<uint32_t>& left, bool each);
};

// The names the cameras' and scripts' callers know the two notices by.
inline void trigger_raise_enter(trigger& t) { t.notify_enter(); }
inline void trigger_raise_leave(trigger& t) { t.notify_leave(); }

// Where an owned shape sits: the owner's world position plus the offset, or
// the offset itself when the owner does not resolve.
vector3d trigger_owner_centre(uint32_t owner_handle, const vector3d& offset);

// The process-wide lock of every trigger's occupant list.
recursive_lock& trigger_occupant_lock();
