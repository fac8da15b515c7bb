// fakir: a placed world entity that stands in for a group of other
// entities. Scripts add members to it and take them out; every frame it asks
// whether any member can matter to the player (seen by the camera, or near
// it). When none has mattered for 2 seconds it suspends them all and keeps
// where they are; as soon as one matters again it wakes them all. Its visual
// centre and radius cover the members, so the region and visibility code
// treats the group as one object. Fakirs are fixed up in place from region
// packs and have no constructor of their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "entity/model/entity.h"

// One member of a fakir (from the pool "fakir_node").
struct fakir_node {
  fakir_node* next;
  uint32_t handle;
  vector3d centre;  // world position at add time; the fakir's frame while asleep
  float centre_w;   // 0
  float radius;
};
static_assert(sizeof(fakir_node) == 28);

class fakir : public entity {
  MASH_CLASS(fakir, "fakir", entity)

 public:
  enum : uint32_t { mode_new = 0, mode_asleep = 1, mode_awake = 2 };
  // Beyond this many seconds unseen the members go to sleep.
  static constexpr float sleep_after = 2.0f;
  // A member within this distance of the camera (less its radius) matters.
  static constexpr float near_distance = 75.0f;

  ~fakir() override;

  void post_unmash() override;
  void release_members() override;

  bool is_fakir() const override { return true; }
  uint32_t get_object_size() const override { return get_size(); }
  void frame_advance(float dt) override;
  float get_visual_radius() override;
  void get_visual_centre(vector3d& out) override;

  // Clears the node list, the mode and the unseen time, and joins the
  // process-wide list of fakirs.
  void init();
  // Leaves the list of fakirs and gives every node back.
  void release_nodes();
  // A live entity's handle becomes a new member (at the head of the list);
  // an entity already a member gets a second node.
  void add_entity(uint32_t member);
  // Takes out the first member with that handle.
  void remove_entity(uint32_t member);
  void drop_dead_nodes();
  // The first live member whose sphere is seen and not faded out.
  bool any_node_in_view();
  bool any_node_near();
  // 1 sleeps the members, 2 wakes them; nothing when the mode is the same.
  void set_mode(uint32_t new_mode);
  void sleep();
  void wake();

  uint32_t node_count();

  fakir_node* nodes;         // 160: newest first
  uint32_t unused_164;       // 164
  recursive_lock node_lock;  // 168: with the word after it in the pack's layout
  uint32_t mode;             // 184
  float unseen_time;         // 188

 private:
  // A node's position: while asleep the kept centre through the fakir's
  // world transform, otherwise the member's world position.
  vector3d node_position(const fakir_node& n, entity_base* member) const;
};
static_assert(sizeof(fakir) == 192);
static_assert(offsetof(fakir, nodes) == 160);
static_assert(offsetof(fakir, node_lock) == 168);
static_assert(offsetof(fakir, mode) == 184);
static_assert(offsetof(fakir, unseen_time) == 188);

// Every fakir's frame_advance with dt, under the lock of the fakirs' list
// (the world frame's step).
void fakir_frame_advance(float dt);
// The number of fakirs in the process-wide list.
uint32_t fakir_list_count();

// A fakir's view tests (the renderer's frustum, culling and fade answers
// and the hero's focus on a member) are asked of entity_world
// (entity/model/services/entity_world_services.h).
