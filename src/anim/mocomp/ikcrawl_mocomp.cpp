#include "anim/mocomp/mocomp_family.h"

namespace als {

// The the crawl IK mocomp classes. TODO(anim): the classes join this table as they land.
const motion_compensator_family crawl_family{nullptr, 0};

}  // namespace als
