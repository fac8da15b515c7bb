/*
 * Simulates and draws a rappel rope as two tentacles with tubes, a taut side from actor to anchor
 * and a slack side hanging from the actor, around a pendulum lent to the actor's physics. The
 * module owns one held rope and a list of released ones, and its frame updates them and frees
 * those that no longer show. A rope is set up, then fired or hooked, then attached, and finally
 * dropped to fall and fade. Tubes are made and destroyed on the main thread, so calls from job
 * threads wait in a locked queue until rappel_tubes_run_queued. A rope can therefore be in use
 * before its tubes exist.
 */
#include "ai/behaviours/rappel/rappel_rope.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/data/core_ai_resource.h"
#include "ai/tentacle/engines/ai_tentacle_engine.h"
#include "ai/tentacle/tentacle_state.h"
#include "core/jobs/job_queue.h"
#include "core/math/records/color32.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_math.h"
#include "entity/model/services/game_state.h"
#include "entity/polytube/polytube.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/tentacle_interface.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/packs/resource_context.h"

namespace {

// At or below this the slack side is taken away rather than hung.
constexpr float detach_length = 0.01f;
// A climb never pulls the actor nearer the anchor than this.
constexpr float shortest_rope = 1.0f;
// Climb speeds of this size or less, up or down, count as standing still.
constexpr float still_speed = 0.0001f;
const vector3d dangle_gravity(0.0f, -25.0f, 0.0f);
const vector3d slack_point_gravity(0.0f, -120.0f, 0.0f);

// The tentacle flags the rope sets and clears on both sides.
constexpr uint32_t rope_tentacle_flag = 0x200;
constexpr uint32_t rope_tentacle_cleared = tentacle_state::flag_collide;
// The actor's pendulum slot for the rope.
constexpr int32_t rope_pendulum_slot = 1;

constexpr uint32_t rope_texture = mash_name_hash("rope_texture");
constexpr uint32_t rope_tiles_per_meter = mash_name_hash("rope_tiles_per_meter");
constexpr uint32_t rope_radius = mash_name_hash("rope_radius");
constexpr uint32_t rope_color = mash_name_hash("rope_color");
constexpr uint32_t rope_alpha = mash_name_hash("rope_alpha");
constexpr uint32_t allow_rappel = mash_name_hash("allow_rappel");
constexpr uint32_t allow_rappel_movement = mash_name_hash("allow_rappel_movement");

// The newest engine of a tentacle is the one that runs.
ai_tentacle_engine* current_engine(const tentacle_state& t) {
  return t.engines.empty() ? nullptr : t.engines.back().engine;
}

float distance(const vector3d& a, const vector3d& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

vector3d position_of(const entity_base* e) {
  vector3d at(0.0f, 0.0f, 0.0f);
  if (e != nullptr) e->get_abs_position(at);
  return at;
}

// An anchor point given in the anchor entity's frame, in the world.
vector3d world_anchor(const vector3d& point, const entity_base* anchor_entity) {
  if (anchor_entity == nullptr || anchor_entity->world_po == nullptr) return point;
  return po_transform_point(*anchor_entity->world_po, point);
}

// The length along a tentacle's points (0 for fewer than two).
float line_length(const tentacle_state& t) {
  float total = 0.0f;
  for (size_t i = 1; i < t.points.size(); ++i) total += distance(t.points[i - 1], t.points[i]);
  return total;
}

// Switching a side on or off shows or hides its tube with it.
void show(tentacle_state* t, bool on) {
  if (t == nullptr) return;
  t->set_visible(on);
  if (t->tube != nullptr) t->tube->set_visible(on, false);
}

// The tube decides when there is one; until a queued tube is made, the tentacle's own flag does.
// The module frees a rope once neither side shows, so this also governs its lifetime.
bool shows(const tentacle_state* t) {
  if (t == nullptr) return false;
  return t->tube != nullptr ? t->tube->is_visible_now() : t->is_visible();
}

// Anchored at the entity the rope leaves from.
void anchor_at(tentacle_state* t, entity_base* hold, const vector3d& at) {
  t->attach_to_entity(hold);
  t->set_anchor_point(at);
}

// Let go of: no anchor, off, the code blend given up at once.
void let_go_of(tentacle_state* t) {
  if (t == nullptr) return;
  t->attach_to_entity(nullptr);
  show(t, false);
  t->set_code_blend(0.0f, 0.0f);
}

// Clamps first, so out-of-range parameters cannot wrap, then truncates: 0.5 gives 127.
uint8_t colour_byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); }

uint32_t packed(const color32& c) {
  uint32_t word = 0;
  std::memcpy(&word, &c, sizeof word);
  return word;
}

// ---- tubes made and destroyed for the main thread ----

struct queued_tube_call {
  // Exactly one of the two pointers is set in each entry, and a null rope marks a destroy call.
  rappel_rope* rope;  // make the rope's tubes
  polytube* doomed;   // or destroy this one
};

std::mutex queued_lock;
std::vector<queued_tube_call> queued_calls;

// Set when the program starts, on its main thread.
const std::thread::id main_thread = std::this_thread::get_id();

// Worker threads are asked about separately from the thread id, so a job also counts as one when
// the ids match.
bool on_job_thread() { return std::this_thread::get_id() != main_thread || jq_on_worker_thread(); }

void destroy_tube_now(polytube* tube) {
  if (tube == nullptr) return;
  if (world_entity_list* list = g_game_state.world_entities)
    world_destroy_entity(list, tube);
  else
    delete tube;
}

void destroy_tube(polytube* tube) {
  if (tube == nullptr) return;
  if (on_job_thread()) {
    std::lock_guard<std::mutex> held(queued_lock);
    queued_calls.push_back({nullptr, tube});
    return;
  }
  destroy_tube_now(tube);
}

// A rope about to die must leave the queue, or the main thread would later call make_tubes on
// freed memory. Destroy entries have a null rope, so they stay queued.
void forget_queued_tubes(const rappel_rope* rope) {
  std::lock_guard<std::mutex> held(queued_lock);
  queued_calls.erase(std::remove_if(queued_calls.begin(), queued_calls.end(),
                                    [&](const queued_tube_call& c) { return c.rope == rope; }),
                     queued_calls.end());
}

// A hidden white tube of n points at the origin of its parent, in the world.
polytube* new_rope_tube(const char* name, uint32_t points) {
  uint32_t id = 0;
  make_unique_entity_id(&id, name);
  auto* tube = new polytube(string_hash(id), 0u);
  entity_release_to_world(g_game_state.world_entities, tube);
  tube->set_rel_position(vector3d(0.0f, 0.0f, 0.0f));
  for (uint32_t i = 0; i < points; ++i) tube->add_control_pt(vector3d(0.0f, 0.0f, 0.0f));
  tube->set_visible(false, false);
  tube->set_render_color(0xFFFFFFFFu);
  tube->set_tube_radius(0.03f);
  tube->geometry.set_segments(points, 2);
  return tube;
}

// The animation state of the actor's base layer allows it; without an
// animation module, or a state that does not say, it is allowed.
bool animation_allows(const ai_core* core, uint32_t name) {
  const als_inode* als = core != nullptr ? ai_core_als_of(core) : nullptr;
  // The default of 1 makes a missing parameter mean allowed; only an exact 0 forbids.
  return als == nullptr || als->get_float_param_or_default(name, 0, 1.0f, nullptr) != 0.0f;
}

}  // namespace

// ---- the rope ----

rappel_rope::rappel_rope() { init(); }

rappel_rope::~rappel_rope() { release(); }

// Overwrites pointers without freeing what they point to, so a rope that already has tubes or
// tentacles must go through release first.
void rappel_rope::init() {
  // Written over the bytes of a loaded rope too: nothing here is read first.
  max_length = 10.0f;
  // A negative value means no cap on the slack side.
  max_slack = -1.0f;
  owner = nullptr;
  taut_tentacle = nullptr;
  slack_tentacle = nullptr;
  taut_tube = nullptr;
  slack_tube = nullptr;
  fire_engine = 0;
  pivot = 0;
  fade_time = 1.0f;
  fade_left = 1.0f;
  release_delay = 0.0f;
  attached = 0;
  swinging = 0;
  hooked = 0;
  std::memset(pad_, 0, sizeof pad_);
  std::memset(pad2_, 0, sizeof pad2_);
  // The actor's physics borrows the pendulum while the rope is attached.
  pendulum_mark_embedded(&pendulum_, true);
  if (on_job_thread()) {
    std::lock_guard<std::mutex> held(queued_lock);
    // The queue keeps this address, so the rope must stay where it is until the entry has run or
    // release has removed it.
    queued_calls.push_back({this, nullptr});
  } else {
    make_tubes();
  }
}

// Runs either from init, before there is an owner, or later from the queue, when setup may have
// made the tentacles already. In the first case it stops after creating the tubes and setup does
// the styling and binding; in the second it catches up on both here. Tubes that already exist are
// kept.
void rappel_rope::make_tubes() {
  if (taut_tube == nullptr) taut_tube = new_rope_tube("ai_rappel_rope_taught", taut_points);
  if (slack_tube == nullptr) slack_tube = new_rope_tube("ai_rappel_rope_slack", slack_points);
  if (owner == nullptr) return;
  ai_core* core = owner->get_owner();
  resource_context_scope context(core != nullptr && core->resource != nullptr ? core->resource->pack_context : nullptr);
  for (auto [tube, t] : {std::pair{taut_tube, taut_tentacle}, std::pair{slack_tube, slack_tentacle}}) {
    style_tube(tube);
    if (t == nullptr) continue;
    bind_tube(tube, t);
    // Fired or hooked while the tube was on its way: it shows as its side.
    tube->set_visible(t->is_visible(), false);
  }
}

// Needs an owner, which both callers check, since the look is read from the module's parameters.
// The tube is unlinked from its parent before it gets a world position.
void rappel_rope::style_tube(polytube* tube) const {
  const param_list& p = owner->params();
  tube->unlink_from_parent();
  tube->set_material(p.get_string(rope_texture, "c_alpha", nullptr));
  tube->tiles_per_meter = p.get_float(rope_tiles_per_meter, 1.0f, nullptr);
  const float radius = p.get_float(rope_radius, 0.03f, nullptr);
  if (radius != tube->tube_radius) tube->set_tube_radius(radius);
  const vector3d white(1.0f, 1.0f, 1.0f);
  vector3d c;
  p.get_vector3d(&c, rope_color, &white, nullptr);
  const float a = p.get_float(rope_alpha, 1.0f, nullptr);
  tube->set_render_color(packed(color32(colour_byte(c.x), colour_byte(c.y), colour_byte(c.z), colour_byte(a))));
  tube->set_abs_position(position_of(owner_actor()));
}

// The link runs both ways, and release has to clear both ends before either object goes.
void rappel_rope::bind_tube(polytube* tube, tentacle_state* t) {
  t->tube = tube;
  tube->set_tentacle(t);
}

// Must run before fire or hook, because lay_out gives up without both tentacles. Tubes may still
// be missing here when the rope was made on a job thread; make_tubes then binds them later. Both
// sides start hidden.
void rappel_rope::setup(ai_rappel_inode* module) {
  owner = module;
  ai_core* core = module != nullptr ? module->get_owner() : nullptr;
  resource_context_scope context(core != nullptr && core->resource != nullptr ? core->resource->pack_context : nullptr);
  for (auto [tube, t] : {std::pair{taut_tube, &taut_tentacle}, std::pair{slack_tube, &slack_tentacle}}) {
    if (tube != nullptr && owner != nullptr) style_tube(tube);
    if (*t == nullptr) *t = new tentacle_state();
    if (tube != nullptr) bind_tube(tube, *t);
    show(*t, false);
    (*t)->set_code_blend(1.0f, 0.0f);
    (*t)->flags = ((*t)->flags | rope_tentacle_flag) & ~rope_tentacle_cleared;
  }
}

entity* rappel_rope::owner_actor() const { return owner != nullptr ? owner->get_actor() : nullptr; }

// Sets how much rope hangs on the slack side and returns the length used. With a max_slack of 2,
// asking for 3 gives 2, unless forced. At 0.01 or less, negative lengths included, the side is
// taken away instead of hung.
float rappel_rope::set_length(float length, bool forced) {
  if (!forced && max_slack >= 0.0f && length > max_slack) length = max_slack;
  if (slack_tentacle == nullptr) return length;
  tentacle_state& slack = *slack_tentacle;
  if (length <= detach_length) {
    slack.attach_to_entity(nullptr);
    show(&slack, false);
    slack.fade_out(-1.0f);  // at once: the engine killed, the blend at 0
    return length;
  }
  ai_tentacle_engine* engine = current_engine(slack);
  ai_tentacle_dangle* dangle = nullptr;
  // A dangle that is already running only gets a new length, so its motion carries on from frame
  // to frame. Any other engine is superseded by a new dangle.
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
  show(&slack, true);
  return length;
}

// Falls back to the actor itself when there is no pivot, the actor is no conglomerate or the
// member is not found. The result is null only without an actor.
entity_base* rappel_rope::get_attach_entity() const {
  entity* a = owner_actor();
  if (a == nullptr || pivot == 0 || !a->is_conglomerate()) return a;
  auto* c = static_cast<conglomerate*>(a);
  const int16_t index = c->find_member_index(pivot);
  entity_base* member = index >= 0 ? c->get_member_entity(index) : nullptr;
  return member != nullptr ? member : a;
}

// Passing 0 keeps a pivot already chosen, so callers can attach or drop without knowing its name.
// A name the actor cannot link to ends as 0, which makes the actor itself the hold.
void rappel_rope::set_pivot(uint32_t name) {
  if (pivot != 0 && name == 0) return;
  pivot = name;
  if (pivot == 0) return;
  const entity* a = owner_actor();
  if (a == nullptr || !a->is_conglomerate() || !a->has_member_for_linking(pivot)) pivot = 0;
}

// Takes a world point and stores it in the anchor entity's frame, so the anchor can follow that
// entity. The rope is lengthened when it cannot reach: at distance 12 with max_length 10 it
// becomes 13. Returns the actor's position.
vector3d rappel_rope::set_anchor(const vector3d& world_point, entity_base* anchor_entity) {
  pendulum_lock_scope lock;
  pendulum_.set_anchor_entity(anchor_entity);
  if (anchor_entity != nullptr && anchor_entity->world_po != nullptr) {
    matrix4x4 inverse;
    matrix4x4_orthonormal_inverse(inverse, *anchor_entity->world_po);
    pendulum_.anchor_offset = po_transform_point(inverse, world_point);
  } else {
    pendulum_.anchor_offset = world_point;
  }
  pendulum_.anchor_position = world_point;
  pendulum_.get_anchor_position();

  const vector3d at = position_of(owner_actor());
  pendulum_.length = distance(pendulum_.anchor_position, at);
  if (pendulum_.length > max_length) max_length = pendulum_.length + 1.0f;
  return at;
}

// Hands the pendulum to the actor's physics or takes it back. A strike still in flight is ended
// first, and counts as hooked only when attaching; a rope dropped in mid-flight thus falls from
// its tip. The pivot is set in both directions, which lay_out relies on when it calls this with
// false.
void rappel_rope::set_attached(bool on, uint32_t pivot_name) {
  if (fire_engine != 0) {
    if (taut_tentacle != nullptr) taut_tentacle->kill_engine(fire_engine);
    fire_engine = 0;
    hooked = on ? 1 : 0;
  }
  entity* a = owner_actor();
  physical_interface* pi = a != nullptr ? create_physical_interface_on_demand(a) : nullptr;
  set_pivot(pivot_name);
  attached = on ? 1 : 0;
  if (on) {
    {
      pendulum_lock_scope lock;
      // Measured again, as the actor or the anchor may have moved since set_anchor. A stale length
      // would put the pendulum at odds with where the actor is.
      pendulum_.length = distance(position_of(a), pendulum_.get_anchor_position());
      if (pendulum_.length > max_length) max_length = pendulum_.length + 1.0f;
      pendulum_.active = 1;
    }
    if (pi != nullptr) {
      pi->set_pendulum(rope_pendulum_slot, &pendulum_);
      pi->set_use_pendulum_orientation(false);
    }
    swinging = 1;
    return;
  }
  pendulum_.active = 0;
  if (pi != nullptr) {
    // Only this rope's own pendulum is taken back.
    if (pi->get_pendulum(rope_pendulum_slot) == &pendulum_) pi->set_pendulum(rope_pendulum_slot, nullptr);
    pi->set_use_pendulum_orientation(false);
  }
  swinging = 0;
}

// Detaches first so that physics gives the pendulum back, then hides both sides. Hiding them also
// makes is_showing false, which tells the module to free the rope.
void rappel_rope::reset_visuals() {
  if (attached) set_attached(false, 0);
  let_go_of(taut_tentacle);
  let_go_of(slack_tentacle);
}

bool rappel_rope::is_showing() const { return shows(taut_tentacle) || shows(slack_tentacle); }

void rappel_rope::lay_taut_to_anchor(entity_base* hold, const vector3d& anchor) {
  anchor_at(taut_tentacle, hold, position_of(hold));
  taut_tentacle->create_line(anchor);
  show(taut_tentacle, true);
}

// Shared start of fire and hook. The anchor must be set before the taut line is drawn to it, and
// set_attached(false) must come before get_attach_entity because it stores the pivot. Returns null
// when a tentacle is missing or there is no actor, and the callers then stop.
entity_base* rappel_rope::lay_out(const vector3d& anchor_point, entity_base* anchor_entity, uint32_t pivot_name) {
  set_anchor(world_anchor(anchor_point, anchor_entity), anchor_entity);
  set_attached(false, pivot_name);
  if (taut_tentacle == nullptr || slack_tentacle == nullptr) return nullptr;
  entity_base* hold = get_attach_entity();
  const vector3d from = position_of(hold);
  const vector3d at = position_of(owner_actor());
  for (polytube* tube : {taut_tube, slack_tube})
    if (tube != nullptr) tube->set_abs_position(at);
  // The taut side to the anchor, the slack side a line of no length at the
  // hold.
  lay_taut_to_anchor(hold, pendulum_.anchor_position);
  anchor_at(slack_tentacle, hold, from);
  slack_tentacle->create_line(from);
  show(slack_tentacle, true);
  fade_left = fade_time;
  release_delay = 0.0f;
  return hold;
}

void rappel_rope::fire(const vector3d& anchor_point, entity_base* anchor_entity, uint32_t pivot_name, float speed,
                       float accel, float curve_radius) {
  if (lay_out(anchor_point, anchor_entity, pivot_name) == nullptr) return;
  auto* strike = new ai_tentacle_swirl_strike();
  strike->configure(pendulum_.anchor_position, speed, accel, curve_radius);
  fire_engine = taut_tentacle->add_engine(strike);
  slack_tentacle->set_code_blend(0.0f, 0.0f);
  // Nothing has been paid out yet, so the whole length hangs slack; update shortens it as the tip
  // flies.
  set_length(max_length, false);
  hooked = 0;
}

void rappel_rope::hook(const vector3d& anchor_point, entity_base* anchor_entity, uint32_t pivot_name) {
  entity_base* hold = lay_out(anchor_point, anchor_entity, pivot_name);
  if (hold == nullptr) return;
  // What the taut side does not use hangs slack: with max_length 10 and the anchor 6 away, 4 is
  // left.
  set_length(max_length - distance(position_of(hold), pendulum_.anchor_position), false);
  hooked = 1;
  swinging = 1;
}

// Replaces only the top byte of the colour and keeps the other three. A rope alpha of 1 at scale
// 0.5 gives 127.
void rappel_rope::set_tube_alpha(float scale) const {
  const float base = owner != nullptr ? std::clamp(owner->params().get_float(rope_alpha, 1.0f, nullptr), 0.0f, 1.0f)
                                      : 1.0f;
  // From the rope's own alpha each frame, so the fade is linear in time.
  const uint32_t alpha = colour_byte(base * scale);
  for (polytube* tube : {taut_tube, slack_tube})
    if (tube != nullptr) tube->set_render_color((tube->get_render_color() & 0x00FFFFFFu) | (alpha << 24));
}

// Moves the rope through its phases: flying while fire_engine is set, then drawn taut while
// attached or swinging, then falling and fading. The flying phase returns early, so a tip that
// arrives in this frame is drawn as hooked from the next one.
void rappel_rope::update(float dt) {
  // A rope never set up is hidden here, and the module then frees it in the same frame.
  if (owner == nullptr || taut_tentacle == nullptr || slack_tentacle == nullptr) {
    reset_visuals();
    return;
  }
  entity_base* hold = get_attach_entity();
  const vector3d from = position_of(hold);
  vector3d anchor;
  {
    pendulum_lock_scope lock;
    // Copied under the lock so that the drawing below works from one consistent anchor without
    // holding it.
    anchor = pendulum_.get_anchor_position();
  }
  tentacle_state& taut = *taut_tentacle;
  tentacle_state& slack = *slack_tentacle;

  if (fire_engine != 0) {
    // Something else hid both sides during the flight, so the shot is abandoned and the rope ends.
    if (!is_showing()) {
      taut.kill_engine(fire_engine);
      fire_engine = 0;
      hooked = 0;
      reset_visuals();
    } else if (ai_tentacle_engine* e = taut.find_engine(fire_engine)) {
      // The anchor may move with its entity while the tip flies.
      if (e->get_kind() == ai_tentacle_swirl_strike::kind) static_cast<ai_tentacle_swirl_strike*>(e)->set_target(anchor);
      anchor_at(&slack, hold, from);
      // With max_length 10 and 4 flown so far, 6 hangs slack.
      set_length(max_length - line_length(taut), false);
    } else {
      // The strike took itself off: the tip arrived.
      fire_engine = 0;
      swinging = 1;
      hooked = 1;
    }
    return;
  }
  if (!is_showing()) {
    reset_visuals();
    return;
  }
  // Swinging without being attached is a hooked rope the actor does not hang on yet; it needs the
  // same taut line.
  if (attached || swinging) {
    show(&taut, true);
    anchor_at(&taut, hold, from);
    taut.set_end_position(anchor);
    taut.create_line(anchor);
    const float taut_length = line_length(taut);
    // The rope stretches rather than leaving a negative slack: a taut side of 12 on a rope of 10
    // makes it 13, with 1 hanging.
    if (taut_length > max_length) max_length = taut_length + 1.0f;
    anchor_at(&slack, hold, from);
    set_length(max_length - taut_length, false);
    return;
  }

  // Let go: the slack side carries the whole rope, from the anchor when the
  // tip had hooked, else falling from where the tip got to.
  taut.attach_to_entity(nullptr);
  show(&taut, false);
  slack.attach_to_entity(nullptr);
  show(&slack, true);
  // Forced, because max_slack limits only the part beside a taut side and the whole rope hangs
  // here.
  set_length(max_length, true);
  if (hooked) {
    slack.set_anchor_point(anchor);
  } else {
    // Unpinning comes after set_length, since that call may have just created the dangle engine.
    slack.set_anchor_point(taut.end_position);
    ai_tentacle_engine* e = current_engine(slack);
    if (e != nullptr && e->get_kind() == ai_tentacle_dangle::kind)
      static_cast<ai_tentacle_dangle*>(e)->first_point_pinned = 0;
  }
  // The fade begins in the frame the delay runs out. With delay 3, fade 1 and steps of 0.5, the
  // sixth frame shows half alpha and the seventh hides the rope. A negative fade_time keeps it
  // hanging for good, and a fade_time of 0 hides it before the division below.
  release_delay = std::max(0.0f, release_delay - dt);
  if (release_delay > 0.0f || fade_time < 0.0f) return;
  fade_left = std::max(0.0f, fade_left - dt);
  if (fade_left <= 0.0f)
    reset_visuals();
  else
    set_tube_alpha(fade_left / fade_time);
}

// Frees everything the rope owns and leaves null pointers, so a second call finds nothing to free.
// The queue entry goes first, so that no tubes are made for a rope being torn down.
void rappel_rope::release() {
  forget_queued_tubes(this);
  reset_visuals();
  for (auto [tube, t] : {std::pair{&taut_tube, &taut_tentacle}, std::pair{&slack_tube, &slack_tentacle}}) {
    // The rope owns both: neither the tube nor the tentacle frees the other.
    if (*tube != nullptr) (*tube)->set_tentacle(nullptr);
    if (*t != nullptr) (*t)->tube = nullptr;
    delete *t;
    *t = nullptr;
    // On a job thread this only queues the tube, which outlives the rope until the main thread
    // destroys it.
    destroy_tube(*tube);
    *tube = nullptr;
  }
  pendulum_mark_embedded(&pendulum_, false);
}

// ---- the module ----

ai_rappel_inode::~ai_rappel_inode() { free_ropes(); }

void ai_rappel_inode::post_unmash() {
  info_node::post_unmash();
  for (rappel_rope* r : released_ropes) {
    if (r == nullptr) continue;
    // A rope made at run time gives its tentacles and tubes back first.
    if (!released_ropes.lies_in_place(r)) r->release();
    // The pendulum is reset before init marks it as embedded again. init leaves the owner null, so
    // unless setup runs, the next update hides the rope and the module frees it.
    r->pendulum_.reset();
    r->init();
  }
  held_rope = nullptr;
  rappel_speed = 0.0f;
}

void ai_rappel_inode::unmash(mash_info& info, void* owner_object, uint32_t section) {
  info_node::unmash(info, owner_object, section);
  released_ropes.unmash_count(info, owner_object, section);
  uint32_t n = released_ropes.count;
  // Each rope's bytes are taken from the loaded block itself, so its memory is not a heap
  // allocation. The extent recorded below lets lies_in_place tell such ropes from those made at
  // run time.
  released_ropes.data = mash_ptr_slots_unmash<rappel_rope>(info, section, n, [&] {
    return reinterpret_cast<rappel_rope*>(info.take(section, 4, sizeof(rappel_rope)));
  });
  released_ropes.count = n;
  released_ropes.capacity = n;
  // The ropes lie in place behind their slots.
  released_ropes.in_place_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) -
                                                         reinterpret_cast<uintptr_t>(&released_ropes));
}

void ai_rappel_inode::release_members() {
  free_ropes();
  info_node::release_members();
}

// A loaded rope gets only its destructor, since its memory belongs to the block it came in. A rope
// made at run time is deleted.
void ai_rappel_inode::free_rope(rappel_rope* rope) {
  if (rope == nullptr) return;
  if (released_ropes.lies_in_place(rope))
    rope->~rappel_rope();
  else
    delete rope;
}

void ai_rappel_inode::free_ropes() {
  free_rope(held_rope);
  held_rope = nullptr;
  for (rappel_rope* r : released_ropes) free_rope(r);
  released_ropes.release();
}

// Asks for frames in pass 0 only, and only while there is a rope to update.
bool ai_rappel_inode::wants_frame(uint32_t pass) const {
  if (pass != 0) return false;
  return held_rope != nullptr || !released_ropes.empty();
}

// Updates and frees ropes first, then decides whether the actor may keep hanging, and climbs last.
// A rope dropped here joins the released list after that list's loop, so its delay starts counting
// next frame.
void ai_rappel_inode::frame_advance(float dt) {
  if (held_rope != nullptr) {
    held_rope->update(dt);
    if (!held_rope->is_showing()) {
      free_rope(held_rope);
      held_rope = nullptr;
    }
  }
  uint32_t kept = 0;
  // Compacts the list in place and keeps its order: kept never passes i, so no unread slot is
  // overwritten.
  for (uint32_t i = 0; i < released_ropes.count; ++i) {
    rappel_rope* r = released_ropes.data[i];
    if (r != nullptr) r->update(dt);
    if (r == nullptr || !r->is_showing()) {
      free_rope(r);
      continue;
    }
    released_ropes.data[kept++] = r;
  }
  released_ropes.count = kept;

  actor* a = get_actor();
  const bool alive = a != nullptr && a->is_alive();
  if (!alive) rappel_speed = 0.0f;
  ai_core* core = get_owner();
  if (held_rope != nullptr && held_rope->attached &&
      (a == nullptr || !a->is_visible_now() || !alive || !animation_allows(core, allow_rappel)))
    drop_rope(3.0f, 1.0f);

  if (held_rope == nullptr || !held_rope->attached || std::fabs(rappel_speed) <= still_speed ||
      !animation_allows(core, allow_rappel_movement))
    return;
  rappel_rope& rope = *held_rope;
  {
    pendulum_lock_scope lock;
    // Positive speed climbs and negative speed lowers: length 5 at speed 1 for 1 second gives 4,
    // and climbing stops at 1. Lowering past max_length lengthens the rope instead of stopping.
    rope.pendulum_.length = std::max(shortest_rope, rope.pendulum_.length - rappel_speed * dt);
    if (rope.pendulum_.length > rope.max_length) rope.max_length = rope.pendulum_.length + 1.0f;
  }
  // The actor cannot be null here, because an attached rope without an actor was dropped above.
  const standing_interface* si = find_standing_interface(a);
  // Lowered until the feet are on the ground, the actor lets go; climbing while still standing
  // does not trigger this.
  if (rappel_speed < 0.0f && si != nullptr && si->is_standing()) drop_rope(3.0f, 1.0f);
}

bool ai_rappel_inode::has_engaged_rope() const { return held_rope != nullptr && held_rope->attached != 0; }

// Moves the held rope to the released list, where it falls, waits and fades. Detaching comes first
// so that physics stops using the pendulum. The climb speed is zeroed even when no rope is held.
void ai_rappel_inode::drop_rope(float release_delay, float fade_time) {
  if (held_rope != nullptr) {
    held_rope->set_attached(false, 0);
    held_rope->release_delay = release_delay;
    held_rope->fade_time = fade_time;
    held_rope->fade_left = fade_time;
    // If the list cannot grow, the rope is deleted at once, as nothing else would own it.
    if (released_ropes.push_back(held_rope) == nullptr) delete held_rope;  // the heap reported it
    held_rope = nullptr;
  }
  rappel_speed = 0.0f;
}

rappel_rope* ai_rappel_inode::make_held_rope() {
  // The old rope is released rather than destroyed, so it can still be falling while the new one
  // flies.
  drop_rope(3.0f, 1.0f);
  held_rope = new rappel_rope();
  held_rope->setup(this);
  return held_rope;
}

// The module owns the returned rope and may free it in a later frame, so callers should not keep
// the pointer beyond that.
rappel_rope* ai_rappel_inode::fire_rope(const vector3d& anchor_point, entity_base* anchor_entity, uint32_t pivot_name,
                                        float speed, float accel, float curve_radius) {
  rappel_rope* rope = make_held_rope();
  rope->fire(anchor_point, anchor_entity, pivot_name, speed, accel, curve_radius);
  return rope;
}

rappel_rope* ai_rappel_inode::hook_rope(const vector3d& anchor_point, entity_base* anchor_entity,
                                        uint32_t pivot_name) {
  rappel_rope* rope = make_held_rope();
  rope->hook(anchor_point, anchor_entity, pivot_name);
  return rope;
}

// Pass 0 to keep the pivot the rope was fired or hooked with. Set any climb speed after this call,
// since it is zeroed here.
void ai_rappel_inode::attach_held_rope(uint32_t pivot_name) {
  if (held_rope != nullptr) held_rope->set_attached(true, pivot_name);
  rappel_speed = 0.0f;
}

// The class hash is checked before the cast, so a null module or one of another class gives null.
ai_rappel_inode* as_rappel_module(info_node* module) {
  return module != nullptr && module->is_a(ai_rappel_inode::mash_class_hash) ? static_cast<ai_rappel_inode*>(module)
                                                                              : nullptr;
}

// Meant for the main thread, where tubes are made and destroyed. The list is swapped out under the
// lock and worked through without it, so job threads can go on queueing; what they add waits for
// the next run.
void rappel_tubes_run_queued() {
  std::vector<queued_tube_call> calls;
  {
    std::lock_guard<std::mutex> held(queued_lock);
    calls.swap(queued_calls);
  }
  for (const queued_tube_call& c : calls) {
    if (c.rope != nullptr)
      c.rope->make_tubes();
    else
      destroy_tube_now(c.doomed);
  }
}

uint32_t rappel_tubes_queued_count() {
  std::lock_guard<std::mutex> held(queued_lock);
  return static_cast<uint32_t>(queued_calls.size());
}

void bind_rappel_mash_classes() { mash_bind_class<ai_rappel_inode>(); }
