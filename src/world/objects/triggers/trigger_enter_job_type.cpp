#include "world/objects/triggers/trigger_enter_job_type.h"

#include <algorithm>
#include <vector>

#include "core/base/stub_log.h"
#include "entity/model/entity_base.h"
#include "world/objects/triggers/trigger.h"
#include "world/objects/triggers/trigger_manager.h"

trigger_enter_state trigger_manager_enter_state = {-1, {0, 0}, {0, 0, 0, 0, 0}, nullptr};

namespace {

// The tests of one character: every candidate trigger once.
struct trigger_manager_update_visitor {
  trigger_manager* manager;
  entity_base* entity;
  bool hero;
  bool along_path;  // the hero's segment test from its previous position
  vector3d from;
  vector3d to;
  std::vector<trigger*> visited;

  void visit(trigger* t) {
    if (std::find(visited.begin(), visited.end(), t) != visited.end()) return;
    if (!entity->is_alive() && !(t->flags & trigger::flag_sees_dead_people)) return;
    // A hero-only trigger is tested for the hero while it is not occupied;
    // the others admit each entity once.
    if (!hero || (t->flags & (trigger::flag_use_any_char | trigger::flag_multiple_entrance | trigger::flag_occupied))) {
      if (!(t->flags & trigger::flags_keep_occupants)) return;
      if (t->has_occupant(entity->handle)) return;
    }
    visited.push_back(t);
    bool inside = along_path ? t->segment_test(from, to) : t->contains_point(to);
    if (!inside) return;
    // An entity whose hit did not fit is no occupant yet: it is tested and
    // enters next frame.
    if (manager->record_hit(t, entity) && (t->flags & trigger::flags_keep_occupants))
      t->add_occupant(entity->handle);
  }
};

vector3d translation(entity_base* e) {
  if (e->world_po != nullptr) return vector3d(e->world_po->m[3][0], e->world_po->m[3][1], e->world_po->m[3][2]);
  vector3d p;
  e->get_abs_position(p);
  return p;
}

void test_character(trigger_manager* manager, entity_base* e) {
  trigger_manager_update_visitor visitor{manager, e, e->is_hero(), false, {}, {}, {}};
  visitor.to = translation(e);
  auto visit = [&visitor](trigger* t) { visitor.visit(t); };
  if (visitor.hero) {
    vector3d q;
    bool known = world_game().previous_position(e, &q);
    float dx = visitor.to.x - q.x, dy = visitor.to.y - q.y, dz = visitor.to.z - q.z;
    bool near = known && dx * dx + dy * dy + dz * dz < trigger_teleport_distance_squared;
    if (near) {
      visitor.from = q;
      // A suspended hero is visited along its path but tested at its point.
      visitor.along_path = !(e->flags & entity_base::flag_actor_suspended);
      manager->hero_index.visit_segment(q, visitor.to, visit);
    } else {
      manager->hero_index.visit_point(visitor.to, visit);
    }
  } else {
    manager->any_char_index.visit_point(visitor.to, visit);
  }
}

}  // namespace

void trigger_enter_job(jq_job* job) {
  trigger_manager* manager = g_trigger_manager;
  if (manager == nullptr) return;
  auto** batch = reinterpret_cast<entity_base**>(static_cast<uintptr_t>(job->payload[0]));
  uint32_t count = job->payload[3];
  for (uint32_t i = 0; i < count; ++i)
    if (batch[i] != nullptr) test_character(manager, batch[i]);
}

namespace {
void trigger_enter_registered(job_type& type) {
  trigger_manager_enter_state.job_type = type.id;
  trigger_manager_enter_state.counters[0] = 0;
  trigger_manager_enter_state.counters[1] = 0;
  for (uint8_t& flag : trigger_manager_enter_state.flags) flag = 0;
  trigger_manager_enter_state.enter_callback = trigger_enter_job;
}
}  // namespace

job_type trigger_enter_job_type{"trigger_enter_jqCallback", trigger_enter_job, trigger_enter_registered};

void trigger_frame_advance(entity_base* hero) {
  frame_trace("trigger_frame_advance");
  if (g_trigger_manager != nullptr) g_trigger_manager->frame_advance(hero);
}
