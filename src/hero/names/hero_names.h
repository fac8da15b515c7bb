// The names the hero's states and the animation logic system agree on: the
// numbered ALS parameters of layer 0, the state and transition class names,
// the animation state, value and event names, the state graph keys and a few
// names of neighbouring modules. Animation data and state graphs name these
// things by the string_hash of their text (case folded), so a state, the
// content kit and the data all go through the one list here.
//
// ALS parameters read at a call site as `als_param_id::DESIRED_SPEED` and pass
// as the id the setters take (`set_float_param(als_param_id::JUMP_TYPE, ...)`).
// Their names come from the animation logic variable dictionary, the one
// table of those names; ids 0-160 are its stored variables. (`als_param` is
// the animation logic's namespace of state parameter name hashes, such as
// `als_param::turn_rate`: a name hash, never an id.)
#pragma once

#include <cstdint>

#include "anim/als/als_variable_names.h"
#include "core/strings/string_hash.h"

// Each enum's enumerators live in a namespace of their own so that
// `DESIRED_SPEED` and its kin neither leak into the global scope nor meet
// another list's names; the enums are brought out below and are addressed as
// `als_param_id::X`, `hero_class::X`, `hero_anim::X`, ...
namespace hero_names {


namespace hero_class_scope {
enum hero_class : int32_t {
#define HERO_CLASS(name) name,
#include "hero/names/hero_names.inc"
  hero_class_end,
};
}  // namespace hero_class_scope

namespace hero_anim_family_scope {
enum hero_anim_family : int32_t {
  standing,
  crawl,
  flight,  // jump, fall and wall grind
  swing,
  wall_sprint,
  yoyo_pole_plant,
  evades,
  obstacle_hop,
  prop_throw,
  blocking,
  hit_switch_and_swim,
  events,
  hero_anim_family_end,
};
}  // namespace hero_anim_family_scope

namespace hero_anim_scope {
enum hero_anim : int32_t {
#define HERO_ANIM(family, kind, ident, text) ident,
#include "hero/names/hero_names.inc"
  hero_anim_end,
};
}  // namespace hero_anim_scope

namespace hero_graph_scope {
enum hero_graph : int32_t {
#define HERO_GRAPH(name) name,
#include "hero/names/hero_names.inc"
  hero_graph_end,
};
}  // namespace hero_graph_scope

namespace hero_other_name_scope {
enum hero_other_name : int32_t {
#define HERO_OTHER(name) name,
#include "hero/names/hero_names.inc"
  hero_other_name_end,
};
}  // namespace hero_other_name_scope

namespace hero_startup_name_scope {
enum hero_startup_name : int32_t {
#define HERO_STARTUP(ident, text) ident,
#include "hero/names/hero_names.inc"
  hero_startup_name_end,
};
}  // namespace hero_startup_name_scope

}  // namespace hero_names

using hero_names::hero_anim_scope::hero_anim;
using hero_names::hero_anim_family_scope::hero_anim_family;
using hero_names::hero_class_scope::hero_class;
using hero_names::hero_graph_scope::hero_graph;
using hero_names::hero_other_name_scope::hero_other_name;
using hero_names::hero_startup_name_scope::hero_startup_name;

// ---- ALS parameters ------------------------------------------------------

// The parameters a hero state sets are the stored variables of the animation
// logic's dictionary, ids 0-160: the dictionary's own enum, under the name
// the hero's code speaks (`als_param_id::DESIRED_SPEED`).
using als_param_id = als_var::id;
inline constexpr int32_t als_param_count = static_cast<int32_t>(als_var::stored_count);
static_assert(als_param_count == 161);

// The kind of value a parameter holds (number, vector, hash); none outside
// 0-160, where the dictionary's computed variables are no parameter.
constexpr als_variable_kind_t als_param_kind_of(int32_t id) {
  return id < 0 || id >= als_param_count ? ALS_VARIABLE_NONE : als_variable_kind(static_cast<uint32_t>(id));
}

// The name of an id ("DESIRED_SPEED" for 0); null outside 0-160.
const char* als_param_name(int32_t id);

// The id whose name hashes to `name` (any case); -1 when no parameter has it.
int32_t als_param_find(string_hash name);

// ---- Name constants --------------------------------------------------------

struct hero_name {
  const char* text;
  string_hash hash;
};

// A list of names in their fixed order, built once on first use and kept for
// the process's life.
struct hero_name_table {
  const hero_name* names;
  int32_t count;

  const hero_name* begin() const { return names; }
  const hero_name* end() const { return names + count; }
  // The position of the first name with this hash; -1 when none has it.
  int32_t find(string_hash hash) const;
  bool contains(string_hash hash) const { return find(hash) >= 0; }
};

inline constexpr int32_t hero_class_count = 49;
inline constexpr int32_t hero_graph_count = 2;
inline constexpr int32_t hero_other_name_count = 3;
static_assert(hero_class::hero_class_end == hero_class_count);
static_assert(hero_graph::hero_graph_end == hero_graph_count);
static_assert(hero_other_name::hero_other_name_end == hero_other_name_count);
inline constexpr int32_t hero_startup_name_count = 33;
static_assert(hero_startup_name::hero_startup_name_end == hero_startup_name_count);

// The state and transition classes, in the module's order.
const hero_name_table& hero_class_names();
string_hash hero_class_hash(hero_class c);
const char* hero_class_text(hero_class c);

// Every animation name of the hero's states, in list order.
enum class hero_anim_kind : int32_t { state, value, event };
const hero_name_table& hero_anim_names();
string_hash hero_anim_hash(hero_anim a);
const char* hero_anim_text(hero_anim a);
hero_anim_kind hero_anim_kind_of(hero_anim a);  // value outside the list

// The names a family's states read, in list order (a name may sit in more
// than one family); empty for a family outside the list.
struct hero_anim_list {
  const hero_anim* ids;
  int32_t count;

  const hero_anim* begin() const { return ids; }
  const hero_anim* end() const { return ids + count; }
};
hero_anim_list hero_anim_family_names(hero_anim_family family);
const char* hero_anim_family_text(hero_anim_family family);

// The state graph resource keys (resource type 85).
const hero_name_table& hero_graph_names();
string_hash hero_graph_hash(hero_graph g);

// "aggression", "chase_distance" (vehicle AI parameters), "voice_box_inode".
const hero_name_table& hero_other_names();
string_hash hero_other_hash(hero_other_name n);

// The names the hero's modules hash at start-up ("redsuit_behaviors",
// "quell_meter", "frame_advance(num)", "WEB_UPGRADE_POWER_1", ...), one
// shared table in the modules' order.
const hero_name_table& hero_startup_names();
string_hash hero_startup_hash(hero_startup_name n);
const char* hero_startup_text(hero_startup_name n);
