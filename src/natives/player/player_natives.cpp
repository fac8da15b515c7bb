#include "natives/player/player_natives.h"

#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/game_axis.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/controls/player_interface_controls.h"
#include "hero/player_interface/player_interface_frame.h"
#include "interfaces/player/player_interface.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// The member call's entity's player interface, or null: a dead handle or an
// entity without interface 11.
generic_interface* player_of(const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  return e != nullptr && e->is_entity() ? entity_get_interface(e, interface_type_player) : nullptr;
}

string_hash name_of(script_stack* stack, const uint8_t* at) { return string_hash(script_native_str(stack, at, n)); }

// (entity, name) -> the value, or 0 when nothing answers the name.
class slf__player_entity__get_player_num__str__t final : public script_library_function {
 public:
  explicit slf__player_entity__get_player_num__str__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    float out = 0.0f;
    if (generic_interface* pi = player_of(at)) pi->get_num(name_of(stack, at), out, 0);
    script_stack_push_num(stack, out);
    return true;
  }
};

// (entity, name, value): whether the name was taken is not the script's.
class slf__player_entity__set_player_num__str__num__t final : public script_library_function {
 public:
  explicit slf__player_entity__set_player_num__str__num__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 3 * n);
    if (at == nullptr) return true;
    if (generic_interface* pi = player_of(at)) pi->set_num(name_of(stack, at), script_native_num(at, 2 * n), 0);
    return true;
  }
};

// (entity, name) -> the vector of that name ("PLAYER_AVERGAGE_VELOCITY"),
// the zero vector for any other.
void get_player_vec(script_stack* stack, const uint8_t* at) {
  vector3d out{0.0f, 0.0f, 0.0f};
  if (generic_interface* pi = player_of(at)) {
    if (!pi->get_vector(name_of(stack, at), out, 0)) out = vector3d{0.0f, 0.0f, 0.0f};
  }
  script_native_push_vector(stack, out);
}

// ---- the controller ----

// The member call's entity's player interface as the class it is.
player_interface* controller_of(const uint8_t* at) { return player_interface_cast(player_of(at)); }

// An index argument truncated toward zero, in [first, last]; a negative
// number, NaN or one past the range is none.
bool index_in(float value, int32_t first, int32_t last, int32_t* index) {
  if (!(value > -1.0f && value < static_cast<float>(last) + 1.0f)) return false;
  *index = static_cast<int32_t>(value);
  return *index >= first && *index <= last;
}

// The records scripts reach: buttons 1 to 12 for values and single
// switches (1 to 24 for the switches of all and the query), commands 0 to
// 88, axes 0 to 3.
constexpr int32_t last_value_button = 12;
constexpr int32_t last_button = static_cast<int32_t>(player_base_controls) - 1;
constexpr int32_t last_command = static_cast<int32_t>(player_logical_controls) - 1;
constexpr int32_t last_axis = static_cast<int32_t>(player_game_axes) - 1;

game_control* button(player_interface* pi, float value, int32_t last) {
  int32_t i = 0;
  return pi != nullptr && index_in(value, 1, last, &i) ? pi->get_base_control(i) : nullptr;
}
game_control* command(player_interface* pi, float value) {
  int32_t i = 0;
  return pi != nullptr && index_in(value, 0, last_command, &i) ? pi->get_logical_control(i) : nullptr;
}
game_axis* axis(player_interface* pi, float value) {
  int32_t i = 0;
  return pi != nullptr && index_in(value, 0, last_axis, &i) ? pi->game_axes[i] : nullptr;
}

void set_bit(game_control* c, uint16_t bit, bool on) {
  if (c != nullptr) c->flags = on ? static_cast<uint16_t>(c->flags | bit) : static_cast<uint16_t>(c->flags & ~bit);
}

// A value stored as the pad would give it, without the record's update: its
// down, pressed and released bits wait for the interface's next frame.
void store_value(game_control* c, float value) {
  if (c == nullptr) return;
  c->previous_value = c->value;
  c->value = value;
  c->previous_analog = c->analog;
  c->analog = value;
}

void is_button_enabled(script_stack* stack, const uint8_t* at) {
  const game_control* c = button(controller_of(at), script_native_num(at, n), last_button);
  script_native_push_bool(stack, c != nullptr && (c->flags & game_control::flag_disabled) == 0);
}

void set_button_enabled(script_stack*, const uint8_t* at) {
  set_bit(button(controller_of(at), script_native_num(at, n), last_value_button), game_control::flag_disabled,
          !script_native_flag(script_native_num(at, 2 * n)));
}

void set_buttons_enabled(script_stack*, const uint8_t* at) {
  player_interface* pi = controller_of(at);
  if (pi == nullptr) return;
  const bool disable = !script_native_flag(script_native_num(at, n));
  for (int32_t i = 1; i <= last_button; ++i) set_bit(pi->get_base_control(i), game_control::flag_disabled, disable);
}

// Buttons 1 to 24 and commands 1 to 88 lose their values, hold times and
// taps.
void reset_controls(player_interface& pi) {
  if (pi.base_controls != nullptr && pi.logical_controls != nullptr)
    player_interface_controls_reset(pi.base_controls, pi.logical_controls);
}

void clear_buttons(script_stack*, const uint8_t* at) {
  if (player_interface* pi = controller_of(at)) reset_controls(*pi);
}

void clear_controller(script_stack*, const uint8_t* at) {
  if (player_interface* pi = controller_of(at)) player_interface_clear_controls(*pi, false);
}

void set_override_mode(script_stack*, const uint8_t* at) {
  player_interface* pi = controller_of(at);
  if (pi == nullptr) return;
  reset_controls(*pi);
  pi->override_mode = script_native_flag(script_native_num(at, n)) ? 1 : 0;
}

// (entity, index, value, time step): a sample as the pad would give it, its
// bits set at once.
void override_sample(game_control* c, const uint8_t* at) {
  if (c == nullptr) return;
  const float value = script_native_num(at, 2 * n);
  c->apply_sample(script_native_num(at, 3 * n), value, value);
}
void override_button(script_stack*, const uint8_t* at) {
  override_sample(button(controller_of(at), script_native_num(at, n), last_value_button), at);
}
void override_command(script_stack*, const uint8_t* at) {
  override_sample(command(controller_of(at), script_native_num(at, n)), at);
}

void set_button(script_stack*, const uint8_t* at) {
  store_value(button(controller_of(at), script_native_num(at, n), last_value_button), script_native_num(at, 2 * n));
}
void set_command(script_stack*, const uint8_t* at) {
  store_value(command(controller_of(at), script_native_num(at, n)), script_native_num(at, 2 * n));
}

// (entity, axis, second, value): the first or second component of the axis.
void set_axis(script_stack*, const uint8_t* at) {
  game_axis* a = axis(controller_of(at), script_native_num(at, n));
  if (a == nullptr) return;
  store_value(script_native_flag(script_native_num(at, 2 * n)) ? a->y_control : a->x_control,
              script_native_num(at, 3 * n));
}

void set_axis_enabled(script_stack*, const uint8_t* at) {
  if (game_axis* a = axis(controller_of(at), script_native_num(at, n)))
    a->enabled = script_native_flag(script_native_num(at, 2 * n)) ? 1 : 0;
}

// (entity, axis, first, second): each component switched on above 0.0001
// (that value itself is off); `bit` is set for on when `set_for_on`.
template <uint16_t bit, bool set_for_on>
void switch_axis_components(script_stack*, const uint8_t* at) {
  game_axis* a = axis(controller_of(at), script_native_num(at, n));
  if (a == nullptr) return;
  constexpr float threshold = 0.0001f;
  set_bit(a->x_control, bit, script_native_above(script_native_num(at, 2 * n), threshold) == set_for_on);
  set_bit(a->y_control, bit, script_native_above(script_native_num(at, 3 * n), threshold) == set_for_on);
}

// (entity, anchor): the handle as given; whether it resolves is the
// interface's affair when it swings.
void set_swing_override_anchor(script_stack*, const uint8_t* at) {
  if (player_interface* pi = controller_of(at)) pi->set_swing_override_anchor(script_native_word(at, n));
}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

const script_core_native all[] = {
    script_native_entry<slf__player_entity__get_player_num__str__t>(
        {7, 0, "slf__player_entity__get_player_num__str__t"}),
    script_native_entry<slf__player_entity__set_player_num__str__num__t>(
        {7, 5, "slf__player_entity__set_player_num__str__num__t"}),
    entry<2 * n, get_player_vec>({7, 10, "slf__player_entity__get_player_vec__str__t"}),
    entry<2 * n, set_swing_override_anchor>({7, 11, "slf__player_entity__set_swing_override_anchor__entity__t"}),
    entry<2 * n, is_button_enabled>({7, 15, "slf__player_entity__is_button_enabled__num__t"}),
    entry<3 * n, set_button_enabled>({7, 1, "slf__player_entity__set_button_enabled__num__num__t"}),
    entry<2 * n, set_buttons_enabled>({7, 6, "slf__player_entity__set_buttons_enabled__num__t"}),
    entry<n, clear_buttons>({7, 2, "slf__player_entity__clear_buttons__t"}),
    entry<n, clear_controller>({7, 7, "slf__player_entity__clear_controller__t"}),
    entry<2 * n, set_override_mode>({7, 12, "slf__player_entity__set_override_mode__num__t"}),
    entry<4 * n, override_button>({7, 17, "slf__player_entity__override_button__num__num__num__t"}),
    entry<4 * n, override_command>({7, 3, "slf__player_entity__override_command__num__num__num__t"}),
    entry<3 * n, set_button>({7, 8, "slf__player_entity__set_button__num__num__t"}),
    entry<3 * n, set_command>({7, 18, "slf__player_entity__set_command__num__num__t"}),
    entry<4 * n, set_axis>({7, 13, "slf__player_entity__set_axis__num__num__num__t"}),
    entry<3 * n, set_axis_enabled>({7, 4, "slf__player_entity__set_axis_enabled__num__num__t"}),
    entry<4 * n, switch_axis_components<game_control::flag_negative_only, false>>(
        {7, 9, "slf__player_entity__set_axis_positive_enabled__num__num__num__t"}),
    entry<4 * n, switch_axis_components<game_control::flag_full_range, true>>(
        {7, 14, "slf__player_entity__set_axis_negative_enabled__num__num__num__t"}),
    entry<4 * n, switch_axis_components<game_control::flag_disabled, false>>(
        {7, 19, "slf__player_entity__set_axis_direction_enabled__num__num__num__t"}),
};

}  // namespace

std::span<const script_core_native> player_natives() { return all; }
