/*
 * Takes a story mission through request, launch, end, failure, retry and quit, and looks after
 * checkpoint values, the save record and the district scripts. Control passes largely through bits
 * in flags: a method sets one such as mf_launch_pending or mf_restart_pending and returns, leaving
 * the work to whoever reads the bit. Mission data goes from a script header instance into pending,
 * and a retry copies running back into pending. checkpoint_live takes the checkpoint writes, and
 * checkpoint_snapshot is the copy that a retry returns to. Calls into scripts run to their end on
 * the spot, within a step budget, through the helpers at the top.
 */
#include "world/missions/mission_manager.h"

#include <cctype>
#include <cstring>
#include <string>

#include "audio/game_sound.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "core/debug/debug.h"
#include "core/options/program_options.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/resource_system.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_executable_services.h"
#include "script/calls/script_thread_spawn.h"
#include "script/events/script_event_raise.h"
#include "script/executable/script_executable_format.h"
#include "script/executable/script_signature.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/vm_thread.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/objectives/mission_objective_registry.h"
#include "world/missions/objectives/mission_progression_data.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/crowd/ped_manager.h"
#include "world/peds/mission_memory_manager.h"
#include "world/peds/population_services.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/upgrades/upgrade_manager.h"
#include "entity/model/services/game_state.h"

namespace {

// Script runs made at once from here (the restart position, the failure
// music, a district script's start) get this many slices. A script that is
// still running after them is ended and reported: its answer is not used.
constexpr uint32_t run_step_budget = 1024;

// Byte offsets into a mission header's script instance. They must match the member layout of the
// script class, since nothing here checks what lies at an offset. The position is three floats in
// a row, at 0, 4 and 8.
constexpr uint32_t header_position_at = 0;
constexpr uint32_t header_script_index_at = 28;
constexpr uint32_t header_name_at = 36;
constexpr uint32_t header_child_at = 52;
constexpr uint32_t header_flags_at = 60;
constexpr uint32_t header_one_time_start_point = 1u << 7;
constexpr uint32_t header_hide_blackscreen = 1u << 24;
constexpr uint32_t header_wait_leave_area = 1u << 26;

// save_checkpoint stores under the hashes of these names and restart_from_checkpoint looks them up
// again, so both must keep using the same constants.
constexpr const char* manager_scope = "MISSION_MANAGER";
constexpr const char* restart_position_name = "PLAYER_RESTART_POSITION";
constexpr const char* restart_facing_name = "PLAYER_RESTART_XZFACING";

// A null header or a member that cannot be reached reads as 0, which callers then see as a null
// text, no flags set, no child or 0.0f.
uint32_t header_word(const script_instance* header, uint32_t at) {
  const uint8_t* p = header != nullptr ? header->member(static_cast<int32_t>(at), 4) : nullptr;
  uint32_t w = 0;
  if (p != nullptr) std::memcpy(&w, p, 4);
  return w;
}

// Reinterprets the bits and does not convert the number: the word 0x3F800000 gives 1.0f. Script
// numbers are floats, so even the script index is read this way and then cast to an integer.
float header_float(const script_instance* header, uint32_t at) {
  const uint32_t w = header_word(header, at);
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

// The script word is the text's address in 32 bits, widened with zeros. A word of 0 becomes a null
// pointer, so callers test for null before they use the text.
const char* header_text(const script_instance* header, uint32_t at) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(header_word(header, at)));
}

entity* hero() { return game_hero_entity(); }

// Row 2 of the world matrix is the forward axis. An entity without a matrix, or no entity, faces
// along +z.
vector3d forward_of(const entity_base* e) {
  if (e == nullptr || e->world_po == nullptr) return {0.0f, 0.0f, 1.0f};
  return {e->world_po->m[2][0], e->world_po->m[2][1], e->world_po->m[2][2]};
}

// The forward vector on the ground plane, normalised.
vector3d flat_forward_of(const entity_base* e) {
  vector3d f = forward_of(e);
  f.y = 0.0f;
  f.normalize();
  return f;
}

void give_hero_full_hit_points() {
  damage_interface* d = damage_interface_of(hero());
  if (d != nullptr) d->set_hit_points(d->hit_points.maximum, false, nullptr, nullptr);
}

// A hero who fell into a ragdoll stands up from it, and nothing he was
// moving with carries into the retry.
void stop_hero_motion() {
  physical_interface* p = find_physical_interface(hero());
  if (p == nullptr) return;
  if (p->get_biped_physics() != nullptr) p->stop_biped_physics(false);
  p->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
}

// The event's payload is the 4 bytes of the float, or empty when no number is given.
void raise_named(const char* name, const float* number = nullptr) {
  raise_script_event_global(nullptr, compute_string_hash(name), number, number != nullptr ? 4 : 0);
}

// The running mission's objective records and the progression data go, and
// what the mission lent of the upgrades is given back.
void clear_mission_records(uint32_t owner) {
  // The objectives go by owner, which end_mission sets to the mission's script index. The
  // progression registry is emptied whole, whoever filled it.
  mission_objective_registry::instance()->remove_owner(owner);
  mission_progression_registry::instance()->clear();
  if (g_upgrade_manager != nullptr) g_upgrade_manager->revert_temporary_purchases();
}

// "clean_up_random_details(num)" of the global script object, with 0.
void clean_up_random_details() {
  const float zero = 0.0f;
  const script_argument_record argument{script_argument_num, &zero, 0};
  // The array has the full length of the argument limit; the entries after the first are null.
  const script_argument_record* const records[script_call_argument_limit] = {&argument};
  call_script_function_with_vectors(nullptr, compute_string_hash("clean_up_random_details(num)"), records);
}

// The instance an executable's object answers with: its "__global"
// instance, else its first (a singleton's own).
script_instance* object_instance(const script_object* object) {
  if (object == nullptr) return nullptr;
  return object->global_instance != nullptr ? object->global_instance : object->instances.first;
}

// The executable's function of that signature: in its globals object first,
// then in each of its objects, run on that object's instance.
vm_thread* spawn_executable_function(script_executable* exe, const char* signature) {
  if (exe == nullptr) return nullptr;
  const uint32_t hash = compute_string_hash(signature);
  // An object without an instance is passed over even if it has the function, because a thread
  // needs an instance to run on. The thread is handed back for the caller to drive, with
  // run_bounded or script_thread_run_now.
  auto try_object = [hash](script_object* object) -> vm_thread* {
    script_instance* instance = object_instance(object);
    if (instance == nullptr) return nullptr;
    const int32_t index = script_object_find_function(hash, object);
    return index >= 0 ? script_thread_spawn(index, instance, 0) : nullptr;
  };
  // The globals object is looked at only when the executable carries the bound flag.
  if ((exe->flags & script_executable_bound) != 0)
    if (vm_thread* t = try_object(exe->globals_object_address())) return t;
  for (uint32_t i = 0; i < exe->objects.count; ++i)
    if (vm_thread* t = try_object(exe->objects[i])) return t;
  return nullptr;
}

// Looks for the function alone and not for an instance, so spawn_executable_function can still
// give null after a true answer here. run_bounded takes a null thread as no result.
bool executable_has_function(script_executable* exe, const char* signature) {
  if (exe == nullptr) return false;
  const uint32_t hash = compute_string_hash(signature);
  for (uint32_t i = 0; i < exe->objects.count; ++i)
    if (exe->objects[i] != nullptr && script_object_find_function(hash, exe->objects[i]) >= 0) return true;
  return false;
}

// Runs the thread until it ends, within the step budget, and copies its
// result of `bytes` bytes into `result` only when it ended so. A thread
// still running then is ended and reported (false: no result).
bool run_bounded(vm_thread* thread, void* result, uint32_t bytes, const char* what) {
  if (thread == nullptr) return false;
  // Instance and id are copied before the first slice, because the thread may be gone once it has
  // ended. Whether it lives is then asked by id and not through the pointer.
  script_instance* instance = thread->instance;
  const uint32_t id = thread->id;
  // Room for the largest answer, a vector of three floats. bytes must not exceed 12, since the
  // copies below do not check it.
  uint8_t answer[12] = {};
  bool answered = false;
  for (uint32_t step = 0; step < run_step_budget; ++step) {
    // The slot is set up anew for each slice, so the answer comes from the slice in which the
    // thread ended and holds nothing from earlier ones.
    uint8_t slot[12] = {0xA5, 0xA5, 0xA5, 0xA5};
    vm_thread_run_one_with_result(instance, thread, true, bytes != 0 ? slot : nullptr, bytes);
    if (!vm_thread_is_alive(instance, id)) {
      std::memcpy(answer, slot, bytes);
      answered = true;
      break;
    }
  }
  if (!answered) {
    debug_printf("mission manager: %s did not finish in %u script runs; it is ended and its answer is not used\n",
                 what, run_step_budget);
    if (vm_thread_is_alive(instance, id)) vm_thread_kill(instance, thread);
    return false;
  }
  if (bytes != 0 && result != nullptr) std::memcpy(result, answer, bytes);
  return true;
}

// Starts the executable again while any of its threads lives, within the
// step budget (reported when it runs out).
void start_while_live(script_executable* exe, const resource_key& key, const char* what) {
  if (exe == nullptr || g_script_manager == nullptr) return;
  uint32_t step = 0;
  // The first start is made without a condition. A script that ends at once is started one time;
  // one that stays alive is started 1024 times and then reported.
  do {
    g_script_manager->start_executable(key, 0, 0.0f, false);
  } while (exe->has_threads() && ++step < run_step_budget);
  if (exe->has_threads())
    debug_printf("mission manager: %s still runs after %u starts; it is left to the frame\n", what, run_step_budget);
}

// The suspend count lifted to 0 for a call into the executable, then put
// back.
struct suspend_lift {
  // end_mission raises the count on the mission's executable, yet its restart position and failure
  // music can still be asked for afterwards. With a count of 1, the guard sets 0 for the call and
  // writes 1 back at the end of the scope, even if the call changed the count. It cannot be
  // copied, as a second copy would restore the count a second time.
  script_executable* exe;
  int32_t saved;
  explicit suspend_lift(script_executable* e) : exe(e), saved(e != nullptr ? e->suspend_count : 0) {
    if (exe != nullptr) exe->suspend_count = 0;
  }
  ~suspend_lift() {
    if (exe != nullptr) exe->suspend_count = saved;
  }
  suspend_lift(const suspend_lift&) = delete;
  suspend_lift& operator=(const suspend_lift&) = delete;
};

// Compares the squared length, so a vector no longer than 0.001 counts as zero.
bool near_zero(const vector3d& v) { return v.x * v.x + v.y * v.y + v.z * v.z <= 1.0e-6f; }

}  // namespace

// Gives -1 for a kind other than 1 or an index that has no row. 0 is a valid id (script index 163
// has it), so callers must test for >= 0 and not for non-zero.
int32_t mission_presence_id(int32_t kind, int32_t script_index) {
  if (kind != 1) return -1;
  static constexpr int32_t table[][2] = {
      {118, 9},  {120, 4},  {121, 11}, {122, 8},  {126, 6},  {127, 5},  {129, 7},  {130, 10}, {137, 13},
      {138, 19}, {139, 16}, {140, 15}, {141, 17}, {142, 14}, {146, 21}, {147, 20}, {148, 18}, {150, 22},
      {153, 31}, {155, 34}, {156, 35}, {157, 36}, {158, 23}, {159, 24}, {160, 25}, {161, 26}, {162, 27},
      {163, 0},  {164, 1},  {165, 2},  {167, 28}, {168, 32}, {169, 33}, {171, 30}, {264, 3},  {266, 12},
      {289, 37}, {291, 41}, {292, 42}, {295, 43}, {296, 29}, {298, 38}, {299, 39}, {300, 40},
  };
  for (const auto& row : table)
    if (row[0] == script_index) return row[1];
  return -1;
}

void mission_manager::fill_run_record(script_instance* header, mission_run_record& record) const {
  const char* name = header_text(header, header_name_at);
  record.name = mString(name != nullptr ? name : "");
  record.script_index = static_cast<int32_t>(header_float(header, header_script_index_at));
  // The record keeps the pointer itself, and the header's flags and child are read through it
  // again at launch and at the end. The instance must therefore outlive the run.
  record.header = header;
  record.key_position = {header_float(header, header_position_at), header_float(header, header_position_at + 4),
                         header_float(header, header_position_at + 8)};
  // The executable stays null until launch_load_executable finds it. Both retry counts start at 0
  // here; a retry does not come through this method but copies the running record.
  record.executable = nullptr;
  record.label = mString();
  record.retry_count = 0;
  record.retries_since_checkpoint = 0;
}

void mission_manager::start_from_queue(script_instance* header) {
  // This bit makes end_mission leave the start point list alone for a mission that came from the
  // queue.
  flags |= mf_launched_from_queue;
  fill_run_record(header, pending);
  flags |= mf_launch_pending;
  checkpoint_number = 0;
}

// The current mission is ended silently first, even when the name is null or matches nothing. The
// first header whose name matches exactly, case included, is queued; without a match nothing is
// queued and nothing is reported.
void mission_manager::request_mission(const char* mission_name) {
  end_mission(false, true);
  if (world_executable == nullptr || mission_name == nullptr) return;
  const uint32_t class_hash = compute_string_hash("mission_header_instance_base");
  for (uint32_t i = 0; i < world_executable->objects.count; ++i) {
    script_object* object = world_executable->objects[i];
    if (object == nullptr || object->name_hash != class_hash) continue;
    for (script_instance* h = object->instances.first; h != nullptr; h = h->next) {
      const char* name = header_text(h, header_name_at);
      if (name != nullptr && std::strcmp(name, mission_name) == 0) {
        request_queue.push_back(h);
        return;
      }
    }
  }
}

void mission_manager::end_mission(bool success, bool silent) {
  // mf_ending is set before the event is raised, so a script that answers the event by ending the
  // mission again returns here and the end is not carried out twice.
  if (state != ms_in_mission || (flags & (mf_mission_ended | mf_ending)) != 0) return;
  flags |= mf_ending;
  const float index_number = static_cast<float>(running.script_index);
  raise_named("TERMINATE_SCRIPT_CALLED", &index_number);
  mission_ui().clear_mission_widgets();
  sound_post_event("stop_voice_bus");

  const auto owner = static_cast<uint32_t>(running.script_index);
  // There are three outcomes. A success that is not silent is counted and rewarded; a failure that
  // is not silent, with the game not paused, asks for the failure dialog; the rest just clear the
  // records. A silent success therefore counts as no success.
  if (success && !silent) {
    checkpoint_live.clear();
    checkpoint_snapshot.clear();
    clear_mission_records(owner);
    give_hero_full_hit_points();
    last_success_time = real_seconds;
    // Counts are kept as floats: a first success takes the mission from 0.0 to 1.0.
    set_mission_count_at(running.script_index, mission_count_at(running.script_index) + 1.0f);
    flags |= mf_succeeded;
    // A one-time start point is removed only after a success of a mission that the player started
    // at its trigger. The loop breaks right after the erase because the iterator is no longer
    // valid then.
    if ((flags & mf_launched_from_queue) == 0 && (flags & mf_started_by_trigger) != 0) {
      flags &= ~mf_started_by_trigger;
      if ((header_word(running.header, header_flags_at) & header_one_time_start_point) != 0)
        for (auto it = start_point_list.begin(); it != start_point_list.end(); ++it)
          if (it->header == running.header) {
            start_point_list.erase(it);
            break;
          }
    }
    // The child is unlocked first, so that the eligibility refresh and the tally run with it
    // already open.
    if (header_word(running.header, header_child_at) != 0) unlock_child(true);
    refresh_eligibility();
    tally_missions();
    if (running.script_index == 302) final_mission_done = 1;
  } else {
    // In this case the mission's records are kept, and the quest manager is not told of the
    // failure yet. quit_mission does both if the player gives up.
    if (!silent && !game_paused()) {
      flags |= mf_show_failure_dialog;
    } else {
      if (!silent && g_quest_manager != nullptr) g_quest_manager->on_mission_failed(running.name.c_str());
      clear_mission_records(owner);
    }
  }

  mission_ui().presence_set(1, 4);
  mission_ui().presence_mode(0);
  flags |= mf_mission_ended;
  last_destination_time = last_mission_time = real_seconds;
  // The executable is suspended here and not released, so it can still be asked for its restart
  // position or music. launch_load_executable sets the count back to 0.
  if (running.executable != nullptr) ++running.executable->suspend_count;
  // With the dialog still to come, mf_ending stays set: the end is not complete until the player
  // has chosen.
  if ((flags & mf_show_failure_dialog) == 0) flags &= ~mf_ending;
}

// Puts the hero's health and motion right behind the black screen. The restart itself is only
// requested, by restart_mission_core through pending and flags.
void mission_manager::retry_mission() {
  clean_up_random_details();
  mission_ui().black_screen_on(0.0f, 0, 45.0f);
  give_hero_full_hit_points();
  stop_hero_motion();
  // TODO(world): the player interface's UI-tied mode is to be ended by
  // force here, but what that mode is (what enters it, what it holds) is not
  // known, and the player interface keeps none.
  mission_game().end_hero_reflexes();
  restart_mission_core();
}

void mission_manager::restart_mission_core() {
  // The copy carries the retry counts into the next run: with retry_count 2 the next run starts at
  // 3. retries_since_checkpoint goes up alongside it, but save_checkpoint sets it back to 0.
  pending = running;
  ++pending.retry_count;
  ++pending.retries_since_checkpoint;
  if (state == ms_in_mission || (flags & mf_mission_ended) != 0) flags |= mf_launch_pending;
  // Does nothing when the mission has already ended, as after the failure dialog. A mission still
  // running is ended as failed.
  end_mission(false, false);
  // Drops whatever was written since the last checkpoint. It must come before
  // restart_from_checkpoint, which reads the position from checkpoint_live.
  checkpoint_live.assign(checkpoint_snapshot);
  // A restart that is already pending keeps its position, since the checkpoint is then not even
  // looked up.
  if ((flags & mf_restart_pending) == 0 && restart_from_checkpoint(restart_position, restart_facing))
    flags |= mf_restart_pending;
}

// Unlike a retry, this leaves pending alone and sets no launch bit: the hero is placed again but
// the mission does not start again.
void mission_manager::quit_mission() {
  if (g_quest_manager != nullptr) g_quest_manager->on_mission_failed(running.name.c_str());
  mission_objective_registry::instance()->remove_owner(static_cast<uint32_t>(running.script_index));
  mission_progression_registry::instance()->clear();
  flags &= ~mf_wait_leave_area;
  clean_up_random_details();
  mission_ui().black_screen_on(0.0f, 0, 45.0f);
  give_hero_full_hit_points();
  bool placed = false;
  script_executable* exe = running.executable;
  // The pointer alone does not show that the executable is still loaded. The script manager is
  // asked by the hash of the mission's name before exe is touched.
  if (exe != nullptr && g_script_manager != nullptr &&
      g_script_manager->is_loaded(resource_key(compute_string_hash(running.name.c_str()), script_executable_type))) {
    suspend_lift lift(exe);
    vm_thread* thread = spawn_executable_function(exe, "mission_manager_get_restart_position()");
    vector3d position{0.0f, 0.0f, 0.0f};
    // The script answers with a position of 12 bytes, three floats, and gives no facing, so the
    // hero's own direction is kept.
    if (thread != nullptr && run_bounded(thread, &position, 12, "the mission's restart position")) {
      restart_position = position;
      restart_facing = flat_forward_of(hero());
      flags |= mf_restart_pending;
      placed = true;
    }
  }
  // The fallback yields to a restart that is already pending, whereas the script's own answer
  // above replaces one.
  if (!placed && (flags & mf_restart_pending) == 0 && find_hero_start(restart_position, restart_facing))
    flags |= mf_restart_pending;
}

// The first request wins. If no start is found, the bit stays clear and nothing is restarted.
void mission_manager::request_hero_start_restart() {
  if ((flags & mf_restart_pending) != 0) return;
  if (find_hero_start(restart_position, restart_facing)) flags |= mf_restart_pending;
}

// A quest giver's spot is preferred; the entity named HERO_START serves when there is none. Its
// facing is flattened so that the hero stands upright.
bool mission_manager::find_hero_start(vector3d& position, vector3d& facing) const {
  if (find_nearest_quest_giver_spot(position, facing)) return true;
  const uint32_t id = compute_string_hash("HERO_START");
  entity_base* start = find_entity_any_flavor(&id);
  if (start == nullptr) return false;
  start->get_abs_position(position);
  facing = flat_forward_of(start);
  return true;
}

bool mission_manager::restart_from_checkpoint(vector3d& position, vector3d& facing) {
  if (state != ms_in_mission && state != ms_failure_dialog_wait) return false;
  const uint32_t scope = compute_string_hash(manager_scope);
  const uint32_t position_name = compute_string_hash(restart_position_name);
  const uint32_t facing_name = compute_string_hash(restart_facing_name);
  // Both vectors must be present. The test is needed because a read with a default cannot tell a
  // missing value from a stored zero.
  if (!checkpoint_live.has_vector(scope, position_name) || !checkpoint_live.has_vector(scope, facing_name))
    return false;
  const vector3d zero{0.0f, 0.0f, 0.0f};
  const vector3d p = registry_get_vector(scope, position_name, zero, false);
  // A stored position at the origin counts as none, and the hero start is looked up in its place.
  if (near_zero(p)) {
    find_hero_start(position, facing);
    return true;
  }
  position = p;
  facing = registry_get_vector(scope, facing_name, zero, false);
  // Falls back to +x, the same direction that save_checkpoint stores for a facing it cannot use.
  if (near_zero(facing)) facing.x = 1.0f;
  return true;
}

void mission_manager::save_checkpoint(const vector3d& position, const vector3d& facing, float number) {
  // The height is dropped: (3, 9, 4) is stored as (0.6, 0, 0.8). A facing that is almost vertical,
  // with a ground length of 0.01 or less, has no usable direction and becomes +x.
  vector3d flat{facing.x, 0.0f, facing.z};
  if (flat.x * flat.x + flat.z * flat.z <= 0.0001f)
    flat = {1.0f, 0.0f, 0.0f};
  else
    flat.normalize();
  const uint32_t scope = compute_string_hash(manager_scope);
  // These calls are made to write: with reset true, the value passed as the default is stored
  // under the name. restart_from_checkpoint reads the same names with reset false.
  registry_get_vector(scope, compute_string_hash(restart_position_name), position, true);
  registry_get_vector(scope, compute_string_hash(restart_facing_name), flat, true);
  // The snapshot is taken after the two writes, so a retry finds the position of this checkpoint
  // in it.
  checkpoint_snapshot.assign(checkpoint_live);
  running.retries_since_checkpoint = 0;
  checkpoint_number = static_cast<int32_t>(number);
}

float mission_manager::registry_get_number(uint32_t scope, uint32_t name, float def, bool reset) {
  // Starting from the default gives the caller a defined value even if the lookup writes nothing.
  float out = def;
  checkpoint_live.get_num(scope, name, def, &out, reset);
  return out;
}

vector3d mission_manager::registry_get_vector(uint32_t scope, uint32_t name, const vector3d& def, bool reset) {
  vector3d out = def;
  checkpoint_live.get_vector(scope, name, def, &out, reset);
  return out;
}

void mission_manager::write_save_record(mission_save_record& record) {
  // Outside a mission the key is a default string_hash. The member is updated along with the
  // record, so saving also changes the manager's own state.
  saved_mission_key = state == ms_in_mission ? string_hash(running.name.c_str()) : string_hash();
  record.act_index = act_index;
  record.mission_key = saved_mission_key.value;
  record.reserved = 0;
  // The fraction is cut off: 12.9 points are saved as 12.
  record.meter_one = static_cast<int32_t>(get_meter_one_value());
  record.clock_seconds = clock_seconds;
}

void mission_manager::read_save_record(const mission_save_record& record) {
  saved_mission_key = string_hash(record.mission_key);
  game_vars_reset = 0;
  clock_seconds = record.clock_seconds;
  // The hero's player interface always answers its meter query with 1.
  if (g_meter_manager != nullptr)
    g_meter_manager->add_to_meter(1, static_cast<float>(record.meter_one) - get_meter_one_value());
  if (g_quest_manager != nullptr) g_quest_manager->mark_availability_dirty();
  int32_t act = record.act_index;
  // A save made in this mission counts as act 0, whatever act the record names.
  if (record.mission_key == compute_string_hash("act1_prelude_outro")) act = 0;
  if (act < 0 || act > 4) {
    // A damaged save must not send the act machine to a pack that does not
    // exist: the current act stays.
    debug_printf("mission manager: the saved act %d is not one of 0 to 4; act %d is kept\n", act, act_index);
    act = act_index;
  }
  option_starting_act.value = act;
  // The act is set when it differs or when none has been set yet, and only while act_step is 0.
  // act_not_yet_set is passed on here, so it must be cleared after this call and not before.
  if ((act != act_index || act_not_yet_set != 0) && act_step == 0) set_current_act(act, act_not_yet_set != 0);
  act_not_yet_set = 0;
  mission_progression_registry::instance()->clear();
}

void mission_manager::award_meter_points(int32_t amount) {
  if (g_meter_manager != nullptr) g_meter_manager->add_to_meter(1, static_cast<float>(amount));
  if (g_quest_manager != nullptr) g_quest_manager->mark_availability_dirty();
}

void mission_manager::reset_game_vars() {
  end_mission(false, true);
  if (g_script_manager != nullptr && g_script_manager->has_executable("init_gv")) {
    resource_pack_slot* slot = resource_partition_first_slot(6);
    for (const char* name : {"init_gv", "init_sv"}) {
      // The first load links the executable and runs it once: the
      // variables take their initial values.
      if (acquire_script_executable_in(name, nullptr, slot)) release_script_executable_in(name, slot);
    }
  }
  if (g_quest_manager != nullptr) g_quest_manager->reset_all();
}

void mission_manager::side_script_loaded(const char* district_name, region* district, resource_pack_slot* slot) {
  if (side_script_count >= max_side_scripts) {
    debug_printf("mission manager: district %s: its script is not run, %d district scripts run already\n",
                 district_name != nullptr ? district_name : "?", max_side_scripts);
    return;
  }
  // A district whose script cannot be loaded still gets a record, with a null executable.
  // run_side_scripts skips it and side_script_unloaded can still find it.
  side_script_record& r = side_scripts[side_script_count];
  r = side_script_record();
  r.district = district;
  r.pack_slot = slot;
  const std::string script_name = std::string("_") + (district_name != nullptr ? district_name : "");
  r.key = string_hash(script_name.c_str());
  const resource_key key(r.key.value, script_executable_type);
  if (g_script_manager != nullptr && slot != nullptr &&
      acquire_script_executable_by_key(key, nullptr, slot)) {
    r.executable = g_script_manager->find_executable(key);
  }
  // The default delay is 3 calls of run_side_scripts. The script's header object may replace it:
  // its first float is a version and its second a count, used from version 2 on if it is above 0.
  r.countdown = 3;
  if (r.executable != nullptr) {
    script_object* info = g_script_manager->find_object(key, compute_string_hash("internal_generated_script_header"));
    int32_t version = 0;
    if (script_instance* data = object_instance(info)) {
      float words[2] = {0.0f, 0.0f};
      if (const uint8_t* p = data->member(0, 8)) std::memcpy(words, p, 8);
      version = static_cast<int32_t>(words[0]);
      const auto count = static_cast<int32_t>(words[1]);
      if (version >= 2 && count > 0) r.countdown = count;
    }
    // From version 5 on the script is also started right now, and its init function is run. A
    // header of 5.0 and 8.0 thus gives a start now and another when the countdown of 8 runs out.
    if (version >= 5) {
      start_while_live(r.executable, key, "a district script");
      const std::string init = std::string(district_name != nullptr ? district_name : "") + "_init_all_data()";
      if (vm_thread* t = spawn_executable_function(r.executable, init.c_str())) script_thread_run_now(t);
    }
  }
  ++side_script_count;
  update_map_marker();
}

void mission_manager::side_script_unloaded(region* district, resource_pack_slot* slot) {
  int32_t at = -1;
  for (int32_t i = 0; i < side_script_count; ++i)
    if (side_scripts[i].district == district) {
      at = i;
      break;
    }
  if (at < 0) return;
  side_script_record& r = side_scripts[at];
  // Only a script that was found at load is released, which balances the acquire in
  // side_script_loaded.
  if (r.executable != nullptr && g_script_manager != nullptr && slot != nullptr) {
    const resource_key key(r.key.value, script_executable_type);
    release_script_executable_by_key(key, slot);
  }
  r.executable = nullptr;
  r.key = string_hash();
  // The last record fills the gap, so the order is not kept. With 4 records and the one at 1
  // leaving, record 3 moves to 1, place 3 is blanked and the count becomes 3.
  side_scripts[at] = side_scripts[side_script_count - 1];
  side_scripts[side_script_count - 1] = side_script_record();
  --side_script_count;
}

void mission_manager::run_side_scripts() {
  for (int32_t i = 0; i < side_script_count; ++i) {
    side_script_record& r = side_scripts[i];
    if (r.executable == nullptr || r.countdown <= 0) continue;
    // Counts down once a call and fires on reaching 0: a countdown of 3 starts the script in the
    // third call. After that it stays at 0, and the test above skips the record.
    if (--r.countdown != 0) continue;
    const resource_key key(r.key.value, script_executable_type);
    start_while_live(r.executable, key, "a district script");
    start_while_live(r.executable, key, "a district script");
  }
}

void mission_manager::restore_city_music() {
  if (g_script_manager == nullptr) return;
  const uint8_t* var = g_script_manager->find_shared_var("g_music_in_mission");
  float value = 0.0f;
  // A missing variable reads as 0, the same as no mission music, and nothing is restored.
  if (var != nullptr) std::memcpy(&value, var, 4);
  if (value <= 0.0f) return;
  const int32_t index = script_object_find_function(compute_string_hash("music_enable_city_music()"),
                                                    script_global_object());
  if (vm_thread* t = script_thread_spawn(index, script_global_instance(), 0)) script_thread_run_now(t);
}

void mission_manager::play_failure_stinger() {
  std::string event = "Mission_Failed_Stinger";
  script_executable* exe = running.executable;
  if (executable_has_function(exe, "mission_manager_get_failed_music()")) {
    suspend_lift lift(exe);
    vm_thread* thread = spawn_executable_function(exe, "mission_manager_get_failed_music()");
    uint32_t word = 0;
    // The script's answer replaces the default event only if it came within the budget and is a
    // non-empty text. The text is copied into event while the executable is at hand.
    if (run_bounded(thread, &word, 4, "the mission's failure music") && word != 0) {
      const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(word));
      if (text[0] != '\0') event = text;
    }
  }
  sound_post_event(event.c_str());
}

// The act is read from the name of the mission's parent pack. "X_ACT3" gives 2, as acts count from
// 0. Only the first "act" is tried, so "factory_act2" gives -1, because an "o" follows it.
int32_t mission_manager::find_mission_act(const char* mission_name) const {
  if (g_ruvade_toc == nullptr || mission_name == nullptr) return -1;
  const pack_toc_entry* entry = ruvade_toc_find(g_ruvade_toc, compute_string_hash(mission_name));
  if (entry == nullptr || entry->parent == 0) return -1;
  const pack_toc_entry* parent = ruvade_toc_find(g_ruvade_toc, entry->parent);
  if (parent == nullptr || parent->name.c_str() == nullptr) return -1;
  std::string lower = parent->name.c_str();
  // The cast to unsigned char is needed, because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t at = lower.find("act");
  if (at == std::string::npos || at + 3 >= lower.size()) return -1;
  const char digit = lower[at + 3];
  return digit >= '1' && digit <= '5' ? digit - '1' : -1;
}

void mission_manager::launch_bookkeeping() {
  // Read once at the start, so the later branches agree even if the event or the quest manager
  // changes flags in between.
  const bool launching = (flags & mf_launch_pending) != 0;
  // The pack is loaded only when the claim for the mission's name succeeds and the pack is not
  // held already.
  if (g_mission_memory_manager != nullptr && g_mission_memory_manager->claim_current_name(running.name, 3) &&
      !g_mission_memory_manager->is_pack_held(running.name.c_str()))
    g_mission_memory_manager->load_pack(running.name.c_str(), -1, mission_memory_manager::mission_partition);
  if (launching) raise_named("MISSION_LAUNCHED");
  if (g_quest_manager != nullptr) g_quest_manager->on_mission_started(running.name.c_str());
  if (launching) {
    const int32_t presence = mission_presence_id(1, running.script_index);
    if (presence >= 0) {
      mission_ui().presence_set(2, current_act);
      mission_ui().presence_set(5, presence);
      mission_ui().presence_mode(2);
    } else {
      mission_ui().presence_set(3, 1);
      mission_ui().presence_mode(0);
    }
  }
  // Records how peds, traffic and the clock stood, without changing them. Both bits are cleared
  // first so that nothing from an earlier mission shows through.
  flags &= ~static_cast<uint32_t>(mf_peds_were_enabled | mf_traffic_was_enabled);
  if (g_peds_enabled != 0) flags |= mf_peds_were_enabled;
  if (g_traffic.enabled != 0) flags |= mf_traffic_was_enabled;
  saved_traffic_density = g_traffic.density;
  saved_clock_rate = clock_rate;
  if (launching) {
    if ((header_word(running.header, header_flags_at) & header_wait_leave_area) != 0)
      flags |= mf_wait_leave_area;
    else
      flags &= ~mf_wait_leave_area;
    clear_selection(true);
  }
}

bool mission_manager::launch_load_executable() {
  if (g_script_manager == nullptr) return false;
  // The mission's pack must already be there: without it the answer is false and
  // running.executable is left as it was.
  worldly_pack_slot* slot = find_named_pack(running.name.c_str());
  if (slot == nullptr) return false;
  resource_key key;
  // Loaded, not started: its first start comes with the script manager's
  // next step, once the mission runs (state 4), so that a script ending the
  // mission at once ends a running one.
  if (!load_script_executable_in(running.name.c_str(), &key, slot)) return false;
  running.executable = g_script_manager->find_executable(key);
  if (running.executable == nullptr) return false;
  // Undoes the suspension that end_mission left on an executable that stayed loaded, as on a
  // retry.
  running.executable->suspend_count = 0;
  return true;
}

// The block is the raw bytes of mission_save_record, so out needs room for its full size. Changing
// that struct's layout changes the save format, which read_save_block reads back the same way.
void mission_manager::write_save_block(uint8_t* out) {
  mission_save_record record{};
  write_save_record(record);
  std::memcpy(out, &record, sizeof record);
}

void mission_manager::read_save_block(const uint8_t* in) {
  mission_save_record record{};
  // Copying into a local record means that the buffer needs no particular alignment.
  std::memcpy(&record, in, sizeof record);
  read_save_record(record);
}
