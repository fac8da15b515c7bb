// The factory's table of move and face itself.
#include "anim/mocomp/mocomp_family.h"

namespace als {

// TODO(anim): the classes join this table as their code lands.
const motion_compensator_family move_and_face_family = {nullptr, 0};

}  // namespace als
