/*
 * Turns each frame's input into what scripts can see of the script controller: events raised on
 * its handle, and values its natives read. The first update binds the controls to their sources.
 * Each update samples all the controls before it raises events, and the natives then read that
 * last sample without changing it. Buttons and axes are reached through two index-checked
 * accessors, and a null from either one, or from the handle lookup, becomes an idle answer.
 */
#include "natives/missions/script/script_controller_natives.h"

#include <iterator>
#include <new>

#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/services/game_state.h"
#include "hero/cameras/game_axis.h"
#include "hero/player_interface/controls/game_control.h"
#include "script/library/script_native_frame.h"
#include "script/script_controller.h"
#include "script/script_number.h"
#include "script/vm/script_library.h"

namespace {

// The size of one argument slot, which is also the offset of the second argument behind the
// controller's handle.
constexpr uint32_t n = script_slot_bytes;

// Used for buttons 13 to 20, the directions of the two sticks, so a slight lean does not count as
// a press.
constexpr float stick_button_dead_zone = 0.4f;
constexpr float axis_control_dead_zone = 0.2f;
// At or below this magnitude a stick counts as resting and its angle is reported as 0.
constexpr float no_force = 0.0001f;

// The events of each button, raised on the controller; null for none.
struct button_events {
  const char* pressed;
  const char* released;
};
// Indexed by button number, so the order of the rows matters: row 1 is X and row 14 is DOWN.
// Buttons 0, 7 and 10 have no events; 7 and 10 are still sampled and can be polled.
constexpr button_events events_of[script_controller::control_count] = {
    {nullptr, nullptr},
    {"X_PRESSED", "X_RELEASED"},
    {"SQUARE_PRESSED", "SQUARE_RELEASED"},
    {"CIRCLE_PRESSED", "CIRCLE_RELEASED"},
    {"TRIANGLE_PRESSED", "TRIANGLE_RELEASED"},
    {"R1_PRESSED", "R1_RELEASED"},
    {"R2_PRESSED", "R2_RELEASED"},
    {nullptr, nullptr},
    {"L1_PRESSED", "L1_RELEASED"},
    {"L2_PRESSED", "L2_RELEASED"},
    {nullptr, nullptr},
    {"START_PRESSED", "START_RELEASED"},
    {"SELECT_PRESSED", "SELECT_RELEASED"},
    {"UP_PRESSED", "UP_RELEASED"},
    {"DOWN_PRESSED", "DOWN_RELEASED"},
    {"LEFT_PRESSED", "LEFT_RELEASED"},
    {"RIGHT_PRESSED", "RIGHT_RELEASED"},
    {"RSTICK_UP_PRESSED", "RSTICK_UP_RELEASED"},
    {"RSTICK_DOWN_PRESSED", "RSTICK_DOWN_RELEASED"},
    {"RSTICK_LEFT_PRESSED", "RSTICK_LEFT_RELEASED"},
    {"RSTICK_RIGHT_PRESSED", "RSTICK_RIGHT_RELEASED"},
    {"DPAD_UP_PRESSED", "DPAD_UP_RELEASED"},
    {"DPAD_DOWN_PRESSED", "DPAD_DOWN_RELEASED"},
    {"DPAD_LEFT_PRESSED", "DPAD_LEFT_RELEASED"},
    {"DPAD_RIGHT_PRESSED", "DPAD_RIGHT_RELEASED"},
};

// Sticks: (vertical, horizontal) slots of axes 0 to 2; axis 3 is never set up.
struct axis_sources {
  uint32_t vertical;
  uint32_t horizontal;
};
constexpr axis_sources sticks[] = {{25, 26}, {27, 28}, {29, 30}};

uint32_t hash_or_zero(const char* name) { return name != nullptr ? compute_string_hash(name) : 0; }

// Button 0 never reads as down: values, held times, taps and timers back to
// idle, and its edge bits cleared.
void make_idle(game_control* control) {
  control->clear_sample_state();
  // Only these three bits are cleared and the rest of the flags stay. The cast is needed because
  // the masking is done in int.
  control->flags = static_cast<uint16_t>(
      control->flags & ~(game_control::flag_down | game_control::flag_pressed | game_control::flag_released));
}

// The controller a script value names, when it is bound; null reads as idle.
script_controller* bound_controller(uint32_t handle) {
  // A handle can outlive its object or name another kind of object, so both are ruled out before
  // the cast, which is valid only for a script controller.
  keld_base* object = entity_from_handle(handle);
  if (object == nullptr || !object->is_script_controller()) return nullptr;
  auto* controller = static_cast<script_controller*>(object);
  // Before the first update the controls have no sources yet, so an unbound controller is treated
  // like none.
  return controller->initialised != 0 ? controller : nullptr;
}

// ---- the natives: the controller first, then a button or axis index ----

enum class button_read { state, pressed, held_time, triggered };

// One class per quantity, chosen at compile time, so each native has a distinct type while sharing
// the argument handling. Once the arguments are popped, exactly one number is pushed, even for a
// bad handle or index.
template <button_read read>
class button_native final : public script_library_function {
 public:
  explicit button_native(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // The handle is in the first slot and the index in the second. When the pop fails the call
    // ends here without a result.
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    script_controller* controller = bound_controller(script_native_word(at, 0));
    const game_control* button =
        controller != nullptr ? script_controller_button(controller, script_number_to_int(script_native_num(at, n)))
                              : nullptr;
    float result = 0.0f;
    if (button != nullptr) {
      switch (read) {
        // The deflection outside the dead zone, rescaled: with a zone of 0.4, a stick at 0.7 reads
        // 0.5.
        case button_read::state: result = button->get_deadzoned_value(false); break;
        case button_read::pressed: result = script_num_from_bool(button->is_down(false)); break;
        // Despite its name, get_value gives the time the button has been held, which grows by dt
        // each frame.
        case button_read::held_time: result = button->get_value(false); break;
        // True only in the frame of the press, where is_down stays true for as long as the button
        // is held.
        case button_read::triggered: result = script_num_from_bool(button->is_pressed_enabled()); break;
      }
    }
    script_stack_push_num(stack, result);
    return true;
  }
};

enum class axis_read { direction, angle, force };

// The stick counterpart of button_native. The direction leaves a vector of three words and the
// other two leave one number, so the direction returns before the number is pushed.
template <axis_read read>
class axis_native final : public script_library_function {
 public:
  explicit axis_native(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    script_controller* controller = bound_controller(script_native_word(at, 0));
    const game_axis* axis = controller != nullptr
                                ? script_controller_axis_of(controller, script_number_to_int(script_native_num(at, n)))
                                : nullptr;
    if (read == axis_read::direction) {
      const vector3d direction = axis != nullptr ? vector3d(axis->stick[0], axis->stick[1], 0.0f) : vector3d(0, 0, 0);
      script_native_push_vector(stack, direction);
      return true;
    }
    float result = 0.0f;
    if (axis != nullptr) {
      if (read == axis_read::force) result = axis->magnitude;
      // A resting stick has no meaningful angle, so the result stays 0 unless the magnitude
      // exceeds no_force.
      if (read == axis_read::angle && axis->magnitude > no_force) result = axis->angle;
    }
    script_stack_push_num(stack, result);
    return true;
  }
};

class slf__script_controller__are_X_and_O_inverted__t final : public script_library_function {
 public:
  explicit slf__script_controller__are_X_and_O_inverted__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // The handle is popped to keep the stack balanced but never looked up, because the flag
    // belongs to the process. A dead handle gets the same answer as a live one.
    if (script_native_pop_arguments(stack, n) == nullptr) return true;
    script_native_push_bool(stack, g_script_controller_x_and_circle_swapped);
    return true;
  }
};

// Each row gives its place (class 11, functions 0 to 7) together with the name expected there. The
// two must agree with the registry, which skips a row whose place holds another name.
const script_core_native controller_natives[] = {
    script_native_entry<button_native<button_read::state>>({11, 0, "slf__script_controller__get_button_state__num__t"}),
    script_native_entry<button_native<button_read::pressed>>(
        {11, 2, "slf__script_controller__is_button_pressed__num__t"}),
    script_native_entry<button_native<button_read::held_time>>(
        {11, 4, "slf__script_controller__button_pressed_time__num__t"}),
    script_native_entry<button_native<button_read::triggered>>(
        {11, 6, "slf__script_controller__was_button_triggered__num__t"}),
    script_native_entry<slf__script_controller__are_X_and_O_inverted__t>(
        {11, 1, "slf__script_controller__are_X_and_O_inverted__t"}),
    script_native_entry<axis_native<axis_read::direction>>({11, 3, "slf__script_controller__get_axis_dir__num__t"}),
    script_native_entry<axis_native<axis_read::angle>>({11, 5, "slf__script_controller__get_axis_angle__num__t"}),
    script_native_entry<axis_native<axis_read::force>>({11, 7, "slf__script_controller__get_axis_force__num__t"}),
};

}  // namespace

bool g_script_controller_x_and_circle_swapped = false;

// The controls are game_controls in the controller's bytes whether or not
// anything made them there (zeroed bytes are an idle control); an axis is a
// game_axis only when the installed input services make one.
game_control* script_controller_button(script_controller* controller, int32_t index) {
  if (controller == nullptr || index < 0 || index >= static_cast<int32_t>(script_controller::control_count))
    return nullptr;
  // The controller declares this storage as another type, so std::launder is needed to get a valid
  // pointer to the game_control that was made in it.
  return std::launder(reinterpret_cast<game_control*>(&controller->controls[index]));
}

game_axis* script_controller_axis_of(script_controller* controller, int32_t index) {
  if (controller == nullptr || index < 0 || index >= static_cast<int32_t>(script_controller::axis_count)) return nullptr;
  // A construct_axis other than the default is the sign that real axes were made. It is tested at
  // each call, so the services must be installed before the controller is created and stay
  // installed while it is used.
  if (script_hero().construct_axis == script_hero.defaults().construct_axis) return nullptr;
  return std::launder(reinterpret_cast<game_axis*>(&controller->axes[index]));
}

void script_controller_init(script_controller* controller) {
  if (controller == nullptr) return;
  // Set first, because both loops copy it into each control.
  controller->device_index = script_controller::any_device;
  for (int32_t i = 0; i < static_cast<int32_t>(script_controller::control_count); ++i) {
    game_control* button = script_controller_button(controller, i);
    button->set_source(static_cast<uint32_t>(i));
    button->set_device(controller->device_index);
    // Each button starts enabled and with no remembered sign; its other flags are kept.
    button->flags = static_cast<uint16_t>(button->flags & ~(game_control::flag_disabled |
                                                            game_control::flag_last_positive |
                                                            game_control::flag_last_negative));
    if (i >= 13 && i <= 20) button->dead_zone = stick_button_dead_zone;
  }
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(sticks)); ++i) {
    game_axis* axis = script_controller_axis_of(controller, i);
    // Whether axes exist depends on the services and not on the index, so when the first is null
    // the others are too.
    if (axis == nullptr) break;
    axis->bind_controls(sticks[i].vertical, sticks[i].horizontal);
    axis->set_device(controller->device_index);
    axis->enabled = 1;
    axis->set_dead_zones(axis_control_dead_zone, axis_control_dead_zone);
  }
  // Set last: from here on the natives answer from the controls, and later updates skip the
  // binding.
  controller->initialised = 1;
}

void script_controller_update(script_controller* controller, float dt) {
  if (controller == nullptr) return;
  if (controller->initialised == 0) script_controller_init(controller);
  // Button 0 is reset instead of sampled, and the loops below start at 1, so input on its source
  // never shows and it raises nothing.
  make_idle(script_controller_button(controller, 0));
  for (int32_t i = 1; i < static_cast<int32_t>(script_controller::control_count); ++i)
    script_controller_button(controller, i)->update(dt, false, false);
  for (int32_t i = 0; i < static_cast<int32_t>(script_controller::axis_count); ++i)
    if (game_axis* axis = script_controller_axis_of(controller, i)) axis->update(dt, false);
  // A separate pass after all the sampling, so a handler that polls another button or a stick
  // finds this frame's value and not the last one.
  for (int32_t i = 1; i < static_cast<int32_t>(script_controller::control_count); ++i) {
    const uint16_t flags = script_controller_button(controller, i)->flags;
    // A disabled button raises neither event, though it was updated above.
    if ((flags & (game_control::flag_disabled | game_control::flag_disabled_2)) != 0) continue;
    const button_events& events = events_of[i];
    // A button let go early also counts as pressed, so a very short tap is not lost. The two tests
    // are independent and in this order: a frame that carries both flags raises pressed before
    // released.
    if ((flags & (game_control::flag_pressed | game_control::flag_let_go_early)) != 0 && events.pressed != nullptr)
      raise_event(hash_or_zero(events.pressed), controller->handle);
    if ((flags & game_control::flag_released) != 0 && events.released != nullptr)
      raise_event(hash_or_zero(events.released), controller->handle);
  }
}

// While the zoom map covers the world the controller rests, unless a
// script brought the map up: that script still reads its buttons on it,
// and the pause then has no say.
void update_script_controller(float dt) {
  if (g_script_controller == nullptr) return;
  // Tested before the pause, so a map that a script brought up keeps the controller running in a
  // paused game.
  if (natives_game().zoom_map_up()) {
    if (natives_game().zoom_map_brought_up()) script_controller_update(g_script_controller, dt);
    return;
  }
  // Skipping the update freezes the last sample: the natives go on answering from it and no event
  // is raised until updates resume. A pause caused by time dilation does not stop the controller.
  if (game_paused() && !g_game_state.paused_by_dilation) return;
  script_controller_update(g_script_controller, dt);
}

std::span<const script_core_native> script_controller_natives() { return controller_natives; }
