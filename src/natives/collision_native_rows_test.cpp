/*
 * Runs a text table of calls through six libraries of script functions with no world loaded. A row
 * names a function, its arguments, the setting it runs in and the result it must give, so most
 * rows pin down the answer for missing geometry, districts, entities or lines. The one test
 * gathers the libraries into a single list, sets up the release of script-owned lines, runs the
 * table and takes that set-up away again. Rows are not independent: those that read the last hit
 * see what earlier rows left.
 */
#include "natives/native_case_table_test_support.h"

#include <vector>

#include "natives/city/search/collision_check_natives.h"
#include "natives/city/combat/radius_damage_natives.h"
#include "natives/collision/launch_natives.h"
#include "natives/collision/line_info_natives.h"
#include "natives/collision/sight_natives.h"
#include "natives/collision/world_query_natives.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"

// The harness rows of the collision, visibility, launch, world-query and
// line-object natives (their bodies live in natives/collision and
// natives/city).

namespace {

// With no world loaded: segments meet nothing, no point lies in a
// district, and an empty view takes every sphere. The last-hit globals are
// the process's: the rows read them in the order they run.
constexpr const char* world_query_rows = R"(
col_check__vector3d__vector3d__num           | vec 0 0 0 vec 0 -10 0 num 1           | empty | num 0 | - | 1
get_col_hit_norm                             |                                       | empty | vec 0 1 0 | - | 1
get_col_hit_ent                              |                                       | empty | word 0 | - | 1
collide_segment_with_hollow_sphere__vector3d__vector3d__vector3d__num | vec 0 0 0 vec 20 0 0 vec 10 0 0 num 2 | empty | num 1 | - | 1
get_col_hit_pos                              |                                       | empty | vec 8 0 0 | - | 1
collide_segment_with_hollow_sphere__vector3d__vector3d__vector3d__num | vec 9 0 0 vec 11 0 0 vec 10 0 0 num 2 | empty | num 0 | - | 1
get_col_hit_pos                              |                                       | empty | vec 8 0 0 | - | 1
los_check__vector3d__vector3d                | vec 0 0 0 vec 1 0 0                   | empty | num 0 | - | 1
calc_launch_vector__vector3d__vector3d__num__entity | vec 0 0 0 vec 10 0 0 num 4.9 null | empty | any3 | slot0=7.07107 slot1=13.85929 slot2=0.00000 | 1
calc_launch_vector__vector3d__vector3d__num__entity | vec 0 0 0 vec 10 0 0 num 4.9 dead | one_actor | any3 | slot0=7.07107 | 1
find_attach_normal__vector3d                 | vec 1 2 3                             | empty | vec 0 0 0 | - | 1
keep_sphere_in_world__vector3d__num          | vec 1 2 3 num 1 count 2               | empty | vec 1 2 3 | - | 1
keep_sphere_in_world__vector3d__num          | vec 1 2 3 num 1 num 4 count 3         | empty | vec 1 2 3 | - | 1
keep_sphere_in_world__vector3d__num          | vec 1 2 3 num 1 num 4 rawcount 4      | empty | fault | - | 1
is_sphere_on_screen__vector3d__num           | vec 1 2 3 num 1                       | empty | num 1 | - | 1
is_sphere_visible__vector3d__num             | vec 1 2 3 num 1                       | empty | num 1 | - | 1
find_district_for_point__vector3d            | vec 1 2 3                             | empty | word 0 | - | 1
find_innermost_district__vector3d            | vec 1 2 3                             | empty | word 0 | - | 1
is_in_district__vector3d__uint               | vec 1 2 3 word 5                      | empty | num 0 | - | 1
is_interior__uint                            | word 5                                | empty | num 0 | - | 1
malor__vector3d__num                         | vec 1 2 3 num 1                       | empty | none | - | 1
malor_no_locking__vector3d__num              | vec 1 2 3 num 0                       | empty | none | - | 1
apply_radius_damage__vector3d__num__num__num | vec 0 0 0 num 5 num 10 num 0          | one_actor | none | - | 1
apply_radius_damage_ignore_hero__vector3d__num__num | vec 0 0 0 num 5 num 10         | one_actor | none | - | 1
apply_radius_damage__vector3d__num__num__num__str | vec 0 0 0 num 5 num 10 num 1 str no_team | one_actor | none | - | 1
apply_radius_damage_ignore_hero__vector3d__num__num__str | vec 0 0 0 num 5 num 10 str no_team | one_actor | none | - | 1
# A line_info word the calling instance does not own reads as no line.
line_info__get_start_pos                     | null                                  | empty | vec 0 0 0 | - | 1
line_info__get_start_pos                     | word 4096                             | empty | vec 0 0 0 | - | 1
line_info__set_end_pos__vector3d             | word 4096 vec 1 1 1                   | empty | none | - | 1
line_info__set_start_pos__vector3d           | null vec 1 1 1                        | empty | none | - | 1
line_info__check_collision__num__num         | word 4096 num 0 num 1                 | empty | num 0 | frames=1 | 3
line_info__check_sphere_collision__vector3d__num__num | null vec 0 0 0 num 1 num 0   | empty | num 0 | - | 1
line_info__did_collide                       | word 4096                             | empty | num 0 | - | 1
line_info__get_hit_entity                    | null                                  | empty | word 0 | - | 1
line_info__get_hit_pos                       | null                                  | empty | vec 0 0 0 | - | 1
line_info__get_hit_normal                    | null                                  | empty | vec 0 0 0 | - | 1
line_info__get_end_pos                       | null                                  | empty | vec 0 0 0 | - | 1
line_info__clear_collision                   | word 4096                             | empty | none | - | 1
destroy_line_info__line_info                 | word 4096                             | empty | none | - | 1
create_line_info__vector3d__vector3d         | vec 0 0 0 vec 1 0 0                   | empty | any1 | - | 1
)";

// Some rows to know before editing. The first hollow sphere call enters the shell at x = 8; the
// second misses, and get_col_hit_pos must still read 8, so those four rows stay together and in
// order. los_check gives 0 though nothing is in the way, because its start lies in no district.
// keep_sphere_in_world is called with counts 2 and 3, which both leave the point in place, and
// with count 4, one more than it accepts, which must fault.
TEST(CollisionNativeRows, RowsWithNoWorld) {
  // The runner takes one list, so the entries of the six libraries are copied into it.
  std::vector<script_core_native> natives;
  // A row can only find functions from the libraries named here; rows for another library need its
  // list added.
  for (auto list : {world_query_natives(), line_info_natives(), launch_natives(), sight_natives(),
                    collision_check_natives(), radius_damage_natives()})
    natives.insert(natives.end(), list.begin(), list.end());
  // Comes before the table because the last row creates a line that no row destroys: the destroy
  // row is given a word that names no line. The hook has to be in place for such a line to be
  // released with its owner.
  install_line_info_release_hook();
  native_case_run_table(world_query_rows, natives);
  // The hook is registered for the whole process, so it is removed once the table is done and
  // later tests do not inherit it.
  set_script_owned_release_hook(script_owned_kind_line_infos, nullptr);
}

}  // namespace
