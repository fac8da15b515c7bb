/*
 * Runs a held actor's struggle as a strength test that is configured from his own animation
 * parameters and played against his sync master's state machine. Each frame goes through the idle
 * base, the test's start and end checks, the challenge itself, the struggle step and finally the
 * status written to both graphs. The test pointer, the master's handle and the limit flags are
 * shared by these steps, and activation must reset them first. The challenge is an opaque object
 * reached through the combat_hero services, which create, drive and destroy it.
 */
#include "ai/states/reactions/synced_controlled_idle_state.h"

#include "ai/combat/moves/strength_test_start.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/als_variable_names.h"
#include "entity/actor/actor.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

// The same number addresses the actor's layer and the master's machine, so a renumbered variable
// has to stop the build here.
static_assert(als_var::STRENGTH_TEST_STATUS == 79);

namespace {

namespace name {
// These strings are hashed and looked up in the animation data. The spelling "strenght" is part of
// the key: correcting it here alone changes the hash, the lookup falls back to 0 and no test
// starts.
constexpr uint32_t use_test = mash_name_hash("use_react_strenght_test");
constexpr uint32_t end_test = mash_name_hash("end_react_strenght_test");
constexpr uint32_t success_time = mash_name_hash("param_strength_success_required_time");
constexpr uint32_t struggle_count = mash_name_hash("param_strength_required_struggle_count");
constexpr uint32_t struggle_state = mash_name_hash("struggle_state");
constexpr uint32_t max_speed = mash_name_hash("struggle_max_playback_speed");
constexpr uint32_t min_speed = mash_name_hash("struggle_min_playback_speed");
constexpr uint32_t ideal_frames = mash_name_hash("struggle_ideal_response_frames");
constexpr uint32_t exit_jump = mash_name_hash("force_exit_jump_type");
constexpr uint32_t test_type = mash_name_hash("param_strength_test_type");
constexpr uint32_t maximum = mash_name_hash("param_strength_test_maximum_value");
constexpr uint32_t no_press_time_out = mash_name_hash("param_no_press_time_out");
constexpr uint32_t decrease_modifier = mash_name_hash("param_strength_decrease_modifier");
constexpr uint32_t increase_delta = mash_name_hash("param_strength_increase_delta");
constexpr uint32_t decrease_delta = mash_name_hash("param_strength_decrease_delta");
constexpr uint32_t use_left_stick = mash_name_hash("param_strength_use_left_stick");
constexpr uint32_t left_cw = mash_name_hash("param_strength_left_stick_direction_cw");
constexpr uint32_t right_cw = mash_name_hash("param_strength_right_stick_direction_cw");
constexpr uint32_t precision = mash_name_hash("param_strength_precision");
constexpr uint32_t left_button = mash_name_hash("param_strength_left_button_type");
constexpr uint32_t right_button = mash_name_hash("param_strength_right_button_type");
constexpr uint32_t allow_fail = mash_name_hash("param_strength_test_allow_fail");
constexpr uint32_t allow_succeed = mash_name_hash("param_strength_test_allow_succeed");
constexpr uint32_t finisher_max = mash_name_hash("param_strength_test_finisher_max");
constexpr uint32_t finisher_min = mash_name_hash("param_strength_test_finisher_min");
constexpr uint32_t finisher_button = mash_name_hash("param_strength_test_finisher_button_type");
}  // namespace name

// Buttons the tables number 1-24: "GAMEPAD_SQUARE", "GAMEPAD_CIRCLE" and
// "GAMEPAD_L2" stand in for names they do not know.
constexpr int32_t square_button = 2;
constexpr int32_t circle_button = 3;
constexpr int32_t l2_button = 9;
constexpr float frames_per_second = 30.0f;
// The animation update a new struggle cycle gets at once.
constexpr float struggle_update_step = 0.0001f;
// The standing step that puts the actor back on the floor.
constexpr float standing_step = 0.01f;

// A missing animation module answers with the fallback, so callers need no null check of their
// own.
int32_t als_int(const als_inode* als, uint32_t n, int32_t fallback) {
  return als != nullptr ? als->get_int_param(n, 0, fallback, nullptr) : fallback;
}
float als_float(const als_inode* als, uint32_t n, float fallback) {
  return als != nullptr ? als->get_float_param_or_default(n, 0, fallback, nullptr) : fallback;
}
// The output starts out as the fallback's hash, which is what a null module returns.
uint32_t als_hash(const als_inode* als, uint32_t n, const char* fallback) {
  string_hash out(fallback);
  if (als != nullptr) als->get_hash_param(&out, n, 0, string_hash(fallback), nullptr);
  return out.value;
}

int32_t button_or(int32_t found, int32_t fallback) {
  return found == strength_test_button_not_found ? fallback : found;
}

}  // namespace

// With ideal 0.5, min 0.5 and max 1.5, a response of 0.4 s gives 1.5, 0.75 s gives 0.5 + (1 - 0.5)
// * 1.0 = 1.0, and 1.0 s gives 0.5. An ideal of 0 never reaches the division: t = 0 takes max and
// anything above it takes min.
float struggle_playback_speed(float t, float ideal, float min_speed, float max_speed) {
  if (t < 0.0f) return min_speed;
  if (t <= ideal) return max_speed;
  if (t <= 2.0f * ideal) return min_speed + (1.0f - (t - ideal) / ideal) * (max_speed - min_speed);
  return min_speed;
}

synced_controlled_idle_state::~synced_controlled_idle_state() {
  // A state torn down while it runs a test still frees it.
  if (strength_test != nullptr) combat_hero().destroy(strength_test);
  strength_test = nullptr;
}

// Clearing the pointer makes a second call harmless and is how the other methods know that no test
// is running. The running flag is not touched here.
void synced_controlled_idle_state::destroy_strength_test() {
  if (strength_test == nullptr) return;
  combat_hero().destroy(strength_test);
  strength_test = nullptr;
}

void synced_controlled_idle_state::activate(state_machine* m, const state_graph_node* n,
                                            const state_graph_node* previous, uint32_t arg) {
  biped_idle_state::activate(m, n, previous, arg);
  // The upkeep only ever raises test_active and the two limit flags, so they have to be lowered
  // here or a limit from the previous hold would carry over.
  test_active = 0;
  succeeded = 0;
  time_limited = 0;
  count_limited = 0;
  // Must come before the upkeep call below, which makes a new challenge only when the pointer is
  // null.
  destroy_strength_test();
  master = 0;
  struggle_count = -1;
  success_time = 0.0f;
  // Lets the animation state already playing be read as a struggle, without waiting for the master
  // to change state.
  ready = 1;
  update_strength_test();
}

void synced_controlled_idle_state::deactivate(const state_graph_node* next) {
  actor* a = get_actor();
  if (physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr) ph->set_gravity_enabled(true);
  // Jump type 0 is valid; a negative value means none is forced. An actor without a player
  // interface takes the standing step even when a jump is given.
  const int32_t jump = als_int(ai_core_als_of(get_ai_core()), name::exit_jump, -1);
  player_interface* player = a != nullptr ? player_interface_of(a) : nullptr;
  if (jump >= 0 && player != nullptr) {
    player->set_forced_jump_type(jump);
  } else if (standing_interface* si = a != nullptr ? find_standing_interface(a) : nullptr) {
    si->manage_standing(standing_step, true, -1.0f);
  }
  biped_idle_state::deactivate(next);
  if (strength_test != nullptr) {
    combat_hero().set_strength_test_active(false);
    destroy_strength_test();
  }
}

uint32_t synced_controlled_idle_state::frame_advance(float dt) {
  // The base frame's codes are dropped: the state ends only when its
  // machine leaves it on a request from outside.
  biped_idle_state::frame_advance(dt);
  // Runs before the test is stepped, so a test started in this frame is also advanced in it, and
  // one ended in this frame is not.
  update_strength_test();
  als_inode* als = ai_core_als_of(get_ai_core());
  if (test_active != 0 && strength_test != nullptr) {
    // The order matters: the struggle step reads the response time of the advanced challenge and
    // may set succeeded, which the status write then reports in the same frame.
    combat_hero().advance(strength_test, dt);
    update_struggle(als);
    update_als_variables(als);
  }
  // Counted down after the status is written, so a frame is judged on the time left before it.
  // With 0.05 s left and a dt of 0.1, this frame is not yet lost; the next one sees -0.05 and is.
  if (time_limited != 0) success_time -= dt;
  return NO_EXIT;
}

void synced_controlled_idle_state::update_strength_test() {
  const als_inode* als = ai_core_als_of(get_ai_core());
  // While the test is off, the switch and both limits are reread on each call. Once it is on they
  // are left alone, so the countdown and the struggle count are not overwritten.
  if (test_active == 0) {
    test_active = als_int(als, name::use_test, 0) != 0 ? 1 : 0;
    success_time = als_float(als, name::success_time, -1.0f);
    struggle_count = als_int(als, name::struggle_count, -1);
    // A count of 0 sets no limit, whereas a time of 0 does.
    if (struggle_count > 0) count_limited = 1;
    if (success_time >= 0.0f) time_limited = 1;
    if (test_active == 0) return;
    // The test reads the controller through the actor's player interface:
    // without one (an AI actor) no test is made and no status is written.
    actor* a = get_actor();
    if (strength_test == nullptr && a != nullptr && player_interface_of(a) != nullptr) {
      const combat_hero_services& st = combat_hero();
      void* test = st.create();
      if (test != nullptr) {
        combat_hero().set_strength_test_active(true);
        // Stored before configuring, because configure_strength_test works on the member and not
        // on the local pointer.
        strength_test = test;
        // A fresh challenge has no detector yet.
        if (configure_strength_test()) st.set_second_input(test, false);
        st.start(test);
      }
    }
  }
  // The test stays active once ended, so no second one is made until the
  // next activation; the running flag is left for others to lower.
  if (als_int(als, name::end_test, 0) != 0) destroy_strength_test();
}

// Needs strength_test to be set already, and runs before the challenge is started.
bool synced_controlled_idle_state::configure_strength_test() {
  const als_inode* als = ai_core_als_of(get_ai_core());
  const combat_hero_services& st = combat_hero();
  strength_test_setup_args args{};
  // An absent parameter asks for "wiggle_stick"; a name the services do not know becomes the
  // button masher.
  args.kind = st.kind_index(als_hash(als, name::test_type, "wiggle_stick"));
  if (args.kind == strength_test_kind_not_found) args.kind = strength_test_kind_button_masher;
  args.max_amount = als_float(als, name::maximum, 1.0f);
  args.no_press_time_out = als_float(als, name::no_press_time_out, 0.2f);
  args.decrease_modifier = als_float(als, name::decrease_modifier, 0.1f);
  args.increase_delta = als_float(als, name::increase_delta, 0.1f);
  args.decrease_delta = als_float(als, name::decrease_delta, 0.1f);
  args.use_left_stick = als_int(als, name::use_left_stick, 1);
  args.left_stick_clockwise = als_int(als, name::left_cw, 0);
  args.right_stick_clockwise = als_int(als, name::right_cw, 1);
  args.precision = als_int(als, name::precision, 1);
  // Two fallbacks are chained: an absent parameter yields the default name's hash, and a hash
  // missing from the button table yields the fixed number.
  args.left_button = button_or(st.button_index(als_hash(als, name::left_button, "GAMEPAD_SQUARE")), square_button);
  args.right_button = button_or(st.button_index(als_hash(als, name::right_button, "GAMEPAD_CIRCLE")), circle_button);
  actor* a = get_actor();
  // A negative maximum asks for the value to be taken from the animation's layer 0 float, or 0.0
  // without a controller. An absent parameter reads 1.0 and does not come here.
  if (args.max_amount < 0.0f)
    args.max_amount = a != nullptr && a->anim_controller != nullptr ? a->anim_controller->get_layer_anim_float(0) : 0.0f;
  args.allow_failure = als_int(als, name::allow_fail, 1) != 0;
  args.allow_succeed = als_int(als, name::allow_succeed, 1) != 0;
  st.setup(strength_test, a != nullptr ? player_interface_of(a) : nullptr, &args);

  // The exact comparison works because -1.0 is the very default passed in; the finisher range is
  // then left unset.
  const float finisher_max = als_float(als, name::finisher_max, -1.0f);
  if (finisher_max != -1.0f) {
    // The minimum has no default of its own: absent, it reads 0.0.
    const float finisher_min = als_float(als, name::finisher_min, 0.0f);
    const int32_t button = button_or(st.button_index(als_hash(als, name::finisher_button, "GAMEPAD_L2")), l2_button);
    st.set_finisher_range(strength_test, finisher_max, finisher_min, button);
  }
  return true;
}

als::state_machine* synced_controlled_idle_state::get_master_machine() {
  actor* a = get_actor();
  // While no sync master is found the handle stays 0 and the search repeats on the next call.
  // Callers must take null as "not yet" and skip their work.
  if (master == 0) {
    animation_controller_handle* own = a != nullptr ? a->anim_controller : nullptr;
    animation_controller_handle* sync = own != nullptr ? own->get_sync_master() : nullptr;
    actor* owner = sync != nullptr ? sync->get_owner() : nullptr;
    if (owner != nullptr) master = owner->handle;
    return nullptr;
  }
  // The handle is resolved again on each call instead of keeping a pointer, so a master who no
  // longer resolves gives null.
  actor* m = actor_from_handle(master);
  als::animation_logic_system* system = m != nullptr ? m->get_als() : nullptr;
  return system != nullptr ? system->get_layer_state_machine(0) : nullptr;
}

void synced_controlled_idle_state::update_struggle(als_inode* als) {
  als::state_machine* m = get_master_machine();
  if (m == nullptr) return;
  // One read per master state: ready drops here and rises again only when the master's machine
  // reports a change, which keeps a long struggle animation from being counted every frame.
  if (ready != 0) {
    ready = 0;
    // The struggle mark comes from the held actor's own animation state, while the speed below is
    // set on the master's machine.
    struggling = als_int(als, name::struggle_state, 0) != 0 ? 1 : 0;
    if (struggling != 0) {
      if (count_limited != 0) {
        // A required count of 3 goes 2, 1, 0 and wins on entering the third struggle state,
        // whatever the challenge itself says.
        struggle_count -= 1;
        if (struggle_count <= 0) succeeded = 1;
      }
      const float max_speed = als_float(als, name::max_speed, 1.0f);
      const float min_speed = als_float(als, name::min_speed, 1.0f);
      // Frames become seconds, the unit of the response time: 15 frames are 0.5 s.
      const float ideal = static_cast<float>(als_int(als, name::ideal_frames, 0)) / frames_per_second;
      const float t = strength_test != nullptr ? combat_hero().response_time(strength_test) : -1.0f;
      m->set_anim_speed(struggle_playback_speed(t, ideal, min_speed, max_speed));
    }
  }
  // Checked after the read above, so a new state is read on the next call, once the actor's own
  // graph has had its small forced update.
  if (m->is_state_changed()) {
    actor* a = get_actor();
    if (a != nullptr && a->get_als() != nullptr) als_force_update(a->get_als(), struggle_update_step, true);
    ready = 1;
  }
}

void synced_controlled_idle_state::update_als_variables(als_inode* als) {
  // Without a master or a challenge nothing is written, so ending the test stops the status
  // updates.
  als::state_machine* m = get_master_machine();
  if (m == nullptr || strength_test == nullptr) return;
  const combat_hero_services& st = combat_hero();
  float status;
  // Loss is tested first, so time running out beats a challenge won in the same frame. A win
  // already latched skips this test: success_time may fall below 0 later and the status stays 1.
  if (succeeded == 0 && (st.failed(strength_test) || (time_limited != 0 && success_time <= 0.0f))) {
    status = 0.0f;
  } else if (succeeded != 0 || st.succeeded(strength_test)) {
    // Latches the challenge's win, so later frames report it without asking again.
    succeeded = 1;
    status = 1.0f;
  } else {
    status = st.rising(strength_test) ? 2.0f : -1.0f;
  }
  // The actor's module may be null; the master's graph still gets the status.
  if (als != nullptr) als->set_float_param(als_var::STRENGTH_TEST_STATUS, status, 0);
  m->set_float_variable(als_var::STRENGTH_TEST_STATUS, status);
}
