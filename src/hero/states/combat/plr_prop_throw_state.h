#pragma once
// The hero walks up to a prop (a manipulable object or a car), grabs it,
// holds it overhead while the player aims and throws it when the throw
// command is let go. The animation's own transitions run grab, hold and
// throw; the state reads which is current from the ALS state's integer
// parameters ("grab_anim", "hold_anim", "throw_anim") and acts on the
// animation's "ANIM_ACTION" events: the grab's puts the prop in the hand,
// the throw's lets it fly. It ends with EXIT_WITH_SUCCESS once the throw's
// animation has played out (at once without a prop).
//
// The extended throw pulls the prop into the hand over the rest of the
// grab animation instead of posing it at a computed grab point, and is not
// immune to damage while it runs.

#include <cstdint>

#include "ai/framework/states/enhanced_state.h"
#include "core/math/smoothing/float_spring.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "entity/events/event_registry.h"

class actor;
class entity_base;

class plr_prop_throw_state : public enhanced_state {
  MASH_CLASS(plr_prop_throw_state, "plr_prop_throw_state", enhanced_state)

 public:
  // No prop, no sync members, the four flags clear, no listener, the blend
  // spring at its defaults.
  plr_prop_throw_state();

  // The base's step, then the listener and the blend spring back to rest.
  void post_unmash() override;
  // The listener let go (the members hold nothing else), then the base's.
  void release_members() override;

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // Puts the prop in the hero's hand on the grab's action moment.
  virtual void attach_prop();
  // Lets the prop fly on the throw's action moment.
  virtual void throw_prop();
  // Every frame of the grab: where the hero walks to and faces.
  virtual void approach_grab_point();
  // At deactivation: a prop held but never thrown is let go sideways.
  virtual void drop_prop();
  // Which side of the prop the hero takes and where.
  virtual void choose_grab_point();
  // The aim angle as the animation's blend amount.
  virtual void update_aim_blend(float dt);
  virtual uint32_t get_als_state_name() const;

  // The throw target (the focus target, else the best in the camera's
  // cone) and the aim towards it, or along the camera without one.
  void update_aim();
  // Every frame while held by sync members: the two members moved onto
  // each other.
  void align_sync_members();

  // The prop's handle resolved (null when it is gone).
  entity_base* prop_entity() const;

  // Fields, in order.
  uint32_t prop;                     // entity handle; 0 none
  uint32_t prop_sync_member;         // the prop's sync member entity; 0 none
  uint16_t prop_sync_member_index;
  uint16_t pad_prop_sync_;
  uint32_t hero_sync_member;         // the hero's own handle while he has a sync bone; 0 none
  uint16_t hero_sync_member_index;
  uint16_t pad_hero_sync_;
  vector3d aim;                      // a direction times throw_speed, or hero to target
  vector3d grab_point;               // world point where the hero takes hold
  vector3d grab_offset;              // the grab point in the prop's axes
  uint8_t custom_grab_offset;        // the prop's manip interface gave the offset
  uint8_t pad_grab_[3];
  int32_t grab_side;                 // 0 +z, 1 -z, 2 +x, 3 -x of the prop
  uint8_t released;                  // the throw command let go (or no prop)
  uint8_t sync_attach;               // held by sync members, not posed
  uint8_t thrown;
  uint8_t attached;
  float aim_angle;                   // radians about the hero's up axis, [0, 2 pi)
  float throw_speed;
  event_callback_ref anim_action_events;  // "ANIM_ACTION" raised on the hero
  float_spring aim_blend;
};
static_assert(offsetof(plr_prop_throw_state, prop) == 64);
static_assert(offsetof(plr_prop_throw_state, aim) == 84);
static_assert(offsetof(plr_prop_throw_state, grab_side) == 124);
static_assert(offsetof(plr_prop_throw_state, aim_angle) == 132);
static_assert(offsetof(plr_prop_throw_state, anim_action_events) == 140);
static_assert(sizeof(plr_prop_throw_state) == 176);

class plr_extended_prop_throw_state : public plr_prop_throw_state {
  MASH_CLASS(plr_extended_prop_throw_state, "plr_extended_prop_throw_state", plr_prop_throw_state)

 public:
  plr_extended_prop_throw_state() : pull_offset(0.0f, 0.0f, 0.0f), pull_time(0.0f) {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Parents the prop to the hand without posing it and notes how far it
  // has to travel and in how long.
  void attach_prop() override;
  // The prop drawn from where it was grabbed to the hand as the grab
  // animation runs out.
  void approach_grab_point() override;
  void drop_prop() override {}
  void choose_grab_point() override;
  uint32_t get_als_state_name() const override;

  vector3d pull_offset;  // grab point minus the hand at attach time
  float pull_time;       // the grab's time left at attach time, never negative
};
static_assert(sizeof(plr_extended_prop_throw_state) == 192);

// The blend amount of an aim angle in degrees: straight ahead (0) is 0.5,
// 90 is 0.75, 270 is 0.25.
float prop_throw_aim_blend_target(float degrees);
// The direction a throw without a target takes from the aim d (non-zero):
// one pitched less than 15 degrees off the hero's forward axis is levelled
// onto his horizontal plane and tipped up by 1 - cos 15 of his up axis; one
// pitched more keeps its own direction. Unit length.
vector3d prop_throw_untargeted_direction(const vector3d& d, const vector3d& forward, const vector3d& up);
