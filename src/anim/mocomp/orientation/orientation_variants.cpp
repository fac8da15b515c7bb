// The factory's table of the strafe, relative, vertical, direct, velocity, towed and unsynched grapple orientations.
#include "anim/mocomp/movement/direct_mocomp.h"
#include "anim/mocomp/mocomp_family.h"
#include "anim/mocomp/orientation/strafe_orientations.h"
#include "anim/mocomp/orientation/towed_orientation.h"
#include "anim/mocomp/orientation/velocity_orientations.h"

namespace als {

namespace {
// The factory builds these classes by the hash of their names. A class added here also needs a row
// in orientation_variants_test, which compares the number of entries and checks ancestors and
// instance policy.
constexpr motion_compensator_class_entry classes[] = {
    mocomp_entry<strafe_mocomp>(),
    mocomp_entry<strafe_mocomp_on_foot>(),
    mocomp_entry<relative_strafe_mocomp>(),
    mocomp_entry<relative_strafe_mocomp_on_foot>(),
    mocomp_entry<relative_orientation>(),
    mocomp_entry<relative_orientation_on_foot>(),
    mocomp_entry<vertical_orientation>(),
    mocomp_entry<direct_mocomp>(),
    mocomp_entry<velocity_orientation>(),
    mocomp_entry<initial_velocity_orientation>(),
    mocomp_entry<initial3D_velocity_orientation>(),
    mocomp_entry<towed_orientation>(),
    mocomp_entry<momentum_grapple_unsynched>(),
};
}  // namespace

// Takes its count from the array, so adding or removing an entry needs no second edit in this
// file.
const motion_compensator_family orientation_variants_family = mocomp_family_of(classes);

}  // namespace als
