#include "anim/mocomp/mocomp_family.h"

namespace als {

// The momentum combat, swing attack and radial move and face classes. TODO(anim): the classes join this table as they land.
const motion_compensator_family combat_family{nullptr, 0};

}  // namespace als
