/*
 * Owns the single script controller from creation to deletion and answers lookups of its handle by
 * constant name. The controller holds its controls and axes as raw words, and every make or unmake
 * of them goes through the script_hero table, so the services must be installed before the
 * controller is created. Script callbacks are registered under the controller's handle, so they
 * are removed both when it is destroyed and at a session's end.
 */
#include "script/script_controller.h"

#include <cstring>
#include <new>

#include "core/base/stub_log.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"

namespace {

void zero_control(script_controller_control* control) { std::memset(control, 0, sizeof(*control)); }
void zero_axis(script_controller_axis* axis) { std::memset(axis, 0, sizeof(*axis)); }

const void* no_debug_camera() { return nullptr; }
float no_held_stamp() { return 0.0f; }

constexpr script_hero_services defaults = [] {
  script_hero_services s = answering_nothing<script_hero_services>();
  s.construct_control = zero_control;
  s.construct_axis = zero_axis;
  s.debug_camera_entity = no_debug_camera;
  s.debug_camera_held_stamp = no_held_stamp;
  return s;
}();

}  // namespace

// Initialised at compile time, so the defaults are in place before any run-time initialiser could
// call through the table.
constinit service_table<script_hero_services> script_hero{defaults};

script_controller* g_script_controller = nullptr;

script_controller::script_controller() : keld_base(), initialised(0), pad{}, device_index(unbound_device) {
  for (script_controller_control& c : controls) script_hero().construct_control(&c);
  for (script_controller_axis& a : axes) script_hero().construct_axis(&a);
}

script_controller::~script_controller() {
  // The index is unsigned, so the test comes before the decrement: with 4 axes the body sees 3, 2,
  // 1, 0 and stops without wrapping.
  for (uint32_t i = axis_count; i-- > 0;) script_hero().destroy_axis(&axes[i]);
  for (uint32_t i = control_count; i-- > 0;) script_hero().destroy_control(&controls[i]);
}

// Because it is noexcept, a null from the heap makes the new expression yield null without running
// the constructor; a later create then tries again.
void* script_controller::operator new(std::size_t size) noexcept { return heap_alloc(size); }
void script_controller::operator delete(void* memory) {
  if (memory != nullptr) heap_free(memory);
}

void script_controller_create() {
  if (g_script_controller == nullptr) g_script_controller = new script_controller();
}

void script_controller_destroy() {
  if (g_script_controller == nullptr) return;
  // Its callbacks die with it: the registry must not keep a recipient that
  // nothing can reach any more.
  remove_script_event_callbacks_of_executable(g_script_controller->handle, nullptr);
  delete g_script_controller;
  g_script_controller = nullptr;
}

uint32_t script_controller_resolve_constant(const char* name) {
  if (name == nullptr || g_script_controller == nullptr) return 0;
  // Hashed once, on the first call that gets past the null checks. Names are compared by hash
  // alone.
  static const uint32_t controller_1 = compute_string_hash("CONTROLLER_1");
  return compute_string_hash(name) == controller_1 ? g_script_controller->handle : 0;
}

void script_controllers_release() {
  stub_call("script_controllers_release");
  if (g_script_controller != nullptr)
    remove_script_event_callbacks_of_executable(g_script_controller->handle, nullptr);
}
