// The values behaviour-machine objects hold by copy: option variables (a
// literal fixed when the text is built, or a machine variable or AI flag
// named to be read each time the object runs), variable names and
// locations. Plain records copied into their users; a copy duplicates the
// owned name text, destroying one frees it.
//
// TODO(ai): the vector, string-hash and location resolutions with the
// behaviour runtime's variable classes.
#pragma once

#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/named_hash.h"

class ai_root_inode;

namespace slim {

class slim_generic_controller;

// The target types the runtime fixes: the owner itself and no target.
inline constexpr uint32_t ai_target_self = static_cast<uint32_t>(-2);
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
};

struct string_hash_option_var {
  string_hash value;
  named_hash variable;
  uint8_t is_variable = 0;
  uint8_t pad[3] = {};

  string_hash_option_var() = default;
  explicit string_hash_option_var(string_hash fixed) : value(fixed) {}
  explicit string_hash_option_var(const char* name) : variable(name), is_variable(1) {}
};

// A target's position with an optional offset.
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
};

static_assert(sizeof(var_string_type) == 8);
static_assert(sizeof(float_option_var) == 16);
static_assert(sizeof(flag_option_var) == 20);
static_assert(sizeof(vector3d_option_var) == 24);
static_assert(sizeof(string_hash_option_var) == 16);
static_assert(sizeof(location_option_var) == 112);

}  // namespace slim
