// The move and face variants, and the factory's table of them and of the
// hand and pole classes.
#include "anim/mocomp/move_and_face_variants.h"

#include "anim/als/als_state_machine.h"
#include "anim/als_variable_names.h"
#include "anim/mocomp/hand_to_point.h"
#include "anim/mocomp/mocomp_family.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_names.h"

namespace als {

namespace {

// Turn rates are given in degrees and stored in radians: a rate of 720 is stored as about 12.566.
constexpr float degrees_to_radians = 0.01745329301f;

// The signal names, built once; the lists point at them.
const string_hash rotate_begin(event_id::ROTATE_BEGIN);
const string_hash rotate_end(event_id::ROTATE_END);
const string_hash translate_begin(event_id::TRANSLATE_BEGIN);
const string_hash translate_end(event_id::TRANSLATE_END);
const string_hash move_begin(event_id::MOVE_BEGIN);
const string_hash move_end(event_id::MOVE_END);
const string_hash attack(event_id::ATTACK);
const string_hash attack_begin(event_id::ATTACK_BEGIN);
const string_hash anim_action(event_id::ANIM_ACTION);

// MOVE_BEGIN is in both start lists, so that one signal can open the facing and the move window
// together, while ROTATE_BEGIN and TRANSLATE_BEGIN each concern one window. The end lists are
// paired in the same way.
const string_hash* const face_start_names[] = {&rotate_begin, &move_begin};
const string_hash* const move_start_names[] = {&translate_begin, &move_begin};
const string_hash* const face_end_names[] = {&rotate_end, &move_end};
const string_hash* const move_end_names[] = {&translate_end, &move_end};
// The combat windows end at the first attack signal as well.
const string_hash* const combat_face_end_names[] = {&rotate_end, &move_end, &attack, &attack_begin};
const string_hash* const combat_move_end_names[] = {&translate_end, &move_end, &attack, &attack_begin};
// The wall facing lists leave out the MOVE signals, so a move signal affects only the position
// window there.
const string_hash* const wall_face_start_names[] = {&rotate_begin};
const string_hash* const wall_face_end_names[] = {&rotate_end};
const string_hash* const action_end_names[] = {&anim_action};

// The count comes from the array's type, 4 for combat_face_end_names, so it cannot drift from the
// contents. The list refers to the array itself, which therefore has to outlive it, as the arrays
// at namespace scope do.
template <uint32_t N>
constexpr signal_list list_of(const string_hash* const (&names)[N]) {
  return {names, N};
}


// Before the windows both parts follow the animation and inside them both are compensated; the
// caller chooses only what happens afterwards.
void set_modes(move_and_face& m, int32_t move_after, int32_t face_after) {
  m.move_mode_before = m.face_mode_before = mocomp_animation;
  m.move_mode_during = m.face_mode_during = mocomp_compensate;
  m.move_mode_after = move_after;
  m.face_mode_after = face_after;
}

// What every combat, action and signal class (and through them the hand and
// pole classes) sets after the base initialize.
void combat_caps(move_and_face& m) {
  // Without an owner the default is 25, as for an actor that is not a hero. The owner and layer
  // read here are bound by the base initialize, so this has to run after it.
  const float speed_default = m.owner && m.owner->is_hero() ? 50.0f : 25.0f;
  m.max_move_speed = float_param(m.layer, mash_name_hash("movement_speed"), speed_default);
  m.max_turn_rate = float_param(m.layer, mash_name_hash("turn_rate"), 0.0f) * degrees_to_radians;
}

// The move-only classes leave the facing to the animation inside and after
// its window; the face-only classes the position.
void facing_from_animation(move_and_face& m) { m.face_mode_during = m.face_mode_after = mocomp_animation; }
// The mode before the window is left as it is. The callers run this last, after the shared
// initialize, so that its choice stands.
void position_from_animation(move_and_face& m) { m.move_mode_during = m.move_mode_after = mocomp_animation; }

void signal_windows_start(move_and_face& m) {
  m.face_start_signals = list_of(face_start_names);
  m.move_start_signals = list_of(move_start_names);
}

void combat_initialize(move_and_face& m, animation_logic_system* system, uint32_t layer_id) {
  // The qualified name turns off virtual dispatch. A plain m.initialize would land in the derived
  // initialize that called this function and recurse without end. It also means a class using this
  // helper skips the initialize of any class between it and move_and_face.
  m.move_and_face::initialize(system, layer_id);
  combat_caps(m);
}

}  // namespace

void move_and_face_no_anim_movement::initialize(animation_logic_system* system, uint32_t layer_id) {
  move_and_face::initialize(system, layer_id);
  // Set after the base initialize so that these values stand: once a window has ended, the owner
  // is held and not handed back to the animation.
  move_mode_after = face_mode_after = mocomp_hold;
}

void wall_recover_move_and_face::initialize(animation_logic_system* system, uint32_t layer_id) {
  move_and_face::initialize(system, layer_id);
  // Compensation goes on after the windows as well, unlike the classes that hand one part back to
  // the animation.
  set_modes(*this, mocomp_compensate, mocomp_compensate);
  max_move_speed = float_param(layer, mash_name_hash("movement_speed"), 20.0f);
  max_turn_rate = float_param(layer, mash_name_hash("turn_rate"), 1000.0f) * degrees_to_radians;
  move_speed = float_param(layer, mash_name_hash("force_move_speed"), -1.0f);
  const float forced_turn = float_param(layer, mash_name_hash("force_turn_rate"), -1.0f);
  // The value -1 has to stay exactly -1, since scaling it would give about -0.0175 and lose the
  // marker. Anything at or below -1 becomes -1, and a forced 90 becomes about 1.571.
  turn_speed = forced_turn <= -1.0f ? -1.0f : forced_turn * degrees_to_radians;
}

void wall_recover_move_and_face::set_start_signals() {
  face_start_signals = list_of(wall_face_start_names);
  move_start_signals = list_of(move_start_names);
}

void wall_recover_move_and_face::set_end_signals() {
  face_end_signals = list_of(wall_face_end_names);
  move_end_signals = list_of(move_end_names);
}

void combat_move_and_face::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
}

void combat_move_and_face::set_start_signals() { signal_windows_start(*this); }

// With ATTACK and ATTACK_BEGIN in both lists, the start of an attack can end facing and moving
// even if no ROTATE_END, TRANSLATE_END or MOVE_END has come.
void combat_move_and_face::set_end_signals() {
  face_end_signals = list_of(combat_face_end_names);
  move_end_signals = list_of(combat_move_end_names);
}

void combat_move_only::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
  facing_from_animation(*this);
}

void combat_face_only::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
  position_from_animation(*this);
}

void combat_move_and_face_with_attack::set_start_signals() { signal_windows_start(*this); }

// Uses the lists without the attack signals, so compensation can carry on through the attack until
// a rotate, translate or move end.
void combat_move_and_face_with_attack::set_end_signals() {
  face_end_signals = list_of(face_end_names);
  move_end_signals = list_of(move_end_names);
}

void combat_face_only_with_attack::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
  position_from_animation(*this);
}

void action_move_and_face::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
}

// Both windows share the one list, so a single ANIM_ACTION ends facing and moving together.
void action_move_and_face::set_end_signals() {
  face_end_signals = list_of(action_end_names);
  move_end_signals = list_of(action_end_names);
}

void action_move_only::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
  facing_from_animation(*this);
}

void action_face_only::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
  position_from_animation(*this);
}

void signal_move_and_face::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
}

void signal_move_and_face::set_start_signals() { signal_windows_start(*this); }

void signal_move_and_face::set_end_signals() {
  face_end_signals = list_of(face_end_names);
  move_end_signals = list_of(move_end_names);
}

void signal_move_only::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
  facing_from_animation(*this);
}

void signal_face_only::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
  position_from_animation(*this);
}

void constant_move_and_face::initialize(animation_logic_system* system, uint32_t layer_id) {
  move_and_face::initialize(system, layer_id);
  max_move_speed = float_param(layer, mash_name_hash("movement_speed"), 5.0f);
  float turn_default = 720.0f;
  // Order of preference for the turn rate: the turn_rate parameter, then the TURN_RATE variable if
  // the machine holds it, then 720. The check for a null layer comes first because the variable
  // lookups go through that pointer.
  if (layer && layer->is_variable_set(als_var::TURN_RATE)) turn_default = layer->number_variable(als_var::TURN_RATE);
  max_turn_rate = float_param(layer, mash_name_hash("turn_rate"), turn_default) * degrees_to_radians;
}

// Both windows are refilled so that they never close; the update's clamp
// then stretches them to the update's step.
void constant_move_and_face::compute_window_ends() { face_time_left = move_time_left = 0.0002f; }
void constant_move_and_face::refresh_windows() { face_time_left = move_time_left = 0.0002f; }

void constant_move_only::initialize(animation_logic_system* system, uint32_t layer_id) {
  // Goes through constant_move_and_face and not through combat_initialize, so the speed default of
  // 5 and the TURN_RATE fallback apply here too.
  constant_move_and_face::initialize(system, layer_id);
  facing_from_animation(*this);
}

void constant_face_only::initialize(animation_logic_system* system, uint32_t layer_id) {
  constant_move_and_face::initialize(system, layer_id);
  position_from_animation(*this);
}

namespace {
// The factory finds these classes by the hash in their row. A class may have a row in one family
// only, and its name must be in the listed class names; the table tests check both.
constexpr motion_compensator_class_entry variant_rows[] = {
    mocomp_entry<move_and_face_no_anim_movement>(),
    mocomp_entry<wall_recover_move_and_face>(),
    mocomp_entry<combat_move_and_face>(),
    mocomp_entry<combat_move_only>(),
    mocomp_entry<combat_face_only>(),
    mocomp_entry<combat_move_and_face_with_attack>(),
    mocomp_entry<combat_face_only_with_attack>(),
    mocomp_entry<action_move_and_face>(),
    mocomp_entry<action_move_only>(),
    mocomp_entry<action_face_only>(),
    mocomp_entry<signal_move_and_face>(),
    mocomp_entry<signal_move_only>(),
    mocomp_entry<signal_face_only>(),
    mocomp_entry<constant_move_and_face>(),
    mocomp_entry<constant_move_only>(),
    mocomp_entry<constant_face_only>(),
    mocomp_entry<combat_pole_swing_attach>(),
    mocomp_entry<attach_hand_to_point>(),
    mocomp_entry<constant_move_hand_to_point>(),
};
}  // namespace

// TODO(anim): als::crawl_transition and als::dvx_crawl_transition join this
// table with the crawl transitions.
const motion_compensator_family move_and_face_variants_family = mocomp_family_of(variant_rows);

}  // namespace als
