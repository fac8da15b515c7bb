/*
 * Runs a web line between a carrier's hand and an object and moves that object, and also handles
 * how a carried object is attached and let go. The constructor stores handles, asks the main
 * thread to make the line and takes a first small step. After that, each update resolves both
 * handles again, so an entity that has gone ends the line instead of being touched. Elapsed time
 * alone picks the phase. The object's motion doesn't depend on the line, which may still be null
 * while its making is queued.
 */
#include "ai/civilian/carry/web_pull.h"

#include "ai/civilian/carry/carry_main_thread.h"
#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/framework/states/bases/ai_damage_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/measures/entity_position.h"
#include "entity/polytube/polytube.h"
#include "interfaces/manip/manip_obj_interface.h"

namespace {

entity_base* resolve(entity_handle h) { return h != 0 ? entity_base_from_handle(h) : nullptr; }

vector3d lerp(const vector3d& a, const vector3d& b, float t) {
  return vector3d_add(vector3d_scale(a, 1.0f - t), vector3d_scale(b, t));
}

// A phase that is not above 0 (a NaN included) has no length.
float phase_length(float seconds) { return seconds > 0.0f ? seconds : 0.0f; }

void delete_line_on_main_thread(polytube* line) {
  if (line == nullptr) return;
  // Queued under the line and not under the pull, so the pull's destructor, which forgets what is
  // queued under itself, can't cancel this deletion and leak the line.
  carry_main_thread_call(line, [line]() { delete line; });
}

entity_base* member_or_self(entity_base* e, const char* member) {
  conglomerate* c = as_conglomerate(e);
  if (c == nullptr) return e;
  entity_base* m = c->get_member_entity(c->find_member_index(string_hash(member).value));
  return m != nullptr ? m : e;
}

}  // namespace

entity_base* web_pull_hand(entity_base* holder) { return member_or_self(holder, "BIP01 PROP R HAND"); }

// ---- the line ----

polytube* create_web_pull_line(const vector3d& start, const vector3d& end, float slack) {
  uint32_t id = 0;
  make_unique_entity_id(&id, "web_pull");
  auto* line = new polytube(string_hash(id), 0u);
  // Must come before the control points are added: they are converted through the line's own
  // transform, which puts start at the local origin.
  line->set_abs_position(start);
  line->set_material("QUELLYWEBSTRING");
  line->set_tube_radius(0.02f);
  if (line->num_sides != 2) {
    line->num_sides = 2;
    line->geometry.shape_changed = 1;
  }
  line->tiles_per_meter = 1.5f;
  line->reserve_control_points(2);
  line->add_control_pt(line->world_to_local(start));
  line->add_control_pt(line->world_to_local(end));
  line->set_visible(true, false);
  // For example, ends 2 units apart with slack 0.1 give a length of 2.2.
  if (slack > 0.0f) line->simulate_slack(start, end, vector3d_sub(start, end).length() * (slack + 1.0f));
  return line;
}

// Null is accepted because update calls this while the line is still waiting to be made.
void polytube_set_control_point_world(polytube* line, int32_t index, const vector3d& world_point) {
  if (line == nullptr) return;
  line->geometry.set_point(index, line->world_to_local(world_point));
}

// ---- the pull ----

web_pull::web_pull(entity_base* holder_entity, entity_base* object_entity, float shoot, float pull)
    : holder(holder_entity != nullptr ? holder_entity->handle : 0),
      object(object_entity != nullptr ? object_entity->handle : 0),
      shoot_time(shoot),
      pull_time(pull),
      elapsed(0.0f),
      line(nullptr) {
  if (holder_entity != nullptr && object_entity != nullptr) {
    const vector3d start = entity_abs_position(web_pull_hand(holder_entity));
    const vector3d end = entity_abs_position(object_entity);
    // Set before the call, since on the main thread the making can run at once and clear the flag;
    // set afterwards, it would stay true.
    line_pending = true;
    carry_main_thread_call(this, [this, start, end]() {
      line_pending = false;
      line = create_web_pull_line(start, end, 0.1f);
    });
  }
  update(0.01f);
}

web_pull::~web_pull() {
  carry_forget_queued(this);
  clear_line();
}

void web_pull::clear_line() {
  // A making still queued is withdrawn; a made line goes on the main thread.
  if (line_pending) {
    carry_forget_queued(this);
    line_pending = false;
  }
  delete_line_on_main_thread(line);
  line = nullptr;
}

void web_pull::update(float dt) {
  elapsed += dt;
  entity_base* holder_entity = resolve(holder);
  entity_base* hand = holder_entity != nullptr ? web_pull_hand(holder_entity) : nullptr;
  entity_base* thing = resolve(object);
  // A handle stored as 0 also ends here, so a pull built with a null entity never makes or moves
  // anything.
  if (hand == nullptr || thing == nullptr) {
    clear_line();
    return;
  }
  const vector3d h = entity_abs_position(hand);
  const vector3d o = entity_abs_position(thing);
  const float shoot = phase_length(shoot_time);
  const float pull = phase_length(pull_time);
  // A phase of zero length fails its test, so neither division below can be by zero.
  if (elapsed < shoot) {
    const float t = elapsed / shoot;
    polytube_set_control_point_world(line, 0, h);
    polytube_set_control_point_world(line, 1, lerp(h, o, t));
  } else if (elapsed < shoot + pull) {
    const float u = (elapsed - shoot) / pull;
    // Here o is where the object is now, not where it started, so u is a share of the distance
    // left. With times 0.25 and 0.4 and a still hand, updates at 0.35 and 0.45 give u 0.25 and
    // 0.5, leaving 0.75 * 0.5 = 0.375 of the distance.
    const vector3d p = vector3d_add(vector3d_scale(h, u), vector3d_scale(o, 1.0f - u));
    thing->set_abs_position(p);
    polytube_set_control_point_world(line, 0, h);
    polytube_set_control_point_world(line, 1, p);
  } else {
    clear_line();
  }
}

// ---- placements ----

manip_obj_interface* carry_manip_of(const entity_base* e) {
  generic_interface* gi = e != nullptr ? entity_get_interface(e, interface_type_manip_obj) : nullptr;
  return gi != nullptr && gi->is_a(manip_obj_interface::mash_class_hash) ? static_cast<manip_obj_interface*>(gi)
                                                                           : nullptr;
}

void carry_attach_object_to_spine(entity_base* carrier, entity_base* object) {
  if (carrier == nullptr || object == nullptr) return;
  object->enable_collisions(0, 1);
  object->set_parent(member_or_self(carrier, "BIP01 SPINE1"));
  // Set after linking, so that the offset is measured from the new parent.
  object->set_rel_position(vector3d(0.0f, 0.0f, 0.1f));
}

void carry_place_object(entity_base* carrier, entity_base* object, const std_carry_inode* carry) {
  if (object == nullptr) return;
  object->set_parent_rel(nullptr);
  object->enable_collisions(1, 1);
  manip_obj_interface* manip = carry_manip_of(object);
  // An object without that interface is just unlinked where it is, with no throw.
  if (manip == nullptr) return;
  entity_base* target = carry != nullptr ? resolve(carry->get_drop_target()) : nullptr;
  if (target != nullptr) {
    ai_damage().throw_object_to(manip, carrier, entity_abs_position(target), target);
    return;
  }
  ai_damage().throw_object_to(manip, carrier, vector3d_sub(entity_abs_position(object), vector3d(0.0f, 0.5f, 0.0f)),
                                nullptr);
}
