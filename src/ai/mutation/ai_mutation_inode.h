#pragma once
// The bone mutation module (behaviour-module kind 5, "ai_mutation"): it
// deforms a conglomerate actor on top of the frame's animation pose, scaling
// bones and offsetting or pinning their positions, each a fixed value or a
// sine animation around one. Its work runs in the AI frame's second module
// pass, after the pose is known and before the frame is drawn; scripts set,
// animate, stop and read its records (natives/player/mutation_natives.h).
//
// It lies in pack data as a 144-byte image followed by its load stream, or
// is made by a script's first setter and handed to ai_core::add_inode. The
// records' matrix words point into the owner's bone matrices and are bound
// again at every set_owner: keys survive a change of skeleton.

#include <cstddef>
#include <cstdint>

#include "ai/framework/actor_core/info_node.h"
#include "ai/mutation/mutation_records.h"
#include "core/math/vector3d.h"
#include "resources/mash/mash_ptr_vector.h"

class conglomerate;

inline constexpr uint32_t ai_inode_mutation = 5;
// A child mode argument that keeps a record's mode.
inline constexpr int32_t mutation_keep_child_mode = 4;

class ai_mutation_inode : public info_node {
  MASH_CLASS_GLUE(ai_mutation_inode, "ai_mutation_inode", info_node)

 public:
  // Three empty owning lists, enabled, blend weight 0.5.
  ai_mutation_inode();
  explicit ai_mutation_inode(mash_in_place_t t) : info_node(t) {}
  // The lists go morph entries first, then translation, then scale records.
  ~ai_mutation_inode() override = default;

  // The base's step; every record unbound; source, mirror and blend weight
  // back to their run-time values.
  void post_unmash() override;
  // The scale, translation and morph lists emptied, then the base's release.
  void release_members() override;
  // After the base's stream: the enabled byte, then per list (scale,
  // translation, morph) a 4-aligned count, its 4-aligned slots and each
  // record 4-aligned in place. A list the stream cannot hold fails the load.
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  // The second (post-frame) pass only.
  bool registers_for_pass(uint32_t pass) const override { return pass != 0; }
  bool wants_frame(uint32_t pass) const override { return pass != 0; }
  bool all_want_frame(uint32_t pass) const override { return pass != 0; }
  // Marks the pass as run; unless disabled or the actor is culled: render
  // scale (1, 1, 1), the scale records that move descendants stepped and
  // applied, then those of one bone, then the translation records, and the
  // attached entities refreshed.
  void post_frame_advance(float dt) override;
  // Stores the owner and binds every record and morph entry to its actor.
  void set_owner(ai_core* core) override;

  // ---- records, by name hash (bisection; null for none)
  mutation_scale_record* find_scale_record(uint32_t name) const;
  mutation_trans_record* find_trans_record(uint32_t name) const;

  // ---- record operations; member indices come from
  // conglomerate::find_member_index
  void set_scale(int16_t member, const vector3d& scale, int32_t child_mode);
  void set_scale_anim(int16_t member, const vector3d& amplitude, float duration, bool loop, int32_t child_mode);
  // Index -2 or no record: nothing. keep: the animated value becomes the
  // base. Then the animation is reset.
  void stop_scale_anim(int16_t member, bool keep);
  void stop_scale_anim_by_name(uint32_t name, bool keep);
  // The base scale; (1, 1, 1) without a record.
  vector3d get_scale(uint32_t name) const;
  void set_trans(int16_t member, const vector3d& value, bool absolute, bool affect_children);
  void set_trans_anim(int16_t member, const vector3d& amplitude, float duration, bool loop, bool affect_children);
  void stop_trans_anim(int16_t member, bool keep);
  void stop_trans_anim_by_name(uint32_t name, bool keep);
  // The value applied this frame; (0, 0, 0) without a record.
  vector3d get_current_trans(uint32_t name) const;
  bool is_trans_affect_children(uint32_t name) const;
  // Switches a translation record between an offset and a world position;
  // with keep position the bone stays where it is seen.
  void set_trans_abs_position(uint32_t name, bool absolute, bool keep_position);

  // The owner's actor as a conglomerate, or null.
  conglomerate* actor_conglomerate() const;

  uint32_t source_entity;                              // 48: stored image only
  mash_ptr_vector<mutation_scale_record> scale_records;  // 52: sorted by key
  mash_ptr_vector<mutation_trans_record> trans_records;  // 72: sorted by key
  mash_ptr_vector<mutation_morph_entry> morph_entries;   // 92: as loaded
  vector3d plane_point;                                // 112: stored image only
  vector3d plane_normal;                               // 124: stored image only
  float blend_weight;                                  // 136: stored image only
  uint8_t enabled;                                     // 140: 0 = the pass does nothing
  uint8_t mirror;                                      // 141: stored image only
  uint8_t pad_142[2];

 private:
  // The record of a member, made with its defaults, bound and sorted in
  // when there is none; null when the heap has no room.
  mutation_scale_record* scale_record_for(int16_t member, bool* made);
  mutation_trans_record* trans_record_for(int16_t member, bool* made);
  uint32_t member_key(int16_t member) const;
  // The bone's world position with this module's edits, from a pass that ran
  // or a trial run of the edits on the current pose.
  vector3d mutated_world_position(const mutation_trans_record& record, conglomerate& g) const;
  vector3d unmutated_world_position(const mutation_trans_record& record, conglomerate& g,
                                    const vector3d& mutated) const;
};
static_assert(sizeof(ai_mutation_inode) == 144);
static_assert(offsetof(ai_mutation_inode, source_entity) == 48);
static_assert(offsetof(ai_mutation_inode, scale_records) == 52);
static_assert(offsetof(ai_mutation_inode, trans_records) == 72);
static_assert(offsetof(ai_mutation_inode, morph_entries) == 92);
static_assert(offsetof(ai_mutation_inode, plane_point) == 112);
static_assert(offsetof(ai_mutation_inode, blend_weight) == 136);
static_assert(offsetof(ai_mutation_inode, enabled) == 140);

// Binds the module to the class registry (world start-up).
void bind_mutation_mash_classes();
