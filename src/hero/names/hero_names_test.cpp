/*
 * Holds the name tables to ids, texts, counts and positions written out by hand. Spot checks pin
 * chosen entries, while sweeps over whole tables recompute each hash from its text and look for
 * doubles. Two tests reach beyond the tables: one asks the class registry for each state and
 * transition class, the other compares class keys with the hashes of their names. The tests share
 * nothing but tables that are built on first use and then only read, so they can run in any order.
 */
#include "hero/names/hero_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "ai/pathfinding/graphs/nugget.h"
#include "anim/als/definition/als_class_names.h"
#include "core/strings/string_hash.h"
#include "hero/player/hero_attack_classes.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/plr_combat_attack.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/player_interface/tricks/trick_moves.h"
#include "interfaces/player/player_interface.h"
#include "resources/classes/mash_class_table.h"

namespace {

std::string lower(const char* text) {
  std::string s(text);
  // std::tolower is undefined for negative arguments other than EOF, and a plain char may be
  // signed, hence the step through unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The kinds lie in three unbroken runs: numbers 0 to 140, vectors 141 to 155, hashes 156 to 160.
// The rows include both ends of each run, so a variable added or removed in the middle shifts an
// id or a kind and fails here.
TEST(HeroNames, AlsParamIdsNameTheirKindsBoundaries) {
  struct {
    int32_t id;
    als_param_id param;
    const char* name;
    als_variable_kind_t kind;
  } cases[] = {
      {0, als_param_id::DESIRED_SPEED, "DESIRED_SPEED", ALS_VARIABLE_NUMBER},
      {106, als_param_id::META_LINEAR_BLEND_AMOUNT, "META_LINEAR_BLEND_AMOUNT", ALS_VARIABLE_NUMBER},
      {140, als_param_id::WALL_TRANSITION_DIRECTION, "WALL_TRANSITION_DIRECTION", ALS_VARIABLE_NUMBER},
      {141, als_param_id::ATTACH_NORMAL, "ATTACH_NORMAL", ALS_VARIABLE_VECTOR},
      {142, als_param_id::DESIRED_UP_VECTOR, "DESIRED_UP_VECTOR", ALS_VARIABLE_VECTOR},
      {155, als_param_id::HOP_OBJECT_REL_COLLISION_POINT, "HOP_OBJECT_REL_COLLISION_POINT", ALS_VARIABLE_VECTOR},
      {156, als_param_id::COMBAT_PRIMARY_TARGET_ID, "COMBAT_PRIMARY_TARGET_ID", ALS_VARIABLE_HASH},
      {158, als_param_id::COMBAT_NEXT_PRIMARY_TARGET_ID, "COMBAT_NEXT_PRIMARY_TARGET_ID", ALS_VARIABLE_HASH},
      {160, als_param_id::HOP_OBJECT_SKELETON_TYPE, "HOP_OBJECT_SKELETON_TYPE", ALS_VARIABLE_HASH},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(int32_t(c.param), c.id) << c.name;
    EXPECT_STREQ(als_param_name(c.id), c.name);
    EXPECT_EQ(als_param_kind_of(c.id), c.kind) << c.name;
  }
  // -1 and 161 are the nearest ids outside the range. The two extremes show that the check is made
  // on the signed id, before it is converted or used as an index.
  for (int32_t outside : {-1, 161, 274, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(als_param_name(outside), nullptr) << outside;
    EXPECT_EQ(als_param_kind_of(outside), ALS_VARIABLE_NONE) << outside;
  }
}

TEST(HeroNames, ParameterIdsAndParameterNameHashesLiveSideBySide) {
  // A state writes numbered parameters and reads its animation state's
  // parameters by name hash; both headers serve one file.
  EXPECT_EQ(int32_t(als_param_id::TURN_RATE), 2);
  EXPECT_EQ(als_param::turn_rate, string_hash("turn_rate").value);
}

TEST(HeroNames, AlsParamCountsByKind) {
  // The kind's own number is the index, so number, vector and hash must be 0, 1 and 2; a larger
  // value from a stored id would write past the array.
  int32_t counts[3] = {};
  for (int32_t id = 0; id < als_param_count; ++id) ++counts[static_cast<int32_t>(als_param_kind_of(id))];
  EXPECT_EQ(als_param_count, 161);
  // The three counts add up to every parameter: 141 + 15 + 5 = 161.
  EXPECT_EQ(counts[0], 141);
  EXPECT_EQ(counts[1], 15);
  EXPECT_EQ(counts[2], 5);
}

TEST(HeroNames, EveryAlsParamNameAndIdRoundTrip) {
  std::set<std::string> seen;
  for (int32_t id = 0; id < als_param_count; ++id) {
    const char* name = als_param_name(id);
    // Stops the test here, because the lines below build strings from the name and cannot take
    // null.
    ASSERT_NE(name, nullptr) << id;
    EXPECT_TRUE(seen.insert(name).second) << "two ids named " << name;
    // The search returns the lowest id with a matching hash, so getting the same id back also
    // proves that no earlier parameter shares the hash.
    EXPECT_EQ(als_param_find(string_hash(name)), id) << name;
    // The dictionary spells its names in upper case, so the lower-case form matches only because
    // string_hash folds case.
    EXPECT_EQ(als_param_find(string_hash(lower(name).c_str())), id) << "any case: " << name;
  }
}

TEST(HeroNames, AlsParamIdOfAnUnknownOrComputedNameIsMinusOne) {
  // The computed variables share the dictionary but are no parameter a state
  // can set.
  for (const char* name : {"NOT_A_PARAMETER", "", "CURRENT_TIME_IN_SECONDS", "SWING_HAND", "AI_CAR_SKELETON_NAME"})
    EXPECT_EQ(als_param_find(string_hash(name)), -1) << name;
}

TEST(HeroNames, ClassNamesInModuleOrder) {
  const hero_name_table& classes = hero_class_names();
  ASSERT_EQ(classes.count, 49);
  // The rows include both ends of the list, 0 and 48, along with positions between them, so an
  // entry inserted or moved ahead of a row changes its position.
  struct {
    hero_class id;
    int32_t at;
    const char* text;
  } cases[] = {
      {hero_class::plr_combat_state, 0, "plr_combat_state"},
      {hero_class::plr_loco_jump_launch_state, 7, "plr_loco_jump_launch_state"},
      {hero_class::wall_sprint_inode, 17, "wall_sprint_inode"},
      {hero_class::hit_switch_state, 30, "hit_switch_state"},
      {hero_class::brombo_ride_state, 48, "brombo_ride_state"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(int32_t(c.id), c.at) << c.text;
    EXPECT_STREQ(hero_class_text(c.id), c.text);
    EXPECT_EQ(hero_class_hash(c.id), string_hash(c.text)) << c.text;
    // Enum value, text, hash and table position must all agree, since code starts from the
    // enumerator while data starts from the hash.
    EXPECT_EQ(classes.find(string_hash(c.text)), c.at) << c.text;
  }
  std::set<uint32_t> hashes;
  for (const hero_name& n : classes) {
    EXPECT_EQ(n.hash, string_hash(n.text)) << n.text;
    // insert reports false for a hash already present. Unlike the animation list, which keeps two
    // spellings of one name, the class list may not hold two names that differ only in case.
    EXPECT_TRUE(hashes.insert(n.hash.value).second) << "hash shared by " << n.text;
    // The loader makes each state by this hash: the class registry must know it.
    const mash_class_info* info = mash_class_info_find(n.hash.value);
    // A missing class ends the test, as info is read on the next line.
    ASSERT_NE(info, nullptr) << n.text;
    // Finding an entry by hash does not prove it is the same name; comparing the text also catches
    // a different spelling or a collision.
    EXPECT_STREQ(info->hash_text, n.text);
  }
  EXPECT_FALSE(classes.contains(string_hash("plr_loco_bogus_state")));
  // The enums have a fixed int32_t base, so casting 49 or -1 to one is well defined and the value
  // reaches the range check. 49 is the first index past the last class.
  EXPECT_EQ(hero_class_hash(hero_class(49)), string_hash());
  EXPECT_EQ(hero_class_text(hero_class(-1)), nullptr);
}

TEST(HeroNames, AnimationNamesHashWithoutCase) {
  // These are two enumerators with two entries in the table; only their hashes coincide.
  EXPECT_EQ(hero_anim_hash(hero_anim::Idle_Walk_Run), hero_anim_hash(hero_anim::idle_walk_run));
  EXPECT_EQ(string_hash("Idle_Walk_Run"), string_hash("idle_walk_run"));
  // The text keeps the spelling of its own entry, even though the hash ignores case.
  EXPECT_STREQ(hero_anim_text(hero_anim::Idle_Walk_Run), "Idle_Walk_Run");
  // The table finds the first spelling of a name that two spellings share.
  EXPECT_EQ(hero_anim_names().find(string_hash("IDLE_WALK_RUN")), int32_t(hero_anim::Idle_Walk_Run));
  for (const hero_name& n : hero_anim_names()) EXPECT_EQ(n.hash, string_hash(n.text)) << n.text;
}

TEST(HeroNames, AnimationNamesByFamilyAndKind) {
  // Each family's names in list order; a name two families read is in both.
  struct {
    hero_anim_family family;
    int32_t count;
    // Checking the first and last name as well as the count catches a run that has the right
    // length but starts at the wrong place.
    hero_anim first, last;
  } families[] = {
      {hero_anim_family::standing, 23, hero_anim::Idle_Walk_Run, hero_anim::ROTATE_END},
      {hero_anim_family::crawl, 8, hero_anim::Crawling, hero_anim::ANIM_DEST_REACHED},
      {hero_anim_family::flight, 13, hero_anim::fire_webs_to_side, hero_anim::WALL_SLIP},
      {hero_anim_family::swing, 5, hero_anim::Swing_Launch, hero_anim::Fall_Hit_Surface},
      {hero_anim_family::wall_sprint, 2, hero_anim::WALL_SPRINT, hero_anim::Wall_Sprint_Trans},
      {hero_anim_family::yoyo_pole_plant, 3, hero_anim::YoYo, hero_anim::Wallplant},
      {hero_anim_family::evades, 6, hero_anim::Evade, hero_anim::Wall_Evade},
      {hero_anim_family::obstacle_hop, 13, hero_anim::Obstacle_Hop, hero_anim::Obstacle_Hop_React},
      {hero_anim_family::prop_throw, 7, hero_anim::Prop_Throw, hero_anim::throw_rotation_vector},
      {hero_anim_family::blocking, 2, hero_anim::Blocking, hero_anim::Wall_Blocking},
      {hero_anim_family::hit_switch_and_swim, 3, hero_anim::Ranged_Hit_Switch, hero_anim::Swimming},
      {hero_anim_family::events, 7, hero_anim::ANIM_ACTION, hero_anim::NAV_EXIT_SWITCH_TIME},
  };
  // A family added to the enum needs a row here before the test compiles.
  static_assert(std::size(families) == hero_anim_family::hero_anim_family_end);
  std::set<int32_t> listed;
  for (const auto& f : families) {
    hero_anim_list names = hero_anim_family_names(f.family);
    // Has to stop the test on a mismatch: with an empty list, the checks below would read ids[0]
    // and ids[-1].
    ASSERT_EQ(names.count, f.count) << hero_anim_family_text(f.family);
    EXPECT_EQ(names.ids[0], f.first) << hero_anim_family_text(f.family);
    EXPECT_EQ(names.ids[names.count - 1], f.last) << hero_anim_family_text(f.family);
    for (hero_anim a : names) listed.insert(a);
  }
  // The set drops the repeats of names that several families read. The family counts add up to 92
  // pairs, more than there are names, so the sizes match only when each name was met at least
  // once.
  EXPECT_EQ(int32_t(listed.size()), hero_anim_names().count) << "every name sits in a family";
  hero_anim_list evades = hero_anim_family_names(hero_anim_family::evades);
  // The third of the six evade names is one that standing lists too, so this shows that a shared
  // name takes its list position in the second family as well.
  EXPECT_EQ(evades.ids[2], hero_anim::anim_velocity) << "shared with standing";
  // A family outside the enum gives an empty list, which a range-based for loop simply skips.
  EXPECT_EQ(hero_anim_family_names(hero_anim_family(-1)).count, 0);

  struct {
    hero_anim id;
    hero_anim_kind kind;
  } kinds[] = {
      {hero_anim::Idle_Walk_Run, hero_anim_kind::state}, {hero_anim::WALL_GRIND, hero_anim_kind::state},
      {hero_anim::ROTATE_BEGIN, hero_anim_kind::value},  {hero_anim::allow_exit_to_crawl, hero_anim_kind::value},
      {hero_anim::WEB_SHOOT, hero_anim_kind::event},     {hero_anim::NAV_EXIT_SWITCH_TIME, hero_anim_kind::event},
  };
  // Two rows for each kind, so a table filled with a single kind could not pass.
  for (const auto& k : kinds) EXPECT_EQ(hero_anim_kind_of(k.id), k.kind) << hero_anim_text(k.id);
  const char* events[] = {"ANIM_ACTION", "WEB_SHOOT", "WEB_RELEASE", "MOVE_BEGIN", "MOVE_END",
                          "EARLY_EXIT_SWITCH_TIME", "NAV_EXIT_SWITCH_TIME"};
  hero_anim_list listed_events = hero_anim_family_names(hero_anim_family::events);
  // The events row above asserted a count of 7, the length of the events array, so the index stays
  // inside it.
  for (int32_t i = 0; i < listed_events.count; ++i) EXPECT_STREQ(hero_anim_text(listed_events.ids[i]), events[i]);
}

TEST(HeroNames, GraphAndNeighbourNames) {
  struct {
    string_hash hash;
    const char* text;
  } cases[] = {
      {hero_graph_hash(hero_graph::sync_controlled_combat_react), "sync_controlled_combat_react"},
      {hero_graph_hash(hero_graph::brombo_ride), "brombo_ride"},
      {hero_other_hash(hero_other_name::aggression), "aggression"},
      {hero_other_hash(hero_other_name::chase_distance), "chase_distance"},
      {hero_other_hash(hero_other_name::voice_box_inode), "voice_box_inode"},
  };
  // Each hash is fetched through its enumerator and compared with that of the literal text, so two
  // swapped entries would fail even if the counts still held.
  for (const auto& c : cases) EXPECT_EQ(c.hash, string_hash(c.text)) << c.text;
  EXPECT_EQ(hero_graph_names().count, 2);
  EXPECT_EQ(hero_other_names().count, 3);
  // The graph list holds two names, so 2 is the first value past its end and gives the default
  // hash.
  EXPECT_EQ(hero_graph_hash(hero_graph(2)), string_hash());
}

TEST(HeroNames, StartUpNamesHashTheirTexts) {
  const hero_name_table& names = hero_startup_names();
  ASSERT_EQ(names.count, hero_startup_name_count);
  for (const hero_name& n : names) EXPECT_EQ(n.hash, string_hash(n.text)) << n.text;
  // An enumerator can differ from its text: frame_advance(num) is no valid identifier, so the list
  // carries the two separately. These rows check that each pair still belongs together.
  struct {
    hero_startup_name id;
    const char* text;
  } cases[] = {
      {hero_startup_name::redsuit_behaviors, "redsuit_behaviors"},
      {hero_startup_name::rarurored_behaviors, "rarurored_behaviors"},
      {hero_startup_name::quell_meter, "quell_meter"},
      {hero_startup_name::frame_advance_num, "frame_advance(num)"},
      {hero_startup_name::WEB_UPGRADE_POWER_1, "WEB_UPGRADE_POWER_1"},
      {hero_startup_name::WEB_UPGRADE_POWER_3, "WEB_UPGRADE_POWER_3"},
      {hero_startup_name::gravity_filter_up_only, "gravity_filter_up_only"},
      {hero_startup_name::cam_use_midpoint, "cam_use_midpoint"},
      {hero_startup_name::ise_webcast_counter_reversal, "ise_webcast_counter_reversal"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(hero_startup_text(c.id), c.text);
    EXPECT_EQ(hero_startup_hash(c.id), string_hash(c.text));
  }
  // Upper-case names hash as their lower-case forms.
  EXPECT_EQ(hero_startup_hash(hero_startup_name::WEB_UPGRADE_POWER_2), string_hash("web_upgrade_power_2"));
  // The count itself is the first value past the list, and -1 the last before it; both lookups
  // must refuse them without reading the table.
  EXPECT_EQ(hero_startup_hash(hero_startup_name(hero_startup_name_count)), string_hash());
  EXPECT_EQ(hero_startup_text(hero_startup_name(-1)), nullptr);
  // No name is listed twice.
  for (int32_t i = 0; i < names.count; ++i) EXPECT_EQ(names.find(names.names[i].hash), i) << names.names[i].text;
}

// A class is looked up by its key, so the key must be the hash of exactly the registered name. The
// keys are read from the types themselves and no object of these classes is made.
TEST(HeroNames, ClassKeysAreTheHashesOfTheirNames) {
  struct {
    uint32_t key;
    const char* name;
  } cases[] = {
      {nugget::mash_class_hash, "nugget"},
      {player_jump_info::mash_class_hash, "player_jump_info"},
      {player_charged_jump_info::mash_class_hash, "player_charged_jump_info"},
      {plr_combat_attack::mash_class_hash, "plr_combat_attack"},
      {plr_trick_move::mash_class_hash, "plr_trick_move"},
      {player_interface::mash_class_hash, "player_interface"},
      {quellan_dvx_player_interface::mash_class_hash, "quellan_dvx_player_interface"},
      {quellan_dvx_grapple_attack::mash_class_hash, "quellan_dvx_grapple_attack"},
      {quellan_dvx_air_attack::mash_class_hash, "quellan_dvx_air_attack"},
      {quellan_dvx_air_jump_attack::mash_class_hash, "quellan_dvx_air_jump_attack"},
      {quellan_dvx_car_finish_attack::mash_class_hash, "quellan_dvx_car_finish_attack"},
      {quellan_dvx_throw_manip_attack::mash_class_hash, "quellan_dvx_throw_manip_attack"},
      {quellan_dvx_web_yank_attack::mash_class_hash, "quellan_dvx_web_yank_attack"},
      {quellan_dvx_melee_or_car_combat_attack::mash_class_hash, "quellan_dvx_melee_or_car_combat_attack"},
      {quellan_dvx_momentum_attack::mash_class_hash, "quellan_dvx_momentum_attack"},
      {quellan_dvx_civ_save_attack::mash_class_hash, "quellan_dvx_civ_save_attack"},
      {quellan_dvx_wall_attack::mash_class_hash, "quellan_dvx_wall_attack"},
      {quellan_dvx_pole_swing_attack::mash_class_hash, "quellan_dvx_pole_swing_attack"},
      {quellan_dvx_swing_attack::mash_class_hash, "quellan_dvx_swing_attack"},
      {quellan_dvx_melee_or_car_combat_ground_attack::mash_class_hash,
       "quellan_dvx_melee_or_car_combat_ground_attack"},
      {quellan_dvx_special_attack::mash_class_hash, "quellan_dvx_special_attack"},
      {quellan_dvx_special_x_attack::mash_class_hash, "quellan_dvx_special_x_attack"},
      {quellan_dvx_special_y_attack::mash_class_hash, "quellan_dvx_special_y_attack"},
      {quellan_dvx_special_b_attack::mash_class_hash, "quellan_dvx_special_b_attack"},
      {quellan_dvx_counter_attack::mash_class_hash, "quellan_dvx_counter_attack"},
  };
  // The key is a bare 32-bit number, so it is compared with compute_string_hash directly and not
  // through a string_hash object.
  for (const auto& c : cases) EXPECT_EQ(c.key, compute_string_hash(c.name)) << c.name;
}
