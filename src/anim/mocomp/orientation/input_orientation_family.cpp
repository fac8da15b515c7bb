// The factory's table of the wall sprint and input orientations.
#include "anim/mocomp/orientation/input_orientation.h"
#include "anim/mocomp/mocomp_family.h"
#include "anim/mocomp/movement/wallsprint_mocomp.h"

namespace als {

namespace {
constexpr motion_compensator_class_entry classes[] = {
    mocomp_entry<input_orientation>(),
    mocomp_entry<wallsprint_mocomp>(),
};
}  // namespace

const motion_compensator_family input_orientation_family = mocomp_family_of(classes);

}  // namespace als
