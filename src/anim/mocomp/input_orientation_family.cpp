#include "anim/mocomp/mocomp_family.h"

namespace als {

// The wall sprint and input orientation classes. TODO(anim): the classes join this table as they land.
const motion_compensator_family input_orientation_family{nullptr, 0};

}  // namespace als
