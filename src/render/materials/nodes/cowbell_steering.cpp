/*
 * Nodes steer a material animation by changing one shared CowbellState (time, selectors, seed,
 * matrices) or by choosing which children run on it, while the sources turn that state or the
 * camera into a single float. A tree is read by unmash, completed by post_unmash, evaluated by
 * apply and let go by release_members, and containers pass these steps on to their children. Since
 * siblings share the state, what one writes is seen by those after it, unless the parent puts it
 * back as CowbellBySomething and the pivots do.
 */
#include "render/materials/nodes/cowbell_steering.h"
#include "render/render_game_services.h"

#include <cmath>

#include "render/entity_draw/camera_render_globals.h"
#include "resources/mash/mash_object.h"
#include "resources/packs/resource_context.h"
#include "render/city/world_clock.h"


namespace {

// The resource type of animation files.
constexpr uint32_t cowbell_file_type = 36;

// The result points into the state itself, so callers read or write the selector in place. Null
// for an unknown target is a normal answer that each caller handles.
uint32_t* selector_slot(CowbellState& state, uint32_t target) {
  switch (target) {
    case cowbell_target_variation:
      return &state.variation;
    case cowbell_target_variation_copy:
      return &state.variation_copy;
    case cowbell_target_mode:
      return &state.mode;
    default:
      return nullptr;
  }
}

void apply_child(const mash_ptr_vector<Cowbell>& children, uint32_t key, CowbellState& state) {
  // An empty vector has to be caught before the modulo below, which would divide by zero.
  if (children.count == 0 || children.data == nullptr) return;
  // Key 7 over three children picks slot 1. An empty slot runs nothing; no neighbour takes its
  // place.
  if (const Cowbell* child = children.data[key % children.count]) child->apply(state);
}

void read_children(mash_ptr_vector<Cowbell>& children, mash_info& info, void* owner, uint32_t section) {
  children.unmash_count(info, owner, section);
  children.unmash(info, owner, section);
}

// Whatever each child took outside the pack, then the vector itself.
void release_children(mash_ptr_vector<Cowbell>& children) {
  // The children go first, because after clear the vector no longer leads to them.
  if (children.data != nullptr)
    for (uint32_t i = 0; i < children.count; ++i)
      if (children.data[i] != nullptr) children.data[i]->release_members();
  children.clear();
}

// Takes the pointer by reference so that the node's own member becomes null and a second release
// finds nothing. The child is not deleted here.
template <class T>
void release_child(T*& child) {
  if (child != nullptr) child->release_members();
  child = nullptr;
}

// Puts the state's time back when the child's evaluation is left, however
// it is left.
struct saved_time {
  // A reference, so the destructor writes into the caller's state, while time below is a copy
  // taken on construction.
  CowbellState& state;
  float time;
  ~saved_time() { state.time = time; }
};

}  // namespace

void CowbellMode::apply(CowbellState& state) const { state.mode = value; }

void CowbellVariation::apply(CowbellState& state) const {
  if (uint32_t* s = selector_slot(state, target)) *s = value;
}

void CowbellRandomVariation::apply(CowbellState& state) const {
  // The draw happens only inside the if, so a node with an unknown target does not shift the
  // values that later random nodes get.
  if (uint32_t* s = selector_slot(state, target)) *s = cowbell_lcg_next(state.seed);
}

void CowbellRandomDelay::apply(CowbellState& state) const {
  // Each evaluation takes one draw. Seed 0 with the range 2 to 6 draws 12345 / 2^32, a delay just
  // above 2.
  state.time = state.time + cowbell_random_range(state.seed, min, max);
}

void CowbellRandomSpeed::apply(CowbellState& state) const {
  // Scales whatever earlier nodes left in time: 10 with a delay of -3 and then a speed of 2 gives
  // 14, the other way round 17.
  state.time = state.time * cowbell_random_range(state.seed, min, max);
}

// Replaces the time outright, so delays and speeds applied before this node are lost.
void CowbellRealtime::apply(CowbellState& state) const { state.time = world_game_time(); }

void CowbellFourFamilies::apply(CowbellState& state) const {
  // The modulo keeps the shift below 32, as a wider shift of a 32-bit value is undefined. Index 6
  // shifts by 48 % 32 = 16, the same byte as index 2. The other bytes are gone afterwards for
  // later nodes.
  state.variation = (state.variation >> ((index * 8u) % 32u)) & 255u;
}

void CowbellEightFamilies::apply(CowbellState& state) const {
  // Index 9 shifts by 36 % 32 = 4, so 0x00AB12CD becomes 0xC.
  state.variation = (state.variation >> ((index * 4u) % 32u)) & 15u;
}

// The node passes itself on as the owner of its children, not the owner it was given; the other
// containers do the same.
void CowbellArray::unmash(mash_info& info, void* owner, uint32_t section) { read_children(children, info, this, section); }
void CowbellArray::post_unmash() { children.post_unmash_elements(); }
void CowbellArray::release_members() { release_children(children); }
void CowbellArray::apply(CowbellState& state) const {
  if (children.data == nullptr) return;
  for (uint32_t i = 0; i < children.count; ++i)
    if (const Cowbell* child = children.data[i]) child->apply(state);
}

void CowbellArrayByMode::unmash(mash_info& info, void* owner, uint32_t section) {
  read_children(children, info, this, section);
}
void CowbellArrayByMode::post_unmash() { children.post_unmash_elements(); }
void CowbellArrayByMode::release_members() { release_children(children); }
void CowbellArrayByMode::apply(CowbellState& state) const { apply_child(children, state.mode, state); }

void CowbellArrayByVariation::unmash(mash_info& info, void* owner, uint32_t section) {
  read_children(children, info, this, section);
}
void CowbellArrayByVariation::post_unmash() { children.post_unmash_elements(); }
void CowbellArrayByVariation::release_members() { release_children(children); }
void CowbellArrayByVariation::apply(CowbellState& state) const {
  const uint32_t* s = selector_slot(state, selector);
  // The key is copied before the child runs, so the child may overwrite the very selector that
  // chose it.
  apply_child(children, s != nullptr ? *s : 0u, state);
}

void CowbellBySomething::unmash(mash_info& info, void* owner, uint32_t section) {
  // The source lies before the child in the data, so these two reads cannot be swapped.
  mash_read_object_pointer<CowbellBy>(source, info, this, section);
  mash_read_object_pointer<Cowbell>(child, info, this, section);
}
void CowbellBySomething::post_unmash() {
  cowbell_child_post_unmash(source);
  cowbell_child_post_unmash(child);
}
void CowbellBySomething::release_members() {
  release_child(source);
  release_child(child);
}
void CowbellBySomething::apply(CowbellState& state) const {
  if (source == nullptr || child == nullptr) return;
  const float value = source->apply(state);
  // Restores the time on return and on an exception alike. Only the time is put back: a selector
  // or seed the child changes stays changed.
  saved_time keep{state, state.time};
  state.time = value;
  child->apply(state);
}

void CowbellCowbell::post_unmash() {
  file = file_name != 0 ? static_cast<const CowbellFile*>(resource_get_by_type(nullptr, cowbell_file_type, file_name))
                        : nullptr;
}
// Only the reference is dropped; the included file itself is not released from here.
void CowbellCowbell::release_members() { file = nullptr; }
void CowbellCowbell::apply(CowbellState& state) const { cowbell_file_apply(file, state); }

void CowbellPivot::unmash(mash_info& info, void* owner, uint32_t section) {
  mash_read_object_pointer<Cowbell>(child, info, this, section);
}
void CowbellPivot::post_unmash() { cowbell_child_post_unmash(child); }
void CowbellPivot::release_members() { release_child(child); }
void CowbellPivot::apply(CowbellState& state) const {
  if (child == nullptr) return;
  // The pivot as the object matrix places it, all four columns.
  const float(&m)[4][4] = state.object_matrix.m;
  // Computed once, before the child runs, and used for both shifts. With pivot (1, 2, 3) and an
  // object moved to x = 10, p is (11, 2, 3, 1) and the translation row becomes (-1, -2, -3, 0). A
  // child that doubles the first three columns makes it (-2, -4, -6, 0), and adding p back gives
  // (9, -2, -3, 1), which leaves the pivot at (11, 2, 3).
  float p[4];
  for (int c = 0; c < 4; ++c) p[c] = pivot[0] * m[0][c] + pivot[1] * m[1][c] + pivot[2] * m[2][c] + m[3][c];
  for (int c = 0; c < 4; ++c) state.object_matrix.m[3][c] -= p[c];
  child->apply(state);
  for (int c = 0; c < 4; ++c) state.object_matrix.m[3][c] += p[c];
}

void CowbellTexcoordPivot::unmash(mash_info& info, void* owner, uint32_t section) {
  mash_read_object_pointer<Cowbell>(child, info, this, section);
}
void CowbellTexcoordPivot::post_unmash() { cowbell_child_post_unmash(child); }
void CowbellTexcoordPivot::release_members() { release_child(child); }
void CowbellTexcoordPivot::apply(CowbellState& state) const {
  if (child == nullptr) return;
  // Unlike CowbellPivot, this subtracts the pivot as it stands, without placing it by the current
  // matrix, and leaves the fourth column alone.
  for (int c = 0; c < 3; ++c) state.texture_transform.m[3][c] -= pivot[c];
  child->apply(state);
  for (int c = 0; c < 3; ++c) state.texture_transform.m[3][c] += pivot[c];
}

float CowbellByConstant::apply(const CowbellState&) const { return value; }

float CowbellByDistance::apply(const CowbellState& state) const {
  const vector3d eye = camera_position();
  const float(&at)[4] = state.local_to_world.m[3];
  const float dx = at[0] - eye.x, dy = at[1] - eye.y, dz = at[2] - eye.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float CowbellByAltitude::apply(const CowbellState& state) const { return state.local_to_world.m[3][1]; }

float CowbellByVariation::apply(const CowbellState& state) const {
  // Without the signed step 0xFFFFFFFE would become about 4.29e9 instead of -2.
  return static_cast<float>(static_cast<int32_t>(state.variation));
}

// Each node and source class of the header has its line here, so a new class needs one too.
void bind_cowbell_steering_mash_classes() {
  mash_bind_class<CowbellMode>();
  mash_bind_class<CowbellVariation>();
  mash_bind_class<CowbellRandomVariation>();
  mash_bind_class<CowbellRandomDelay>();
  mash_bind_class<CowbellRandomSpeed>();
  mash_bind_class<CowbellRealtime>();
  mash_bind_class<CowbellFourFamilies>();
  mash_bind_class<CowbellEightFamilies>();
  mash_bind_class<CowbellArray>();
  mash_bind_class<CowbellArrayByMode>();
  mash_bind_class<CowbellArrayByVariation>();
  mash_bind_class<CowbellBySomething>();
  mash_bind_class<CowbellCowbell>();
  mash_bind_class<CowbellPivot>();
  mash_bind_class<CowbellTexcoordPivot>();
  mash_bind_class<CowbellByConstant>();
  mash_bind_class<CowbellByDistance>();
  mash_bind_class<CowbellByAltitude>();
  mash_bind_class<CowbellByVariation>();
}
