#pragma once
// Challenge requests: scripts and loaded data ask the hero for a strength
// test, an agility test or a slingshot point by raising one of three event
// objects on him. The hero's player interface listens for them on its own
// entity and copies each into the request record it keeps for that kind;
// the challenge states and their default transitions read the records. A
// new event of a kind overwrites that kind's record, pending or not.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "entity/events/event.h"
#include "entity/model/entity_pool.h"
#include "entity/handles/entity_handle.h"
#include "resources/mash/mash_vector.h"

struct game_control;
class quellan_dvx_player_interface;

// "STRENGTH_TEST_REQUEST": against an opponent, or a named test.
class strength_test_event : public event {
  MASH_CLASS_GLUE(strength_test_event, "strength_test_event", event)

 public:
  strength_test_event();
  // Over loaded bytes: touches no member.
  explicit strength_test_event(mash_in_place_t tag) : event(tag) {}
  ~strength_test_event() override { extra_actors.release(); }

  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  // A test against the opponent; the trigger marks a request raised by the
  // trigger form, which the states treat apart. No name, no extra actors.
  void init_with_opponent(entity_handle opponent_handle, bool trigger_flag);
  // A named test: no opponent, no trigger, no extra actors.
  void init_with_name(uint32_t name_hash);
  // A test against the first of the handles, the others its extra actors in
  // order; no name. The strength-test native hands its target and array
  // here. No handles: no opponent and no extra actors.
  void init_targets(const entity_handle* handles, uint32_t count, bool trigger_flag);

  // "strength_test_event": 32 per block, a block more whenever it runs dry. The natives
  // that ask for the challenge take their event from it.
  static entity_pool pool;
  static void* operator new(std::size_t size) noexcept;
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void* memory, std::size_t size);
  static void operator delete(void*, void*) noexcept {}

  entity_handle opponent;
  uint32_t test_name;  // string_hash; 0 for none
  uint8_t trigger;
  uint8_t pad_trigger_[3];
  mash_vector<entity_handle> extra_actors;
};
static_assert(sizeof(strength_test_event) == 44);

// "AGILITY_TEST_REQUEST": comes only with loaded data, which supplies every
// field, the name included.
class agility_test_event : public event {
  MASH_CLASS_GLUE(agility_test_event, "agility_test_event", event)

 public:
  agility_test_event();
  explicit agility_test_event(mash_in_place_t tag) : event(tag) {}
  ~agility_test_event() override { release_arrays(); }

  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  mash_vector<uint32_t> step_names;  // two string_hashes a step
  mash_vector<uint32_t> press_counts;
  mash_vector<uint32_t> buttons;  // agility button indexes 0-15
  mash_vector<float> window_starts;
  mash_vector<float> window_ends;
  float time_dilation;

 private:
  void release_arrays();
};
static_assert(sizeof(agility_test_event) == 100);

// "SLINGSHOT_POINT_REQUEST".
class slingshot_point_event : public event {
  MASH_CLASS_GLUE(slingshot_point_event, "slingshot_point_event", event)

 public:
  slingshot_point_event();
  explicit slingshot_point_event(mash_in_place_t tag) : event(tag) {}

  void post_unmash() override;

  void init(entity_handle anchor_handle, entity_handle attach_1, entity_handle attach_2,
            const vector3d& landing, entity_handle target_handle, bool forced_flag);

  // "slingshot_point_event": 32 per block, a block more whenever it runs dry. The natives
  // that ask for the challenge take their event from it.
  static entity_pool pool;
  static void* operator new(std::size_t size) noexcept;
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void* memory, std::size_t size);
  static void operator delete(void*, void*) noexcept {}

  entity_handle anchor;
  entity_handle attach_point_1;
  entity_handle attach_point_2;
  entity_handle target;
  vector3d landing_point;
  uint8_t forced;
  uint8_t pad_forced_[3];
};
static_assert(sizeof(slingshot_point_event) == 48);

// The three classes for loading.
void bind_challenge_event_mash_classes();
// The start-up's first block of the strength-test and slingshot pools.
void challenge_event_pools_set_up();

// The interface's handlers: each copies its event into its record and marks
// it pending. An event of another class is reported and ignored.
void store_strength_test_request(quellan_dvx_player_interface& pi, event* e);
void store_slingshot_point_request(quellan_dvx_player_interface& pi, event* e);
void store_agility_test_request(quellan_dvx_player_interface& pi, event* e);

// The strength-test request's extra actors (the other actors that take part
// in the test), kept beside the interface; empty for an interface that never
// had a request. The pointer stays valid until the interface's requests are
// released.
const mash_vector<entity_handle>& hero_strength_test_extra_actors(const quellan_dvx_player_interface& pi);
// Empties the strength request's extra actors (their storage freed).
void hero_strength_test_clear_extra_actors(const quellan_dvx_player_interface& pi);
// The agility request's 25 controls, one per pad control id (0: no
// button, disabled), each on any device and bound to its own input. A
// loaded interface's lie in its image; one without them has them made here
// on first use, kept with the record and freed by its release.
inline constexpr uint32_t hero_agility_control_count = 25;
game_control* hero_agility_controls(quellan_dvx_player_interface& pi);

// Gives back what the interface's request records hold (the agility arrays
// and the strength test's extra actors); the interface's release and
// destruction call it.
void hero_challenge_requests_release(quellan_dvx_player_interface& pi);
