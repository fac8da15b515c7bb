#pragma once
// Animation add-ons: small objects that want one call with the frame time
// each frame, right after the frame's animation logic has run, to pose
// something on top of the animation (an AI aiming node's aim IK). The
// process-wide registry keeps the live add-ons, not owning them, under a
// recursive lock, so nodes may be bound and unbound on any thread while the
// world frame updates them.
//
// Beside it, two shortcuts onto the animation controller.

#include <cstdint>

#include "resources/classes/mash_class_glue.h"

struct animation_controller_handle;
struct nalAnim;
class scene_anim_player;
namespace als {
class als_meta_anim_base;
class animation_logic_system;
class state_machine;
}  // namespace als

class animation_add_on : public mash_virtual_base {
  MASH_CLASS(animation_add_on, "animation_add_on", mash_virtual_base)

 public:
  animation_add_on() = default;
  // The per-frame update, dt in seconds; the base class does nothing.
  virtual void update(float dt);
};

// Appends the add-on (again, when it is there already).
void animation_add_on_register(animation_add_on* add_on);
// Removes every entry of the add-on, keeping the order of the rest.
void animation_add_on_unregister(animation_add_on* add_on);
// Updates every registered add-on in the order registered. Registering or
// unregistering from inside an update is not supported.
void animation_add_on_update_all(float dt);

// Plays on the controller's base layer (layer 0); the index of the new track.
// TODO(ui): the 3D widgets play their animations with it.
uint32_t animation_controller_play_base_layer(animation_controller_handle* handle, const nalAnim* anim,
                                              const als::als_meta_anim_base* meta, float start_time,
                                              float blend_time, uint32_t mirrored, uint32_t flag,
                                              als::animation_logic_system* system, als::state_machine* machine,
                                              uint8_t looping);

// Advances the scene player by the full length of its animation, firing
// what lies in between, and marks it run to the end.
// TODO(world): the render list calls it when it retires an entry whose
// animation must finish.
void anim_player_run_to_end(scene_anim_player& player);
