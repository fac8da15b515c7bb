// The factory's table of the strafe, relative, vertical, direct, velocity, towed and unsynched grapple orientations.
#include "anim/mocomp/mocomp_family.h"

namespace als {

// TODO(anim): the classes join this table as their code lands.
const motion_compensator_family orientation_variants_family = {nullptr, 0};

}  // namespace als
