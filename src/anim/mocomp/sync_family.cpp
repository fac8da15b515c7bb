#include "anim/mocomp/mocomp_family.h"

namespace als {

// The synchronised pairs: sync, momentum sync and S-turn sync move and face classes. TODO(anim): the classes join this table as they land.
const motion_compensator_family sync_family{nullptr, 0};

}  // namespace als
