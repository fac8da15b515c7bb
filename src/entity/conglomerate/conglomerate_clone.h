// Conglomerate clones: light actors that show a whole conglomerate without
// owning one. The first clone of a record that loads makes the conglomerate
// once, hidden and in no region, as the record's source; every clone draws
// the source's drawable members at its own transform. The dynamic clone adds
// colours per member, its own list of drawn members and collision through
// the source's collidable members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "resources/mash/mash_vector.h"

class conglomerate;

// The record clones of one source share (28 bytes, in the pack image).
struct clone_record {
  uint32_t template_name;   // string_hash of the conglomerate template
  uint32_t reserved;
  uint32_t users;           // clones set up with this record
  uint32_t source;          // the source conglomerate's handle; 0 for none
  entity_base** drawables;  // the source's drawable members (heap)
  uint32_t drawable_count;
  float density;            // in [0.1, 1.0], drawn when the source is made
};
static_assert(sizeof(clone_record) == 28);

class conglomerate_clone : public actor {
  MASH_CLASS_GLUE(conglomerate_clone, "conglomerate_clone", actor)

 public:
  explicit conglomerate_clone(mash_in_place_t t) : actor(t) {}
  ~conglomerate_clone() override;

  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;

  bool is_conglomerate_clone() const override { return true; }
  uint32_t get_flavor() const override { return 10; }  // "CONGLOMERATE_CLONE"
  uint32_t get_object_size() const override { return get_size(); }

  void setup(uint32_t arg) override;
  bool is_shown() const override;
  float get_visual_radius() override;
  void get_visual_centre(vector3d& out) override { entity_base::get_abs_position(out); }
  void render(float fade) override;
  // The hook set-up runs first; a plain clone has no lists of its own.
  virtual void build_lists() {}

  // The source conglomerate while its handle is live.
  conglomerate* source() const;

  clone_record* record;  // 232

 protected:
  // The record's users less this clone; the last one destroys the source.
  void leave_record();
};
static_assert(sizeof(conglomerate_clone) == 236);

class dynamic_conglomerate_clone : public conglomerate_clone {
  MASH_CLASS_GLUE(dynamic_conglomerate_clone, "dynamic_conglomerate_clone", conglomerate_clone)

 public:
  explicit dynamic_conglomerate_clone(mash_in_place_t t) : conglomerate_clone(t) {}
  ~dynamic_conglomerate_clone() override;

  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;

  bool is_dynamic_conglomerate_clone() const override { return true; }
  uint32_t get_flavor() const override { return 11; }  // "DYNAMIC_CONGLOMERATE_CLONE"
  uint32_t get_object_size() const override { return get_size(); }

  bool is_shown() const override;
  bool is_collidable() const override;
  bool is_colgeom_flag_4() const override;
  bool is_mesh_collider() const override;
  void render(float fade) override;
  float get_collision_radius() override;
  void get_collision_centre(vector3d& out) override;
  void build_lists() override;

  // Colours are kept by each member's slot; a member without a slot in the
  // table (0xFF, or past the table) has none.
  void set_member_color(entity_base* member, uint32_t color);
  uint32_t get_member_color(entity_base* member) const;
  void set_member_drawn(entity_base* member, bool on);
  // The member's collision placement, made on first use; null for a member
  // without a slot in the tables or without a live source.
  actor_collision_placement* member_placement(entity_base* member);
  void place_member(entity_base* member, const matrix4x4& po, const vector3d& end_a, const vector3d& end_b,
                    float radius);

  mash_vector<uint32_t> member_colors;            // 236: color32 by member slot
  std::vector<entity_base*>* collidables;         // 252
  actor_collision_placement** member_placements;  // 256: one per colour entry
  std::vector<entity_base*>* drawn;               // 260

 private:
  bool has_slot(const entity_base* member) const;
  void free_lists();
};
static_assert(sizeof(dynamic_conglomerate_clone) == 264);
static_assert(offsetof(dynamic_conglomerate_clone, member_colors) == 236);
static_assert(offsetof(dynamic_conglomerate_clone, drawn) == 260);

// The transform a member reached through a clone is at: the member's own
// world transform times the clone's (an entity without one counts as the
// identity).
// How many member meshes the clones' source set-ups have readied for
// instance data since the process started.
uint32_t conglomerate_clone_meshes_readied();

void conglomerate_clone_member_transform(matrix4x4& out, const entity_base* member, const entity_base* clone);

struct scene_entity_world_services;

// The conglomerate kinds' answers to what the actor reads of them, set into
// the scene entity world's table the start-up installs.
void conglomerate_actor_kind_answers(scene_entity_world_services& s);
