#include "anim/mocomp/combat/combat_momentum.h"
#include "anim/mocomp/combat/combat_radial.h"
#include "anim/mocomp/combat/combat_swing.h"
#include "anim/mocomp/mocomp_family.h"

namespace als {

namespace {
constexpr motion_compensator_class_entry combat_rows[] = {
    mocomp_entry<momentum_combat_move_and_face>(),
    mocomp_entry<swing_attack_move_and_face>(),
    mocomp_entry<combat_radial_move_and_face>(),
};
}  // namespace

// The momentum combat, swing attack and radial move and face classes.
const motion_compensator_family combat_family = mocomp_family_of(combat_rows);

}  // namespace als
