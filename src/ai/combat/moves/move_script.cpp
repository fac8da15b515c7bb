#include "ai/combat/moves/move_script.h"

// The binding of a combat move's script to the fighter, the starting of its
// callbacks, the numbers every callback receives, the combat layer and the
// move sounds.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/locomotion/als_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/sound/sound_interface.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_executable_services.h"
#include "script/calls/script_thread_spawn.h"
#include "script/executable/script_executable_format.h"
#include "script/script_instance_shadow.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"

using namespace combat_detail;

const char* const move_script_signatures[combat_callback::count] = {
    "init_move(entity[],num[])",
    "frame_advance(num,entity[],num[])",
    "hit_target(entity,entity[],num[])",
    "allow_target_hit(entity,entity[],num[])",
    "spawn_hit_fx(entity,vector3d,num[])",
    "spawn_blocked_fx(entity,vector3d,num[])",
    "spawn_hit_sound(entity,vector3d,num[])",
    "spawn_attack_sound(entity,vector3d,num[])",
    "spawn_missed_sound(entity,vector3d,num[])",
    "spawn_dodged_sound(entity,vector3d,num[])",
    "spawn_blocked_sound(entity,vector3d,num[])",
    "spawn_attack_window_sound(entity,vector3d,num[])",
    "get_als_facing(vector3d,num,entity[],num[])",
    "get_als_up(vector3d,num,entity[],num[])",
    "get_als_position(vector3d,num,entity[],num[])",
    "get_jump_launch_vector(vector3d,num,entity[],num[])",
    "get_blast_vector(vector3d,entity,num,entity[],num[])",
    "kill_move()",
    "custom_camera(entity,num,entity[],num[])",
    "custom_camera_engaged(num,entity[],num[])",
    "combat_move(num,entity[],num[])",
    "move_transition(num,entity[],num[])",
    "strength_test_values(num,entity[],num[],num[])",
    "playback_speed(num,num,entity[],num[])",
    "get_damage(num,entity,entity[],num[])",
    "get_damage_type(num,entity,entity[],num[])",
    "get_auto_calc_target_pos(vector3d,num,entity[],num[])",
    "get_auto_calc_target_dir(vector3d,num,entity[],num[])",
    "set_gun_fire_info(num,entity,vector3d,entity[],num[])",
    "set_rocket_fire_info(num,entity,vector3d,entity[],num[])",
    "set_grenade_fire_info(num,entity,vector3d,entity[],num[])",
    "update_target_lists(entity[],entity[],num[])",
};

namespace {

// The constructor's stack mode the combat state asks for its instances.
constexpr int32_t move_script_instance_flags = 2;

// ALS layer 0 carries the move's timing marks.
constexpr int32_t timing_layer = 0;

// The timing marks of the move values, by triple: the event bit and the
// state parameter that holds the mark's time.
struct timing_mark {
  uint32_t event_bit;
  const char* name;
};
constexpr timing_mark timing_marks[12] = {
    {combat_anim_event::ANIM_ACTION, "ANIM_ACTION"},
    {combat_anim_event::ATTACK, "ATTACK"},
    {combat_anim_event::ATTACK_BEGIN, "ATTACK_BEGIN"},
    {combat_anim_event::ATTACK_END, "ATTACK_END"},
    {combat_anim_event::WEB_SHOOT, "WEB_SHOOT"},
    {combat_anim_event::WEB_RELEASE, "WEB_RELEASE"},
    {combat_anim_event::MOVE_BEGIN, "MOVE_BEGIN"},
    {combat_anim_event::MOVE_END, "MOVE_END"},
    {combat_anim_event::ROTATE_BEGIN, "ROTATE_BEGIN"},
    {combat_anim_event::ROTATE_END, "ROTATE_END"},
    {combat_anim_event::TRANSLATE_BEGIN, "TRANSLATE_BEGIN"},
    {combat_anim_event::TRANSLATE_END, "TRANSLATE_END"},
};

struct move_script_hashes {
  uint32_t signatures[combat_callback::count];
  uint32_t marks[12];
  move_script_hashes() {
    for (uint32_t i = 0; i < combat_callback::count; ++i) signatures[i] = compute_string_hash(move_script_signatures[i]);
    for (uint32_t k = 0; k < 12; ++k) marks[k] = compute_string_hash(timing_marks[k].name);
  }
};

const move_script_hashes& hashes() {
  static const move_script_hashes h;
  return h;
}

const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// The name of the executable the instance's object belongs to ("" when
// unknown).
const char* executable_name_of(const script_instance* instance) {
  if (instance == nullptr || instance->object == nullptr || instance->object->executable == nullptr) return "";
  return text_or_empty(instance->object->executable->name.c_str());
}

// Animation time to seconds of play: times at or above 0 are divided by the
// layer's rate product; a layer that does not advance (a product of about
// zero) never reaches a positive time. The product's reciprocal is taken
// once for the frame's fourteen times: the same quotient, one division,
// made only for a product that advances (never a division by about zero).
struct play_rate {
  explicit play_rate(float rate_product)
      : advances(!(std::fabs(rate_product) < 1e-6f)), inverse(advances ? 1.0f / rate_product : 0.0f) {}
  bool advances;
  float inverse;
};
float to_play_seconds(float t, const play_rate& rate) {
  if (t < 0.0f) return t;
  if (!rate.advances) return t == 0.0f ? 0.0f : FLT_MAX;
  return t * rate.inverse;
}

}  // namespace

// ---- starting callbacks -------------------------------------------------------------------------

script_instance* move_script_instance_of(const combat_state* state) {
  if (state == nullptr || state->move_script_instance == 0) return nullptr;
  return script_instance_from_handle(state->move_script_instance);
}

move_script_call::move_script_call(combat_state* state, combat_callback::index callback)
    : move_script_call(state, state != nullptr && callback < combat_callback::count ? state->callbacks[callback] : -1,
                       move_script_function) {}

move_script_call::move_script_call(combat_state* state, int32_t function_index, move_script_function_t)
    : thread_(nullptr), state_(state) {
  if (state == nullptr || function_index < 0) return;
  script_instance* instance = move_script_instance_of(state);
  if (instance == nullptr) return;
  thread_ = script_thread_spawn_for_entity(function_index, instance, state->get_actor());
}

move_script_call& move_script_call::number(float value) {
  if (thread_ != nullptr) script_thread_push_value(thread_, &value);
  return *this;
}

move_script_call& move_script_call::array(const combat_array_holder* holder) {
  if (thread_ != nullptr) {
    // An array value is its item object.
    const uint32_t word =
        holder != nullptr ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(holder->array)) : 0u;
    script_thread_push_value(thread_, &word);
  }
  return *this;
}

move_script_call& move_script_call::entity(const entity_base* e) {
  if (thread_ != nullptr) script_thread_push_entity(thread_, e);
  return *this;
}

move_script_call& move_script_call::vector(const vector3d& v) {
  if (thread_ != nullptr) script_thread_push_vector3d(thread_, &v);
  return *this;
}

move_script_call& move_script_call::targets() { return array(thread_ != nullptr ? state_->target_list : nullptr); }

move_script_call& move_script_call::values() { return array(thread_ != nullptr ? state_->move_values : nullptr); }

bool move_script_call::run() {
  if (thread_ == nullptr) return false;
  vm_thread* t = thread_;
  thread_ = nullptr;
  return script_thread_run_now(t);
}

bool move_script_call::run_for_number(float* result) {
  if (thread_ == nullptr) return false;
  vm_thread* t = thread_;
  thread_ = nullptr;
  return script_thread_run_with_word(t, result);
}

bool move_script_call::run_for_vector(vector3d* result) {
  if (thread_ == nullptr) return false;
  vm_thread* t = thread_;
  thread_ = nullptr;
  return script_thread_run_with_vector3d(t, result);
}

// ---- binding ------------------------------------------------------------------------------------

void combat_state::bind_move_script(float dt) {
  actor* self = get_actor();
  als_inode* als = als_of_core(ai_core_of(self));
  const combo_move_data* m = als != nullptr ? combo_move_data_of(als->get_combo_move_data(get_combat_layer())) : nullptr;
  const char* exe = m != nullptr ? text_or_empty(m->get_script_exe()) : "";
  const char* obj = m != nullptr ? text_or_empty(m->get_script_obj()) : "";

  script_instance* bound = move_script_instance_of(this);
  const bool same_executable = bound != nullptr && m != nullptr && exe[0] != '\0' &&
                               compute_string_hash(executable_name_of(bound)) == compute_string_hash(exe);

  if (m != nullptr && m->flag(2, 0) && same_executable && bound->object != nullptr &&
      compute_string_hash(obj) == bound->object->name_hash) {
    // The move continues the bound script: it hears of the new move only.
    if (callbacks[combat_callback::move_transition] >= 0) {
      update_move_values(m, als, dt);
      move_script_call(this, combat_callback::move_transition)
          .number(m->get_script_move_id())
          .targets()
          .values()
          .run();
    }
    return;
  }

  unbind_move_script(!same_executable);
  if (m == nullptr || exe[0] == '\0') return;

  if (!same_executable) {
    resource_key key(0, script_executable_resource_type);
    acquire_script_executable(exe, &key, self);
    move_script_key = key;
    if (move_script_key.name == 0) return;
  }

  script_object* object = script_find_object(compute_string_hash(obj), exe, move_script_key);
  if (object == nullptr) {
    release_script_executable(exe, self);
    move_script_key = resource_key(0, 0);
    return;
  }

  char name[script_instance_name_bytes];
  script_entity_instance_name(name, sizeof name, self != nullptr ? self->id : 0, obj);
  vm_thread* constructor = nullptr;
  script_instance* instance =
      script_instance_restart_or_spawn(name, object, &constructor, self, move_script_instance_flags);
  if (instance == nullptr) {
    // Nothing is bound: the hold taken for it goes back.
    release_script_executable(exe, self);
    move_script_key = resource_key(0, 0);
    return;
  }

  move_script_instance = script_instance_get_handle(instance);
  if (constructor != nullptr) {
    script_thread_push_entity(constructor, self);
    script_thread_run_now(constructor);
  }
  for (uint32_t i = 0; i < combat_callback::count; ++i)
    callbacks[i] = script_object_find_function(hashes().signatures[i], object);
}

void combat_state::unbind_move_script(bool release_executable) {
  if (script_instance* instance = move_script_instance_of(this)) {
    move_script_call(this, combat_callback::kill_move).run();
    const char* exe = executable_name_of(instance);
    script_thread_kill(instance, true);
    if (release_executable) {
      release_script_executable(exe, get_actor());
      move_script_key = resource_key(0, 0);
    }
  } else if (release_executable && move_script_key.name != 0) {
    // The script machine ended the instance on its own: the hold this state
    // took on its executable is still to be given back, or the executable
    // would stay loaded for good.
    release_script_executable_by_key(move_script_key, nullptr);
    move_script_key = resource_key(0, 0);
  }
  move_script_instance = 0;
  for (int32_t& cb : callbacks) cb = -1;
}

// ---- the numbers of the callbacks ---------------------------------------------------------------

void combat_state::update_move_values(const combo_move_data* m, als_inode* als, float) {
  // Scripts may have appended to the array or cleared it: 51 numbers again
  // before each fill.
  if (move_values == nullptr) return;
  uint32_t value_count = move_value_count();
  if (value_count != combat_move_value_count) {
    script_array_resize(move_values->array, combat_move_value_count);
    value_count = move_value_count();
  }

  // The timing layer's machine, looked up once for the fifteen reads.
  const als::state_machine* layer = als != nullptr ? als->get_layer_machine(timing_layer) : nullptr;
  const float duration = layer != nullptr ? layer->get_anim_length() : 0.0f;
  const float position = layer != nullptr ? layer->get_anim_phase() : 0.0f;
  const float cycle_time = (position - std::trunc(position)) * duration;
  const play_rate rate_product(layer != nullptr ? layer->get_anim_speed() * layer->get_anim_speed_scale() : 1.0f);

  // The 39 timing values are worked out first and then stored in one run:
  // no script runs while they are written, so the array's storage stays
  // where it is, and only a run past a shorter array is cut.
  float timing[39];
  timing[36] = cycle_time;
  timing[37] = duration;
  timing[38] = position;
  // Each mark: the animation time until it comes next (-1 when it has
  // passed, 0 when the animation has none).
  // The twelve are asked in one go: the animation's time and its marks are
  // read once for all of them.
  float ahead[12] = {};
  bool seen[12] = {};
  if (layer != nullptr) layer->get_times_to_events(hashes().marks, 12, ahead, seen);
  for (uint32_t k = 0; k < 12; ++k) {
    const float t = seen[k] ? ahead[k] : 0.0f;
    timing[3 * k] = (anim_events & timing_marks[k].event_bit) != 0 ? 1.0f : 0.0f;
    timing[3 * k + 1] = t;
    timing[3 * k + 2] = to_play_seconds(t, rate_product);
  }
  const bool attack_mark = seen[1];
  script_ref_element* const values = value_count > 0 ? move_values->array->elements : nullptr;
  const uint32_t stored = value_count < 39 ? value_count : 39;
  for (uint32_t i = 0; i < stored; ++i) std::memcpy(values[i].bytes, &timing[i], sizeof(float));
  // Animations without an "ATTACK" ahead: the move's own attack time,
  // counted from now.
  if ((!attack_mark || move_value(4) < 0.0f) && m != nullptr && m->flag(combo_move_flags::timed_attack)) {
    const float attack_time = m->get_attack_time();
    if (attack_time >= 0.0f) {
      float left = attack_time - cycle_time;
      if (left < 0.0f) left = -1.0f;
      set_move_value(4, left);
      set_move_value(5, to_play_seconds(left, rate_product));
    }
  }
  set_move_value(48, m != nullptr ? m->get_script_move_id() : -1.0f);
  set_move_value(39, static_cast<float>(get_damage(m, nullptr)));
  const float damage_type = static_cast<float>(get_damage_type(m));
  // The damage callbacks may have run a script: the array is looked up
  // again for the last writes, which run none.
  const uint32_t last_count = move_value_count();
  script_ref_element* const last = last_count > 0 ? move_values->array->elements : nullptr;
  const auto put_last = [&](uint32_t index, float value) {
    if (index < last_count) std::memcpy(last[index].bytes, &value, sizeof value);
  };
  put_last(40, damage_type);
  for (uint32_t i = 41; i <= 46; ++i) put_last(i, 0.0f);
  put_last(47, -1.0f);
  // TODO(hero): the running strength test's progress (its value over its
  // maximum) once the challenge object exists.
  put_last(49, -1.0f);
}

// ---- the combat layer and the move sounds -------------------------------------------------------

int32_t combat_state::get_combat_layer() const {
  actor* self = get_actor();
  ai_core* core = ai_core_of(self);
  const ai_basic_inode* basic = ai_get_basic_inode(core);
  const uint32_t layer = basic != nullptr ? basic->behavior_request[5] : 0u;
  if (layer == 0) return 0;
  als_inode* als = als_of_core(core);
  const als::animation_logic_system* system = als != nullptr ? als->get_system() : nullptr;
  return system != nullptr && system->has_layer(layer) ? static_cast<int32_t>(layer) : 0;
}

void combat_state::play_move_sound(const combo_move_data*, entity_base* subject, string_hash sound_event,
                                   const vector3d* position, int32_t callback, int32_t) {
  move_script_call call(this, callback, move_script_function);
  if (call) {
    const vector3d at = position != nullptr ? *position : vector3d(0.0f, 0.0f, 0.0f);
    call.entity(subject).vector(at).values().run();
    return;
  }
  if (subject == nullptr || !interface_table_has(subject, interface_type_sound)) return;
  if (auto* s = static_cast<sound_interface*>(entity_get_interface(subject, interface_type_sound)))
    s->post_event(sound_event.value, false);
}
