// The factory's table of the simple, on-foot and strict orientations.
#include "anim/mocomp/mocomp_family.h"
#include "anim/mocomp/orientation/simple_orientation.h"
#include "anim/mocomp/orientation/simple_orientation_on_foot.h"
#include "anim/mocomp/orientation/strict_simple_orientation.h"

namespace als {

namespace {
constexpr motion_compensator_class_entry orientation_classes[] = {
    mocomp_entry<simple_orientation>(),
    mocomp_entry<simple_orientation_on_foot>(),
    mocomp_entry<strict_simple_orientation>(),
};
}  // namespace

const motion_compensator_family orientation_family = mocomp_family_of(orientation_classes);

}  // namespace als
