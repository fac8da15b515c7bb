#pragma once
// The manipulable objects the hero can pick up and throw: the search for the
// best one in front of a searcher (the hero's throw attacks and the script
// function find_best_manip_obj), and the per-frame button glyph inviting the
// player to pick one up.

#include <cstdint>
#include <type_traits>
#include <vector>

#include "interfaces/base/interfaces_game.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"
#include "interfaces/base/target_list_search_args.h"

class entity_base;
struct world_entity_list;

inline constexpr float target_hit_value_unset = -1.0f;
inline constexpr float target_hit_score_unset = -10000.0f;

// One search result. Left as it lies when default-made (zero with {}).
struct target_hit_info {
  uint32_t handle;
  float value;
  float score;
  uint32_t flags;

  target_hit_info() = default;
  // A fresh record of the handle: the unset value and score, no flags.
  explicit target_hit_info(uint32_t h) : handle(0) { init(h); }
  constexpr target_hit_info(uint32_t h, float v, float s, uint32_t f) : handle(h), value(v), score(s), flags(f) {}

  void init(uint32_t h) {
    handle = h;
    value = target_hit_value_unset;
    score = target_hit_score_unset;
    flags = 0;
  }
};
static_assert(sizeof(target_hit_info) == 16);
static_assert(std::is_trivially_copyable_v<target_hit_info>);

// The searches' sort order: 1 when b's value is greater than a's, -1 when
// smaller, 0 otherwise, so that sorting by it puts the highest value first.
inline int compare_target_hit_info_by_value(const target_hit_info& a, const target_hit_info& b) {
  if (b.value > a.value) return 1;
  if (b.value < a.value) return -1;
  return 0;
}
// The same order as a predicate for the standard sorts: a goes before b.
inline bool target_hit_info_ranks_before(const target_hit_info& a, const target_hit_info& b) {
  return compare_target_hit_info_by_value(a, b) < 0;
}

// The search frame: forward, side, and the position.
struct manip_search_frame {
  vector3d forward;
  vector3d side;
  vector3d position;
};

// The manipulable-object fields the prompt reads (the interface's own).
struct manip_prompt_object {
  entity_base* owner;
  uint32_t list;       // the global list the object is filed in
  uint32_t flags;      // bit 10 offered by distance, bit 11 forced while held
  entity_base* holder;  // null while the object lies free
  int32_t glyph;       // -1 = none
};

// The searched lists are sets of manipulable objects: the resting ones with
// a living owner and the thrown ones.
inline constexpr uint32_t manip_list_first = 0;     // set A
inline constexpr uint32_t manip_list_prompted = 2;  // set C: offered again once it lands
inline constexpr uint32_t manip_list_none = 0xFFFFFFFFu;
inline constexpr uint32_t manip_glyph_pick_up = 11;

// The search runs over the manipulable-object sets (manip_sets.cpp). The
// static world's line check between owner and hero is the app's; the
// owner's AI flag word, the thrown list and the carry link are the AI's
// (interfaces_ai); the face-button glyphs are the HUD's (interfaces_ui); the
// rest is asked through interfaces_game (interfaces/base/interfaces_game.h).

// The defaults of interfaces_game's search and grab test: the search over
// one of the sets (the filter is not read), and the hero's own interface's
// state query (0 without a hero or his interface).
bool manip_sets_search(uint32_t list, entity_base* searcher, const manip_search_frame& frame, float distance,
                       float range, float min_height, float max_height, float cone_1, float cone_2,
                       uint32_t flag_word, const void* filter, target_hit_info* out);
uint32_t manip_hero_state_query();

// The handle of the better of the two searches (0 for none); its record is
// copied to *out when given.
uint32_t manip_find_best(entity_base* searcher, const vector3d& position, const vector3d& direction, float distance,
                         float range, float min_height, float max_height, float cone_1, float cone_2,
                         const void* filter, target_hit_info* out);

// The glyph of one object, each frame.
void manip_update_prompt(manip_prompt_object* object, float dt);
