/*
 * Constructs and destroys game controls and axes inside byte storage that the script controller
 * declares under its own types. The install hands these functions over in one table, with the
 * debug camera's answers and the lookup of an actor's script instance.
 */
#include "app/entity_links/script_controller_link.h"

#include <new>

#include "entity/actor/actor.h"
#include "hero/cameras/game_axis.h"
#include "hero/player_interface/controls/game_control.h"
#include "script/script_controller.h"
#include "app/entity_links/script_debug_camera_link.h"

namespace {

// Placement new below needs storage that fits game_control in size and alignment; if either type
// changes so that it no longer does, the build stops here.
static_assert(sizeof(script_controller_control) == sizeof(game_control));
static_assert(alignof(script_controller_control) >= alignof(game_control));

void construct_control(script_controller_control* bytes) {
  game_control* control = new (bytes) game_control;
  control->clear();
}

// Ends the control's life without freeing its bytes; launder yields a usable pointer to the object
// that placement new made there.
void destroy_control(script_controller_control* bytes) { std::launder(reinterpret_cast<game_control*>(bytes))->~game_control(); }

static_assert(sizeof(script_controller_axis) == sizeof(game_axis));
static_assert(alignof(script_controller_axis) >= alignof(game_axis));

void construct_axis(script_controller_axis* bytes) { new (bytes) game_axis; }

void destroy_axis(script_controller_axis* bytes) { std::launder(reinterpret_cast<game_axis*>(bytes))->~game_axis(); }

// An actor's own script instance is the "__enx" instance its set-up made.
script_instance* entity_script_instance(entity_base* e) {
  // The test for an actor must precede the cast to one.
  if (e == nullptr || !e->is_actor()) return nullptr;
  const actor_extension* ext = static_cast<actor*>(e)->extension;
  return ext != nullptr ? ext->entity_script : nullptr;
}

}  // namespace

void install_script_hero_services() {
  script_hero_services s{};
  s.construct_control = &construct_control;
  s.destroy_control = &destroy_control;
  s.construct_axis = &construct_axis;
  s.destroy_axis = &destroy_axis;
  script_debug_camera_answers(s);
  s.entity_script_instance = &entity_script_instance;
  script_hero.install(s);
}

void remove_script_hero_services() { script_hero.reset(); }
