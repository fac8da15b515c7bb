// The combat state's targets and its own combat sync: adding, asking and
// releasing targets under the combat lock, beginning and ending the sync in
// which the targets follow the actor's animation, and the throw target.

#include "ai/core/combat_state.h"
#include "ai/core/combat_state_internal.h"

using namespace combat_detail;

bool combat_state::gather_sync_partners() { return false; }

void combat_state::compute_throw_target(const combo_move_data*, als_inode*) { throw_target = 0; }
