/*
 * Decides whether skeleton and animation records can be used by testing each pointer, count and
 * index before anything is read through it. Both public checks have the same shape: the record
 * itself is placed inside the resource first, then its parts are walked, and the first fault is
 * printed and ends the check. The helpers return a reason text, or null when nothing is wrong, and
 * the caller prints it with the key hash of the record. Order matters throughout, since later
 * tests index arrays with counts that earlier ones have bounded. An animation is judged against
 * its skeleton's layout and bone table, so the skeleton has to have passed its own check first.
 */
#include "anim/nal/nal_checks.h"

#include <cmath>
#include <cstdint>

#include "anim/nal/nal_lookups.h"
#include "core/debug/debug.h"

namespace {

// Sizes are 64-bit so that a damaged count cannot wrap them.
bool holds(nal_resource_extent x, const void* p, uint64_t bytes) {
  // Addresses are compared as integers because ordering unrelated pointers is not defined. The
  // offset is tested against the size before it is subtracted, so the remainder cannot wrap. In a
  // resource of 100 bytes, 4 bytes at offset 96 fit and 8 do not. Null is refused even for 0
  // bytes, so callers skip the call where an empty array may have a null pointer.
  auto b = reinterpret_cast<uintptr_t>(x.begin), q = reinterpret_cast<uintptr_t>(p);
  return p != nullptr && q >= b && q - b <= x.size && bytes <= uint64_t(x.size - (q - b));
}

// Reads the key hash, so it may be called only once the record is known to lie in the resource.
// Returning false lets a check report and leave in one statement.
bool skeleton_fault(const nalSkeleton* s, const char* why) {
  debug_printf("NAL: skeleton 0x%08X refused: %s\n", s->key_hash, why);
  return false;
}

bool anim_fault(const nalAnim* a, const char* why) {
  debug_printf("NAL: animation 0x%08X refused: %s\n", a->key_hash, why);
  return false;
}

bool text_within(nal_resource_extent x, const char* text) {
  auto b = reinterpret_cast<uintptr_t>(x.begin), q = reinterpret_cast<uintptr_t>(text);
  // An offset equal to the size is refused here, unlike in holds: even an empty text needs one
  // byte for its terminator.
  if (text == nullptr || q < b || q - b >= x.size) return false;
  for (size_t i = 0; i < x.size - (q - b); ++i)
    if (text[i] == '\0') return true;
  return false;
}

// The signal list: its records and name table within the resource, every
// record naming an entry of the table, every name text ended within it.
const char* signal_list_fault(const nalSignalList* list, nal_resource_extent x) {
  // The caller has tested only the two words of the keyed record, so the full list header is
  // tested before its counts are read.
  if (!holds(x, list, sizeof *list)) return "signal list outside the resource";
  if (list->count > 0 && !holds(x, list->entries, uint64_t(list->count) * sizeof(nalSignalEntry)))
    return "signals outside the resource";
  if (list->name_count > 0 && !holds(x, list->names, uint64_t(list->name_count) * sizeof(nalSignalName)))
    return "signal names outside the resource";
  // With an empty name table any signal fails here, because no index is below 0. A null text in
  // the table is accepted below.
  for (uint32_t i = 0; i < list->count; ++i)
    if (list->entries[i].name_index >= list->name_count) return "a signal names no entry of the name table";
  for (uint32_t i = 0; i < list->name_count; ++i)
    if (list->names[i].text != nullptr && !text_within(x, list->names[i].text)) return "a signal name leaves the resource";
  return nullptr;
}

// Tests the unused tail of a 416-bit mask: with a total of 40, bits 40 to 415 must be clear. A
// total of 416 leaves nothing to test.
bool mask_within(const uint32_t* mask, uint32_t total) {
  for (uint32_t i = total; i < nal_max_elements; ++i)
    if (nal_mask_test(mask, i)) return false;
  return true;
}

const char* layout_fault(const nalPoseLayout* l, nal_resource_extent x) {
  // These two limits come first because the masks hold 416 bits and frame evaluation uses a fixed
  // 8192-byte buffer for a pose of this layout.
  if (l->total > nal_max_elements) return "more than 416 elements";
  if (l->data_size > nal_max_pose_bytes) return "pose data above 8 KB";
  for (int k = 0; k < nal_field_count; ++k) {
    if (uint32_t(l->first_bits[k]) + l->counts[k] > l->total) return "field bits outside the layout";
    // Uses the floats an element occupies in the pose, not the channels stored for it. Two
    // elements of field 10 take 2 * 9 * 4 = 72 bytes, so with a data size of 100 their offset may
    // be at most 28.
    if (uint32_t(l->offsets[k]) + uint32_t(l->counts[k]) * nal_field_slot_floats[k] * 4 > l->data_size)
      return "field data outside the pose";
    if (l->offsets[k] % 4 != 0) return "field data misaligned";
    if (l->counts[k] > 0 && !holds(x, l->scales[k], l->counts[k] * sizeof(float))) return "scales outside the resource";
  }
  if (l->default_pose.layout != l) return "default pose of another layout";
  // Constant elements are copied from this pose during evaluation, so it must hold the full data
  // size.
  if (!holds(x, l->default_pose.data, l->data_size)) return "default pose outside the resource";
  if (!mask_within(l->default_pose.valid, l->total)) return "default mask outside the layout";
  return nullptr;
}

// Element-to-bone arrays: one entry per element, each naming a bone.
bool bones_of_elements(const uint16_t* bones, uint32_t elements, uint32_t bone_count, nal_resource_extent x) {
  // A field without elements may have any pointer here, null included.
  if (elements == 0) return true;
  if (!holds(x, bones, elements * 2)) return false;
  for (uint32_t i = 0; i < elements; ++i)
    if (bones[i] >= bone_count) return false;
  return true;
}

// Bone-to-element arrays: -1 or an element of the field.
bool elements_of_bones(const int16_t* elements, uint32_t bone_count, uint32_t field_count, nal_resource_extent x) {
  if (bone_count == 0) return true;
  if (!holds(x, elements, bone_count * 2)) return false;
  for (uint32_t b = 0; b < bone_count; ++b)
    if (elements[b] != -1 && (elements[b] < 0 || uint32_t(elements[b]) >= field_count)) return false;
  return true;
}

const char* bone_table_fault(const nalBoneTable* t, const nalPoseLayout* l, nal_resource_extent x) {
  if (!holds(x, t, sizeof *t)) return "bone table outside the resource";
  uint32_t n = t->bone_count;
  // Bone numbers are stored in 16 bits. At the limit of 65535 bones the last index is 65534, so
  // nal_no_partner can never be a real bone. The limit also keeps the 32-bit products n * 2 below
  // from wrapping.
  if (n > 0xFFFF) return "too many bones";
  if (n > 0 && !holds(x, t->bones, uint64_t(n) * sizeof(nalBone))) return "bones outside the resource";
  // Requiring each parent to have a lower index rules out cycles and lets one forward pass meet
  // every parent before its children. Bone 0 can therefore only have -1.
  for (uint32_t b = 0; b < n; ++b)
    if (t->bones[b].parent < -1 || t->bones[b].parent >= int32_t(b)) return "a parent does not precede its bone";
  if (!bones_of_elements(t->position_bones, l->counts[0], n, x) ||
      !bones_of_elements(t->quaternion_bones, l->counts[1], n, x) ||
      !bones_of_elements(t->axis_bones, l->counts[2], n, x))
    return "element bones out of range";
  if (!elements_of_bones(t->position_elements, n, l->counts[0], x) ||
      !elements_of_bones(t->quaternion_elements, n, l->counts[1], x) ||
      !elements_of_bones(t->axis_elements, n, l->counts[2], x))
    return "bone elements out of range";
  if (t->trajectory_bone < -1 || t->trajectory_bone >= int32_t(n)) return "trajectory bone out of range";
  // The root elements are tested only when there is a trajectory bone; with -1 their values are
  // ignored.
  if (t->trajectory_bone != -1 &&
      (t->root_position_element >= l->counts[0] || t->root_quaternion_element >= l->counts[1]))
    return "root elements out of range";
  if (n > 0) {
    if (t->root_bone >= n) return "root bone out of range";
    if (!holds(x, t->mirror_partners, n * 2) || !holds(x, t->keep_flags, n * 2)) return "mirror tables outside the resource";
    for (uint32_t b = 0; b < n; ++b)
      if (t->mirror_partners[b] != nal_no_partner && t->mirror_partners[b] >= n) return "mirror partner out of range";
  }
  return nullptr;
}

}  // namespace

bool nal_skeleton_check(const nalSkeleton* s, nal_resource_extent x) {
  // The hash of a record outside the resource cannot be read, so this report goes without it.
  if (!holds(x, s, sizeof *s)) {
    debug_printf("NAL: skeleton record outside its resource\n");
    return false;
  }
  if (!holds(x, s->layout, sizeof(nalPoseLayout))) return skeleton_fault(s, "layout outside the resource");
  if (const char* why = layout_fault(s->layout, x)) return skeleton_fault(s, why);
  int tables = 0;
  for (const nalKeyedRecord* r = s->tables; r != nullptr; r = r->next) {
    // The record is tested before its key and next pointer are read. The cap of 64 ends the walk
    // when a damaged list loops back on itself.
    if (++tables > 64 || !holds(x, r, sizeof *r)) return skeleton_fault(s, "table list damaged");
    if (r->key == 0)
      if (const char* why = bone_table_fault(reinterpret_cast<const nalBoneTable*>(r), s->layout, x))
        return skeleton_fault(s, why);
  }
  for (int k = 0; k < nal_field_count; ++k)
    if (s->transport_maps[k] != nullptr && !holds(x, s->transport_maps[k], 4))
      return skeleton_fault(s, "transport map outside the resource");
  return true;
}

// Only the animation's own pointers are tested against the extent; the skeleton may lie in another
// resource. Its layout is used unchecked here, for instance to index the masks.
bool nal_anim_check(const nalAnim* a, const nalSkeleton* s, nal_resource_extent x) {
  if (!holds(x, a, sizeof *a)) {
    debug_printf("NAL: animation record outside its resource\n");
    return false;
  }
  if (s == nullptr || s->layout == nullptr) return anim_fault(a, "no skeleton");
  const nalPoseLayout* l = s->layout;
  if (a->frame_count < 1) return anim_fault(a, "no frames");
  // Frames are chosen by a signed 32-bit index.
  if (a->frame_count > uint32_t(INT32_MAX)) return anim_fault(a, "more frames than an index reaches");
  // Callers divide elapsed time by it: a subnormal, an infinity or a NaN
  // would make the play position infinite or undefined. A length of 0 is a
  // scene that holds its phase (its callers test for it).
  if (a->duration != 0.0f && !(a->duration > 0.0f && std::isnormal(a->duration)))
    return anim_fault(a, "duration not a positive number");
  uint32_t n = a->channel_count, m = a->word_only_count;
  // Evaluation and reordering hold the channels in stack arrays of nal_max_channels entries, so a
  // larger count would overrun them.
  if (n > nal_max_channels) return anim_fault(a, "more than 1024 channels");
  // Keeps n - m, the number of regular channels, from wrapping below and in the decoder.
  if (m > n) return anim_fault(a, "more word-only channels than channels");
  if (!mask_within(a->provided, l->total) || !mask_within(a->constant, l->total))
    return anim_fault(a, "masks outside the layout");
  // Evaluation consumes one channel per stored float of every provided, non-constant element. One
  // moving position and one moving quaternion need 3 + 4 = 7 channels; with fewer, it would read
  // past the decoded values.
  uint32_t stored = 0;
  for (int k = 0; k < nal_field_count; ++k)
    for (uint32_t e = 0; e < l->counts[k]; ++e) {
      uint32_t bit = l->first_bits[k] + e;
      if (nal_mask_test(a->provided, bit) && !nal_mask_test(a->constant, bit)) stored += nal_field_stored_channels[k];
    }
  if (stored != n) return anim_fault(a, "channel count differs from the animated elements");
  if (m > 0 && !holds(x, a->inserts, m * 2)) return anim_fault(a, "insert positions outside the resource");
  // An insert is the number of regular channels placed before a word-only one, and the merge goes
  // through them once, forwards. With n = 10 and m = 3, the positions 0, 0, 7 pass, while 8
  // exceeds the 7 regular channels. Equal positions put word-only channels side by side.
  for (uint32_t j = 0; j < m; ++j)
    if (a->inserts[j] > n - m || (j > 0 && a->inserts[j] < a->inserts[j - 1]))
      return anim_fault(a, "insert positions out of order");
  // The product needs 64 bits: 0x40000000 words * 4 would be 0 in 32 bits and pass.
  if (!holds(x, a->word_stream, uint64_t(a->word_stream_words) * 4)) return anim_fault(a, "word stream outside the resource");
  // The offset counts bits, 32 to a word. One exactly at the end is allowed.
  if (a->frame_data_offset > uint64_t(a->word_stream_words) * 32) return anim_fault(a, "frame data outside the word stream");
  // Without a base the decoder leaves the parallel streams empty, so their offsets are not looked
  // at.
  if (a->parallel_base != nullptr) {
    if (!holds(x, a->parallel_base, uint64_t(a->parallel_words) * 2)) return anim_fault(a, "parallel streams outside the resource");
    for (uint32_t offset : a->parallel_offsets)
      if (offset > uint64_t(a->parallel_words) * 16) return anim_fault(a, "parallel stream outside its area");
  }
  if (a->multiplier_count > 0 && !holds(x, a->multipliers, uint64_t(a->multiplier_count) * sizeof(nalMultiplier)))
    return anim_fault(a, "multipliers outside the resource");
  // Four bytes must remain at the offset: a pose of 64 bytes allows 60 but not 64. For a pose
  // below 4 bytes the subtraction wraps, and the last condition refuses it.
  for (uint32_t i = 0; i < a->multiplier_count; ++i)
    if (a->multipliers[i].offset % 4 != 0 || a->multipliers[i].offset > l->data_size - 4 || l->data_size < 4)
      return anim_fault(a, "multiplier outside the pose");
  const nalBoneTable* bones = nal_skeleton_bone_table(s);
  // A skeleton without a bone table counts as having no bones, so any id in a root record is then
  // refused.
  uint32_t bone_count = bones != nullptr ? bones->bone_count : 0;
  int extras = 0;
  for (const nalKeyedRecord* r = a->extras; r != nullptr; r = r->next) {
    if (++extras > 64 || !holds(x, r, sizeof *r)) return anim_fault(a, "extras damaged");
    if (r->key == nal_extra_signals) {
      if (const char* why = signal_list_fault(reinterpret_cast<const nalSignalList*>(r), x)) return anim_fault(a, why);
      continue;
    }
    // Extras of other kinds are passed over with only their two leading words tested.
    if (r->key != nal_extra_root) continue;
    auto* root = reinterpret_cast<const nalAnimRootRecord*>(r);
    if (!holds(x, root, sizeof *root)) return anim_fault(a, "root record outside the resource");
    const uint32_t* lists[2] = {root->correction_ids, root->scale_ids};
    uint32_t counts[2] = {root->correction_id_count, root->scale_id_count};
    for (int i = 0; i < 2; ++i) {
      if (counts[i] == 0) continue;
      // The count is bounded first, so counts[i] * 4 cannot wrap.
      if (counts[i] > nal_max_elements || !holds(x, lists[i], counts[i] * 4)) return anim_fault(a, "root ids outside the resource");
      for (uint32_t j = 0; j < counts[i]; ++j)
        if (lists[i][j] >= bone_count) return anim_fault(a, "root id names no bone");
    }
  }
  return true;
}

bool nal_anim_bind_checked(nalAnim* anim, const nalSkeleton* skeleton, nal_resource_extent extent) {
  bool ok = nal_anim_check(anim, skeleton, extent);
  // The check also fails when the record lies outside the extent, and then even writing null would
  // touch foreign memory. Otherwise a refusal clears any skeleton the animation had before.
  if (holds(extent, anim, sizeof *anim)) anim->skeleton = ok ? skeleton : nullptr;
  return ok;
}
