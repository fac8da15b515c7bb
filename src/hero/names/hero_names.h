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

#include "anim/als_variable_names.h"
#include "core/strings/string_hash.h"

// Each enum's enumerators live in a namespace of their own so that
// `DESIRED_SPEED` and its kin neither leak into the global scope nor meet
// another list's names; the enums are brought out below and are addressed as
// `als_param_id::X`, `hero_class::X`, `hero_anim::X`, ...
namespace hero_names {

namespace als_param_id_scope {
enum als_param_id : int32_t {
#define ALS_NUM(name) name,
#define ALS_VEC(name) name,
#define ALS_ID(name) name,
#define ALS_CNUM(name)
#define ALS_CVEC(name)
#define ALS_CID(name)
#include "anim/als_variable_names.inc"
#undef ALS_NUM
#undef ALS_VEC
#undef ALS_ID
#undef ALS_CNUM
#undef ALS_CVEC
#undef ALS_CID
  als_param_id_end,
};
}  // namespace als_param_id_scope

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

}  // namespace hero_names

using hero_names::als_param_id_scope::als_param_id;
using hero_names::hero_anim_scope::hero_anim;
using hero_names::hero_anim_family_scope::hero_anim_family;
using hero_names::hero_class_scope::hero_class;
using hero_names::hero_graph_scope::hero_graph;
using hero_names::hero_other_name_scope::hero_other_name;

// ---- ALS parameters ------------------------------------------------------

inline constexpr int32_t als_param_count = 161;
inline constexpr int32_t als_float_param_count = 141;   // ids 0-140
inline constexpr int32_t als_vector_param_count = 15;   // ids 141-155
inline constexpr int32_t als_hash_param_count = 5;      // ids 156-160
inline constexpr int32_t als_first_vector_param = als_float_param_count;
inline constexpr int32_t als_first_hash_param = als_first_vector_param + als_vector_param_count;

static_assert(als_param_id::als_param_id_end == als_param_count);
static_assert(als_float_param_count + als_vector_param_count + als_hash_param_count == als_param_count);
static_assert(als_param_id::WALL_TRANSITION_DIRECTION == als_float_param_count - 1);
static_assert(als_param_id::ATTACH_NORMAL == als_first_vector_param);
static_assert(als_param_id::COMBAT_PRIMARY_TARGET_ID == als_first_hash_param);
static_assert(als_param_id::HOP_OBJECT_SKELETON_TYPE == als_param_count - 1);
// The same numbering as the dictionary the animation logic reads.
static_assert(static_cast<uint32_t>(als_param_count) == als_var::stored_count);
static_assert(static_cast<uint32_t>(als_first_vector_param) == als_first_vector_variable);
static_assert(static_cast<uint32_t>(als_first_hash_param) == als_first_id_variable);
static_assert(static_cast<uint32_t>(als_param_id::META_LINEAR_BLEND_AMOUNT) == als_var::META_LINEAR_BLEND_AMOUNT);

enum class als_param_kind : int32_t { none = -1, float_value = 0, vector_value = 1, hash_value = 2 };

// The kind of value an id holds; none outside 0-160.
constexpr als_param_kind als_param_kind_of(int32_t id) {
  if (id < 0 || id >= als_param_count) return als_param_kind::none;
  if (id < als_first_vector_param) return als_param_kind::float_value;
  if (id < als_first_hash_param) return als_param_kind::vector_value;
  return als_param_kind::hash_value;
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
