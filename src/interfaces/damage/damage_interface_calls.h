#pragma once
// What other areas hand the damage interface (type 0) when they hurt an
// entity: the sixteen values of apply_damage, with the two 60-byte records
// among them. Each call is recorded in the call log, then handed to
// damage_interface::apply_damage.

#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"

class entity_base;
class generic_interface;

// A hit reaction, 60 bytes: a reaction id, a float, three entries of four
// floats ((1, 0, 0, 0) by default) and a final word (0).
struct quat3_record {
  quat3_record(uint32_t word, float value);
  // The default reaction: id 0, value 0.
  quat3_record() : quat3_record(0, 0.0f) {}
  // Over bytes that already hold a record (loaded in place): touches nothing.
  struct keep_bytes_t {};
  explicit quat3_record(keep_bytes_t) {}

  uint32_t word;
  float value;
  float entries[3][4];
  uint32_t last;
};
static_assert(sizeof(quat3_record) == 60);

struct damage_apply_arguments {
  entity_base* source;
  uint32_t word_1;  // what it holds is not known; nothing reads it
  int32_t damage;
  uint32_t kind;
  uint32_t second;
  quat3_record first_record;
  quat3_record second_record;
  vector3d hit_point;
  vector3d hit_direction;
  uint32_t word_9;  // passed on to the damage call as it is; what it holds is not known
  string_hash name;
  vector3d vector;
  uint32_t value;
  uint32_t words[3];
};

// damage_interface::apply_damage on the victim's damage interface (the
// first field is the victim; no attacker is named).
void damage_interface_apply_damage(generic_interface* damage, const damage_apply_arguments& arguments);
