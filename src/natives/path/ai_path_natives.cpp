/*
 * Lets scripts create, fill, walk and destroy navigation paths. A script holds a path as a word
 * carrying its address, and each native that takes one checks that word against the path registry
 * before using it. The usual order is create, find from two points, take points while more remain,
 * then destroy through the script's variable.
 */
#include "natives/path/ai_path_natives.h"

#include <cstdint>
#include <cstring>

#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/ai_path.h"
#include "core/math/vector3d.h"
#include "entity/model/entity_base.h"
#include "natives/hero/hero_reach.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

uint32_t word_of(const ai_path* path) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(path)); }
// Gives null for a zero word and for one the registry doesn't hold, such as a copy kept after its
// path was destroyed, so callers need only a null test.
ai_path* live_path(uint32_t word) {
  auto* path = reinterpret_cast<ai_path*>(static_cast<uintptr_t>(word));
  return path != nullptr && ai_path_registry_holds(path) ? path : nullptr;
}
ai_path* path_at(const uint8_t* at) { return live_path(script_native_word(at, 0)); }

// The path outlives this call; the script has to hand it to the destroy native to free it.
void create_ai_path(script_stack* s, const uint8_t*) { script_stack_push_word(s, word_of(new ai_path())); }

// (the variable's address): the path it holds goes and the variable is
// null after, whatever it held.
void destroy_ai_path(script_stack* s, const uint8_t* at) {
  uint8_t* variable = script_native_variable(s, script_native_word(at, 0), sizeof(uint32_t));
  if (variable == nullptr) return;
  uint32_t word;
  std::memcpy(&word, variable, sizeof word);
  // Deleting null does nothing, so a stale word is simply cleared below.
  delete live_path(word);
  const uint32_t null_path = 0;
  std::memcpy(variable, &null_path, sizeof null_path);
}

void has_more_points(script_stack* s, const uint8_t* at) {
  const ai_path* path = path_at(at);
  script_native_push_bool(s, path != nullptr && path->has_more_points());
}

// The hero walks the scripts' paths: his handle asks for his kind of route.
void find_path_from_points(script_stack* s, const uint8_t* at) {
  ai_path* path = path_at(at);
  if (path == nullptr) {
    script_native_push_bool(s, false);
    return;
  }
  const entity_base* hero = native_game_hero();
  // The path's own word fills the first n bytes, so the two points start at n and n + v. Without a
  // hero the handle is 0.
  compute_path(*path, hero != nullptr ? hero->handle : 0u, script_native_vector(at, n), script_native_vector(at, n + v),
               1, 0);
  script_native_push_bool(s, path->has_more_points());
}

void get_next_point(script_stack* s, const uint8_t* at) {
  ai_path* path = path_at(at);
  vector3d point(0.0f, 0.0f, 0.0f);
  // With no path or no points left the script gets the zero vector, which looks like a real point
  // at the origin; has_more_points tells them apart.
  if (path != nullptr && path->has_more_points()) path->get_next_point(point, path->current_point);
  script_native_push_vector(s, point);
}

void find_closest_point(script_stack* s, const uint8_t* at) {
  script_native_push_vector(s, closest_point_on_navigation(script_native_vector(at, 0), world_up));
}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// Each row gives the argument bytes, then class, index in the class and name. The byte count must
// match what the body reads: n + 2 * v is one path word and two vectors. Class 21's three members
// take indexes 0 to 2.
const script_core_native all[] = {
    entry<0, create_ai_path>({0, 193, "slf__create_ai_path__t"}),
    entry<n, destroy_ai_path>({0, 428, "slf__destroy_ai_path__ai_path__t"}),
    entry<n, has_more_points>({21, 0, "slf__ai_path__has_more_points__t"}),
    entry<n + 2 * v, find_path_from_points>({21, 1, "slf__ai_path__find_path_from_points__vector3d__vector3d__t"}),
    entry<n, get_next_point>({21, 2, "slf__ai_path__get_next_point__t"}),
    entry<v, find_closest_point>({0, 427, "slf__find_closest_point_on_a_path_to_point__vector3d__t"}),
};

}  // namespace

std::span<const script_core_native> ai_path_natives() { return all; }
