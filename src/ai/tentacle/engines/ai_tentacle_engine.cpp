/*
 * Moves a tentacle's anchor, control points and end through interchangeable engines. Strikes drive
 * the end to a target, dangles let the chain hang or wiggle, and update returns true once an
 * engine is finished. The old dangle copies the tentacle into a rope, steps it and copies the
 * particles back; follow, slack and the web curl build on it and change what goes in or comes out.
 * In a rope, particle 0 is the anchor, particle i + 1 is control point i and the last one is the
 * end. Engines set up before they have a tentacle build their rope in on_bound.
 */
#include "ai/tentacle/engines/ai_tentacle_engine.h"

#include <cmath>
#include <cstdlib>

#include "ai/paths/path_support.h"
#include "ai/tentacle/engines/tentacle_rope.h"
#include "ai/tentacle/tentacle_state.h"
#include "ai/tentacle/tentacle_math.h"
#include "ai/traffic/road/road_queries.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/scalar/random.h"
#include "entity/model/entity.h"
#include "entity/model/entity_math.h"
#include "entity/polytube/polytube.h"
#include "interfaces/physical/physical_interface.h"

namespace {

recursive_lock g_engine_id_lock{};
uint32_t g_engine_id_counter = 0;

using tentacle_math::row;

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The chain's particles: anchor, control points, end.
std::vector<vector3d> chain_points(const tentacle_state& t) {
  std::vector<vector3d> pts;
  pts.reserve(t.points.count + 2);
  pts.push_back(t.get_anchor_position());
  for (uint32_t i = 0; i < t.points.count; ++i) pts.push_back(t.points[i]);
  pts.push_back(t.end_position);
  return pts;
}

// The caller owns the rope. Drag and elasticity are starting values, which follow and the web curl
// replace after init_rope.
tentacle_rope* make_rope(const tentacle_state& t, float length, const vector3d& gravity) {
  auto* rope = new tentacle_rope();
  const std::vector<vector3d> pts = chain_points(t);
  // The list holds at least anchor and end, so without control points the middle run simply has
  // length 0.
  rope->build(pts.front(), pts.back(), pts.data() + 1, static_cast<uint32_t>(pts.size() - 2), length,
              vector3d(0.0f, 0.0f, 0.0f), 0);
  rope->gravity = gravity;
  rope->drag = 10.0f;
  rope->elasticity = 1000.0f;
  return rope;
}

void rope_set_length(tentacle_rope* rope, float total) {
  if (rope != nullptr) rope->set_total_length(total);
}

float rope_get_length(const tentacle_rope* rope) { return rope != nullptr ? rope->total_length() : 0.0f; }

void rope_shift(tentacle_rope* rope, const vector3d& delta) {
  if (rope == nullptr) return;
  for (tentacle_rope_particle& p : rope->particles) {
    p.position = vector3d_add(p.position, delta);
    // Both positions move by the same amount, so their difference, and any speed taken from it,
    // stays as it was.
    p.previous = vector3d_add(p.previous, delta);
  }
}

void rope_reverse(tentacle_rope* rope) {
  if (rope == nullptr) return;
  const uint32_t n = rope->count();
  // Whole particles are swapped, so pins and velocities travel with them; with an odd count the
  // middle one stays.
  for (uint32_t i = 0; i < n / 2; ++i) std::swap(rope->particles[i], rope->particles[n - 1 - i]);
}

}  // namespace

uint32_t tentacle_engine_next_id() {
  recursive_lock_guard guard(&g_engine_id_lock);
  // Skips 0 when the counter wraps, so 0 is not handed out as an id. The guard makes the increment
  // and the read one step, so two threads do not get the same number.
  if (++g_engine_id_counter == 0) ++g_engine_id_counter;
  return g_engine_id_counter;
}

// ---- the base ----

ai_tentacle_engine::ai_tentacle_engine(tentacle_state* t)
    : next(nullptr), previous(nullptr), stack(nullptr), id(tentacle_engine_next_id()), tentacle(t), sub_engine(nullptr) {}

ai_tentacle_engine::~ai_tentacle_engine() {
  delete sub_engine;
  // An engine deleted directly also leaves its stack, which would otherwise keep a dangling
  // pointer.
  if (stack != nullptr) stack->unlink(this);
}

// Takes ownership of e. The old sub-engine is deleted before e is stored, so e must not be the one
// already held.
void ai_tentacle_engine::set_sub_engine(ai_tentacle_engine* e) {
  delete sub_engine;
  sub_engine = e;
  if (e != nullptr && e->tentacle == nullptr) e->tentacle = tentacle;
}

void ai_tentacle_engine::update_sub_engine(float dt) {
  if (sub_engine != nullptr && sub_engine->update(dt, true)) {
    delete sub_engine;
    sub_engine = nullptr;
  }
}

// This and the accessors below work through get_rope: an engine without a rope reads as zero and
// ignores the setters.
vector3d ai_tentacle_engine::get_gravity() const {
  const tentacle_rope* r = get_rope();
  return r != nullptr ? r->gravity : vector3d(0.0f, 0.0f, 0.0f);
}
void ai_tentacle_engine::set_gravity(const vector3d& g) {
  if (tentacle_rope* r = get_rope()) r->gravity = g;
}
float ai_tentacle_engine::get_drag() const {
  const tentacle_rope* r = get_rope();
  return r != nullptr ? r->drag : 0.0f;
}
void ai_tentacle_engine::set_drag(float d) {
  if (tentacle_rope* r = get_rope()) r->drag = d;
}
float ai_tentacle_engine::get_elasticity() const {
  const tentacle_rope* r = get_rope();
  return r != nullptr ? r->elasticity : 0.0f;
}
void ai_tentacle_engine::set_elasticity(float e) {
  if (tentacle_rope* r = get_rope()) r->elasticity = e;
}

// ---- strike ----

void ai_tentacle_strike::configure(const vector3d& target_point, float speed_value, int32_t point_limit_value) {
  target = target_point;
  speed = speed_value;
  point_limit = point_limit_value;
}

void ai_tentacle_strike::shift(const vector3d& delta) { target = vector3d_add(target, delta); }

// Moves the end straight towards the target, then walks from the end back to the anchor and drags
// each point after the one ahead of it.
bool ai_tentacle_strike::update(float dt, bool) {
  if (tentacle == nullptr) return true;
  tentacle_state& t = *tentacle;
  const int32_t n = static_cast<int32_t>(t.points.count);
  const vector3d a = t.get_anchor_position();
  int32_t k = n + 1;
  if (point_limit >= 0 && point_limit + 1 < k) k = point_limit + 1;
  // Half the even spacing between anchor and target. With the target 12 away and 5 points, k is 6
  // and link is 1; a point limit of 2 makes k 3 and link 2. k is at least 1, so the division is
  // defined.
  const float link = vector3d_distance(target, a) / static_cast<float>(k) * 0.5f;

  const vector3d e = t.end_position;
  vector3d dir = vector3d_sub(target, e);
  const float d = dir.length();
  if (d > 0.0001f) dir = vector3d_scale(dir, 1.0f / d);
  float step = speed * dt;
  bool finished = false;
  // The step is cut to what is left, so the end lands on the target without overshooting: at speed
  // 20 and dt 0.02 a step of 0.4 becomes 0.3 if only 0.3 remains.
  if (step >= d) {
    step = d;
    finished = true;
  }
  t.end_position = vector3d_add_scaled(e, dir, step);

  vector3d last_dir = dir;
  vector3d prev = t.end_position;
  int32_t m = 0;
  // A limit drags only the last points: with 5 points and a limit of 2, m is 3 and points 4 and 3
  // move. A limit above the count gives 0, and a negative one means all of them.
  if (point_limit >= 0) m = n - point_limit > 0 ? n - point_limit : 0;
  for (int32_t i = n - 1; i >= m; --i) {
    vector3d& p = t.points[static_cast<uint32_t>(i)];
    vector3d to = vector3d_sub(prev, p);
    const float len = to.length();
    if (len > 0.0001f) to = vector3d_scale(to, 1.0f / len);
    // Only a point farther than link is pulled, to exactly that distance; closer ones stay put.
    // last_dir ends as the direction of the last point pulled, or the strike direction if none
    // was, and turns the end.
    if (len > link) {
      p = vector3d_add_scaled(p, to, len - link);
      last_dir = to;
    }
    prev = p;
  }
  t.orient_end(&last_dir);
  update_sub_engine(dt);
  return finished;
}

// ---- swirl strike ----

void ai_tentacle_swirl_strike::configure(const vector3d& target_point, float speed_value, float acceleration_value,
                                         float radius) {
  target = target_point;
  speed = speed_value;
  acceleration = acceleration_value;
  swirl_radius = radius;
  travelled = 0.0f;
  // Keeps the starting settings, because update adds the acceleration into speed itself.
  values[0] = speed_value;
  values[1] = acceleration_value;
  values[2] = radius;
}

void ai_tentacle_swirl_strike::shift(const vector3d& delta) { target = vector3d_add(target, delta); }

// Extends the chain along the line from anchor to target, spacing the points evenly on it and
// pushing them sideways into a spiral that flattens out on arrival.
bool ai_tentacle_swirl_strike::update(float dt, bool) {
  if (tentacle == nullptr) return true;
  tentacle_state& t = *tentacle;
  polytube* tube = t.get_polytube();
  const vector3d a = t.get_anchor_position();
  const vector3d d = vector3d_sub(target, a);
  const float l = d.length();
  // With the target on the anchor there is no direction to normalise, so the strike ends here and
  // takes its strand spread back.
  if (l <= 0.01f) {
    if (tube != nullptr) tube->set_strand_width_offset(0.0f);
    return true;
  }
  const vector3d dir = vector3d_scale(d, 1.0f / l);
  speed += acceleration * dt;
  travelled += speed * dt;
  float f;
  if (travelled > l) {
    travelled = l;
    f = 1.0f;
  } else {
    f = clamp01(travelled / l);
  }
  const uint32_t n = t.points.count;
  if (n > 0) {
    const float step = f / static_cast<float>(n + 1) * l;
    // 0 at the start, 1 halfway and 0 again on arrival; f = 0.25 gives 0.5. The chain is therefore
    // straight when it lands.
    const float bulge = (0.5f - std::fabs(f - 0.5f)) * 2.0f;
    const float half = static_cast<float>(n + 1) * 0.5f;
    vector3d facing(0.0f, 1.0f, 0.0f);
    // A strike close to vertical is nearly parallel to this facing, and the frame built from the
    // two would collapse, so the x axis replaces it.
    if (vector3d_length_squared(vector3d_cross(dir, facing)) < 0.01f) facing = vector3d(1.0f, 0.0f, 0.0f);
    matrix4x4 frame;
    frame.set_from_facing_up(facing, dir, vector3d(0.0f, 0.0f, 0.0f));
    const vector3d x = row(frame, 0);
    const vector3d z = row(frame, 2);
    float s = 1.0f;
    for (uint32_t i = 0; i < n; ++i) {
      // Widest in the middle of the chain and narrower towards both ends: three points get 0.5, 1
      // and 0.5 times the bulge.
      const float w = (half - std::fabs(static_cast<float>(i + 1) - half)) / half * bulge;
      const vector3d side = (i % 2 == 0) ? z : x;
      const vector3d offset = vector3d_scale(side, swirl_radius * w * s);
      // Flipping after each odd point makes the offsets run z, x, -z, -x, a quarter turn from
      // point to point.
      if (i % 2 == 1) s = -s;
      t.points[i] = vector3d_add(vector3d_add_scaled(a, dir, step * static_cast<float>(i + 1)), offset);
    }
  }
  t.end_position = vector3d_add_scaled(a, dir, f * l);
  t.orient_end(&dir);
  // The strand spread: every used strand rebuilt about the tube with it.
  if (tube != nullptr) tube->set_strand_width_offset(clamp01(1.0f - f) * 7.5f);
  const bool finished = f >= 1.0f;
  update_sub_engine(dt);
  return finished;
}

// ---- old dangle ----

ai_tentacle_dangle_old::~ai_tentacle_dangle_old() { delete rope; }

void ai_tentacle_dangle_old::init_rope(float length, const vector3d& gravity_vector, bool write_end_flag,
                                       bool collide) {
  if (tentacle == nullptr) return;
  delete rope;
  rope = make_rope(*tentacle, length, gravity_vector);
  rope->collide = collide ? 1 : 0;
  write_end = write_end_flag ? 1 : 0;
  write_anchor = 0;
  // While set, update loads the tentacle's points and end target into the rope before each step.
  // Engines whose rope has to keep its own motion clear it after this call.
  feed_points = 1;
}

void ai_tentacle_dangle_old::set_length(float total) {
  length_setting = total;
  rope_set_length(rope, total);
}

float ai_tentacle_dangle_old::get_length() const { return rope_get_length(rope); }

void ai_tentacle_dangle_old::shift(const vector3d& delta) { rope_shift(rope, delta); }

void ai_tentacle_dangle_old::reverse() { rope_reverse(rope); }

bool ai_tentacle_dangle_old::update(float dt, bool) {
  if (rope == nullptr || tentacle == nullptr) return true;
  tentacle_state& t = *tentacle;
  const uint32_t np = rope->count();
  if (np == 0) return true;
  // The anchor is fed and pinned on each update, even with feed_points off, so the rope hangs from
  // wherever the tentacle is now.
  rope->set_point_position(0, t.get_anchor_position());
  rope->particles[0].pinned = 1;
  // A rope made before the points grew covers only what it has.
  const uint32_t n = t.points.count + 2 <= np ? t.points.count : (np >= 2 ? np - 2 : 0);
  // Loading before the step lets moves made to the points since the last frame enter the
  // simulation. n was cut to what the rope has: 5 particles serve at most 3 control points.
  if (feed_points) {
    for (uint32_t i = 0; i < n; ++i) rope->set_point_position(i + 1, t.get_point_world(i));
    if (np >= 2) rope->set_point_position(np - 1, t.get_end_target());
  }
  rope->step(dt);
  for (uint32_t i = 0; i < n; ++i) t.points[i] = rope->particles[i + 1].position;
  if (write_anchor) t.anchor = rope->particles[0].position;
  if (write_end && np >= 2) {
    t.end_position = rope->particles[np - 1].position;
    t.orient_end(nullptr);
  }
  update_sub_engine(dt);
  // A dangle does not finish by itself; it runs until it is removed.
  return false;
}

// ---- dangle ----

ai_tentacle_dangle::ai_tentacle_dangle(tentacle_state* t) : ai_tentacle_engine(t) {
  // A random phase and side keep several dangling tentacles from wiggling in the same pattern.
  phase = static_cast<float>(std::rand()) / 32767.0f * two_pi;
  side = (std::rand() & 1) != 0 ? 1 : 0;
}

ai_tentacle_dangle::ai_tentacle_dangle(float length, const vector3d& gravity_vector) : ai_tentacle_dangle(nullptr) {
  length_setting = length;
  gravity = gravity_vector;
  pending = 1;
}

ai_tentacle_dangle::~ai_tentacle_dangle() { delete rope; }

void ai_tentacle_dangle::configure(float length, const vector3d& gravity_vector, bool write_end_flag, bool collide) {
  length_setting = length;
  gravity = gravity_vector;
  if (tentacle == nullptr) {
    pending = 1;
    return;
  }
  pending = 0;
  delete rope;
  rope = make_rope(*tentacle, length, gravity_vector);
  rope->option = collide ? 1 : 0;
  write_end = write_end_flag ? 1 : 0;
  write_anchor = 0;
  feed_points = 1;
  age = 0.0f;
  // The new rope does not know the earlier choice about its root, so the stored flag is applied to
  // it again.
  set_root_free(root_free != 0);
}

void ai_tentacle_dangle::on_bound() {
  if (pending) configure(length_setting, gravity, true, true);
}

void ai_tentacle_dangle::set_length(float total) {
  length_setting = total;
  rope_set_length(rope, total);
}

float ai_tentacle_dangle::get_length() const { return rope != nullptr ? rope_get_length(rope) : length_setting; }

void ai_tentacle_dangle::shift(const vector3d& delta) { rope_shift(rope, delta); }

void ai_tentacle_dangle::reverse() { rope_reverse(rope); }

void ai_tentacle_dangle::set_root_free(bool on) {
  root_free = on ? 1 : 0;
  if (rope != nullptr && rope->count() != 0) rope->particles[0].pinned = on ? 0 : 1;
}

bool ai_tentacle_dangle::update(float dt, bool) {
  if (tentacle == nullptr) return true;
  tentacle_state& t = *tentacle;
  const uint32_t n = t.points.count;
  // Without control points there is no line to wiggle about: anchor and
  // end stay where they are.
  if (n >= 1) {
    const vector3d a = vector3d_sub(t.points[n - 1], t.points[0]);
    vector3d up(0.0f, 1.0f, 0.0f);
    if (vector3d_length_squared(vector3d_cross(a, up)) < 0.01f) up = vector3d(1.0f, 0.0f, 0.0f);
    matrix4x4 m;
    m.set_from_facing_up(a, up, vector3d(0.0f, 0.0f, 0.0f));
    const vector3d x = row(m, 0);
    const vector3d z = row(m, 2);
    const float quarter = two_pi * 0.25f;
    // The two offset directions are a quarter turn apart; side decides which one leads, and so
    // which way the wiggle winds.
    const float phase_v = side ? phase - quarter : phase + quarter;
    const vector3d u = vector3d_add(vector3d_scale(z, std::cos(phase)), vector3d_scale(x, std::sin(phase)));
    const vector3d v = vector3d_add(vector3d_scale(z, std::cos(phase_v)), vector3d_scale(x, std::sin(phase_v)));
    // The wiggle grows with age: the offset is 0.1 at age 5 and stays at 0.2 from age 10 on.
    const float amplitude = age < 10.0f ? age : 10.0f;
    vector3d new_anchor = t.get_anchor_position();
    vector3d new_end = t.end_position;
    float sigma = 1.0f;
    for (uint32_t i = 0; i <= n + 1; ++i) {
      const vector3d offset = vector3d_scale(i % 2 == 0 ? v : u, 0.02f * amplitude * sigma);
      // The sign changes after each odd particle, so along the chain the offsets run v, u, -v, -u.
      if (i % 2 == 1) sigma = -sigma;
      if (i == 0)
        new_anchor = vector3d_add(new_anchor, offset);
      else if (i == n + 1)
        new_end = vector3d_add(new_end, offset);
      else
        t.points[i - 1] = vector3d_add(t.points[i - 1], offset);
    }
    if (write_anchor) t.anchor = new_anchor;
    if (write_end) {
      t.end_position = new_end;
      t.orient_end(nullptr);
    }
  }
  // A fading tube's strands swell as its colour's alpha falls.
  if (polytube* tube = t.get_polytube()) {
    const uint32_t alpha = tube->get_render_color() >> 24;
    // The colour's top byte is its alpha. At 153 the offset is 102 / 255 x 15 = 6; at full alpha
    // it is 0.
    tube->set_strand_width_offset(alpha < 255 ? static_cast<float>(255 - alpha) / 255.0f * 15.0f : 0.0f);
  }
  age += dt;
  update_sub_engine(dt);
  return false;
}

// ---- follow and slack ----

void ai_tentacle_follow::configure(float slack_value, float drag_value, const vector3d& gravity_vector,
                                   entity_handle attach, bool collide, bool write_end_flag) {
  // Negative slack counts as none, and adjust_length relies on the value not being below 0.
  slack = slack_value > 0.0f ? slack_value : 0.0f;
  drag = std::fabs(drag_value);
  attach_entity = attach;
  if (tentacle == nullptr) {
    // Made before it is on a tentacle: the rope waits for the binding.
    pending = pending_setup{1, static_cast<uint8_t>(collide), static_cast<uint8_t>(write_end_flag), gravity_vector};
    return;
  }
  pending.set = 0;
  // The length passed here does not last, since update calls adjust_length before each step.
  init_rope(-1.0f, vector3d(0.0f, 0.0f, 0.0f), write_end_flag, true);
  const uint32_t end_index = tentacle->points.count + 1;
  // Pins the far end as well as the root, so the rope hangs between the two.
  if (end_index < rope->count()) rope->particles[end_index].pinned = 1;
  rope->drag = 5.0f;
  rope->elasticity = 1000.0f;
  rope->gravity = gravity_vector;
  rope->collide = collide ? 1 : 0;
  rope->drag = drag;
  // Done last because it measures the offset from where the end stands now.
  set_attach_entity(attach);
}

void ai_tentacle_follow::on_bound() {
  if (pending.set)
    ai_tentacle_follow::configure(slack, drag, pending.gravity, attach_entity, pending.collide != 0,
                                  pending.write_end != 0);
}

void ai_tentacle_follow::set_follow_drag(float value) {
  drag = value;
  if (rope != nullptr) rope->drag = value;
}

void ai_tentacle_follow::set_attach_entity(entity_handle h) {
  attach_entity = h;
  const vector3d end = tentacle != nullptr ? tentacle->end_position : vector3d(0.0f, 0.0f, 0.0f);
  entity_base* e = entity_base_from_handle(h);
  if (e != nullptr && e->world_po != nullptr) {
    matrix4x4 inverse;
    // Puts the end into the entity's own space, so that update can carry it along with the
    // entity's current matrix. This inverse holds for rotation and translation only. Without a
    // usable entity the world position is kept as it is.
    matrix4x4_orthonormal_inverse(inverse, *e->world_po);
    end_offset = po_transform_point(inverse, end);
  } else {
    end_offset = end;
  }
}

void ai_tentacle_follow::set_attach_entity_offset(entity_handle h, const vector3d& offset) {
  attach_entity = h;
  // Unlike set_attach_entity, takes the offset as given, already in the entity's space.
  end_offset = offset;
}

void ai_tentacle_follow::adjust_length() {
  if (rope == nullptr || tentacle == nullptr || slack < 0.0f) return;
  const uint32_t n = rope->count();
  if (n < 2) return;
  const float d = vector3d_distance(tentacle->get_end_target(), tentacle->get_anchor_position());
  // Spreads the stretched distance over the segments: 10 apart with slack 0.2 and 6 particles
  // gives 12 / 5 = 2.4 each.
  rope->segment_length = d * (slack + 1.0f) / static_cast<float>(n - 1);
}

bool ai_tentacle_follow::update(float dt, bool nested) {
  if (tentacle == nullptr) return true;
  tentacle_state& t = *tentacle;
  entity_base* e = entity_base_from_handle(attach_entity);
  // Done before the rope check, so the end follows its entity even without a rope, and before
  // adjust_length, so the distance is this frame's.
  if (e != nullptr && e->world_po != nullptr) t.end_position = po_transform_point(*e->world_po, end_offset);
  if (rope == nullptr) return true;
  adjust_length();
  const bool done = ai_tentacle_dangle_old::update(dt, nested);
  // The slack engine passes a fixed slack of 1 to follow, so that field says nothing about how
  // taut it is. Its own fraction does, and the adjust_length call above has just refreshed it.
  const float s = get_kind() == ai_tentacle_slack::kind ? static_cast<ai_tentacle_slack*>(this)->slack_fraction : slack;
  if (s <= 0.0001f) t.create_line(t.get_end_target(), nullptr);
  return done;
}

void ai_tentacle_slack::configure(float length, float drag_value, const vector3d& gravity_vector,
                                  entity_handle attach, bool collide, bool write_end_flag) {
  rope_length = length;
  settings[0] = length;
  settings[1] = drag_value;
  gravity = gravity_vector;
  ai_tentacle_follow::configure(1.0f, drag_value, gravity_vector, attach, collide, write_end_flag);
}

void ai_tentacle_slack::set_length(float total) {
  length_setting = total;
  // The rope is not touched here; the next adjust_length turns the new length into a segment
  // length.
  rope_length = total;
}

void ai_tentacle_slack::adjust_length() {
  if (rope == nullptr || tentacle == nullptr) return;
  float l = rope_length;
  const float d = vector3d_distance(tentacle->get_end_target(), tentacle->get_anchor_position());
  // With length 10 and the ends 6 apart the fraction is 0.4. At 12 apart it is 0 and the rope
  // stretches to 12, so it is not shorter than the gap it spans. A length near 0 counts as fully
  // slack, which avoids dividing by it.
  if (d <= l) {
    slack_fraction = l <= 0.0001f ? 1.0f : 1.0f - d / l;
  } else {
    slack_fraction = 0.0f;
    l = d;
  }
  const uint32_t n = rope->count();
  if (l <= 0.0001f)
    rope->segment_length = 0.0f;
  else if (n < 2)
    rope->segment_length = l;
  else
    rope->segment_length = l / static_cast<float>(n - 1);
}

// ---- web curly ----

void ai_tentacle_web_curly::bind(entity_base* e) {
  entity = e;
  // Set before on_bound, which copies both into the rope.
  constants[0] = 100.0f;
  constants[1] = 8000.0f;
  on_bound();
}

void ai_tentacle_web_curly::on_bound() {
  // Needs both the tentacle and the entity, whichever comes first, so the later of the two builds
  // the rope. The rope check keeps a second call from starting over.
  if (tentacle == nullptr || entity == nullptr || rope != nullptr) return;
  init_rope(1.0f, vector3d(0.0f, 0.0f, 0.0f), true, false);
  rope->drag = constants[0];
  rope->elasticity = constants[1];
  // One entry for each control point and one for the end.
  shape.assign(tentacle->points.count + 1, vector3d(0.0f, 0.0f, 0.0f));
  // Has to follow init_rope, which turns feeding on. The points written back are a mix with the
  // curl, and feeding them in again would pull the rope into that shape.
  feed_points = 0;
  blend = 0.0f;
  axis = vector3d(0.0f, 0.0f, 1.0f);
  mode = 0;
}

// Gathers everything at the anchor while the web is not visible. Mode -1 makes the next visible
// update draw a new curl.
void ai_tentacle_web_curly::collapse() {
  mode = -1;
  if (tentacle == nullptr) return;
  tentacle_state& t = *tentacle;
  const vector3d a = t.get_anchor_position();
  for (vector3d& p : shape) p = a;
  for (uint32_t i = 0; i < t.points.count; ++i) t.points[i] = a;
  t.end_position = a;
  if (rope != nullptr)
    for (tentacle_rope_particle& p : rope->particles) {
      // Equal positions and zero velocity and force let the rope start again from rest.
      p.position = p.previous = a;
      p.velocity = p.force = vector3d(0.0f, 0.0f, 0.0f);
    }
}

bool ai_tentacle_web_curly::update(float dt, bool nested) {
  if (tentacle == nullptr) return true;
  tentacle_state& t = *tentacle;
  if (t.tube == nullptr || !t.tube->is_visible_now()) {
    collapse();
    return false;
  }
  vector3d v(0.0f, 0.0f, 0.0f);
  if (physical_interface* pi = find_physical_interface(entity)) pi->get_velocity(v);
  // Clamped to 20 before the blend divides by 25: the curl never quite
  // gives way to the pure rope.
  constexpr float max_speed = 20.0f;
  if (v.length() > max_speed) vector3d_set_length(v, max_speed);
  if (rope != nullptr) {
    // Gravity points against the motion, so the web trails behind: moving at 10 along x gives
    // (-10, -20, 0). Falling straight down at 20 cancels to zero, and the fallback below keeps a
    // direction for the frame built from it.
    vector3d g(-v.x, -20.0f - v.y, -v.z);
    if (g.length() < 0.0001f) g.y = -1.0f;
    rope->gravity = g;
    rope->drag = 5.0f;
    rope->iterations = 16;
  }
  // Leaves the rope's result in the tentacle's points; the last loop mixes the curl into it.
  if (ai_tentacle_dangle_old::update(dt, nested)) return true;

  // The share of the rope in the result: a speed of 10 gives 0.4, and the capped 20 gives 0.8.
  float b = v.length() / 25.0f;
  if (b > 0.9999f) b = 1.0f;
  if ((blend >= 1.0f && b < 1.0f) || mode < 0) {
    static const float weights[3] = {0.33f, 0.33f, 0.33f};
    mode = weighted_random_index(weights, 3);
    if (mode >= 0 && mode <= 2) {
      turns = 1.0f + random_float(2.0f);
      vector3d a(random_float(2.0f) - 1.0f, random_float(2.0f) - 1.0f, random_float(2.0f) - 1.0f);
      // An axis too short to use is the current camera's x axis (the
      // world's x axis while there is no camera).
      if (a.length() < 0.0001f) {
        const matrix4x4* view = ai_world().camera_transform();
        a = view != nullptr ? vector3d(view->m[0][0], view->m[0][1], view->m[0][2]) : vector3d(1.0f, 0.0f, 0.0f);
      }
      a.normalize();
      axis = a;
    }
  }
  blend = b;
  const uint32_t n = t.points.count;
  if (shape.size() != n + 1) shape.resize(n + 1, vector3d(0.0f, 0.0f, 0.0f));
  const vector3d a = t.get_anchor_position();
  if (b < 1.0f && mode >= 0) {
    const vector3d g = rope != nullptr ? rope->gravity : vector3d(0.0f, -1.0f, 0.0f);
    // An axis nearly parallel to gravity gives no usable frame. Gravity cannot be parallel to both
    // z and x, so one of the two replacements works.
    if (vector3d_length_squared(vector3d_cross(axis, g)) < 0.01f) axis = vector3d(0.0f, 0.0f, 1.0f);
    if (vector3d_length_squared(vector3d_cross(axis, g)) < 0.01f) axis = vector3d(1.0f, 0.0f, 0.0f);
    matrix4x4 m;
    m.set_from_facing_up(axis, g, vector3d(0.0f, 0.0f, 0.0f));
    const vector3d x = row(m, 0);
    // Gravity was passed as the up vector, so steps along y run the way the web hangs.
    const vector3d y = row(m, 1);
    const vector3d z = row(m, 2);
    // The next frame starts from this axis, so the curl turns along with gravity and does not jump
    // back to the drawn axis.
    axis = z;
    // Small loops on a straight line. Each cycle takes six entries: one straight, four around a
    // circle of radius 0.1 that starts and ends at s, and one at s to close it. s moves on only at
    // the straight entry.
    if (mode == 0) {
      constexpr int32_t straight_points = 1;
      constexpr int32_t wave_points = 3;
      constexpr float wave_step = 0.1f;
      constexpr float wave_amplitude = 0.1f;
      int32_t c = straight_points - 1;
      int32_t w = 0;
      vector3d s = vector3d_add_scaled(a, y, wave_step);
      for (vector3d& p : shape) {
        if (c < straight_points) {
          ++c;
          p = s;
          s = vector3d_add_scaled(s, y, wave_step);
        } else if (w > wave_points) {
          w = 0;
          c = 0;
          p = s;
        } else {
          const float theta = static_cast<float>(w) / static_cast<float>(wave_points) * two_pi;
          p = vector3d_add(vector3d_add_scaled(s, y, std::sin(theta) * wave_amplitude),
                           vector3d_scale(x, (1.0f - std::cos(theta)) * wave_amplitude));
          ++w;
        }
      }
    } else {
      const float r = mode == 2 ? 0.1f : 0.2f;
      const float count = static_cast<float>(shape.size());
      // Spread over the entries so that the whole web makes turns windings, whatever its number of
      // points.
      const float d_theta = two_pi / count * turns;
      float d_t = 1.0f / (count + 1.0f);
      // Doubled, tt reaches 1 about halfway and then runs back, so mode 1 is thickest in the
      // middle. Mode 2 keeps widening towards the end.
      if (mode == 1) d_t *= 2.0f;
      float theta = 0.0f;
      float tt = 0.0f;
      vector3d s = a;
      for (vector3d& p : shape) {
        theta += d_theta;
        tt += d_t;
        if (mode == 1) {
          if (tt >= 1.0f) {
            tt = 1.0f;
            d_t = -std::fabs(d_t);
          } else if (tt <= 0.0f) {
            tt = 0.0f;
            d_t = std::fabs(d_t);
          }
        }
        s = vector3d_add_scaled(s, y, 0.05f);
        // The radius grows with the square of tt: in mode 2 with 9 entries d_t is 0.1, so the last
        // entry has tt 0.9 and a radius of 0.081.
        const float k = r * tt * tt;
        p = vector3d_add(vector3d_add_scaled(s, x, std::sin(theta) * k), vector3d_scale(z, std::cos(theta) * k));
      }
    }
  }
  // Entry n is the end. At b = 0.4 the result lies 40 % of the way from the curl to the rope; near
  // 0 it is the curl alone, and above 0.9999 the rope's points stay as they are.
  for (uint32_t i = 0; i <= n; ++i) {
    vector3d& target = i < n ? t.points[i] : t.end_position;
    const vector3d& p = shape[i];
    if (b < 0.0001f)
      target = p;
    else if (b <= 0.9999f)
      target = vector3d_add_scaled(p, vector3d_sub(target, p), b);
  }
  return false;
}
