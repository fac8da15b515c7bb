/*
 * Builds parallel name and hash tables from one macro list per group. Most lists are expanded once
 * with NAME and once with HASH, so entry i of both tables comes from the same text and the two
 * cannot drift apart. The orb tables instead derive several property names from each bare kind by
 * joining string literals.
 */
#include "interfaces/runtime/interface_names.h"

// The order here is the index into all five orb tables. Index 2 is "air", which gives
// orb_xp_air_spawn, orb_xp_air_spawn_amount, orb_xp_air and orb_xp_air_award_amount. A kind has to
// be a string literal, or the macros below cannot join it to its neighbours.
#define ORB_KINDS(X) X("proportional") X("wall") X("air") X("ground") X("momentum")
#define SPAWN_NAME(kind) "orb_xp_" kind "_spawn",
#define SPAWN_HASH(kind) mash_name_hash("orb_xp_" kind "_spawn"),
#define SPAWN_AMOUNT_HASH(kind) mash_name_hash("orb_xp_" kind "_spawn_amount"),
#define BASE_HASH(kind) mash_name_hash("orb_xp_" kind),
#define AWARD_AMOUNT_HASH(kind) mash_name_hash("orb_xp_" kind "_award_amount"),
const char* const orb_xp_spawn_names[orb_xp_kind_count] = {ORB_KINDS(SPAWN_NAME)};
const uint32_t orb_xp_spawn_hashes[orb_xp_kind_count] = {ORB_KINDS(SPAWN_HASH)};
const uint32_t orb_xp_spawn_amount_hashes[orb_xp_kind_count] = {ORB_KINDS(SPAWN_AMOUNT_HASH)};
const uint32_t orb_xp_base_hashes[orb_xp_kind_count] = {ORB_KINDS(BASE_HASH)};
const uint32_t orb_xp_award_amount_hashes[orb_xp_kind_count] = {ORB_KINDS(AWARD_AMOUNT_HASH)};

// Adding a bone here means raising both rpg_bone_count and attach_bone_count. Too many entries for
// the array fail to compile, but too few leave null names and zero hashes at the end without an
// error.
#define RPG_BONES(X)                                                                              \
  X("BIP01 HEAD") X("BIP01 NECK") X("BIP01 SPINE") X("BIP01 SPINE1") X("BIP01 SPINE2")            \
  X("BIP01 PELVIS") X("BIP01 L CLAVICLE") X("BIP01 L UPPERARM") X("BIP01 L FOREARM")              \
  X("BIP01 L FORETWIST") X("BIP01 L FORETWIST1") X("BIP01 L HAND") X("BIP01 L THIGH")             \
  X("BIP01 L CALF") X("BIP01 L FOOT") X("BIP01 R CLAVICLE") X("BIP01 R UPPERARM")                 \
  X("BIP01 R FOREARM") X("BIP01 R FORETWIST") X("BIP01 R FORETWIST1") X("BIP01 R HAND")           \
  X("BIP01 R THIGH") X("BIP01 R CALF") X("BIP01 R FOOT")
// Starts with the whole first list, so indices 0 to 23 mean the same bone in both tables and the
// five extras take 24 to 28.
#define ATTACH_BONES(X) \
  RPG_BONES(X) X("BIP01 NECK1") X("BIP01 PROP L HAND") X("BIP01 PROP R HAND") X("BIP01 L TOE0") X("BIP01 R TOE0")
#define DRESS_BONES(X)                                                                            \
  X("BONE FRONT DRESS01") X("BONE FRONT DRESS02") X("BONE FRONT DRESS03") X("BONE R DRESS01")     \
  X("BONE R DRESS02") X("BONE R DRESS03") X("BONE BACK DRESS01") X("BONE BACK DRESS02")           \
  X("BONE BACK DRESS03") X("BONE L DRESS01") X("BONE L DRESS02") X("BONE L DRESS03")
#define CAR_DOORS(X) X("AI_DF") X("AI_PF") X("AI_DR") X("AI_PR") X("UNDEFINED_TURRET_1_DOOR") X("AI_CD")
#define NAME(text) text,
#define HASH(text) mash_name_hash(text),

const char* const rpg_bone_names[rpg_bone_count] = {RPG_BONES(NAME)};
const uint32_t rpg_bone_hashes[rpg_bone_count] = {RPG_BONES(HASH)};
const char* const attach_bone_names[attach_bone_count] = {ATTACH_BONES(NAME)};
const uint32_t attach_bone_hashes[attach_bone_count] = {ATTACH_BONES(HASH)};
const char* const dress_bone_names[dress_bone_count] = {DRESS_BONES(NAME)};
const uint32_t dress_bone_hashes[dress_bone_count] = {DRESS_BONES(HASH)};
const char* const car_door_names[car_door_count] = {CAR_DOORS(NAME)};
const uint32_t car_door_hashes[car_door_count] = {CAR_DOORS(HASH)};

// The position is the function's index, from launch at 0 to bounce at 6, so reordering the texts
// changes which function an index selects.
const char* const thrown_weapon_script_signatures[thrown_weapon_script_function_count] = {
    "launch(vector3d,entity)",        "frame_advance(num)",          "detonate(num,vector3d,entity)",
    "allow_target(vector3d,entity)",  "apply_damage(vector3d,entity,num)", "clear()",
    "bounce(vector3d,vector3d,entity,num)",
};
