// The values behaviour-machine objects hold by copy: option variables (a
// literal fixed when the text is built, or a machine variable or AI flag
// named to be read each time the object runs), variable names and
// locations. Plain records copied into their users; a copy duplicates the
// owned name text, destroying one frees it.
#pragma once

#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "core/strings/named_hash.h"

class ai_root_inode;

namespace slim {

class slim_generic_controller;

// The target types the runtime fixes: the owner itself and no target.
inline constexpr uint32_t ai_target_self = static_cast<uint32_t>(-2);
inline constexpr uint32_t ai_target_hero = static_cast<uint32_t>(-1);
inline constexpr uint32_t ai_target_collection = 24;
inline constexpr uint32_t ai_target_count = 25;
// One past the last cardinal direction: no direction.
inline constexpr float direction_count = 6.0f;

// A machine variable's or AI flag's name: a lower-cased copy and its hash.
struct var_string_type {
  named_hash variable;

  var_string_type() = default;
  explicit var_string_type(const char* name) : variable(name) {}
};

struct float_option_var {
  float value = 0.0f;
  named_hash variable;
  uint8_t is_variable = 0;
  uint8_t pad[3] = {};

  float_option_var() = default;
  explicit float_option_var(float fixed) : value(fixed) {}
  // Names a machine variable.
  explicit float_option_var(const char* name) : variable(name), is_variable(1) {}

  // The literal, or the named float variable of the controller's owner node
  // (absent: the actor defaults' value, else 0.0; no node: 0.0).
  float get(const slim_generic_controller* controller) const;
  float get_from_node(ai_root_inode* node) const;
  // The variable's display name, or the literal as "%0.3f".
  mString to_string() const;
};

struct flag_option_var {
  uint8_t value = 0;
  uint8_t pad[3] = {};
  int32_t flag_index = -1;  // in the AI flag dictionary; -1 when it holds no such name
  named_hash variable;
  uint8_t is_variable = 0;
  uint8_t pad2[3] = {};

  flag_option_var() = default;
  explicit flag_option_var(bool fixed) : value(fixed ? 1 : 0) {}
  // Names an AI flag: its index is looked up once, here.
  explicit flag_option_var(const char* name);

  // The literal, or the owner node's AI flag (a name the dictionary lacks,
  // or no node, reads false).
  bool get(const slim_generic_controller* controller) const;
};

struct vector3d_option_var {
  vector3d value{0.0f, 0.0f, 0.0f};
  named_hash variable;
  uint8_t is_variable = 0;
  uint8_t pad[3] = {};

  vector3d_option_var() = default;
  explicit vector3d_option_var(const vector3d& fixed) : value(fixed) {}
  explicit vector3d_option_var(const char* name) : variable(name), is_variable(1) {}

  // The literal, or the owner node's vector3d variable (absent: the actor
  // defaults' value, else the zero vector; no node: the zero vector).
  vector3d get(const slim_generic_controller* controller) const;
  vector3d get_from_node(ai_root_inode* node) const;
  // A reference writes the owner node's variable; a literal overwrites
  // only this object's own value.
  void set(const slim_generic_controller* controller, const vector3d& v);
};

struct string_hash_option_var {
  string_hash value;
  named_hash variable;
  uint8_t is_variable = 0;
  uint8_t pad[3] = {};

  string_hash_option_var() = default;
  explicit string_hash_option_var(string_hash fixed) : value(fixed) {}
  explicit string_hash_option_var(const char* name) : variable(name), is_variable(1) {}

  // The literal, or the node's string_hash variable (absent: the actor
  // defaults' value, else 0; no node: 0).
  string_hash get(ai_root_inode* node) const;
};

// What resolve reports beside the position.
enum location_status : uint32_t {
  location_resolved = 0,
  location_no_target = 1,       // the target yields nothing
  location_not_oriented = 2,    // the orienting target is not an actor
};

// A target's position with an optional offset, oriented by the axes of a
// reference target (or the line towards it), built from cardinal
// directions or explicit side/up/forward lengths. Every field is read anew
// at each resolve, so any may name a machine variable.
struct location_option_var {
  uint32_t target = ai_target_count;
  uint32_t reference = ai_target_self;
  float_option_var direction_a{direction_count};
  float_option_var direction_b{direction_count};
  float_option_var distance;
  flag_option_var relative_to_reference;
  float_option_var flatten_mode;
  flag_option_var explicit_offsets;

  location_option_var() = default;
  // The target's own position, no offset: what a bare target type gives.
  explicit location_option_var(uint32_t target_type) : target(target_type) {}

  // The world position for the controller's owner; the zero vector on a
  // status other than 0, and for owners that are not actors (status 0).
  // The status pointer may be null.
  vector3d resolve(const slim_generic_controller* controller, uint32_t* status) const;
  // Both directions read DIRECTION_COUNT: the location is its target's
  // position itself, with no offset in any direction.
  bool has_no_direction(const slim_generic_controller* controller) const;
};

static_assert(sizeof(var_string_type) == 8);
static_assert(sizeof(float_option_var) == 16);
static_assert(sizeof(flag_option_var) == 20);
static_assert(sizeof(vector3d_option_var) == 24);
static_assert(sizeof(string_hash_option_var) == 16);
static_assert(sizeof(location_option_var) == 112);
static_assert(sizeof(named_hash) == 8);
static_assert(sizeof(mString) == 12);

}  // namespace slim
