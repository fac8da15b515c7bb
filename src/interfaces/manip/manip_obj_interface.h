// manip_obj_interface (interface type 4): makes an entity a manipulable
// object, a prop or body that can be picked up, carried and thrown and that
// damages what it hits.
//
// TODO(interfaces): the state sets, start, set-owner registration, pick-up,
// the searches, physics start and stop, impacts and the tear-down that ends
// in disarm. For now the class has its fields in their places with the
// defaults of a fresh interface, its two named values and disarm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "entity/events/event_registry.h"
#include "interfaces/actor_interface.h"

// One entity the object touched, and the seconds since that contact.
struct manip_contact {
  float time;
  uint32_t handle;
};
// Made on the first contact; the owner ignores collisions with the actors in it.
using manip_contact_list = std::list<manip_contact>;

class manip_obj_interface : public actor_interface {
 public:
  using mash_base_class = actor_interface;
  static constexpr const char* mash_class_name = "manip_obj_interface";
  static constexpr uint32_t mash_class_hash = mash_name_hash("manip_obj_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<actor_interface>(hash); }
  uint32_t get_size() const override { return sizeof(manip_obj_interface); }

  static constexpr uint32_t default_flags = 0x63;

  // A fresh interface with the defaults of its kind.
  manip_obj_interface();
  explicit manip_obj_interface(mash_in_place_t t) : actor_interface(t) {}
  ~manip_obj_interface() override;

  uint32_t get_type_id() const override { return interface_type_manip_obj; }

  // "MANIP_THROW_VELOCITY" (the float) and "MANIP_DAMAGE" (the integer; set
  // truncates); any other name answers false and touches nothing.
  bool get_num(string_hash name, float& out, uint32_t flags) override;
  bool set_num(string_hash name, float value, uint32_t flags) override;

  // Undoes what holding and throwing set up: the owner stops ignoring
  // collisions with the spawned thrower and throwee and with every actor it
  // touched, the handles are cleared, the contact list goes and the owner's
  // "COLLIDE_PROP" callback is removed.
  void disarm();

  // Fields after the common ones, in order.
  uint32_t set_link[3];  // membership of the state sets; the third word names the set
  uint32_t word_24;
  int32_t damage;            // "MANIP_DAMAGE"
  int32_t damage_kind;       // 4 uses the push scale
  int32_t self_damage_kind;  // -1: none
  uint32_t holder;           // who holds or threw the object
  float float_44;
  event_callback_ref callbacks[2];  // [1]: the owner's "COLLIDE_PROP" callback
  uint32_t start_words[2];          // reset on every start
  vector3d rest_point;
  float float_84;
  float mashed_floats[2];
  float throw_velocity;  // "MANIP_THROW_VELOCITY"
  float impact_speed_threshold;
  float push_scale;
  float vertical_push;
  uint32_t manip_flags;
  uint32_t words_116[4];
  manip_contact_list* contacts;  // null until the first contact
  int32_t words_136[2];
  int32_t reaction;
  uint32_t throwee_name;
  uint32_t throwee_word;
  uint32_t throwee_handle;
  uint32_t thrower_name;
  uint32_t thrower_word;
  uint32_t thrower_handle;
  uint32_t word_172;
  void* ai_link;
  uint32_t word_180;
  recursive_lock lock;
  uint32_t word_200;
  int32_t indicator_id;  // -1: none
  void* rigid_body;
  float mass;
  vector3d points[4];
  uint32_t word_264;
};
static_assert(offsetof(manip_obj_interface, damage) == 28);
static_assert(offsetof(manip_obj_interface, callbacks) == 48);
static_assert(offsetof(manip_obj_interface, throw_velocity) == 96);
static_assert(offsetof(manip_obj_interface, contacts) == 132);
static_assert(offsetof(manip_obj_interface, throwee_handle) == 156);
static_assert(offsetof(manip_obj_interface, thrower_handle) == 168);
static_assert(offsetof(manip_obj_interface, lock) == 184);

// Each frame, the pick-up prompt of every manipulable object offered by
// distance (flag bit 10). Objects join when constructed and leave when
// destroyed.
void manip_prompt_join(manip_obj_interface* object);
void manip_prompt_leave(manip_obj_interface* object);
void manip_prompts_frame_advance(float dt);
