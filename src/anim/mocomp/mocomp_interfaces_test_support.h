#pragma once
// Stand-in physical, standing and towing interfaces for the motion
// compensators' tests: a record per entity that has any of them, installed
// in the entity interfaces' table, als_owner (with the hero's answers of the
// same records there, and the AI's in als_ai_source) for the life of the
// object.

#include <vector>

#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/mocomp/mocomp_interfaces.h"

namespace mocomp_test {

class fake_interfaces {
 public:
  struct record {
    entity_base* entity = nullptr;
    bool physical = false;
    vector3d velocity{0.0f, 0.0f, 0.0f};
    bool physics_enabled = true;
    bool standing = false;
    uint32_t standing_flags = 0;
    bool towing = false;
    uint32_t towing_handle = 0;
    vector3d tow_offset{0.0f, 0.0f, 0.0f};
    vector3d attach_point{0.0f, 0.0f, 0.0f};
    float floor_offset = 0.0f;  // with standing
    bool player = false;
    bool no_local_collision = false;
    bool has_crawl_point = false;
    vector3d crawl_point{0.0f, 0.0f, 0.0f};
    entity_base* carry_partner = nullptr;
    entity_base* pending_target = nullptr;  // taken (cleared) by the first read
    // ---- the biped physics mocomp ----
    biped_physics* biped = nullptr;  // with physical: biped physics runs on this ragdoll

    // ---- the combat family ----
    bool line_attached = false;  // with player: a swing line is attached at line_anchor
    vector3d line_anchor{0.0f, 0.0f, 0.0f};
    int velocity_cancels = 0;  // calls of cancel_velocity
    int velocity_sets = 0;     // calls of set_velocity
    // ---- the synchronised pairs: the physical interface's flag word ----
    uint32_t physical_flags = 0;
  };

  fake_interfaces()
      : previous_(current()),
        installed_(als_owner, services()),
        hero_(als_owner, hero_services()),
        ai_(als_ai_source, ai_services()) {
    current() = this;
  }
  ~fake_interfaces() { current() = previous_; }
  fake_interfaces(const fake_interfaces&) = delete;
  fake_interfaces& operator=(const fake_interfaces&) = delete;

  // The entity's record, made on first use (with no interface yet).
  record& of(entity_base* e) {
    for (record& r : records_)
      if (r.entity == e) return r;
    records_.push_back(record{});
    records_.back().entity = e;
    return records_.back();
  }
  void give_physical(entity_base* e, const vector3d& velocity) {
    of(e).physical = true;
    of(e).velocity = velocity;
  }
  void give_standing(entity_base* e, uint32_t flags) {
    of(e).standing = true;
    of(e).standing_flags = flags;
  }
  // The towed entity's link to the towing one, and the towing entity's attach point.
  void tow(entity_base* towed, uint32_t towing_handle, const vector3d& offset) {
    of(towed).towing = true;
    of(towed).towing_handle = towing_handle;
    of(towed).tow_offset = offset;
  }
  void attach_at(entity_base* towing, const vector3d& point) {
    of(towing).towing = true;
    of(towing).attach_point = point;
  }

 private:
  static fake_interfaces*& current() {
    static fake_interfaces* the = nullptr;
    return the;
  }
  static record* find(entity_base* e) {
    if (!current()) return nullptr;
    for (record& r : current()->records_)
      if (r.entity == e) return &r;
    return nullptr;
  }
  static als_owner_services services() {
    als_owner_services s = als_owner();
    s.get_velocity = [](entity_base* e, vector3d* out) {
      record* r = find(e);
      if (!r || !r->physical) return false;
      *out = r->velocity;
      return true;
    };
    s.set_physics_enabled = [](entity_base* e, bool on) {
      record* r = find(e);
      if (!r || !r->physical) return false;
      r->physics_enabled = on;
      return true;
    };
    s.set_standing_flags = [](entity_base* e, uint32_t mask, bool on) {
      record* r = find(e);
      if (!r || !r->standing) return false;
      r->standing_flags = on ? (r->standing_flags | mask) : (r->standing_flags & ~mask);
      return true;
    };
    s.get_tow_link = [](entity_base* e, uint32_t* handle, vector3d* offset) {
      record* r = find(e);
      if (!r || !r->towing) return false;
      *handle = r->towing_handle;
      *offset = r->tow_offset;
      return true;
    };
    s.get_tow_attach_point = [](entity_base* e, vector3d* point) {
      record* r = find(e);
      if (!r || !r->towing) return false;
      *point = r->attach_point;
      return true;
    };
    s.get_physics_enabled = [](entity_base* e, bool* on) {
      record* r = find(e);
      if (!r || !r->physical) return false;
      *on = r->physics_enabled;
      return true;
    };
    s.get_floor_offset = [](entity_base* e, float* out) {
      record* r = find(e);
      if (!r || !r->standing) return false;
      *out = r->floor_offset;
      return true;
    };
    s.set_no_local_collision = [](entity_base* e, bool on) {
      record* r = find(e);
      if (!r || !r->player) return false;
      r->no_local_collision = on;
      return true;
    };
    s.get_crawl_point = [](entity_base* e, vector3d* out) {
      record* r = find(e);
      if (!r || !r->player || !r->has_crawl_point) return false;
      *out = r->crawl_point;
      return true;
    };
    // ---- the biped physics mocomp ----
    s.get_biped_physics = [](entity_base* e) -> biped_physics* {
      record* r = find(e);
      return r && r->physical ? r->biped : nullptr;
    };
    // ---- the combat family ----
    s.cancel_velocity = [](entity_base* e, vector3d direction, bool forced) {
      record* r = find(e);
      if (!r || !r->physical) return false;
      ++r->velocity_cancels;
      vector3d& v = r->velocity;
      if (vector3d_length_squared(direction) < 0.0001f) {
        v = vector3d(0.0f, 0.0f, 0.0f);
        return true;
      }
      const float along = vector3d_dot(v, direction) / vector3d_length_squared(direction);
      if (along > 0.0f || forced)
        v = vector3d(v.x - direction.x * along, v.y - direction.y * along, v.z - direction.z * along);
      return true;
    };
    s.set_velocity = [](entity_base* e, vector3d velocity) {
      record* r = find(e);
      if (!r || !r->physical) return false;
      ++r->velocity_sets;
      const float limit = 1e30f;
      const bool wild = !(velocity.x >= -limit && velocity.x <= limit) || !(velocity.y >= -limit && velocity.y <= limit) ||
                        !(velocity.z >= -limit && velocity.z <= limit);
      r->velocity = wild ? vector3d(0.0f, 0.0f, 0.0f) : velocity;
      return true;
    };
    s.has_player_interface = [](entity_base* e) {
      record* r = find(e);
      return r && r->player;
    };
    // ---- the synchronised pairs ----
    s.get_physical_flags = [](entity_base* e, uint32_t* out) {
      record* r = find(e);
      if (!r || !r->physical) return false;
      *out = r->physical_flags;
      return true;
    };
    s.set_physical_flags = [](entity_base* e, uint32_t mask, bool on) {
      record* r = find(e);
      if (!r || !r->physical) return false;
      r->physical_flags = on ? (r->physical_flags | mask) : (r->physical_flags & ~mask);
      return true;
    };
    return s;
  }
  // The hero's answers of the records, over the table in force.
  static als_owner_services hero_services() {
    als_owner_services s = als_owner();
    s.get_line_anchor_point = [](entity_base* e, vector3d* out) {
      record* r = find(e);
      if (!r || !r->player || !r->line_attached) return false;
      *out = r->line_anchor;
      return true;
    };
    s.take_pending_target_actor = [](entity_base* e) -> entity_base* {
      record* r = find(e);
      if (!r || !r->player) return nullptr;
      entity_base* t = r->pending_target;
      r->pending_target = nullptr;
      return t;
    };
    s.peek_pending_target_actor = [](entity_base* e) -> entity_base* {
      record* r = find(e);
      return r && r->player ? r->pending_target : nullptr;
    };
    return s;
  }
  // The AI's answer of the records' carry partner, over the table in force.
  static als_ai_source_services ai_services() {
    als_ai_source_services s = als_ai_source();
    s.carry_partner = [](entity_base* e) -> entity_base* {
      record* r = find(e);
      return r ? r->carry_partner : nullptr;
    };
    return s;
  }

  fake_interfaces* previous_;
  scoped_install<als_owner_services> installed_;
  scoped_install<als_owner_services> hero_;
  scoped_install<als_ai_source_services> ai_;
  std::vector<record> records_;
};

}  // namespace mocomp_test
