// The harness rows of the water-box, web-wall, pack, pendulum, position,
// area-clearing and look-at natives: through the script manager, each over
// what does not answer to it (a gone handle, an actor of another kind, no
// manager), with its stack balance and its neutral result.

#include <gtest/gtest.h>

#include "natives/missions/script/game_natives.h"
#include "natives/native_case_table_test_support.h"

namespace {

// A row names a native without the slf__ and __t that its table entry carries, then gives the
// arguments, the setup and the expected result. The result none means that nothing is pushed,
// which differs from num 0: on the same dead handle web_wall__clear gives none and
// web_wall__is_active gives num 0. Neutral is not always zero either. The water height hands back
// 7, the y of the point asked about, and clear_area_of_entities answers 1. The variant search does
// find something: from 5 it tries left5 and left4, then meets left3. The table is a raw string, so
// a comment written inside it would become part of the data.
constexpr const char* neutral_rows = R"(
find_water_box__str | str NOWHERE | empty | null | - | 1
find_water_box__str | str case_actor0 | one_actor | null | - | 1
water_box__set_rel_position__vector3d | dead vec 1 2 3 | empty | none | - | 1
water_box__get_water_height__vector3d | dead vec 3 7 9 | empty | num 7 | - | 1
water_box__get_water_height__vector3d | actor0 vec 3 7 9 | one_actor | num 7 | - | 1
water_box__get_water_type | actor0 | one_actor | num 0 | - | 1
water_box__contains__entity | actor0 actor0 | one_actor | num 0 | - | 1
water_box__surface_contains__entity | dead dead | empty | num 0 | - | 1
web_wall__clear | dead | empty | none | - | 1
web_wall__fire__entity__num__num | actor0 actor0 num 2 num 2 | one_actor | num 0 | - | 1
web_wall__fire__vector3d__vector3d__vector3d__vector3d__num__num | dead vec 0 0 0 vec 1 0 0 vec 0 0 1 vec 0 1 0 num 3 num 2 | empty | num 0 | - | 1
web_wall__set_material__str | actor0 str a/b.dds | one_actor | none | - | 1
web_wall__is_active | dead | empty | num 0 | - | 1
web_wall__is_building | actor0 | one_actor | num 0 | - | 1
web_wall__get_build_point | dead | empty | vec 0 0 0 | - | 1
is_pack_pushed__str__num | str case_pack num 1 | empty | num 0 | - | 1
push_pack__str | str case_pack | empty | none | frames=1 | 2
pop_pack__str | str case_pack | empty | none | frames=1 | 2
entity__physical_ifc_set_pendulum__vector3d__num | dead vec 0 0 0 num 1 | empty | none | - | 1
entity__physical_ifc_set_pendulum__entity__num | actor0 dead num 1 | mannequin | none | - | 1
entity__physical_ifc_clear_pendulum | actor0 | mannequin | none | - | 1
entity__set_pendulum_attach_limb__num | actor0 num 3 | mannequin | none | - | 1
entity__set_rel_position__vector3d | dead vec 1 2 3 | empty | none | - | 1
entity__move_rel_position__vector3d | dead vec 1 2 3 | empty | none | - | 1
clear_area_of_entities__vector3d__vector3d__num | vec 0 0 0 vec 0 1 0 num 1 | empty | num 1 | - | 1
clear_area_of_entities__vector3d__vector3d__num | vec 0 0 0 vec 0 0 0 num 0 | empty | num 1 | - | 1
ped_enable_look_at__entity__num | actor0 num 1 | one_actor | none | - | 1
dvx_is_same_surface__vector3d__vector3d | vec 0 0 0 vec 0 0 0 | empty | num 0 | - | 1
find_variant_part_name__str__str__num | str arm_left3 str left num 5 | empty | num 3 | - | 1
)";

TEST(WorldNativeRows, WhatDoesNotAnswerToANativeGetsItsNeutralResult) {
  // The rows mix natives from several tables, so they run against the game's joined list; a native
  // missing from that list cannot be covered here.
  native_case_run_table(neutral_rows, game_natives());
}

}  // namespace
