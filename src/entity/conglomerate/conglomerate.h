// conglomerate: an actor assembled from parts, a list of member entities
// (each a full entity of its own) and a skeleton of bones whose matrices
// place parts of its mesh and serve as named attachment points. It lives in
// packs and comes alive by in-place fix-up; its post-load binding hangs the
// members under it. Every part is addressed by one 16-bit member index
// (conglomerate_skeleton.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate_skeleton.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_vector.h"

// A run-time list of entities (bone links, collidable and light members).
using conglomerate_entity_list = std::vector<entity_base*>;

class conglomerate : public actor {
  MASH_CLASS_GLUE(conglomerate, "conglomerate", actor)

 public:
  // Conglomerate flags.
  static constexpr uint32_t cflag_bound_stale = 0x1;
  static constexpr uint32_t cflag_reach_stale = 0x2;
  static constexpr uint32_t cflag_member_colgeom = 0x4;
  static constexpr uint32_t cflag_member_animated = 0x8;
  static constexpr uint32_t cflag_shown_cached = 0x10;
  static constexpr uint32_t cflag_shown_value = 0x20;
  static constexpr uint32_t cflag_not_in_world = 0x40;
  static constexpr uint32_t cflag_bit7 = 0x80;  // from the pack, only ever cleared; what it means is not known
  static constexpr uint32_t cflag_fixed_bound = 0x100;
  static constexpr uint32_t cflag_highlighted = 0x1000;
  static constexpr uint32_t cflag_current_target = 0x2000;
  static constexpr uint32_t cflag_centre_stale = 0x4000;

  explicit conglomerate(mash_in_place_t t) : actor(t) {}
  ~conglomerate() override;

  // mash operations
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;

  bool is_conglomerate() const override { return true; }
  uint32_t get_flavor() const override { return 9; }  // "CONGLOMERATE"
  uint32_t get_object_size() const override { return get_size(); }

  // ---- overrides ----
  void set_flags(uint32_t mask, bool on) override;
  void set_flags2(uint32_t mask, bool on) override;
  void set_visible(bool on, bool flag) override;
  void setup(uint32_t arg) override;
  bool is_shown() const override;
  bool is_collidable() const override;
  // Walkable itself, or through any walkable member.
  bool is_mesh_collider() const override;
  bool is_visible_now() const override;
  float get_visual_radius() override;
  uint32_t get_state_word() const override { return static_cast<uint32_t>(state_value); }
  void set_render_color(uint32_t color) override;
  void set_render_alpha(float alpha) override;
  void set_colgeom_flags(uint32_t mask, bool on) override;
  void mark_visual_centre_stale(uint32_t word) override;
  // Drawn by the renderer (its own mesh or card, then its members).
  void render(float fade) override;
  void render_scenes(nglScene* scene_a, nglScene* scene_b) override;
  // Reports the conglomerate moved unless it is static (flag bit 28).
  virtual void report_moved();

  // ---- member API ----
  uint32_t member_count() const { return members.count; }
  uint32_t bone_count() const;
  int16_t find_member_index(uint32_t name) const;
  entity_base* get_member(int16_t index);
  entity_base* get_member_entity(int16_t index);
  const uint32_t* get_member_name(int16_t index) const;
  int16_t get_member_parent_index(int16_t index) const;
  bool get_member_abs_position(int16_t index, vector3d& out, const matrix4x4* bone_matrices = nullptr) const;
  bool get_member_abs_po(int16_t index, matrix4x4& out, const matrix4x4* bone_matrices = nullptr) const;
  bool get_member_rel_position(int16_t index, vector3d& out) const;
  bool set_member_abs_po(int16_t index, const matrix4x4& po, matrix4x4* bone_matrices = nullptr);
  bool set_member_abs_position(int16_t index, const vector3d& position);
  entity_base* find_nearest_bone(float x, float y, float z, bool targets_only);
  bool has_member(uint32_t id) const;
  entity_base* get_member_by_name(uint32_t name);
  // find_member_index of the name, then the accessor of that index (a name
  // that is absent gives false, or null).
  bool get_member_abs_position_by_name(uint32_t name, vector3d& out, const matrix4x4* bone_matrices = nullptr) const;
  bool get_member_abs_po_by_name(uint32_t name, matrix4x4& out, const matrix4x4* bone_matrices = nullptr) const;
  entity_base* get_member_entity_by_name(uint32_t name);
  // set_member_abs_po on the member find_member_index finds for the name.
  bool set_member_abs_po_by_name(uint32_t name, const matrix4x4& po, matrix4x4* bone_matrices = nullptr);
  // After the bone matrices were edited in place: under the parent-link
  // lock, every entity hung under the conglomerate (members, bone links and
  // what is attached to them) takes its world transform again, and those
  // that moved are marked moved.
  void refresh_member_transforms();
  void update_collidable_member(entity_base* member);
  void set_fixed_bound_radius(float radius);
  void clear_flag_bit7() { conglomerate_flags &= ~cflag_bit7; }
  void set_member_render_variant(uint32_t value);
  void enable_collisions_with_members(bool on);
  // Whether the load found every index in range; a conglomerate that failed
  // has no members or bones to address.
  bool is_bound() const { return bound_; }

  skeleton_view skeleton_of() const;

  // ---- image layout (actor: 0-231) ----
  mash_ptr_vector<entity_base> members;            // 232: sorted by id
  void* attachment_items;                          // 252: TODO(ai): 304-byte items, layout not known
  uint32_t reserved_256;                           // 256
  mash_vector<matrix4x4> member_world;             // 260: member i's world po
  mash_vector<matrix4x4> member_local;             // 276: by each member's local matrix index
  mash_vector<matrix4x4> bone_matrices;            // 292: relative to the conglomerate
  shared_table_ref<matrix4x4>* default_locals;     // 308
  shared_table_ref<uint8_t>* member_parents;       // 312: 255 = the conglomerate
  uint32_t own_id;                                 // 316
  shared_table_ref<bone_record>* skeleton_table;   // 320
  mash_vector<uint16_t> target_bones;              // 324
  shared_table_ref<uint16_t>* further_u16;         // 340
  shared_table_ref<matrix4x4>* further_matrices;   // 344
  shared_table_ref<uint8_t>* further_u8_a;         // 348
  shared_table_ref<uint8_t>* further_u8_b;         // 352
  uint32_t reserved_356;                           // 356
  conglomerate_entity_list* bone_links;            // 360: sorted by id
  float state_value;                               // 364
  conglomerate_entity_list* collidables;           // 368
  conglomerate_entity_list* lights;                // 372
  float bound_radius;                              // 376
  float reach_radius;                              // 380
  uint32_t conglomerate_flags;                     // 384
  int16_t centre_member;                           // 388: -2 = the actor's own centre
  uint8_t bound_;                                  // 390: the load's indices were all good
  uint8_t pad_391;
  uint32_t reserved_392[4];                        // 392

 protected:
  void init_conglomerate(bool loaded);
  void teardown(bool release);
  void release_member_entities();
  // The post-load binding: indices checked, members placed and linked.
  bool bind_loaded_members(mash_info& info, uint32_t section);
  void link_members();
  void refresh_bone_links();
  entity_base* find_bone_link(uint32_t name) const;
};

static_assert(sizeof(conglomerate) == 408);
static_assert(offsetof(conglomerate, members) == 232);
static_assert(offsetof(conglomerate, member_world) == 260);
static_assert(offsetof(conglomerate, default_locals) == 308);
static_assert(offsetof(conglomerate, own_id) == 316);
static_assert(offsetof(conglomerate, target_bones) == 324);
static_assert(offsetof(conglomerate, bone_links) == 360);
static_assert(offsetof(conglomerate, conglomerate_flags) == 384);
static_assert(offsetof(conglomerate, centre_member) == 388);

// The conglomerate behind an entity, or null.
inline conglomerate* as_conglomerate(entity_base* e) {
  return e != nullptr && e->is_conglomerate() ? static_cast<conglomerate*>(e) : nullptr;
}

// The record of a member index read as 16 bits: 0xFFFF the conglomerate's
// own, a member (the index read signed, below the member count) none, past
// the members the bone's record while the skeleton has that bone, else none.
// TODO(entity): which record is the conglomerate's own is not known (its
// layout holds none beside the bone list), so 0xFFFF answers none too.
const bone_record* conglomerate_member_record(const conglomerate* g, uint16_t index);
