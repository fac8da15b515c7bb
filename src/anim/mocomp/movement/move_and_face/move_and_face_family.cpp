// The factory's table of move and face itself.
#include "anim/mocomp/mocomp_family.h"
#include "anim/mocomp/movement/move_and_face/move_and_face.h"

namespace als {

namespace {
constexpr motion_compensator_class_entry move_and_face_classes[] = {
    mocomp_entry<move_and_face>(),
};
}  // namespace

const motion_compensator_family move_and_face_family = mocomp_family_of(move_and_face_classes);

}  // namespace als
