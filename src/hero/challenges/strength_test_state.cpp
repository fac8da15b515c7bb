/*
 * Runs the player hero's strength test, a contest of button or stick input held against an
 * opponent or played alone as a named animation. Entering the state takes the pending request from
 * the player interface and creates a record; the first frames then wait for the opponent's
 * start-up state, read the settings from an animation layer and configure the record with them.
 * After that each frame feeds the record, moves the phase from starting through testing to success
 * or failure, and reports progress through layer variables, events, sound parameters and the
 * animated camera. An exit asked for mid-test is stored in the phase number and honoured once the
 * cancel animation has been reached. Leaving the state undoes what entering set up, and it must
 * read the request before clearing it, because the opponent and the named test are both looked up
 * through it.
 */
#include "hero/challenges/strength_test_state.h"

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/entity_orient.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/als_variable_names.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_names.h"
#include "hero/challenges/challenge_requests.h"
#include "hero/challenges/detectors/controller_button_pattern_detector.h"
#include "hero/challenges/pad_control_ids.h"
#include "hero/challenges/strength_test_record.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/quell_senses_state.h"
#include "hero/interface/hero_world.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/sound/sound_interface.h"

using namespace hero_state;

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

// Asking for the layer can have a side effect: with resume set, the actor's animation system is
// taken out of suspension before its layer is returned.
als::state_machine* layer0_of(actor* a, bool resume) {
  if (a == nullptr) return nullptr;
  als::animation_logic_system* system = a->get_als();
  if (system == nullptr) return nullptr;
  if (resume) system->set_suspended(false);
  return system->get_layer_state_machine(0);
}

float layer_float(const als::state_machine* m, const char* name, float fallback) {
  return m != nullptr ? m->get_float_param_or_default(h(name), fallback, nullptr) : fallback;
}
int32_t layer_int(const als::state_machine* m, const char* name, int32_t fallback) {
  return m != nullptr ? m->get_int_param_or_default(h(name), fallback, nullptr) : fallback;
}
// The result starts as the fallback, so a null machine gives the fallback just as an absent
// parameter does.
uint32_t layer_hash(const als::state_machine* m, const char* name, uint32_t fallback) {
  uint32_t out = fallback;
  if (m != nullptr) m->get_hash_param_or_default(&out, h(name), fallback, nullptr);
  return out;
}
// Gives 0 when there is no machine or no current state, so callers can compare the result with a
// state hash without a null check.
uint32_t current_state_of(const als::state_machine* m) {
  if (m == nullptr || m->get_current_state() == nullptr) return 0;
  string_hash name;
  return m->get_state_name(&name)->value;
}
// Whether the machine has a state or category of that name, so a request
// of it can be met.
bool can_enter(const als::state_machine* m, uint32_t name) {
  return m != nullptr && (m->find_state(name) != nullptr || m->find_category(name) != nullptr);
}

// A handle of 0, one that no longer resolves and one that names something other than an actor all
// give null. The cast is valid only after the is_actor check.
actor* resolve_actor(uint32_t handle) {
  keld_base* k = handle != 0 ? entity_from_handle(handle) : nullptr;
  return k != nullptr && k->is_actor() ? static_cast<actor*>(k) : nullptr;
}

// Extra actors whose handles do not resolve are skipped, so the callback is never given null. A
// null player interface means no calls at all.
template <class F>
void for_each_extra_actor(const quellan_dvx_player_interface* pi, F&& f) {
  if (pi == nullptr) return;
  for (entity_handle handle : hero_strength_test_extra_actors(*pi))
    if (actor* a = resolve_actor(handle)) f(a);
}

bool member_named(entity_base* e, uint32_t member) {
  return e != nullptr && e->is_conglomerate() && static_cast<conglomerate*>(e)->find_member_index(member) != -1;
}

}  // namespace

// Nothing in the game keeps what these answer: their defaults are its answer.
const service_default_declared challenge_game_set_web_aiming_declared{
    hero_world, "set_web_aiming", "the web shooter keeps no aiming byte"};

plr_strength_test_state::plr_strength_test_state()
    : phase(phase_starting),
      record(nullptr),
      request(nullptr),
      starting_category(0u),
      testing_category(0u),
      success_category(0u),
      failure_category(0u),
      camera_on_counter(),
      camera_off_counter(),
      cancelling(0),
      handles_dodge(0),
      testing_category_played(0),
      camera_on(0),
      result_announced(0),
      set_in_progress_(0),
      pad_{} {}

plr_strength_test_state::~plr_strength_test_state() {
  // A state torn down without its deactivation still owns its record, and
  // the process-wide flag must not outlive it.
  if (record != nullptr) {
    record->release();
    delete record;
    record = nullptr;
  }
  if (set_in_progress_ != 0) set_strength_test_in_progress(false);
  if (camera_on_counter.callback_id != 0 || camera_off_counter.callback_id != 0) {
    if (actor* hero = get_actor()) {
      camera_on_counter.remove(hero->handle, event_id::GAME_CAMERA_ON);
      camera_off_counter.remove(hero->handle, event_id::GAME_CAMERA_OFF);
    }
  }
}

// The pointers and callback references are overwritten, not released: whatever values they hold at
// this point are not treated as owned. Freeing the record here as release_members does would act
// on such a value.
void plr_strength_test_state::post_unmash() {
  enhanced_state::post_unmash();
  camera_on_counter = event_callback_ref();
  camera_off_counter = event_callback_ref();
  record = nullptr;
  request = nullptr;
  set_in_progress_ = 0;
}

// The pointer is nulled after the delete because the destructor tests it too and would otherwise
// free the record a second time.
void plr_strength_test_state::release_members() {
  if (record != nullptr) {
    record->release();
    delete record;
    record = nullptr;
  }
  enhanced_state::release_members();
}

quellan_dvx_player_interface* plr_strength_test_state::hero_player() const { return player_for(*this); }

bool plr_strength_test_state::has_named_test() const { return request != nullptr && request->test_name != 0; }

// The handle is resolved again on each call, so an opponent that disappears mid-test turns into
// null from one frame to the next. Callers must check every time and not rely on an earlier
// answer.
actor* plr_strength_test_state::get_opponent() const {
  return request != nullptr ? resolve_actor(request->opponent) : nullptr;
}

// This is more than a getter: it also resumes the opponent's animation system, so the per-frame
// calls keep that system from staying suspended during the test.
als::state_machine* plr_strength_test_state::get_opponent_layer() const { return layer0_of(get_opponent(), true); }

// Settings come from the opponent when it has a layer and from the hero otherwise. Unlike
// read_test_settings, the fall back to the hero does not require a named test.
als::state_machine* plr_strength_test_state::settings_layer() const {
  if (als::state_machine* m = get_opponent_layer()) return m;
  return als_layer0_for(*this);
}

// An existing opponent decides the answer even when its controller is null; the hero's controller
// is used only when there is no opponent.
animation_controller_handle* plr_strength_test_state::test_controller() const {
  if (actor* o = get_opponent()) return o->anim_controller;
  actor* hero = get_actor();
  return hero != nullptr ? hero->anim_controller : nullptr;
}

void plr_strength_test_state::register_state_id() {
  // The changing form: a hero already at 28 keeps his previous id.
  announce_hero_state_id(get_actor(), hero_state_strength_test, false);
}

// The opponent's layer wins, then the hero's layer, but that one only for a named test. An id of 0
// means no sound was given.
string_hash plr_strength_test_state::get_start_sound_id() {
  const char* name = "param_strength_test_sound_start_id";
  if (als::state_machine* m = get_opponent_layer()) return string_hash(layer_hash(m, name, 0));
  if (has_named_test()) return string_hash(layer_hash(als_layer0_for(*this), name, 0));
  return string_hash(0u);
}

// Needs the opponent's layer; without one the categories keep their earlier values and the caller
// learns of it from the false result. A parameter missing from the layer is stored as 0.
bool plr_strength_test_state::read_animation_categories() {
  als::state_machine* m = get_opponent_layer();
  if (m == nullptr) return false;
  starting_category = string_hash(layer_hash(m, "param_player_starting_category", 0));
  testing_category = string_hash(layer_hash(m, "param_player_testing_category", 0));
  success_category = string_hash(layer_hash(m, "param_player_success_category", 0));
  failure_category = string_hash(layer_hash(m, "param_player_failure_category", 0));
  return true;
}

// Sends the same state request to the hero and every extra actor, so the group plays together. An
// extra actor without an AI inode for animation gets the request directly on its layer 0 machine
// instead.
void plr_strength_test_state::play_category(string_hash name) {
  if (als_inode* als = als_for(*this)) als->request_state(name, 0, 0, false, true, 0);
  for_each_extra_actor(hero_player(), [&](actor* a) {
    ai_core* core = a->get_ai_core();
    als_inode* inode = core != nullptr ? static_cast<als_inode*>(core->get_inode(10)) : nullptr;
    if (inode != nullptr) {
      inode->request_state(name, 0, 0, false, true, 0);
    } else if (als::animation_logic_system* system = a->get_als()) {
      if (als::state_machine* m = system->get_layer_state_machine(0)) m->request(name.value, system, false);
    }
  });
}

// Links the hero and the extra actors to one master controller. A controller that is itself the
// master is skipped, since it must not follow itself. Passing null and false, as deactivate does,
// undoes the link.
void plr_strength_test_state::sync_animation_to(animation_controller_handle* master, bool on) {
  auto link = [&](actor* a) {
    if (a == nullptr || a->anim_controller == nullptr || a->anim_controller == master) return;
    a->anim_controller->set_sync_master(master, 0);
    a->anim_controller->set_sync_enabled(on ? 1 : 0);
  };
  link(get_actor());
  for_each_extra_actor(hero_player(), link);
}

bool plr_strength_test_state::is_controlled_base() {
  return layer_int(settings_layer(), "param_strength_test_controlled_base", 0) > 0;
}

// Ties the pose to the contest: the animation phase on layer 0 is set from the record's wobbled
// ratio instead of running with time. A looping animation is left to play by itself, and so is a
// base that is not controlled.
void plr_strength_test_state::drive_base_animation(float) {
  if (!is_controlled_base() || record == nullptr) return;
  if (layer_int(settings_layer(), "param_strength_test_looping_anim", 0) >= 1) return;
  if (animation_controller_handle* c = test_controller())
    if (c->controller != nullptr) c->set_layer_phase(0, record->get_wobbled_ratio());
}

// Testing starts only when the base is controlled and the player has made progress, or when the
// test needs no press. The controlled setting is read anew each frame, so an opponent state that
// turns it on later can still let the test begin.
void plr_strength_test_state::wait_for_first_press(float dt) {
  if (record == nullptr) return;
  if (is_controlled_base() && (record->progressed_this_frame() || starts_without_press())) {
    animation_controller_handle* c = test_controller();
    // Set-up took this maximum before the testing category was requested. It is read again here so
    // that the detector works with the value of the animation now on the controller.
    if (c != nullptr && c->controller != nullptr && record->detector != nullptr)
      record->detector->set_max_progress(c->get_layer_anim_float(0));
    phase = phase_testing;
    return;
  }
  drive_base_animation(dt);
}

// The status goes to one place, the opponent's layer if it exists and otherwise the hero's. The
// values written are -1 while undecided, 1 for success and 0 for failure or cancelling.
void plr_strength_test_state::set_status(float value) {
  if (als::state_machine* m = get_opponent_layer()) {
    m->set_float_variable(als_var::STRENGTH_TEST_STATUS, value);
    return;
  }
  set_float(als_for(*this), als_var::STRENGTH_TEST_STATUS, value);
}

void plr_strength_test_state::announce(uint32_t event, bool on_hero) {
  entity_base* to = on_hero ? static_cast<entity_base*>(get_actor()) : get_opponent();
  if (to != nullptr) to->raise_event(event);
}

// Returns false when there is no record, or no layer to read: neither an opponent's layer nor a
// named test with the hero's layer. The caller then ends the state, because the record has not
// been configured.
bool plr_strength_test_state::read_test_settings() {
  quellan_dvx_player_interface* pi = hero_player();
  actor* opponent = get_opponent();
  als::state_machine* m = opponent != nullptr ? get_opponent_layer() : nullptr;
  animation_controller_handle* controller = nullptr;
  const bool from_hero = m == nullptr;
  if (m != nullptr) {
    controller = opponent->anim_controller;
  } else if (has_named_test()) {
    m = als_layer0_for(*this);
    if (get_actor() != nullptr) controller = get_actor()->anim_controller;
  }
  if (m == nullptr || record == nullptr) return false;

  // An unknown kind name gives 7, which the record takes as the masher.
  const uint32_t kind = strength_test_kind_from_hash(layer_hash(m, "param_strength_test_type", h("two_button_alternator")));
  const float timeout = layer_float(m, "param_no_press_time_out", 0.3f);
  const float decrease_modifier = layer_float(m, "param_strength_decrease_modifier", 0.02f);
  // Absent deltas reach the record as 0, which takes its own fallbacks.
  const float increase_delta = layer_float(m, "param_strength_increase_delta", 0.0f);
  const float decrease_delta = layer_float(m, "param_strength_decrease_delta", 0.0f);
  const int32_t use_left = layer_int(m, "param_strength_use_left_stick", 1);
  const int32_t left_cw = layer_int(m, "param_strength_left_stick_direction_cw", 0);
  const int32_t right_cw = layer_int(m, "param_strength_right_stick_direction_cw", 1);
  const int32_t precision = layer_int(m, "param_strength_precision", 1);
  const uint32_t first = gamepad_button_from_hash(layer_hash(m, "param_strength_left_button_type", h("GAMEPAD_SQUARE")));
  const uint32_t second = gamepad_button_from_hash(layer_hash(m, "param_strength_right_button_type", h("GAMEPAD_CIRCLE")));
  const int32_t allow_succeed = layer_int(m, "param_strength_test_allow_succeed", 1);
  const int32_t allow_fail = layer_int(m, "param_strength_test_allow_fail", 1);
  // Three-valued: the default of -1 means the data says nothing, and the record's own quit rule is
  // then left alone. 0 forbids quitting and 1 allows it.
  const int32_t allow_quit = layer_int(m, "param_strength_test_allow_quit", -1);
  // -1 marks an absent finisher window. The exact float comparison below works because the
  // fallback comes back unchanged.
  const float finisher_max = layer_float(m, "param_strength_test_finisher_max", -1.0f);
  const float finisher_min = layer_float(m, "param_strength_test_finisher_min", 0.0f);
  int32_t finisher_button;
  if (from_hero) {
    // A named test's data gives the button as its control id, unchecked.
    finisher_button = layer_int(m, "param_strength_test_finisher_button_type", 0);
  } else {
    // An unknown name gives the trigger L2 (9), so the finisher never reads
    // past the pad's 24 controls.
    const uint32_t id = gamepad_button_from_hash(layer_hash(m, "param_strength_test_finisher_button_type", h("GAMEPAD_L2")));
    // For example, an id of 24 is kept, while 0 and 25 both become 9.
    finisher_button = static_cast<int32_t>(id >= 1 && id <= 24 ? id : 9u);
  }
  // Without a usable controller the maximum progress is 1.
  const float max_progress =
      controller != nullptr && controller->controller != nullptr ? controller->get_layer_anim_float(0) : 1.0f;
  // A named test hands its gates over crossed: the fail value to the
  // success gate and the succeed value to the failure gate. Kept as the
  // data expects it; open whether that data is authored for it.
  const bool success_gate = from_hero ? allow_fail != 0 : allow_succeed != 0;
  const bool failure_gate = from_hero ? allow_succeed != 0 : allow_fail != 0;
  record->configure(pi, static_cast<int32_t>(kind), max_progress, timeout, decrease_modifier, increase_delta,
                    decrease_delta, use_left, left_cw, right_cw, precision, static_cast<int32_t>(first),
                    static_cast<int32_t>(second), success_gate, failure_gate);
  if (allow_quit >= 0) record->set_quit_allowed(allow_quit != 0);
  if (finisher_max != -1.0f) record->set_finisher_window(finisher_max, finisher_min, finisher_button);
  return true;
}

// The camera_on check makes repeated calls harmless, so this can be called on every route that
// finds no reason for the camera, and once more on deactivation.
void plr_strength_test_state::switch_camera_off() {
  if (camera_on == 0) return;
  hero_world().set_animated_camera(false, nullptr, 0, 0.0f, false);
  camera_on = 0;
}

// Returns whether the animated camera is on afterwards. The force flag skips the layer's camera
// setting but not the need for an opponent; the restart flag issues the switch again for a camera
// that is already on, so it picks up the new state's source and collision settings.
bool plr_strength_test_state::update_animated_camera(bool restart, bool force) {
  actor* opponent = get_opponent();
  if (opponent == nullptr) {
    switch_camera_off();
    return false;
  }
  als::state_machine* m = get_opponent_layer();
  if (!force && (m == nullptr || layer_int(m, "param_strength_test_animated_camera", 0) == 0)) {
    switch_camera_off();
    return false;
  }
  if (camera_on != 0 && !restart) return true;
  // A camera that is already on is switched with no blend. One coming on takes its blend time from
  // the layer, 0.25 by default.
  float blend = camera_on != 0 ? 0.0f : 0.25f;
  bool collide = true;
  uint32_t member = h("GAME_CAMERA");
  if (m != nullptr) {
    if (camera_on == 0) blend = layer_float(m, "param_strength_test_animated_camera_blend_time", 0.25f);
    collide = layer_int(m, "param_strength_test_animated_camera_collide_with_world", 1) != 0;
    member = layer_hash(m, "param_strength_test_animated_camera_member_id", member);
  }
  // The hero is searched for the camera member before the opponent, so he wins if both have it. If
  // neither has it, the camera is still switched on, with a null source.
  entity_base* source = nullptr;
  if (member_named(get_actor(), member))
    source = get_actor();
  else if (member_named(opponent, member))
    source = opponent;
  // TODO(app): the game object's entity whose flag 0x400000 the switch
  // clears; which one it is has not been settled.
  hero_world().set_animated_camera(true, source, member, blend, collide);
  camera_on = 1;
  return true;
}

void plr_strength_test_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                       uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  set_strength_test_in_progress(true);
  set_in_progress_ = 1;
  register_state_id();
  camera_on = 0;
  phase = phase_starting;
  quellan_dvx_player_interface* pi = hero_player();
  // The request has to be taken before anything below asks for the opponent or the named test, as
  // both read it. If it is null, neither exists, read_test_settings fails on the first frame that
  // gets to set-up, and the state leaves.
  request = pi != nullptr ? static_cast<hero_strength_test*>(pi->clear_strength_test()) : nullptr;
  // A record left from an earlier activation is freed first, so the state owns one at most.
  if (record != nullptr) {
    record->release();
    delete record;
  }
  record = new strength_test_record();
  testing_category_played = 0;
  cancelling = 0;
  result_announced = 0;

  actor* hero = get_actor();
  if (actor* opponent = get_opponent()) {
    opponent->raise_event(event_id::STRENGTH_TEST_BEGIN);
    // These ignorances are paired with the removals in deactivate, which go over the same hero,
    // extra actors and opponent. A change to one side needs the same change on the other.
    if (hero != nullptr) hero->add_collision_ignorance(opponent->handle);
    for_each_extra_actor(pi, [&](actor* a) { a->add_collision_ignorance(opponent->handle); });
    als::animation_logic_system* system = opponent->get_als();
    // Only a request: frame_advance holds set-up back until the opponent's layer is really in this
    // state.
    if (als::state_machine* layer = get_opponent_layer())
      layer->request(h(strength_test_start_up_state), system, false);
  } else if (has_named_test()) {
    play_category(string_hash(request->test_name));
  }
  if (pi != nullptr) {
    quell_reflexes& reflexes = player_reflexes(*pi);
    // The reflexes are ended and locked, and the senses held off, for the whole test. Deactivate
    // unlocks and releases them, so both halves must stay matched.
    quell_reflexes_end(reflexes, false);
    reflexes.lock = reflexes_lock_off;
    quellsense_hold_off(*pi);
  }
  // Asked once on entry; frame_advance looks for dodge requests only if this state has a way to
  // leave by one.
  handles_dodge = handles_exit_code(EXIT_WITH_DODGE, false) ? 1 : 0;
  if (hero != nullptr) {
    // The counters start from fresh references, so no count from an earlier run reaches the first
    // frame.
    camera_on_counter = event_callback_ref();
    camera_off_counter = event_callback_ref();
    camera_on_counter.add(hero->handle, event_id::GAME_CAMERA_ON, event_count_callback, 0);
    camera_off_counter.add(hero->handle, event_id::GAME_CAMERA_OFF, event_count_callback, 0);
  }
}

// Ends the contest and starts the result phase. The categories are read only from an opponent's
// layer, so a test without one plays no result animation here, and its event is sent to the hero
// later, when the result phase ends.
void plr_strength_test_state::outcome(bool success) {
  set_status(success ? 1.0f : 0.0f);
  if (get_opponent_layer() != nullptr) play_category(success ? success_category : failure_category);
  if (get_opponent() != nullptr) announce(success ? event_id::STRENGTH_TEST_SUCCESS : event_id::STRENGTH_TEST_FAILURE, false);
  phase = success ? phase_success : phase_failure;
  result_announced = 1;
}

// Last step before an exit code is returned, where it may be turned into a crawl. For example,
// EXIT_WITH_SUCCESS with should_stick_to_wall at 1 becomes EXIT_WITH_CRAWL if that exit is handled
// and the attach succeeds; otherwise it is returned as it came. The timed flag is raised only
// around the attach attempt and is lowered on both routes.
uint32_t plr_strength_test_state::leave_with(uint32_t exit, float dt) {
  quellan_dvx_player_interface* pi = hero_player();
  if (pi == nullptr) return exit;
  const bool stick = als_int_param(*this, h("should_stick_to_wall"), 0) != 0;
  if (stick && exit != EXIT_WITH_CRAWL) {
    pi->set_timed_flag_a(true, 0.0f);
    if (handles_exit_code(EXIT_WITH_CRAWL, false) && pi->try_attach_crawl(0, nullptr, true, false, false))
      exit = EXIT_WITH_CRAWL;
  }
  pi->set_timed_flag_a(false, 0.0f);
  return exit;
}

uint32_t plr_strength_test_state::frame_advance(float dt) {
  uint32_t exit = enhanced_state::frame_advance(dt);
  quellan_dvx_player_interface* pi = hero_player();
  // A requested dodge replaces whatever exit the base state gave.
  if (handles_dodge && pi != nullptr && hero_world().is_dodge_requested(*pi, dt)) exit = EXIT_WITH_DODGE;
  actor* opponent = get_opponent();
  als::state_machine* opponent_layer = get_opponent_layer();
  // The status is reset at the start of each frame, so a 1 or 0 written by outcome stays on the
  // layer only until the next advance.
  set_status(-1.0f);

  // The camera: a switch-on event restarts nothing already on; two in one
  // frame count once.
  if (camera_on_counter.count > 0) {
    update_animated_camera(false, true);
  } else if (opponent_layer != nullptr && opponent_layer->is_state_changed()) {
    // The opponent's layer entered a state this frame: its settings say
    // whether the camera follows it.
    update_animated_camera(true, false);
  } else if (camera_off_counter.count > 0) {
    // An off event does not force the camera off. The opponent's setting is consulted again, and a
    // camera it still asks for stays on.
    update_animated_camera(false, false);
  }
  // Cleared every frame, including when a branch above ignored one of them, so an event cannot act
  // a frame late.
  camera_on_counter.count = 0;
  camera_off_counter.count = 0;

  if (exit != NO_EXIT) {
    // A cancel is already under way, so a further exit is not delayed again. It leaves at once
    // with the new code, not the stored one.
    if (phase >= phase_cancel_base) return leave_with(exit, dt);
    if (opponent_layer != nullptr) {
      opponent_layer->set_float_variable(als_var::STRENGTH_TEST_STATUS, 0.0f);
      play_category(string_hash(h(strength_test_cancel_state)));
    } else {
      set_float(als_for(*this), als_var::STRENGTH_TEST_STATUS, 0.0f);
    }
    if (opponent != nullptr) opponent->raise_event(event_id::STRENGTH_TEST_FAILURE);
    // The exit is kept inside the phase while the cancel animation starts: a code of 5 is stored
    // as phase_cancel_base + 5, and the default case subtracts the base to get 5 back. This relies
    // on the base lying above the ordinary phases.
    phase = static_cast<int32_t>(exit) + phase_cancel_base;
    // Failure counts as announced from here, so deactivate does not raise it again.
    result_announced = 1;
    cancelling = 1;
    return NO_EXIT;
  }
  if (record == nullptr) return NO_EXIT;

  const uint32_t hero_current = current_state_of(als_layer0_for(*this));
  switch (phase) {
    case phase_starting: {
      // A null detector marks a record that is not yet configured, which is what makes this block
      // run once before the updates below begin.
      if (record->detector == nullptr) {
        // Set-up waits for the opponent's start-up state, unless the layer
        // cannot enter it (then the request was refused and set-up goes on).
        const uint32_t start_up = h(strength_test_start_up_state);
        if (opponent_layer != nullptr && !has_named_test() && can_enter(opponent_layer, start_up) &&
            current_state_of(opponent_layer) != start_up)
          return NO_EXIT;
        // With nothing to configure from, the state ends through its normal exit.
        if (!read_test_settings()) return leave_with(EXIT_WITH_SUCCESS, dt);
        record->create_prompts();
        if (opponent != nullptr && opponent->anim_controller != nullptr) sync_animation_to(opponent->anim_controller, true);
        if (actor* hero = get_actor()) entity_orient_to(hero, vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), 0);
        // The categories are read only now, after the wait, because the parameters come from the
        // opponent's layer. The first record update follows on the next frame.
        if (read_animation_categories()) play_category(starting_category);
        return NO_EXIT;
      }
      record->update(dt);
      const bool controlled = is_controlled_base();
      // The flag keeps the testing animation from being requested, and so restarted, on every
      // frame spent waiting for the first press.
      if (controlled && testing_category_played == 0) {
        testing_category_played = 1;
        if (testing_category.value != 0) play_category(testing_category);
      }
      // Quitting before the first press counts as a failure, but only once the base is controlled.
      if (controlled && record->detector->wants_to_quit())
        outcome(false);
      else
        wait_for_first_press(dt);
      return NO_EXIT;
    }
    case phase_testing: {
      record->update(dt);
      // One of the two events is raised on every testing frame, not just when the ratio crosses
      // the window's edge, so a listener receives it repeatedly.
      if (record->has_finisher_window() && opponent != nullptr)
        opponent->raise_event(record->is_in_finisher_window() ? event_id::STRENGTH_TEST_FINISHER_IN_RANGE
                                                             : event_id::STRENGTH_TEST_FINISHER_OUT_OF_RANGE);
      bool forced_failure = false;
      if (opponent != nullptr && opponent->interfaces != nullptr) {
        generic_interface* data = interface_table_get(opponent->interfaces, interface_type_script_data);
        float v = 0.0f;
        // The opponent's script data can end the test: any value above 0.0001 forces a failure,
        // while a missing one leaves v at 0 and has no effect.
        forced_failure = data != nullptr &&
                         data->get_num(string_hash("script_data_strength_test_force_failure"), v, 0) && v > 0.0001f;
      }
      // Failure is tested before success, so if both hold in the same frame the test is lost.
      if (forced_failure || record->is_failure() || record->detector->wants_to_quit()) {
        outcome(false);
      } else if (record->is_success()) {
        outcome(true);
      } else {
        set_status(-1.0f);
        drive_base_animation(dt);
        if (actor* hero = get_actor(); hero != nullptr && hero->interfaces != nullptr) {
          generic_interface* gi = interface_table_get(hero->interfaces, interface_type_sound);
          if (gi != nullptr && gi->get_type_id() == interface_type_sound) {
            auto* sound = static_cast<sound_interface*>(gi);
            sound->set_rtpc(h("tos_amount"), record->get_progress_ratio());
            // The direction is 1 in a frame where the player made progress and -1 in every other,
            // so it drops as soon as input stops.
            sound->set_rtpc(h("tos_direction"), record->progressed_this_frame() ? 1.0f : -1.0f);
          }
        }
      }
      return NO_EXIT;
    }
    case phase_success:
    case phase_failure: {
      const bool success = phase == phase_success;
      const bool finisher_events = opponent != nullptr && record->has_finisher_window();
      if (!success && finisher_events) opponent->raise_event(event_id::STRENGTH_TEST_FINISHER_OUT_OF_RANGE);
      const string_hash result = success ? success_category : failure_category;
      // The opponent's animation counts as finished when its remaining time is within 0.0001 of
      // zero. Without an opponent layer this stays false, and the hero's own state decides.
      const bool opponent_done =
          opponent_layer != nullptr && std::fabs(opponent_layer->get_time_remaining(false, false)) < 0.0001f;
      const bool named = has_named_test();
      const bool in_test = hero_current == starting_category.value || hero_current == result.value;
      // The state stays while the opponent still has time left and the hero is where he belongs:
      // in test_name for a named test, otherwise in the starting or result category. With 0.5 left
      // and the hero in the success category it waits; when the time reaches 0, or he moves to
      // another state, it leaves.
      if ((named || in_test) && !opponent_done && (!named || hero_current == request->test_name)) {
        exit = NO_EXIT;
      } else {
        // Success and failure share this exit code. Which one it was is told by the events and the
        // status, not by the code.
        exit = EXIT_WITH_SUCCESS;
        if (named) {
          announce(success ? event_id::STRENGTH_TEST_SUCCESS : event_id::STRENGTH_TEST_FAILURE, true);
          result_announced = 1;
        }
      }
      // On success the out-of-range event comes after the hero's result event, whereas on failure
      // it is raised before it.
      if (success && finisher_events) opponent->raise_event(event_id::STRENGTH_TEST_FINISHER_OUT_OF_RANGE);
      return exit == NO_EXIT ? uint32_t{NO_EXIT} : leave_with(exit, dt);
    }
    default:
      if (cancelling != 0 && phase >= phase_cancel_base) {
        // Waits until the hero is in the cancel state. If his layer has no such state the wait
        // could never end, so the stored exit is returned at once.
        if (hero_current == h(strength_test_cancel_state) || !can_enter(als_layer0_for(*this), h(strength_test_cancel_state)))
          return leave_with(static_cast<uint32_t>(phase - phase_cancel_base), dt);
      }
      return NO_EXIT;
  }
}

void plr_strength_test_state::deactivate(const state_graph_node* next) {
  sync_animation_to(nullptr, false);
  // The opponent and the named flag are fetched now because the request they come from is zeroed
  // further down.
  quellan_dvx_player_interface* pi = hero_player();
  actor* opponent = get_opponent();
  const bool named = has_named_test();
  if (opponent != nullptr) {
    if (actor* hero = get_actor()) hero->remove_collision_ignorance(opponent->handle);
    for_each_extra_actor(pi, [&](actor* a) { a->remove_collision_ignorance(opponent->handle); });
  }
  // Reached without a result when the state is replaced in mid-test; it is then reported as a
  // failure, so listeners that saw the test begin also see it end. This must come before the
  // request is cleared, since announce looks the opponent up through it.
  if (result_announced == 0) {
    if (named)
      announce(event_id::STRENGTH_TEST_FAILURE, true);
    else if (opponent != nullptr)
      announce(event_id::STRENGTH_TEST_FAILURE, false);
    result_announced = 1;
  }
  // The request is emptied but not deleted, since this state does not own it. From here on,
  // get_opponent returns null and has_named_test is false.
  if (request != nullptr) {
    request->active = 0;
    request->opponent = 0;
    request->test_name = 0;
  }
  if (pi != nullptr) {
    pi->strength_test_flag = 0;
    hero_strength_test_clear_extra_actors(*pi);
  }
  if (record != nullptr) {
    record->release();
    delete record;
    record = nullptr;
  }
  if (pi != nullptr) {
    quell_reflexes& reflexes = player_reflexes(*pi);
    quell_reflexes_end(reflexes, false);
    reflexes.lock = reflexes_lock_free;
    quellsense_release(*pi);
  }
  switch_camera_off();
  if (actor* hero = get_actor()) {
    camera_on_counter.remove(hero->handle, event_id::GAME_CAMERA_ON);
    camera_off_counter.remove(hero->handle, event_id::GAME_CAMERA_OFF);
  }
  // The state's own flag is cleared along with the process-wide one, so the destructor does not
  // switch that off again, possibly during a later test.
  if (set_in_progress_ != 0) {
    set_strength_test_in_progress(false);
    set_in_progress_ = 0;
  }
  enhanced_state::deactivate(next);
}
