#pragma once
// The puppet module (kind 9): how mission scripts drive an AI actor
// directly. It runs nothing by itself. Scripts and behaviour machines write
// its parameters (the state to switch to, animation names, goto options,
// the facing point, rope requests) and its two vectors (the slaves of the
// next synchronised animation, the goto destinations); the puppet states
// read them under the access lock and answer through exit codes and the
// events "AI_PUPPET_SUCCESS" and "AI_PUPPET_FAILURE".
//
// Scripts run on the main thread and may hold the access lock across
// several frames while they write a set of values; the puppet states run
// in AI jobs and only try the lock, skipping their frame while a script
// holds it, so a job never waits on a script.

#include <cstddef>
#include <cstdint>

#include "ai/framework/actor_core/info_node.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "core/strings/hashed_name.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_vector.h"

#include "anim/als/meta/als_meta_anim.h"

class actor;
class entity_base;
struct ai_core;

class std_puppet_inode : public info_node {
  MASH_CLASS_GLUE(std_puppet_inode, "std_puppet_inode", info_node)

 public:
  std_puppet_inode() : slaves{}, goto_destinations{}, puppet_lock{} {}
  explicit std_puppet_inode(mash_in_place_t t) : info_node(t) {}
  // The vectors' heap storage freed (loaded storage left alone).
  ~std_puppet_inode() override;

  // The lock cleared and the service parameters reset.
  void post_unmash() override;
  void release_members() override;
  // The parameters, then the slave handles and the destinations in place.
  void unmash(mash_info& info, void* owner_object, uint32_t section) override;
  void reset() override { reset_service(); }

  // "puppet_generic_in_service", "combat_react_in_service" and
  // "ignore_same_state_switch" back to 0.
  void reset_service();

  // The access lock, recursive: a script takes it as often as it leaves it.
  void lock_access() { recursive_lock_enter(&puppet_lock); }
  void unlock_access() { recursive_lock_release(&puppet_lock); }
  // Taken without waiting; false while another thread holds it.
  bool try_lock_access();

  // ---- parameters (each read with its default) ----
  uint32_t get_switch_state() const;
  void set_switch_state(uint32_t name);
  void set_current_state(uint32_t name);
  // -2 in either freezes every puppet state; non-zero: a script drives.
  int32_t get_generic_in_service() const;
  int32_t get_combat_react_in_service() const;
  bool is_driving() const { return get_generic_in_service() != 0 || get_combat_react_in_service() != 0; }
  bool is_frozen() const { return get_generic_in_service() == -2 || get_combat_react_in_service() == -2; }
  // The one-shot "als_category": answered and cleared (0 when empty).
  uint32_t take_als_category();
  bool get_animated_camera_enabled() const;
  void set_animated_camera_enabled(bool on);
  // "facing_point", by default one unit ahead of the actor.
  vector3d get_facing_point() const;
  float get_turn_speed_deg() const;
  uint32_t get_rappel_rope_pivot() const;
  float get_rappel_rope_length() const;
  float get_rappel_speed() const;
  bool get_start_brombo_ride() const;
  void set_start_brombo_ride(bool on);

  // The slave list, "interact_slave" and "interact_master" emptied.
  void clear_interaction();

  // A pending goto ("movement_info_updated") issued once to the goto
  // destinations and the flag cleared; then, while the actor stands, a turn
  // toward the facing point.
  void apply_movement();

  // The script setters: the destinations replaced by one point, or by the
  // array's points in order (an empty array leaves none).
  void set_goto_destination(const vector3d& point);
  void set_goto_destinations(const vector3d* points, uint32_t count);
  // The script's slave list, replaced.
  void set_slaves(const uint32_t* handles, uint32_t count);

  mash_vector<uint32_t> slaves;               // 48: handles of the next animation's slaves
  mash_vector<vector3d> goto_destinations;    // 64: visited in order
  recursive_lock puppet_lock;                 // 80
};
static_assert(offsetof(std_puppet_inode, slaves) == 48);
static_assert(offsetof(std_puppet_inode, goto_destinations) == 64);
static_assert(offsetof(std_puppet_inode, puppet_lock) == 80);
static_assert(sizeof(std_puppet_inode) == 96);

// The puppet module of a core, or null.
std_puppet_inode* puppet_module_of(const ai_core* core);

// The core has no goto running and its active layer takes no goto request:
// the actor stands.
bool puppet_core_standing_idle(const ai_core* core);

// The game's animated camera for a puppet animation: the puppet's own
// "GAME_CAMERA" member, else the hero's while the two animate in sync.
// Requests go to the main thread's camera queue. Nothing when an animated
// camera is already on (on) or off (off).
void puppet_switch_animated_camera_on(actor* puppet, float blend_time, bool collide);
void puppet_switch_animated_camera_off(float blend_time);

// The animation file of a puppet's scripted animation: this meta
// animation's own file name as a prefix ("use_als_prefix", default 1),
// then the puppet's "als_anim_filename".
class ai_puppet_anim_by_filename : public als::als_meta_anim_by_filename {
  MASH_CLASS_GLUE(ai_puppet_anim_by_filename, "ai_puppet_anim_by_filename", als::als_meta_anim_by_filename)

 public:
  ai_puppet_anim_by_filename() {}
  explicit ai_puppet_anim_by_filename(mash_in_place_t t) : als::als_meta_anim_by_filename(t) {}

  // The empty name without an actor, an AI or a puppet module.
  void get_file_name(hashed_name& out, entity_base* owner) const;
  void resolve_filename(hashed_name& out, entity_base* owner) override { get_file_name(out, owner); }
};

// Binds the module and the meta animation to the class registry.
void bind_puppet_mash_classes();
