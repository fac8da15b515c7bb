#pragma once
// The scripts' view of the player's controller: one keld_base (so scripts
// name it by handle, the class constant "CONTROLLER_1", and wait for events
// raised on it) holding its own 25 logical controls and 4 axes. The native
// library binds the controls on its first update and updates it every frame;
// until then it reads as idle.
//
// The controls and axes are the player input's game_control and game_axis
// objects. The script machine lies below the area that builds them, so it
// keeps their bytes here and makes and unmakes them through
// script_hero (the app installs the game control's and the game axis's). The binding and the per-frame update are the native library's
// (natives/missions/script/script_controller_natives.h).

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"
#include "entity/model/keld_base.h"

class entity_base;
class script_instance;

// The bytes of one game_control (76) and one game_axis (88).
struct script_controller_control {
  uint32_t words[19];
};
struct script_controller_axis {
  uint32_t words[22];
};
static_assert(sizeof(script_controller_control) == 76);
static_assert(sizeof(script_controller_axis) == 88);

// What the script library asks of the hero area above it: how the
// controller makes and unmakes its controls and axes in place (defaults:
// zeroed bytes, nothing to undo), and, for the natives' check of who holds
// the free debug camera (script_native_debug_camera_allows), the game's free
// debug camera entity and the stamp of the thread that holds it (default: no
// camera, stamp 0). The app installs them, with what starting a callback
// for an entity asks (calls/script_thread_spawn.h): the entity's own script
// instance (an actor's "__enx" instance); null when it has none (default:
// none).
struct script_hero_services {
  void (*construct_control)(script_controller_control* control);
  void (*destroy_control)(script_controller_control* control);
  void (*construct_axis)(script_controller_axis* axis);
  void (*destroy_axis)(script_controller_axis* axis);
  const void* (*debug_camera_entity)();
  float (*debug_camera_held_stamp)();
  script_instance* (*entity_script_instance)(entity_base* entity);
};
extern service_table<script_hero_services> script_hero;

class script_controller : public keld_base {
  MASH_CLASS_GLUE(script_controller, "script_controller", keld_base)

 public:
  static constexpr uint32_t control_count = 25;
  static constexpr uint32_t axis_count = 4;
  // Before the binding: every device. The binding sets any device (11).
  static constexpr int32_t unbound_device = 12;
  static constexpr int32_t any_device = 11;

  // Takes a handle; makes the controls, then the axes, in order.
  script_controller();
  explicit script_controller(mash_in_place_t tag) : keld_base(tag) {}
  // Unmakes the axes, then the controls, each in reverse order; then the
  // handle goes.
  ~script_controller() override;

  bool is_script_controller() const override { return true; }

  // From and back to the program heap.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* memory);

  uint8_t initialised;  // 1 once the controls are bound
  uint8_t pad[3];
  int32_t device_index;
  script_controller_control controls[control_count];
  script_controller_axis axes[axis_count];
};
static_assert(offsetof(script_controller, initialised) == 8);
static_assert(offsetof(script_controller, device_index) == 12);
static_assert(offsetof(script_controller, controls) == 16);
static_assert(sizeof(script_controller) == 16 + 25 * 76 + 4 * 88);

// The game's one controller (null before it is made or when it could not be).
extern script_controller* g_script_controller;
// Made once while the game is built, right after the script machine's hooks.
void script_controller_create();
// Deleted with the game.
void script_controller_destroy();
// The value of a constant of the script controller class: "CONTROLLER_1"
// (in any letter case) is the controller's handle; "NULL", any other name
// and a missing controller give 0.
uint32_t script_controller_resolve_constant(const char* name);
// At each session's end: the controller's script callbacks go (the object
// stays).
void script_controllers_release();
