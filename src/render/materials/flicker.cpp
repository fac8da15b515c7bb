/*
 * Animates lights by running trees of nodes that edit a light_instance in place: its time, colour,
 * intensity, ranges, matrices and random state. Loading reads a node with unmash, then post_unmash
 * constructs child nodes and looks up named resources; release_members lets them go. A light
 * reaches its tree through the projector from light_behavior_projector_make, which hands its
 * record to light_behavior_apply and so to the root node. Order inside an ArrayFlicker matters:
 * clock, delay and speed nodes change the time that later siblings turn into a phase, and a
 * negative time stops the rest.
 */
#include "render/materials/flicker.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/math/scalar/fast_math.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/entity_draw/props/seed_temper.h"
#include "render/render_game_services.h"
#include "render/materials/environment_boxes.h"
#include "render/world_data/environment.h"
#include "render/world_data/world_data.h"
#include "resources/packs/record_vector_unmash.h"
#include "resources/packs/resource_context.h"
#include "render/city/world_clock.h"

namespace {

constexpr uint32_t mesh_resource_type = 17;
constexpr uint32_t environment_resource_type = 30;
constexpr uint32_t light_behavior_resource_type = 31;

// The largest float below 1: where a phase that rounded up to 1 is held.
const float phase_below_one = std::bit_cast<float>(0x3F7FFFFFu);

// The nesting of behaviours in the evaluation running on this thread.
thread_local int behaviour_depth = 0;
std::atomic<bool> cycle_reported{false};

// The light's random state one step on, and the draw in [0, 1) it gives.
float random_draw(light_instance& li) {
  // The new state is stored back, so a later random node draws from the next state. The product
  // maps the 32-bit state to a fraction: 0x80000000 gives 0.5.
  li.sort_key = anim_lcg_step(li.sort_key);
  return static_cast<float>(static_cast<double>(li.sort_key) * (1.0 / 4294967296.0));
}

// Float and vector curves: closed while the node loops, open otherwise.
void sample_float(float& out, const BasicFlicker& node, const mash_vector<float>& keys, float t) {
  const int32_t n = static_cast<int32_t>(keys.count);
  if (node.end == 0.0f)
    cyclic_curve_sample_float(out, keys, n, t);
  else
    open_curve_sample_float(out, keys, n, t);
}

void sample_vec3(vector4& out, const BasicFlicker& node, const mash_vector<vector3d>& keys, float t) {
  const int32_t n = static_cast<int32_t>(keys.count);
  if (node.end == 0.0f)
    cyclic_curve_sample_vec3(out, keys, n, t);
  else
    open_curve_sample_vec3(out, keys, n, t);
}

// Row 3 holds the translation, so v is added along the matrix's outer axes and is not turned by
// the upper rows. Callers start v at zero, so v.w changes nothing unless the curve sampler writes
// it.
void add_to_position(matrix4x4& m, const vector4& v) {
  m.m[3][0] += v.x;
  m.m[3][1] += v.y;
  m.m[3][2] += v.z;
  m.m[3][3] += v.w;
}

// The curve gives the angle itself, in radians, not a step to add to the last one. It turns the
// matrix on top of whatever earlier nodes did to it.
void oscillate(const AxisFlicker& node, const mash_vector<float>& keys, matrix4x4& m, const light_instance& li) {
  float angle = 0.0f;
  sample_float(angle, node, keys, flicker_phase(node, li));
  float r[3][3];
  flicker_rotation(r, node.axis, angle);
  flicker_turn_axes(m, r);
}

// One unit of phase is one full turn, so a phase of 0.25 turns the axes by 90 degrees. With a
// nonzero end the phase stops moving, and the turn then holds its last angle.
void spin(const AxisFlicker& node, matrix4x4& m, const light_instance& li) {
  float r[3][3];
  flicker_rotation(r, node.axis, flicker_phase(node, li) * two_pi);
  flicker_turn_axes(m, r);
}

// The count must be read before the elements. Callers pass the node itself as owner, not the owner
// their own unmash was given.
template <class T>
void unmash_keys(mash_vector<T>& keys, mash_info& info, void* owner, uint32_t section) {
  keys.unmash_count(info, owner, section);
  keys.unmash(info, owner, section);
}

// Name 0 means no reference and gives null without a lookup. The result is untyped, so the type
// number passed must match the class the caller casts to.
void* find_resource(uint32_t type, uint32_t name) {
  return name == 0 ? nullptr : resource_get_by_type(nullptr, type, name);
}

}  // namespace

void light_instance_copy(light_instance& to, const light_instance& from) {
  // memcpy on overlapping memory is undefined, so a copy onto itself has to stop here.
  if (&to == &from) return;
  std::memcpy(static_cast<void*>(&to), &from, sizeof(light_instance));
}

// The new seed comes from the source's state, which is left as it was: two copies taken without a
// draw in between start from the same seed. The seed is set after the copy, which would otherwise
// overwrite it.
void light_instance_copy_reseeded(light_instance& to, const light_instance& from) {
  const uint32_t seed = mt_temper(from.sort_key);
  light_instance_copy(to, from);
  to.sort_key = seed;
}

// Turns the light's time into a position in [0, 1) along the node's keys. With end 0 it repeats
// for ever: time * rate of 2.25 gives 0.25, and -0.25 gives 0.75. Otherwise end is the number of
// passes before the phase holds.
float flicker_phase(const BasicFlicker& node, const light_instance& li) {
  float u = li.time * node.rate;
  if (node.end != 0.0f) {
    const float e = static_cast<float>(static_cast<double>(node.end) - 0.0001);
    // The small step below end keeps the held phase at the finish of the last pass. With end 1 and
    // time * rate of 3, u becomes 0.9999; a plain 1 would wrap to phase 0, the first key. The
    // negated test also sends a NaN u to e.
    if (!(e > u)) u = e;
  }
  const double d = static_cast<double>(u);
  float phase = static_cast<float>(d - std::floor(d));
  // An infinite or NaN time leaves no usable fraction, and callers turn the phase into table
  // indices, so it becomes 0.
  if (!std::isfinite(phase)) return 0.0f;
  // A phase a hair below 1 in double rounds up to 1 in float; tables indexed
  // by it would read one past their end.
  if (phase >= 1.0f) phase = phase_below_one;
  return phase;
}

// Builds an axis-angle rotation for row vectors, with the angle in radians. About the axis (0, 0,
// 1) by 90 degrees, row 0 becomes (0, 1, 0) and row 1 (-1, 0, 0). The axis is not normalised here;
// it must have length 1 for the result to be a pure rotation.
void flicker_rotation(float (&r)[3][3], const vector3d& axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle), k = 1.0f - c;
  const float x = axis.x, y = axis.y, z = axis.z;
  r[0][0] = x * x * k + c;
  r[0][1] = x * y * k + z * s;
  r[0][2] = x * z * k - y * s;
  r[1][0] = y * x * k - z * s;
  r[1][1] = y * y * k + c;
  r[1][2] = y * z * k + x * s;
  r[2][0] = z * x * k + y * s;
  r[2][1] = z * y * k - x * s;
  r[2][2] = z * z * k + c;
}

// Multiplies r in front of the three axis rows, so the turn is about the matrix's own axes. Row 3
// is not touched, which keeps the position in place.
void flicker_turn_axes(matrix4x4& m, const float (&r)[3][3]) {
  // The old axes are copied first because each new row mixes all three of them while the loop
  // overwrites m.
  float a[3][3];
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c) a[i][c] = m.m[i][c];
  for (int i = 0; i < 3; ++i) {
    for (int c = 0; c < 3; ++c) m.m[i][c] = r[i][0] * a[0][c] + r[i][1] * a[1][c] + r[i][2] * a[2][c];
    m.m[i][3] = 0.0f;
  }
}

// ---- key-framed nodes ----

void SimpleFlicker::unmash(mash_info& info, void* owner, uint32_t section) { unmash_keys(keys, info, this, section); }
void SimpleFlicker::release_members() { keys.release(); }
// Tints the colour the light already has, so several colour nodes combine by multiplication. The
// key's alpha is ignored and the fourth component is cleared.
void SimpleFlicker::apply(light_instance& li) const {
  key_color c{1.0f, 1.0f, 1.0f, 1.0f};
  const float t = flicker_phase(*this, li);
  const int32_t n = static_cast<int32_t>(keys.count);
  if (end == 0.0f)
    linear_loop_sample_color(c, keys, n, t);
  else
    linear_clamp_sample_color(c, keys, n, t);
  li.colour[0] *= c.r;
  li.colour[1] *= c.g;
  li.colour[2] *= c.b;
  li.colour[3] = 0.0f;
}

void IntensityFlicker::unmash(mash_info& info, void* owner, uint32_t section) { unmash_keys(keys, info, this, section); }
void IntensityFlicker::release_members() { keys.release(); }
// Scales rather than sets: two of these nodes at 0.5 leave a quarter of the intensity.
void IntensityFlicker::apply(light_instance& li) const {
  float f = 1.0f;
  sample_float(f, *this, keys, flicker_phase(*this, li));
  li.intensity *= f;
}

void AttenuationFlicker::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_keys(keys, info, this, section);
}
void AttenuationFlicker::release_members() { keys.release(); }
void AttenuationFlicker::apply(light_instance& li) const {
  key_pair p{1.0f, 1.0f};
  const float t = flicker_phase(*this, li);
  const int32_t n = static_cast<int32_t>(keys.count);
  if (end == 0.0f)
    cubic_loop_sample_pair(p, keys, n, t);
  else
    cubic_clamp_sample_pair(p, keys, n, t);
  li.range[0] *= p.x;
  li.range[1] *= p.y;
}

void SpotFlicker::unmash(mash_info& info, void* owner, uint32_t section) { unmash_keys(keys, info, this, section); }
void SpotFlicker::release_members() { keys.release(); }
// Unlike the colour, intensity and range nodes, this one replaces both spot values, so of several
// in a row the last one decides.
void SpotFlicker::apply(light_instance& li) const {
  key_pair p{0.0f, 1.0f};
  const float t = flicker_phase(*this, li);
  const int32_t n = static_cast<int32_t>(keys.count);
  if (end == 0.0f)
    cubic_loop_sample_pair_array<key_pair>(p, &keys.data, n, t);
  else
    cubic_clamp_sample_pair_array<key_pair>(p, &keys.data, n, t);
  float* spot = light_instance_spot(li);
  spot[0] = p.x;
  spot[1] = p.y;
}

void PositionFlicker::unmash(mash_info& info, void* owner, uint32_t section) { unmash_keys(keys, info, this, section); }
void PositionFlicker::release_members() { keys.release(); }
void PositionFlicker::apply(light_instance& li) const {
  vector4 v(0.0f, 0.0f, 0.0f, 0.0f);
  sample_vec3(v, *this, keys, flicker_phase(*this, li));
  add_to_position(li.world, v);
}

void GoboPathFlicker::unmash(mash_info& info, void* owner, uint32_t section) { unmash_keys(keys, info, this, section); }
void GoboPathFlicker::release_members() { keys.release(); }
// The same movement as PositionFlicker, but applied to the projection matrix, so the light itself
// stays where it is.
void GoboPathFlicker::apply(light_instance& li) const {
  vector4 v(0.0f, 0.0f, 0.0f, 0.0f);
  sample_vec3(v, *this, keys, flicker_phase(*this, li));
  add_to_position(li.projection, v);
}

void OscillateFlicker::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_keys(keys, info, this, section);
}
void OscillateFlicker::release_members() { keys.release(); }
void OscillateFlicker::apply(light_instance& li) const { oscillate(*this, keys, li.world, li); }

void GoboOscillateFlicker::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_keys(keys, info, this, section);
}
void GoboOscillateFlicker::release_members() { keys.release(); }
void GoboOscillateFlicker::apply(light_instance& li) const { oscillate(*this, keys, li.projection, li); }

void GoboAnimationFlicker::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_keys(frames, info, this, section);
  // Written as a negated test so that a NaN count is refused too. Clearing the first count is the
  // mark that makes apply return early.
  if (!(cells[0] >= 1.0f && cells[1] >= 1.0f && cells[2] >= 1.0f)) {
    debug_printf("GoboAnimationFlicker: cell counts %g x %g x %g below 1, the node does nothing\n",
                 static_cast<double>(cells[0]), static_cast<double>(cells[1]), static_cast<double>(cells[2]));
    cells[0] = 0.0f;
  }
}
void GoboAnimationFlicker::release_members() { frames.release(); }
void GoboAnimationFlicker::apply(light_instance& li) const {
  // Refused at load, or built so at run time: no cell to move to.
  if (!(cells[0] >= 1.0f && cells[1] >= 1.0f && cells[2] >= 1.0f)) return;
  const float t = flicker_phase(*this, li);
  // Without a frame list the phase runs straight through frame_count: 8 frames at phase 0.3 give
  // 2.4, so frame 2.
  int64_t frame = static_cast<int64_t>(std::trunc(static_cast<double>(frame_count) * t));
  const uint32_t m = frames.count;
  if (m >= 1 && frames.data != nullptr) {
    // With a list the phase picks an entry and the entry names the frame: 4 entries at phase 0.6
    // give index 2. The cut to m - 1 keeps the index inside the list.
    uint32_t k = static_cast<uint32_t>(static_cast<float>(m) * t);
    if (k > m - 1) k = m - 1;
    frame = frames.data[k];
  }
  float offset[3];
  for (int a = 0; a < 3; ++a) {
    // The float's range is wider than the counts a gobo sheet has.
    const int64_t n = cells[a] < 65536.0f ? static_cast<int64_t>(cells[a]) : 65536;
    // The second modulo brings negative frame numbers into range: with 4 cells, frame -1 gives -1,
    // then 3, then 3.
    offset[a] = static_cast<float>(((frame % n) + n) % n);
  }
  matrix4x4& g = li.projection;
  // The offset is in whole cells, so it has to be added before the scaling below, which turns
  // cells into the sheet's own units.
  for (int a = 0; a < 3; ++a) g.m[3][a] += offset[a];
  for (auto& row : g.m) {
    for (int a = 0; a < 3; ++a) row[a] *= cell_scale[a];
    row[3] *= 0.0f;
  }
}

void GoboIFLFlicker::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_record_vector(textures, info, section);
}
void GoboIFLFlicker::post_unmash() { ifl_frame_list_resolve(textures, true); }
void GoboIFLFlicker::release_members() { ifl_frame_list_resolve(textures, false); }
void GoboIFLFlicker::apply(light_instance& li) const {
  const uint32_t n = textures.count;
  if (n < 1 || textures.data == nullptr) return;
  const float t = flicker_phase(*this, li);
  // The modulo keeps the index below n whatever the float product rounds to.
  const uint32_t k = static_cast<uint32_t>(static_cast<float>(n) * t) % n;
  const ifl_frame* frame = textures.data[k];
  // An empty entry leaves the texture that was set before in place.
  if (frame != nullptr) li.projected = frame->texture;
}

// ---- clocks and turns ----

void AnimationClockFlicker::apply(light_instance& li) const { li.time = world_game_time(); }

// Replaces the time with the light's age. Earlier delay or speed changes to the time are lost, so
// those nodes take effect only after a clock node.
void SpawnClockFlicker::apply(light_instance& li) const {
  li.time = world_game_time() - light_instance_spawn_time(li);
}

void SpinFlicker::apply(light_instance& li) const { spin(*this, li.world, li); }
void GoboSpinFlicker::apply(light_instance& li) const { spin(*this, li.projection, li); }

// A fixed turn that does not depend on time. It adds to the turns made by earlier nodes.
void RotateFlicker::apply(light_instance& li) const {
  float r[3][3];
  flicker_rotation(r, axis, angle);
  flicker_turn_axes(li.world, r);
}

// ---- containers and time steering ----

void ArrayFlicker::unmash(mash_info& info, void* owner, uint32_t section) {
  children.unmash_count(info, this, section);
  children.unmash(info, this, section);
}
void ArrayFlicker::post_unmash() { children.post_unmash_elements(); }
// Children that lie inside the loaded block have their members released here, one by one.
// Ownership is dropped before clear, so that clearing the list does not treat them as its own to
// delete.
void ArrayFlicker::release_members() {
  for (Flicker* child : children)
    if (child != nullptr && children.lies_in_place(child)) child->release_members();
  children.owns_elements = 0;
  children.clear();
}
// The time is tested before each child, not once, because a child can push it below zero. A delay
// of 2 at time 1.5 leaves -0.5, and the children after it are skipped while the changes made by
// those before it stay.
void ArrayFlicker::apply(light_instance& li) const {
  for (const Flicker* child : children) {
    if (li.time < 0.0f) return;
    if (child != nullptr) child->apply(li);
  }
}

void CloneFlicker::unmash(mash_info& info, void* owner, uint32_t section) {
  mash_read_object_pointer<Flicker>(child, info, this, section);
  if (count > max_count) {
    debug_printf("CloneFlicker: %d copies is more than %d, the node does nothing\n", static_cast<int>(count),
                 static_cast<int>(max_count));
    count = 0;
  }
}
void CloneFlicker::post_unmash() {
  // Construction can hand back another address, so the pointer must be replaced by the result.
  if (child != nullptr) child = static_cast<Flicker*>(mash_construct_loaded(child));
}
void CloneFlicker::release_members() {
  if (child != nullptr) child->release_members();
  child = nullptr;
}
// Runs the child on shifted copies of the light. The copies are thrown away, so changes to colour
// or matrices never reach li; what remains is what the child does outside the instance, such as
// the mesh a MeshFlicker submits.
void CloneFlicker::apply(light_instance& li) const {
  if (child == nullptr) return;
  // Holds the limit for a count that was set after loading too. A zero or negative count runs no
  // copy.
  const int32_t n = count < max_count ? count : max_count;
  for (int32_t i = 0; i < n; ++i) {
    light_instance copy;
    light_instance_copy_reseeded(copy, li);
    // With spacing -0.5 and time 1, copies 0 to 2 run at 1, 0.5 and 0; copy 3 would be at -0.5 and
    // is skipped.
    copy.time += static_cast<float>(i) * spacing;
    if (copy.time >= 0.0f) child->apply(copy);
  }
}

// Shifts the start by a drawn amount between min and max. If that takes the time below zero, an
// enclosing ArrayFlicker runs no further child.
void RandomDelayFlicker::apply(light_instance& li) const {
  const float r = random_draw(li);
  li.time -= min + (max - min) * r;
}

// Scales the time by a drawn factor: min 0.5, max 1.5 and a draw of 0.5 leave it unchanged.
void RandomSpeedFlicker::apply(light_instance& li) const {
  const float r = random_draw(li);
  li.time *= min + (max - min) * r;
}

// ---- references ----

void LightBehavior::unmash(mash_info& info, void* owner, uint32_t section) {
  mash_read_object_pointer<Flicker>(root, info, this, section);
}
void LightBehavior::post_unmash() {
  name = 0;
  if (root != nullptr) root = static_cast<Flicker*>(mash_construct_loaded(root));
}
void LightBehavior::release_members() {
  if (root != nullptr) root->release_members();
  root = nullptr;
}

// The common entry to a behaviour's tree, for projectors and for LightBehaviorFlicker nodes alike.
// A light whose time is still negative has not started, and is left unchanged.
void light_behavior_apply(const LightBehavior& behaviour, light_instance& li) {
  if (li.time < 0.0f || behaviour.root == nullptr) return;
  if (behaviour_depth >= light_behavior_max_depth) {
    // Behaviours that name each other in a ring: stop here rather than run
    // out of stack. Said once; the data does not change while it is loaded.
    if (!cycle_reported.exchange(true))
      debug_printf("LightBehaviorFlicker: behaviours nested deeper than %d, stopped (a cycle?)\n",
                   light_behavior_max_depth);
    return;
  }
  // Counts nested behaviours, not nodes. The count is per thread, so lights evaluated in parallel
  // do not use up each other's depth.
  ++behaviour_depth;
  behaviour.root->apply(li);
  --behaviour_depth;
}

void light_behavior_projector::apply(light_render_record& record) {
  if (behaviour != nullptr) light_behavior_apply(*behaviour, record);
}

namespace {

std::atomic<uint32_t> flickered_lights{0};

// What a light's projector slot points at: the projector and its target in
// one block, with the mark that the light has been counted.
struct light_behavior_link final : light_projector_target {
  light_projector projector;
  const LightBehavior* behaviour;
  std::atomic<bool> counted{false};

  void apply(light_render_record& record) override {
    if (behaviour == nullptr || record.time < 0.0f || behaviour->root == nullptr) return;
    // The plain load comes first so that a light already counted costs no atomic write on later
    // calls. The exchange then lets just one of several threads add the light to the total.
    if (!counted.load(std::memory_order_relaxed) && !counted.exchange(true)) ++flickered_lights;
    light_behavior_apply(*behaviour, record);
  }
};

}  // namespace

// Returns null when there is no behaviour to run, so the caller must expect it. Otherwise the
// result points inside a larger heap block and has to be given back through
// light_behavior_projector_free; deleting the projector directly would free the wrong address.
light_projector* light_behavior_projector_make(uint32_t behaviour_name, const char* light_name) {
  if (behaviour_name == 0) return nullptr;
  const auto* behaviour = static_cast<const LightBehavior*>(find_resource(light_behavior_resource_type, behaviour_name));
  if (behaviour == nullptr) {
    debug_printf("qn3_light \"%s\": light behaviour %08x is not loaded; the light is not animated\n",
                 light_name != nullptr ? light_name : "", behaviour_name);
    return nullptr;
  }
  auto* link = new light_behavior_link;
  // The projector's target points back at its own block, which is how the free function finds what
  // to delete.
  link->projector = light_projector{behaviour_name, link};
  link->behaviour = behaviour;
  return &link->projector;
}

// Accepts only projectors from light_behavior_projector_make, since the target is cast to the link
// type without a check.
void light_behavior_projector_free(light_projector* projector) {
  if (projector == nullptr) return;
  delete static_cast<light_behavior_link*>(projector->target);
}

// A running total of lights whose behaviour has run at least once; freeing a projector does not
// lower it.
uint32_t lights_flickered() { return flickered_lights.load(); }

// The behaviour is looked up once and only borrowed. If it is not loaded at this point the pointer
// stays null and the node does nothing.
void LightBehaviorFlicker::post_unmash() {
  behaviour = static_cast<const LightBehavior*>(find_resource(light_behavior_resource_type, behaviour_name));
}
void LightBehaviorFlicker::release_members() { behaviour = nullptr; }
void LightBehaviorFlicker::apply(light_instance& li) const {
  if (behaviour != nullptr) light_behavior_apply(*behaviour, li);
}

// Multiplies the light's colour by an ambient colour blended between two day keys, two height
// bands and the two halves of a grid.
void environment_flicker_ambient(const environment_ambient& env, float mix, light_instance& li) {
  const uint32_t count = env.key_count;
  if (count == 0 || env.grids == nullptr) return;
  // 86400 units of time make one pass through the day keys. With 4 keys, time 32400 gives f =
  // 0.375 and x = 1.5: halfway between keys 1 and 2.
  const float day = static_cast<float>(static_cast<double>(li.time) * 1.1574074051168282e-05);
  const float f = static_cast<float>(static_cast<double>(day) - std::floor(static_cast<double>(day)));
  const float x = f * static_cast<float>(count);
  const uint32_t k = std::isfinite(x) && x > 0.0f ? static_cast<uint32_t>(x) : 0;
  // The second key wraps, so the last key blends back into the first.
  const uint32_t k0 = k % count, k1 = (k + 1) % count;
  const float fk = x - static_cast<float>(k0);
  const vector4* g0 = env.grids[k0];
  const vector4* g1 = env.grids[k1];
  if (g0 == nullptr || g1 == nullptr) return;  // a day key without its grid

  const float px = li.world.m[3][0], py = li.world.m[3][1], pz = li.world.m[3][2];
  const float h = env.plane[1] * py + env.plane[0] * px + env.plane[2] * pz + env.plane[3];
  // The height is limited before the cast because converting a float outside the integer's range
  // is undefined.
  const int32_t hb = std::isfinite(h) ? static_cast<int32_t>(std::fmax(std::fmin(h, 1e6f), -1e6f)) : 0;
  const int32_t b0 = hb < 0 ? 0 : (hb > 7 ? 7 : hb);
  const int32_t b1 = hb + 1 < 0 ? 0 : (hb + 1 > 7 ? 7 : hb + 1);
  // At height 2.25 the bands are 2 and 3 with fh = 0.25. At 9.5 both bands are 7, and the weights
  // 1 - 2.5 and 2.5 still add up to 1, so the top band's colour holds.
  const float fh = h - static_cast<float>(b0);

  const float w00 = (1.0f - fk) * (1.0f - fh), w10 = fk * (1.0f - fh);
  const float w01 = (1.0f - fk) * fh, w11 = fk * fh;
  for (int c = 0; c < 3; ++c) {
    float v[2];
    for (int s = 0; s < 2; ++s) {
      // Colours 0 to 7 of a grid are the bands of the first set, 8 to 15 those of the second; mix
      // weighs the first against the second.
      const int lo = s * 8;
      v[s] = w00 * (&g0[lo + b0].x)[c] + w10 * (&g1[lo + b0].x)[c] + w01 * (&g0[lo + b1].x)[c] +
             w11 * (&g1[lo + b1].x)[c];
    }
    li.colour[c] *= v[0] * mix + v[1] * (1.0f - mix);
  }
  li.colour[3] = 0.0f;
}

// Fills a view that points into the environment's own records, so it must not outlive the
// environment. The asserts tie the casts to the record size and field offset they rely on.
bool environment_ambient_of(const Environment& environment, environment_ambient& out) {
  // The colour key records are the ambient grids (16 colours, 256 bytes
  // each); the four values at 24 are the gradient plane.
  static_assert(sizeof(plain_bytes<256>) == 16 * sizeof(vector4));
  static_assert(offsetof(Environment, plain24) == 24);
  out.grids = reinterpret_cast<const vector4* const*>(environment.records.data);
  out.key_count = environment.records.data != nullptr ? environment.records.count : 0;
  std::memcpy(out.plane, environment.plain24, sizeof out.plane);
  return true;
}

void EnvironmentFlicker::post_unmash() {
  environment = static_cast<const Environment*>(find_resource(environment_resource_type, environment_name));
  environment_ambient ambient;
  // An environment without keys is dropped at load, which reports it once instead of leaving apply
  // to find it empty on each call.
  if (environment != nullptr && environment_ambient_of(*environment, ambient) && ambient.key_count == 0) {
    debug_printf("EnvironmentFlicker: environment %08X has no day keys, the node does nothing\n", environment_name);
    environment = nullptr;
  }
}
void EnvironmentFlicker::release_members() { environment = nullptr; }
void EnvironmentFlicker::apply(light_instance& li) const {
  environment_ambient ambient;
  if (environment == nullptr || !environment_ambient_of(*environment, ambient)) return;
  environment_flicker_ambient(ambient, mix, li);
}

namespace {
std::atomic<uint32_t> g_flicker_meshes{0};
std::atomic<uint32_t> g_flicker_meshes_in_region{0};
}  // namespace

mesh_flicker_counts mesh_flicker_counts_get() {
  return {g_flicker_meshes.load(std::memory_order_relaxed), g_flicker_meshes_in_region.load(std::memory_order_relaxed)};
}

void MeshFlicker::post_unmash() { mesh = static_cast<nglMesh*>(find_resource(mesh_resource_type, mesh_name)); }
void MeshFlicker::release_members() { mesh = nullptr; }
void MeshFlicker::apply(light_instance& li) const {
  // The random state moves on even when the mesh is missing, so the draws of later nodes do not
  // depend on whether it is loaded.
  li.sort_key = anim_lcg_step(li.sort_key);
  if (mesh == nullptr) return;  // its mesh is not loaded: nothing to draw
  // The environment at the light in its region: a light container submits
  // its light with its render region entry; an environment's own lights
  // have none, and take the global environment. Asked before the render-list
  // lock, since another thread may hold that lock while it waits for the
  // record a build here would fill.
  region* r = li.argument != 0 ? reinterpret_cast<const visible_region_record*>(li.argument)->reg : nullptr;
  const vector3d at(li.world.m[3][0], li.world.m[3][1], li.world.m[3][2]);
  environment_state* environment = environment_record_at(r, at);
  // The arena and the scene's lists are shared with the other threads that
  // build frame records.
  recursive_lock_guard guard(&render_list_lock);
  mesh_instance_params* params = frame_ptr_list_alloc();
  if (params == nullptr) return;  // the arena reported its overflow
  mesh_params_set_ptr(params, mesh_param.lights, environment);
  // Gives the mesh the state just stepped, so clones or lights with different states pass
  // different seeds.
  mesh_params_set(params, mesh_param.seed, li.sort_key);
  nglListAddMesh(mesh, li.world, nullptr, instance_holder(params), 0);
  // Relaxed order is enough because these are plain totals that guard no other data. Only meshes
  // that were really submitted are counted.
  g_flicker_meshes.fetch_add(1, std::memory_order_relaxed);
  if (r != nullptr) g_flicker_meshes_in_region.fetch_add(1, std::memory_order_relaxed);
}

// Whatever handle value came in with the loaded data is discarded.
void TrajectoriesFlicker::post_unmash() { handle = 0; }

// Binds the node classes. LightBehavior, which holds a tree's root, is not among them.
void bind_flicker_mash_classes() {
  mash_bind_class<SimpleFlicker>();
  mash_bind_class<IntensityFlicker>();
  mash_bind_class<AttenuationFlicker>();
  mash_bind_class<SpotFlicker>();
  mash_bind_class<PositionFlicker>();
  mash_bind_class<GoboPathFlicker>();
  mash_bind_class<OscillateFlicker>();
  mash_bind_class<GoboOscillateFlicker>();
  mash_bind_class<GoboAnimationFlicker>();
  mash_bind_class<GoboIFLFlicker>();
  mash_bind_class<AnimationClockFlicker>();
  mash_bind_class<SpawnClockFlicker>();
  mash_bind_class<SpinFlicker>();
  mash_bind_class<GoboSpinFlicker>();
  mash_bind_class<RotateFlicker>();
  mash_bind_class<ArrayFlicker>();
  mash_bind_class<CloneFlicker>();
  mash_bind_class<RandomDelayFlicker>();
  mash_bind_class<RandomSpeedFlicker>();
  mash_bind_class<LightBehaviorFlicker>();
  mash_bind_class<EnvironmentFlicker>();
  mash_bind_class<MeshFlicker>();
  mash_bind_class<TrajectoriesFlicker>();
}
