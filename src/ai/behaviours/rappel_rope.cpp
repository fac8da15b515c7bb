/*
 * Carries a rope from creation to release. A module makes and sets up one held rope; the anchor
 * and slack calls then shape it, and dropping it moves it to the released list, so the module owns
 * a rope in either place until free_ropes. A rope reaches its actor only through its owner module,
 * which is why setup has to come before pivots, anchor measuring or the physics flag can work on
 * an actor. The slack side is driven through the last engine on its tentacle.
 */
#include "ai/behaviours/rappel_rope.h"

#include <cmath>

#include "ai/tentacle/engines/ai_tentacle_engine.h"
#include "ai/tentacle/state/tentacle_state.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"
#include "interfaces/physical/physical_interface.h"

namespace {

// At or below this the slack side is taken away rather than hung.
constexpr float detach_length = 0.01f;
const vector3d dangle_gravity(0.0f, -25.0f, 0.0f);
const vector3d slack_point_gravity(0.0f, -120.0f, 0.0f);

// The newest engine of a tentacle is the one that runs.
ai_tentacle_engine* current_engine(const tentacle_state& t) {
  return t.engines.empty() ? nullptr : t.engines.back().engine;
}

float distance(const vector3d& a, const vector3d& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// ---- the rope ----

rappel_rope::rappel_rope()
    : owner(nullptr),
      taut_tube(nullptr),
      taut_tentacle(nullptr),
      slack_tube(nullptr),
      slack_tentacle(nullptr),
      pendulum_(),
      attached(0),
      anchor_valid(0),
      swinging(0),
      hooked(0),
      pivot(0),
      max_length(10.0f),
      max_slack(-1.0f),
      fire_engine(0),
      fade_time(1.0f),
      fade_left(1.0f),
      release_delay(0.0f) {}

// The rope owns both tentacles from setup on. Copying is disabled in the header, so they cannot be
// deleted twice, and a rope that was never set up deletes only null pointers.
rappel_rope::~rappel_rope() {
  delete taut_tentacle;
  delete slack_tentacle;
}

void rappel_rope::setup(ai_rappel_inode* module) {
  owner = module;
  if (taut_tentacle == nullptr) taut_tentacle = new tentacle_state();
  if (slack_tentacle == nullptr) slack_tentacle = new tentacle_state();
  for (tentacle_state* t : {taut_tentacle, slack_tentacle}) {
    t->set_visible(false);
    t->set_code_blend(1.0f, 0.0f);
  }
}

entity* rappel_rope::owner_actor() const { return owner != nullptr ? owner->get_actor() : nullptr; }

float rappel_rope::set_length(float length, bool forced) {
  // The cut comes before the detach test. With max_slack 0, an unforced 3 becomes 0 here and
  // detaches; forced, it stays 3 and hangs.
  if (!forced && max_slack >= 0.0f && length > max_slack) length = max_slack;
  // Before setup there is no slack side to change, but the caller still gets the cut length.
  if (slack_tentacle == nullptr) return length;
  tentacle_state& slack = *slack_tentacle;
  if (length <= detach_length) {
    slack.attach_to_entity(nullptr);
    slack.set_visible(false);
    slack.fade_out(-1.0f);  // at once: the engine killed, the blend at 0
    return length;
  }
  ai_tentacle_engine* engine = current_engine(slack);
  ai_tentacle_dangle* dangle = nullptr;
  // Only a dangle on top is reused. Over another kind of engine a new dangle is added, and the
  // blend goes back to 1 because that engine may have run with a lower one.
  if (engine != nullptr && engine->get_kind() == ai_tentacle_dangle::kind) {
    dangle = static_cast<ai_tentacle_dangle*>(engine);
    dangle->set_length(length);
  } else {
    dangle = new ai_tentacle_dangle(length, dangle_gravity);
    slack.add_engine(dangle);
    slack.set_code_blend(1.0f, 0.0f);
  }
  dangle->clear_flag_byte();
  dangle->point_gravity = slack_point_gravity;
  slack.set_visible(true);
  return length;
}

entity_base* rappel_rope::get_attach_entity() const {
  entity* a = owner_actor();
  if (a == nullptr || pivot == 0 || !a->is_conglomerate()) return a;
  auto* c = static_cast<conglomerate*>(a);
  // The member is looked up on each call, so a pivot whose member has since gone falls back to the
  // actor instead of leaving a stale pointer.
  const int16_t index = c->find_member_index(pivot);
  entity_base* member = index >= 0 ? c->get_member_entity(index) : nullptr;
  return member != nullptr ? member : a;
}

void rappel_rope::set_pivot(uint32_t name) {
  if (pivot != 0 && name == 0) return;
  pivot = name;
  if (pivot == 0) return;
  const entity* a = owner_actor();
  // The name is stored first and withdrawn if it fails: without an owner actor, on a plain actor
  // or for an unknown member the pivot ends at 0, not at its former value.
  if (a == nullptr || !a->is_conglomerate() || !a->has_member_for_linking(pivot)) pivot = 0;
}

vector3d rappel_rope::set_anchor(const vector3d& world_point, entity_base* anchor_entity) {
  pendulum_.set_anchor_entity(anchor_entity);
  if (anchor_entity != nullptr && anchor_entity->world_po != nullptr) {
    matrix4x4 inverse;
    matrix4x4_orthonormal_inverse(inverse, *anchor_entity->world_po);
    // The offset is kept in the entity's own frame so that the anchor can move and turn with it.
    // Without an entity, or one without a world matrix, the offset is the world point itself.
    pendulum_.anchor_offset = po_transform_point(inverse, world_point);
  } else {
    pendulum_.anchor_offset = world_point;
  }
  pendulum_.anchor_position = world_point;
  pendulum_.get_anchor_position();
  anchor_valid = 1;

  vector3d at(0.0f, 0.0f, 0.0f);
  if (entity* a = owner_actor()) a->get_abs_position(at);
  pendulum_.length = distance(pendulum_.anchor_position, at);
  // From the starting 10, a length of 12 gives 13; a later 12.5 leaves it at 13. Without an owner
  // actor the length is measured to the world origin.
  if (pendulum_.length > max_length) max_length = pendulum_.length + 1.0f;
  return at;
}

void rappel_rope::set_attached(bool on, uint32_t pivot_name) {
  attached = on ? 1 : 0;
  set_pivot(pivot_name);
  if (physical_interface* pi = find_physical_interface(owner_actor())) pi->set_use_pendulum_orientation(false);
}

// ---- the module ----

ai_rappel_inode::~ai_rappel_inode() { free_ropes(); }

void ai_rappel_inode::post_unmash() {
  info_node::post_unmash();
  // The in-place constructor in the header sets neither this pointer nor the speed, so both get
  // their starting values here.
  held_rope = nullptr;
  rappel_speed = 0.0f;
  // TODO(ai): ropes read with the module are re-initialised in place.
}

void ai_rappel_inode::release_members() {
  free_ropes();
  info_node::release_members();
}

void ai_rappel_inode::free_ropes() {
  delete held_rope;
  // Cleared because release_members and the destructor both come through here; the second pass
  // must find nothing to delete.
  held_rope = nullptr;
  for (rappel_rope* r : released_ropes)
    if (!released_ropes.lies_in_place(r)) delete r;
  released_ropes.release();
}

bool ai_rappel_inode::wants_frame(uint32_t pass) const {
  if (pass != 0) return false;
  return held_rope != nullptr || !released_ropes.empty();
}

bool ai_rappel_inode::has_engaged_rope() const { return held_rope != nullptr && held_rope->attached != 0; }

void ai_rappel_inode::drop_rope(float release_delay, float fade_time) {
  if (held_rope != nullptr) {
    // The empty name keeps the pivot, so the let-go rope still leaves from the same member while
    // it shows.
    held_rope->set_attached(false, 0);
    held_rope->release_delay = release_delay;
    held_rope->fade_time = fade_time;
    held_rope->fade_left = fade_time;
    // Ownership passes to the list. If the push fails nothing else would hold the rope, so it is
    // deleted at once.
    if (released_ropes.push_back(held_rope) == nullptr) delete held_rope;  // the heap reported it
    held_rope = nullptr;
  }
  rappel_speed = 0.0f;
}

rappel_rope* ai_rappel_inode::make_held_rope() {
  // Dropping first hands any old rope to the released list; overwriting held_rope directly would
  // leak it.
  drop_rope(3.0f, 1.0f);
  held_rope = new rappel_rope();
  held_rope->setup(this);
  return held_rope;
}

ai_rappel_inode* as_rappel_module(info_node* module) {
  return module != nullptr && module->is_a(ai_rappel_inode::mash_class_hash) ? static_cast<ai_rappel_inode*>(module)
                                                                              : nullptr;
}

void bind_rappel_mash_classes() { mash_bind_class<ai_rappel_inode>(); }
