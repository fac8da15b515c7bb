/*
 * Resets a hit's description and converts it to and from damage_summary, the flatter form in which
 * the damage interface holds its last damage. An impact is turned back with damage_info_of before
 * it is kept for the reaction states.
 */
#include "interfaces/damage/hits/damage_info.h"

#include <cstring>

void damage_info::init() {
  type = 0;
  position = vector3d(0.0f, 0.0f, 0.0f);
  // The default direction is a unit vector along z, not zero like the other two vectors.
  direction = vector3d(0.0f, 0.0f, 1.0f);
  third_vector = vector3d(0.0f, 0.0f, 0.0f);
  damage_kind = 0;
  flags = 0;
  damage = 0;
  scale = 1.0f;
  attack = 0;
  reaction_a = quat3_record();
  reaction_b = quat3_record();
  attacker = 0;
  source = 0;
}

damage_summary damage_summary_of(const damage_info& info) {
  damage_summary s;
  s.type = info.type;
  s.position = info.position;
  s.direction = info.direction;
  s.third_vector = info.third_vector;
  s.damage_kind = info.damage_kind;
  s.zone = info.zone;
  s.flags = info.flags;
  s.damage = info.damage;
  s.raw_damage = info.raw_damage;
  s.scale = info.scale;
  s.attack = info.attack;
  s.reaction_a = static_cast<int32_t>(info.reaction_a.word);
  // Only the word of the second reaction is stored. Its entries are not, so after a round trip
  // they are those of a fresh damage_info.
  s.reaction_b = static_cast<int32_t>(info.reaction_b.word);
  std::memcpy(s.reaction_a_entries, info.reaction_a.entries, sizeof s.reaction_a_entries);
  s.attacker = info.attacker;
  s.source = info.source;
  return s;
}

damage_info damage_info_of(const damage_summary& s) {
  damage_info info;
  info.type = s.type;
  info.position = s.position;
  info.direction = s.direction;
  info.third_vector = s.third_vector;
  info.damage_kind = s.damage_kind;
  info.zone = s.zone;
  info.flags = s.flags;
  info.damage = s.damage;
  info.raw_damage = s.raw_damage;
  info.scale = s.scale;
  info.attack = s.attack;
  // The casts reverse those in damage_summary_of, so the word's bits come back unchanged.
  info.reaction_a.word = static_cast<uint32_t>(s.reaction_a);
  info.reaction_b.word = static_cast<uint32_t>(s.reaction_b);
  std::memcpy(info.reaction_a.entries, s.reaction_a_entries, sizeof s.reaction_a_entries);
  info.attacker = s.attacker;
  info.source = s.source;
  return info;
}
