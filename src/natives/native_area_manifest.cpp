/*
 * Holds a constant table that pairs the full name of a script native with the source folder its
 * body comes from, and hands it out as a read-only span. Nothing here installs or calls a native;
 * the rows are data to check an installed registry against. The area text carries meaning there:
 * "script/library" stands for the core list, and other areas must begin with "natives/" and have
 * their natives in the game's list. Names include argument types, so the two rotate_vector
 * overloads are separate rows, and a name may be listed just once.
 */
#include "natives/native_area_manifest.h"

namespace {

// The vector, math, text, option and wait natives need nothing above the
// script machine; the time-dilation waits and the entity lookup reach the
// game.
const native_area_entry manifest[] = {
    {"slf__vector3d__vector3d__num__num__num__t", "script/library"},
    {"slf__vector3d__operator_plus__vector3d__t", "script/library"},
    {"slf__vector3d__operator_minus__vector3d__t", "script/library"},
    {"slf__vector3d__operator_multiply__num__t", "script/library"},
    {"slf__vector3d__operator_divide__num__t", "script/library"},
    {"slf__vector3d__operator_equals_equals__vector3d__t", "script/library"},
    {"slf__vector3d__operator_not_equals__vector3d__t", "script/library"},
    {"slf__vector3d__length__t", "script/library"},
    {"slf__vector3d__length2__t", "script/library"},
    {"slf__vector3d__xz_length2__t", "script/library"},
    {"slf__vector3d__xy_norm__t", "script/library"},
    {"slf__vector3d__xz_norm__t", "script/library"},
    {"slf__vector3d__x__t", "script/library"},
    {"slf__vector3d__y__t", "script/library"},
    {"slf__vector3d__z__t", "script/library"},
    {"slf__dot__vector3d__vector3d__t", "script/library"},
    {"slf__cross__vector3d__vector3d__t", "script/library"},
    {"slf__normal__vector3d__t", "script/library"},
    {"slf__distance3d__vector3d__vector3d__t", "script/library"},
    {"slf__distance3d_sqr__vector3d__vector3d__t", "script/library"},
    {"slf__angle_between__vector3d__vector3d__t", "script/library"},
    {"slf__rotate_vector__vector3d__vector3d__num__t", "script/library"},
    {"slf__rotate_vector__vector3d__vector3d__vector3d__t", "script/library"},
    {"slf__reflect_vector__vector3d__vector3d__t", "script/library"},
    {"slf__closest_point_segment__vector3d__vector3d__vector3d__t", "script/library"},
    {"slf__random__num__t", "script/library"},
    {"slf__float_random__num__t", "script/library"},
    {"slf__sqrt__num__t", "script/library"},
    {"slf__sin__num__t", "script/library"},
    {"slf__cos__num__t", "script/library"},
    {"slf__acos__num__t", "script/library"},
    {"slf__sin_cos__num__t", "script/library"},
    {"slf__get_int_num__num__t", "script/library"},
    {"slf__get_script_user_vector__num__t", "script/library"},
    {"slf__get_points_awarded_by_type__num__t", "script/library"},
    {"slf__has_substring__str__str__t", "script/library"},
    {"slf__to_string_hash__str__t", "script/library"},
    {"slf__format_string__num__t", "script/library"},
    {"slf__get_ini_flag__str__t", "script/library"},
    {"slf__get_ini_num__str__t", "script/library"},
    {"slf__set_ini_flag__str__num__t", "script/library"},
    {"slf__set_ini_num__str__num__t", "script/library"},
    {"slf__delay__num__t", "script/library"},
    {"slf__get_all_instances_thread_count__str__t", "script/library"},
    {"slf__get_all_execs_thread_count__str__t", "script/library"},
    {"slf__wait__str__t", "script/library"},
    {"slf__wait__keld_base__str__t", "script/library"},
    {"slf__wait_timeout__keld_base__str__num__t", "script/library"},
    {"slf__wait_a_frame__keld_base__str__t", "script/library"},
    {"slf__dilated_delay__num__t", "natives/player"},
    {"slf__set_global_time_dilation__num__t", "natives/player"},
    {"slf__wait_set_global_time_dilation__num__num__t", "natives/player"},
    {"slf__find_entity__str__t", "natives/missions"},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run, and its length follows the
// rows with no count to maintain. Names are compared as text, so a row must repeat the registered
// spelling exactly, argument types and the closing __t included: slf__wait__str__t and
// slf__wait__keld_base__str__t are two different natives.
std::span<const native_area_entry> native_area_manifest() { return manifest; }
