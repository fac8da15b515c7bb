#pragma once
// The web shooter: the hero's shot webs (how long they live, how they fly
// to a target, the ground or the ceiling) are written as a script class. The
// shooter owns one instance of that class, looks seven of its functions up
// once and calls them from the hero's frame and from hero states; each call
// runs a new thread on the function at once.
//
// Every call is a no-op (and run_fire_web answers 0) before set-up, when the
// class lacks the function, and after shut-down. Shut-down happens once: the
// hero's interface runs it when it releases its members and again from its
// destructor, and the second run does nothing.
//
// The hero's interface (hero/player/quellan_dvx_player_interface.h) owns
// the shooter: post_unmash, set_up with "QN_web_shooter" and "Quellan_dvx"
// at set owner, run_frame_advance from its frame, shut_down from its release
// and destructor.

#include <cstddef>
#include <cstdint>

#include "entity/handles/entity_handle.h"

class entity_base;
class script_instance;
struct vector3d;

struct web_shooter {
  enum function_slot : uint32_t {
    frame_advance_fn,
    set_default_web_kill_time_fn,
    kill_webs_fn,
    kill_web_fn,
    fire_web_adv_fn,
    fire_web_at_ground_adv_fn,
    fire_web_at_ceiling_adv_fn,
    function_count
  };
  // The signature texts whose hashes the functions are looked up by.
  static const char* const signatures[function_count];
  // The instance names' middle part.
  static constexpr const char* instance_class_name = "Player_Web_Shooter";

  // Clears the instance word only: the rest comes from the loaded image.
  web_shooter() : instance(nullptr) {}

  // A new number from the global counter; no instance; no functions.
  void post_unmash();
  // Makes the instance of the class in the library for the owner (nothing
  // without an owner, with an instance already, or after shut-down).
  void set_up(entity_base* owner_entity, const char* class_name, const char* library_name);
  // Kills the webs (-1.0), ends the instance (deferred) and gives its
  // executable back; the shooter is then shut down for good.
  void shut_down(uint32_t unused);
  void release() { shut_down(1); }
  bool is_shut_down() const { return owner == shut_down_owner; }

  void run_frame_advance(float dt);
  void run_kill_webs(float value);
  void run_kill_web(uint32_t web_id, float value);
  // The web id that run_kill_web takes, or 0.
  uint32_t run_fire_web(bool first, entity_handle target, const vector3d* point, float a, float b, float c, float d,
                        bool last);

  // The number the next post_unmash hands out, for tests.
  static uint32_t next_id();

  uint32_t id;
  entity_handle owner;
  script_instance* instance;
  int32_t functions[function_count];

 private:
  // Stands in the owner word once shut down: a later set-up is refused.
  static constexpr entity_handle shut_down_owner = 0xffffffffu;
  // The owner when it resolves and is an actor, else null.
  entity_base* thread_entity() const;
};
static_assert(sizeof(web_shooter) == 40);
static_assert(offsetof(web_shooter, instance) == 8);
static_assert(offsetof(web_shooter, functions) == 12);
