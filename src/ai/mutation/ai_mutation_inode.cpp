/*
 * Keeps sorted lists of scale and translation records for an actor's bones and applies them to the
 * pose in the post-frame pass. The setters find or create a record by the bone's name key, and the
 * pass steps its channels and edits the bone matrices it is bound to. Those bindings point into
 * the current owner's skeleton, so set_owner looks them up again from the keys. Switching a
 * translation between offset and world position needs the bone's place with and without the edits,
 * which is worked out on the live pose and then undone.
 */
#include "ai/mutation/ai_mutation_inode.h"

#include <algorithm>
#include <new>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/als_inode.h"
#include "ai/mutation/mutation_bone_anims.h"
#include "anim/als/definition/als_blends.h"
#include "anim/als/frame/als_frame_registry.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"
#include "resources/mash/mash_info.h"

namespace {

// The list's count, slots and fixed-size records from the stream, in place.
template <class T>
void unmash_list(mash_ptr_vector<T>& list, mash_info& info, uint32_t section) {
  // A count that cannot be read is taken as 0, which leaves the list empty.
  const uint8_t* count_word = info.take(section, 4, 4);
  uint32_t count = count_word != nullptr ? *reinterpret_cast<const uint32_t*>(count_word) : 0;
  list.owns_elements = 1;
  list.data = mash_ptr_slots_unmash<T>(info, section, count,
                                       [&] { return reinterpret_cast<T*>(info.take(section, 4, sizeof(T))); });
  list.count = count;
  list.capacity = count;
  // Has to follow the slots and records, because here() has then moved past them: the extent runs
  // from the list's own header to the end of what it read.
  list.in_place_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) -
                                               reinterpret_cast<uintptr_t>(&list));
}

template <class T>
T* find_record(const mash_ptr_vector<T>& list, uint32_t name) {
  uint32_t index = 0;
  // Bisection works on a list in key order alone. add_record sorts after each insertion, but
  // unmash_list sorts nothing itself, so stored records have to arrive in order.
  if (!sorted_ptr_find(&name, reinterpret_cast<void* const*>(list.data), list.count, &index)) return nullptr;
  return list.data[index];
}

// Makes a record on the heap, binds it to the member and sorts it in. On failure the list is as
// before and the result is null. The sort moves the pointers and not the records, so record
// pointers held elsewhere stay good.
template <class T>
T* add_record(mash_ptr_vector<T>& list, conglomerate* g, int16_t member, uint32_t key) {
  T* record = new (std::nothrow) T();
  if (record == nullptr) return nullptr;
  record->head.bind(g, static_cast<uint16_t>(member));
  record->head.key = key;
  if (list.push_back(record) == nullptr) {
    delete record;
    return nullptr;
  }
  std::sort(list.begin(), list.end(), [](const T* a, const T* b) {
    // The compare function takes the addresses of two list slots, in the manner of qsort, hence
    // the local copies whose addresses are passed.
    const void* pa = a;
    const void* pb = b;
    return mutation_record_key_compare(&pa, &pb) < 0;
  });
  return record;
}

// v times the transpose of m's three axis rows: the rotation of the
// orthonormal inverse, taken as it is also of rows that carry a scale.
vector3d times_inverse_rotation(const vector3d& v, const matrix4x4& m) {
  return {v.x * m.m[0][0] + v.y * m.m[0][1] + v.z * m.m[0][2], v.x * m.m[1][0] + v.y * m.m[1][1] + v.z * m.m[1][2],
          v.x * m.m[2][0] + v.y * m.m[2][1] + v.z * m.m[2][2]};
}

vector3d world_point(const vector3d& p, const matrix4x4& w) { return po_transform_point(w, p); }

// A new record's base, with its output resting there; an existing record's
// animation keeps running around the new base.
template <class R>
void set_record_base(R& r, const vector3d& base, bool made) {
  r.set_bases(base);
  if (!made) return;
  for (mutation_channel& c : r.channels) {
    c.value = c.base;
    c.phase = 0.0f;
  }
}

// With keep the animated value becomes the base; then the animation rests.
template <class R>
void stop_record_anim(R* r, bool keep) {
  if (r == nullptr) return;
  // The values have to be read before the animation is reset. A bone with base 1 that is at 1.3 in
  // its swing keeps 1.3 as its new base; without keep it goes back to 1.
  if (keep) r->set_bases(r->values());
  r->reset_animation();
}

// The bone matrices kept aside for the length of a call that edits them.
struct saved_pose {
  explicit saved_pose(const conglomerate& g)
      : matrices(g.bone_matrices.data, g.bone_matrices.data + g.bone_matrices.count) {}
  // Writes into the same array instead of replacing it, so the records' bone pointers stay valid.
  // The number of matrices must not change between saving and restoring.
  void restore(conglomerate& g) const { std::copy(matrices.begin(), matrices.end(), g.bone_matrices.data); }
  std::vector<matrix4x4> matrices;
};

}  // namespace

ai_mutation_inode::ai_mutation_inode() : info_node() {
  source_entity = 0;
  als::init_owned_vector(scale_records);
  als::init_owned_vector(trans_records);
  als::init_owned_vector(morph_entries);
  plane_point = vector3d(0, 0, 0);
  plane_normal = vector3d(0, 0, 0);
  blend_weight = 0.5f;
  enabled = 1;
  mirror = 0;
  pad_142[0] = pad_142[1] = 0;
}

void ai_mutation_inode::post_unmash() {
  info_node::post_unmash();
  // Matrix pointers in a stored image mean nothing in this run. The records stay unbound until
  // set_owner finds their bones.
  for (mutation_scale_record* r : scale_records) r->head.unbind();
  for (mutation_trans_record* r : trans_records) r->head.unbind();
  for (mutation_morph_entry* r : morph_entries) r->head.unbind();
  source_entity = 0;
  mirror = 0;
  blend_weight = 0.5f;
}

void ai_mutation_inode::release_members() {
  scale_records.clear();
  trans_records.clear();
  morph_entries.clear();
  info_node::release_members();
}

void ai_mutation_inode::unmash(mash_info& info, void* owner_object, uint32_t section) {
  info_node::unmash(info, owner_object, section);
  const uint8_t* enabled_byte = info.take(section, 1, 1);
  // Without this byte the module counts as disabled, unlike a constructed one, which starts
  // enabled.
  enabled = enabled_byte != nullptr ? *enabled_byte : 0;
  unmash_list(scale_records, info, section);
  unmash_list(trans_records, info, section);
  unmash_list(morph_entries, info, section);
}

conglomerate* ai_mutation_inode::actor_conglomerate() const { return as_conglomerate(get_actor()); }

void ai_mutation_inode::set_owner(ai_core* core) {
  info_node::set_owner(core);
  conglomerate* g = actor_conglomerate();
  auto rebind = [g](mutation_record& head) {
    if (g == nullptr) {
      head.unbind();
      return;
    }
    // The index is looked up anew because the same key may sit at another index in another
    // skeleton. A bone the skeleton lacks gives member_index_none, and the record then ends up
    // unbound but stays in the list for a later owner.
    head.bind(g, static_cast<uint16_t>(g->find_member_index(head.key)));
  };
  for (mutation_scale_record* r : scale_records) rebind(r->head);
  for (mutation_trans_record* r : trans_records) rebind(r->head);
  for (mutation_morph_entry* r : morph_entries) {
    rebind(r->head);
    // Stored morph scales may be zero or negative; clamping lifts them to a small positive number,
    // for example -2 to 0.0001.
    r->clamp_scales();
  }
}

void ai_mutation_inode::post_frame_advance(float dt) {
  // Marked before the early returns, so the pass counts as run for a disabled or culled actor too.
  // The position helpers below choose their method by this mark.
  mutation_pass_mark();
  actor* a = get_actor();
  if (enabled == 0 || a == nullptr) return;
  if (a->is_culled()) return;
  a->set_render_scale(vector3d(1, 1, 1));
  conglomerate* g = as_conglomerate(a);
  // Records that carry descendants act before those of one bone, so that a
  // bone scaled alone is not dragged by its parent's edit afterwards.
  for (mutation_scale_record* r : scale_records) {
    if (r->child_mode == 0) continue;
    r->step_channels(dt);
    r->apply(g);
  }
  for (mutation_scale_record* r : scale_records) {
    if (r->child_mode != 0) continue;
    r->step_channels(dt);
    r->apply(g);
  }
  // Translations come after both scale rounds, so that no scale edit shifts a bone again once its
  // record has placed it.
  for (mutation_trans_record* r : trans_records) {
    r->step_channels(dt);
    r->apply(g);
  }
  // Has to come last: attached entities take their transforms from the bones, which have now
  // reached their final place for the frame.
  if (g != nullptr) g->refresh_member_transforms();
}

mutation_scale_record* ai_mutation_inode::find_scale_record(uint32_t name) const {
  return find_record(scale_records, name);
}

mutation_trans_record* ai_mutation_inode::find_trans_record(uint32_t name) const {
  return find_record(trans_records, name);
}

uint32_t ai_mutation_inode::member_key(int16_t member) const {
  const conglomerate* g = actor_conglomerate();
  // The name is read straight through the returned pointer, so member has to be a valid index of
  // this actor. Without a conglomerate the key is 0.
  return g != nullptr ? *g->get_member_name(member) : 0u;
}

// Sets made to true before the insertion is known to have worked, so callers test the returned
// pointer first and read made afterwards.
mutation_scale_record* ai_mutation_inode::scale_record_for(int16_t member, bool* made) {
  const uint32_t key = member_key(member);
  *made = false;
  if (mutation_scale_record* r = find_scale_record(key)) return r;
  *made = true;
  return add_record(scale_records, actor_conglomerate(), member, key);
}

mutation_trans_record* ai_mutation_inode::trans_record_for(int16_t member, bool* made) {
  const uint32_t key = member_key(member);
  *made = false;
  if (mutation_trans_record* r = find_trans_record(key)) return r;
  *made = true;
  return add_record(trans_records, actor_conglomerate(), member, key);
}

void ai_mutation_inode::set_scale(int16_t member, const vector3d& scale, int32_t child_mode) {
  bool made = false;
  mutation_scale_record* r = scale_record_for(member, &made);
  if (r == nullptr) return;
  set_record_base(*r, scale, made);
  // A new record given mutation_keep_child_mode stays at the mode it was constructed with.
  if (child_mode != mutation_keep_child_mode) r->child_mode = static_cast<uint32_t>(child_mode);
}

void ai_mutation_inode::set_scale_anim(int16_t member, const vector3d& amplitude, float duration, bool loop,
                                       int32_t child_mode) {
  bool made = false;
  mutation_scale_record* r = scale_record_for(member, &made);
  if (r == nullptr) return;
  if (child_mode != mutation_keep_child_mode) r->child_mode = static_cast<uint32_t>(child_mode);
  // The base is left alone, so the bone swings around the scale set earlier, or around the default
  // one if the record is new.
  r->set_anim(amplitude, duration, loop);
}

void ai_mutation_inode::stop_scale_anim(int16_t member, bool keep) {
  // The test comes before member_key, which needs a real index. It also covers the by-name
  // variant, which passes the lookup's result on unchecked.
  if (member != member_index_none) stop_record_anim(find_scale_record(member_key(member)), keep);
}

void ai_mutation_inode::stop_scale_anim_by_name(uint32_t name, bool keep) {
  const conglomerate* g = actor_conglomerate();
  if (g != nullptr) stop_scale_anim(g->find_member_index(name), keep);
}

vector3d ai_mutation_inode::get_scale(uint32_t name) const {
  const mutation_scale_record* r = find_scale_record(name);
  // Returns the base, so a running scale animation does not show here; get_current_trans returns
  // the animated value instead.
  return r != nullptr ? r->bases() : vector3d(1, 1, 1);
}

void ai_mutation_inode::set_trans(int16_t member, const vector3d& value, bool absolute, bool affect_children) {
  bool made = false;
  mutation_trans_record* r = trans_record_for(member, &made);
  if (r == nullptr) return;
  set_record_base(*r, value, made);
  r->absolute = absolute ? 1 : 0;
  r->affect_children = affect_children ? 1 : 0;
}

void ai_mutation_inode::set_trans_anim(int16_t member, const vector3d& amplitude, float duration, bool loop,
                                       bool affect_children) {
  bool made = false;
  mutation_trans_record* r = trans_record_for(member, &made);
  if (r == nullptr) return;
  r->set_anim(amplitude, duration, loop);
  r->affect_children = affect_children ? 1 : 0;
}

void ai_mutation_inode::stop_trans_anim(int16_t member, bool keep) {
  if (member != member_index_none) stop_record_anim(find_trans_record(member_key(member)), keep);
}

void ai_mutation_inode::stop_trans_anim_by_name(uint32_t name, bool keep) {
  const conglomerate* g = actor_conglomerate();
  if (g != nullptr) stop_trans_anim(g->find_member_index(name), keep);
}

vector3d ai_mutation_inode::get_current_trans(uint32_t name) const {
  const mutation_trans_record* r = find_trans_record(name);
  return r != nullptr ? r->values() : vector3d(0, 0, 0);
}

bool ai_mutation_inode::is_trans_affect_children(uint32_t name) const {
  const mutation_trans_record* r = find_trans_record(name);
  return r != nullptr && r->affect_children != 0;
}

vector3d ai_mutation_inode::mutated_world_position(const mutation_trans_record& record, conglomerate& g) const {
  if (mutation_pass_has_run()) return world_point(po_position(*record.head.bone), *g.world_po);
  // The pose still lacks this frame's edits: apply them on a copy's behalf,
  // read the bone, and put the pose back.
  const saved_pose pose(g);
  // Follows the pass's order but leaves out edits confined to other bones, since they do not move
  // this one. The channels are not stepped, so the trial uses the values of the last step and
  // costs the animations no time.
  for (const mutation_scale_record* r : scale_records)
    if (r->child_mode != 0) r->apply(&g);
  for (const mutation_trans_record* r : trans_records)
    if (r->affect_children != 0 || r == &record) r->apply(&g);
  const vector3d c = world_point(po_position(*record.head.bone), *g.world_po);
  pose.restore(g);
  return c;
}

vector3d ai_mutation_inode::unmutated_world_position(const mutation_trans_record& record, conglomerate& g,
                                                     const vector3d& mutated) const {
  // Before the pass the matrices hold the plain animation pose, so the bone can be read directly.
  if (!mutation_pass_has_run()) return world_point(po_position(*record.head.bone), *g.world_po);
  const ai_core* core = get_owner();
  const auto* als = core != nullptr ? static_cast<const als_inode*>(core->get_inode(ai_inode_als)) : nullptr;
  // With no animation system to ask, the edited position is returned. The caller's difference is
  // then zero, and so is the offset it stores.
  if (als == nullptr || als->get_system() == nullptr) return mutated;
  // The animation pose of the moment, without the mutations on it.
  const saved_pose pose(g);
  // Poses the skeleton afresh with a step close to zero, so the animation hardly advances. This
  // overwrites the edited matrices, which is why they were saved first and are put back after the
  // read.
  als::als_force_update(als->get_system(), 0.0001f, true);
  const vector3d u = world_point(po_position(*record.head.bone), *g.world_po);
  pose.restore(g);
  return u;
}

// Without a record one is made: absolute starts from the bone's present world position, relative
// from a zero offset. With a record, the mode is switched and any animation on it ends.
void ai_mutation_inode::set_trans_abs_position(uint32_t name, bool absolute, bool keep_position) {
  conglomerate* g = actor_conglomerate();
  mutation_trans_record* r = find_trans_record(name);
  if (r == nullptr) {
    if (g == nullptr) return;
    const int16_t member = g->find_member_index(name);
    if (member == member_index_none) return;
    vector3d position(0, 0, 0);
    if (absolute && !g->get_member_abs_position(member, position)) position = vector3d(0, 0, 0);
    set_trans(member, position, absolute, false);
    return;
  }
  if ((r->absolute != 0) == absolute) return;
  // Freezes an animation at its present value, because each way out below resets it and would
  // otherwise lose the displacement.
  r->set_bases(r->values());
  // Without a bone or a world matrix there is no place to keep: the numbers
  // are read the other way, as without keep position.
  if (!keep_position || g == nullptr || !r->head.is_bound() || g->world_po == nullptr) {
    r->absolute = absolute ? 1 : 0;
    r->reset_animation();
    return;
  }
  // Measured while the record still has its old mode and base, since the trial run applies this
  // very record.
  const vector3d c = mutated_world_position(*r, *g);
  if (absolute) {
    r->set_bases(c);
    r->absolute = 1;
    r->reset_animation();
    return;
  }
  const vector3d u = unmutated_world_position(*r, *g, c);
  // The world displacement that the edits cause, still to be turned into the parent's axes. With
  // the bone seen at (5, 2, 0) and animated at (4, 2, 0) it is (1, 0, 0); under parent axes x =
  // (0, 1, 0) and y = (-1, 0, 0) the stored offset becomes (0, -1, 0).
  const vector3d difference = vector3d_sub(c, u);
  vector3d offset;
  if (r->head.parent != nullptr) {
    matrix4x4 parent = *r->head.parent;
    // Works on a copy, so the parent bone itself is not changed. The fourth column is set to 0, 0,
    // 0, 1, that of a plain affine matrix, before the product is formed.
    parent.m[0][3] = parent.m[1][3] = parent.m[2][3] = 0.0f;
    parent.m[3][3] = 1.0f;
    matrix4x4 parent_world;
    matrix4x4_multiply(parent_world, parent, *g->world_po);
    offset = times_inverse_rotation(difference, parent_world);
  } else {
    // A bone without a parent lies directly in the actor's space, so the world matrix alone gives
    // its axes.
    offset = times_inverse_rotation(difference, *g->world_po);
  }
  r->set_bases(offset);
  r->absolute = 0;
  r->reset_animation();
}

void bind_mutation_mash_classes() { mash_bind_class<ai_mutation_inode>(); }
