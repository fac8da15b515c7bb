#include "natives/missions/cut_scene_natives.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/debug/debug.h"
#include "entity/model/services/game_state.h"
#include "script/library/script_native_frame.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_thread.h"
#include "script/vm/script_library.h"
#include "world/missions/cutscenes/cut_scene.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/missions/cutscenes/toa_cutscene.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/summon_manager.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

bool player_busy() { return g_cut_scene_player != nullptr && g_cut_scene_player->is_playing() && !g_cut_scene_player->is_stopping(); }

// The scene by name, searched in the pack of the script's own entity first
// (then the current context), its name kept in it; 0 when it is not loaded.
class create_scene_native : public script_library_function {
 public:
  explicit create_scene_native(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    const char* name = script_native_str(stack, at, 0);
    const script_native_owner_context context(stack);
    cut_scene* scene = name != nullptr ? cut_scene_find(name) : nullptr;
    if (scene != nullptr && std::strcmp(scene->name.c_str(), name) != 0) scene->name = name;
    script_stack_push_word(stack, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(scene)));
    return true;
  }
};
class slf__create_cut_scene__str__t final : public create_scene_native {
  using create_scene_native::create_scene_native;
};
class slf__create_preregistered_cut_scene__str__t final : public create_scene_native {
  using create_scene_native::create_scene_native;
};

// Plays the scene and waits while it plays; the answer is always 0.0. A
// dead hero ends the wait at once, a running ally summon is ended first,
// and a scene that another one still playing would replace is not started.
// The scene is the script's word, checked against the loaded scenes on every
// call: a scene whose pack went is no scene.
class slf__wait_play__cut_scene__t final : public script_library_function {
 public:
  explicit slf__wait_play__cut_scene__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    if (!waiting(stack, script_native_word(at, 0))) return finish(stack);
    return false;
  }

 private:
  static bool finish(script_stack* stack) {
    script_stack_push_num(stack, 0.0f);
    return true;
  }
  // Whether the thread goes on waiting.
  static bool waiting(script_stack* stack, uint32_t word) {
    float hit_points = 0.0f;
    if (mission_game().hero_hit_points(&hit_points) && hit_points < 1.0f) return false;
    if (g_summon_manager != nullptr && g_region_pack_manager != nullptr) g_summon_manager->end_summon();
    // A pointer from a script is read only once it is known to be a live scene.
    cut_scene* scene = cut_scene_find_live(reinterpret_cast<const void*>(static_cast<uintptr_t>(word)));
    if (word != 0 && scene == nullptr) debug_printf("wait_play__cut_scene: 0x%08X is no loaded cut scene\n", word);
    if (scene == nullptr || g_cut_scene_player == nullptr) return false;
    if (!script_native_resumed(stack)) return !player_busy() && g_cut_scene_player->play(scene);
    return player_busy();
  }
};

class slf__is_cut_scene_playing__t final : public script_library_function {
 public:
  explicit slf__is_cut_scene_playing__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    script_native_push_bool(stack, g_game_state.cut_scene_playing);
    return true;
  }
};

class slf__stop_cut_scene__t final : public script_library_function {
 public:
  explicit slf__stop_cut_scene__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack*) override {
    if (player_busy()) g_cut_scene_player->stop(nullptr);
    return true;
  }
};

const script_ref_item* array_at(script_stack* stack, const uint8_t* at, uint32_t offset) {
  return script_native_array(stack, at, offset);
}

// A script's number array; a missing array is an empty one.
std::vector<float> num_array(script_stack* stack, const uint8_t* at, uint32_t offset) {
  std::vector<float> out;
  if (const script_ref_item* array = array_at(stack, at, offset)) {
    out.reserve(array->count);
    for (uint32_t i = 0; i < array->count; ++i) {
      float f;
      std::memcpy(&f, script_array_read(stack->owner, array, i).bytes, sizeof f);
      out.push_back(f);
    }
  }
  return out;
}

std::vector<std::string> str_array(script_stack* stack, const uint8_t* at, uint32_t offset) {
  std::vector<std::string> out;
  if (const script_ref_item* array = array_at(stack, at, offset)) {
    out.reserve(array->count);
    for (uint32_t i = 0; i < array->count; ++i) {
      const char* text;
      std::memcpy(&text, script_array_read(stack->owner, array, i).bytes, sizeof text);
      out.emplace_back(text != nullptr ? text : "");
    }
  }
  return out;
}

// The thread that drives the running TOA chain: the runner advances only
// through its wait, so when that thread ends (killed, or with its instance)
// before the chain is over, the runner is reset rather than left running
// with nothing to advance it.
bool g_toa_driven = false;
uint32_t g_toa_driver = 0;

}  // namespace

void cut_scene_thread_ending(const vm_thread* thread) {
  if (thread == nullptr || !g_toa_driven || thread->id != g_toa_driver) return;
  g_toa_driven = false;
  toa_cutscene::instance()->reset();
}

namespace {

// Runs a chain of TOA scenes and waits while it runs: a dead hero or a chain
// whose first scene is not loaded ends the wait at once with 0.0; each later
// call steps the chain with the frame time, and once it no longer runs the
// runner is reset and the wait answers 1.0. The arrays are copied at the
// start: the runner keeps none of the script's. The chain's success or
// failure reaches the script as the hero's events, not through the wait.
class slf__wait_run_toa_cutscene__dynamic_array__dynamic_array__dynamic_array__dynamic_array__dynamic_array__num__t
    final : public script_library_function {
 public:
  explicit slf__wait_run_toa_cutscene__dynamic_array__dynamic_array__dynamic_array__dynamic_array__dynamic_array__num__t(
      script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 6 * n);
    if (at == nullptr) return true;
    toa_cutscene* runner = toa_cutscene::instance();
    if (!script_native_resumed(stack)) {
      float hit_points = 0.0f;
      const bool alive = !(mission_game().hero_hit_points(&hit_points) && !(hit_points > 0.0f));
      const bool end_fades = script_native_num(at, 5 * n) > 0.0f;
      if (alive && runner->start(str_array(stack, at, 0), num_array(stack, at, n), num_array(stack, at, 2 * n),
                                 num_array(stack, at, 3 * n), num_array(stack, at, 4 * n), end_fades)) {
        g_toa_driven = stack->owner != nullptr;
        g_toa_driver = stack->owner != nullptr ? stack->owner->id : 0;
        return false;
      }
      script_stack_push_num(stack, 0.0f);
      return true;
    }
    if (runner->is_running()) {
      runner->update(g_script_manager != nullptr ? g_script_manager->get_last_frame_time() : 0.0f);
      return false;
    }
    runner->reset();
    g_toa_driven = false;
    script_stack_push_num(stack, 1.0f);
    return true;
  }
};

const script_core_native all[] = {
    script_native_entry<slf__create_cut_scene__str__t>({0, 225, "slf__create_cut_scene__str__t"}),
    script_native_entry<slf__create_preregistered_cut_scene__str__t>(
        {0, 460, "slf__create_preregistered_cut_scene__str__t"}),
    script_native_entry<slf__wait_play__cut_scene__t>({0, 686, "slf__wait_play__cut_scene__t"}),
    script_native_entry<slf__is_cut_scene_playing__t>({0, 906, "slf__is_cut_scene_playing__t"}),
    script_native_entry<slf__stop_cut_scene__t>({0, 226, "slf__stop_cut_scene__t"}),
    script_native_entry<
        slf__wait_run_toa_cutscene__dynamic_array__dynamic_array__dynamic_array__dynamic_array__dynamic_array__num__t>(
        {0, 461, "slf__wait_run_toa_cutscene__dynamic_array__dynamic_array__dynamic_array__dynamic_array__dynamic_array__num__t"}),
};

}  // namespace

std::span<const script_core_native> cut_scene_natives() { return all; }

