#include "ai/framework/ai_frame.h"

#include <algorithm>
#include <vector>

#include "ai/core/ai_core.h"
#include "ai/core/info_node.h"
#include "ai/core/module_passes.h"
#include "core/base/stub_log.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/entity_interface.h"
#include "interfaces/interface_frames.h"
#include "interfaces/time/time_interface.h"

namespace {

// A module's own time step: the frame's dt scaled by its actor's time
// interface, or by the world's time factors when the actor has none.
float module_time_step(const info_node* module, float dt) {
  actor* a = module->get_actor();
  if (a != nullptr && interface_table_has(a, interface_type_time))
    return dt * time_interface_get_frame_delta(entity_get_interface(a, interface_type_time));
  return dt * std::max(time_interface_world_factor(false), 0.01f);
}

bool owner_suspended(const info_node* module) {
  const ai_core* core = module->get_owner();
  return core != nullptr && core->is_suspended();
}

}  // namespace

void ai_module_pass(float dt, uint32_t pass) {
  module_pass_scope open(pass);
  module_pass_set* set = module_pass_sets[pass];
  if (set == nullptr) return;
  // Each kind list chooses its modules first, then the chosen run in list
  // order, so a module one list runs cannot change which of another's run.
  // The choice is kept in one array reused frame after frame (the AI frame
  // runs on the main thread only).
  static std::vector<info_node*> chosen;
  chosen.clear();
  for (const module_kind_list* kinds : *set) {
    const std::vector<info_node*>& list = kinds->modules;
    const bool all = !list.empty() && list.front()->all_want_frame(pass);
    for (info_node* m : list)
      if (!owner_suspended(m) && (all || m->wants_frame(pass))) chosen.push_back(m);
  }
  // TODO(ai): the chosen modules of a list whose first module may run as a
  // job run as one job each ("ai_inode" / "post_ai_inode"), waited for list
  // by list; until the AI's jobs land every list runs here, in order.
  for (info_node* m : chosen) {
    const float step = module_time_step(m, dt);
    if (pass == module_frame_pass)
      m->frame_advance(step);
    else
      m->post_frame_advance(step);
  }
}

void ai_frame_advance(float dt) {
  // The whole frame holds the global AI lock; what other threads ask of the
  // lists meanwhile waits for the close.
  ai_frame_open();
  frame_trace("ai_frame_advance", dt);
  // TODO(ai): list upkeep, team lists and combat bookkeeping before the
  // module passes; the strategy pass, the pre-frame jobs, the tactics pass
  // and the core jobs between them.
  ai_module_pass(dt, module_frame_pass);
  ai_module_pass(dt, module_post_frame_pass);
  ai_frame_close();
}
