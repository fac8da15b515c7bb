#pragma once
// The strength test: a struggle the player wins by working the controller,
// judged by one of the shared button pattern detectors through a
// strength_test_record. Hero state id 28; entered by EXIT_WITH_STRENGTH_TEST
// while a strength request waits. Against an opponent the opponent's layer
// 0 plays the struggle and holds the test's settings; a named test plays a
// state of the hero's own and reads them from his layer 0. Whatever the
// outcome the state ends with EXIT_WITH_SUCCESS and tells it by events on
// the opponent (or the hero) and by STRENGTH_TEST_STATUS on the animation.

#include <cstdint>

#include "ai/framework/states/enhanced_state.h"
#include "hero/interface/hero_world.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"

namespace als {
class state_machine;
}
class actor;
class entity_base;
class quellan_dvx_player_interface;
struct animation_controller_handle;
struct hero_strength_test;
struct strength_test_record;

// What the challenges ask of the game object, its world and the HUD are
// members of hero_world (hero/interface/hero_world.h).

class plr_strength_test_state : public enhanced_state {
  MASH_CLASS(plr_strength_test_state, "plr_strength_test_state", enhanced_state)

 public:
  enum phase_value : int32_t {
    phase_starting = 0,
    phase_testing = 2,
    phase_success = 3,
    phase_failure = 4,
    // 5 and above: cancelling; the pending exit code plus 5.
    phase_cancel_base = 5,
  };

  plr_strength_test_state();
  ~plr_strength_test_state() override;

  void post_unmash() override;
  void release_members() override;
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;

  virtual bool has_named_test() const;
  // Whether the testing phase begins without a first gained press.
  virtual bool starts_without_press() const { return false; }
  // The request's opponent when it resolves to an actor; else null.
  virtual actor* get_opponent() const;
  virtual bool read_animation_categories();
  virtual bool read_test_settings();
  virtual bool update_animated_camera(bool restart, bool force);
  virtual void register_state_id();
  virtual string_hash get_start_sound_id();

  // The opponent's logic system resumed and its layer 0; null without one.
  als::state_machine* get_opponent_layer() const;
  void play_category(string_hash name);
  void sync_animation_to(animation_controller_handle* master, bool on);
  bool is_controlled_base();
  void drive_base_animation(float dt);
  void wait_for_first_press(float dt);

  int32_t phase;
  strength_test_record* record;  // owned; null outside the state's life
  hero_strength_test* request;   // the hero's request record; not owned
  string_hash starting_category;
  string_hash testing_category;
  string_hash success_category;
  string_hash failure_category;
  event_callback_ref camera_on_counter;
  event_callback_ref camera_off_counter;
  uint8_t cancelling;
  uint8_t handles_dodge;
  uint8_t testing_category_played;
  uint8_t camera_on;
  uint8_t result_announced;
  uint8_t set_in_progress_;  // this state raised strength_test_in_progress
  uint8_t pad_[2];

 protected:
  quellan_dvx_player_interface* hero_player() const;
  // The layer the test's settings and status live on: the opponent's, or
  // the hero's own layer 0 without one.
  als::state_machine* settings_layer() const;
  // The opponent's animation controller, or the hero's without one.
  animation_controller_handle* test_controller() const;
  void set_status(float value);
  void announce(uint32_t event_id, bool on_hero);
  void outcome(bool success);
  uint32_t leave_with(uint32_t exit, float dt);
  void switch_camera_off();
};

// The strength test's layer states the opponent and the hero play.
inline constexpr const char* strength_test_start_up_state = "Strength_Test_Object_Start_Up";
inline constexpr const char* strength_test_cancel_state = "Strength_Test_Cancel";
