// The factory's table of the simple, on-foot and strict orientations.
#include "anim/mocomp/mocomp_family.h"

namespace als {

// TODO(anim): the classes join this table as their code lands.
const motion_compensator_family orientation_family = {nullptr, 0};

}  // namespace als
