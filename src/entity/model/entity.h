// entity: the entity_base that lives in the world. It is filed in the world
// regions that contain it (up to 8; the first is the primary region), is
// shown or hidden, can be suspended, goes into limbo while the regions around
// it are not loaded, carries a distance-clip class and a debug name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/strings/mstring.h"
#include "core/strings/named_hash.h"
#include "entity/model/entity_base.h"

struct region;
struct nglMesh;
struct nglScene;

// Row of the distance-clip table, indexed by the class (flags2 bits 0-3).
struct distance_clip_row {
  float first;
  float start;
  float end;
  float start_squared;
  float end_squared;
  float inverse_range;  // 1 / (end² − start²)
};
// The fade start-up (lod_fade_table_init) resets three rows.
inline constexpr uint32_t distance_clip_row_count = 16;
extern distance_clip_row distance_clip_table[distance_clip_row_count];
// A row with its squares and inverse range (1 when far² − near² < 0.0001).
distance_clip_row distance_clip_row_build(float first, float start, float end);
// Rewrites one row so; false, reported, for a row past the table.
bool distance_clip_set(uint32_t row, float factor, float near_distance, float far_distance);

inline constexpr uint32_t entity_region_capacity = 8;

class entity : public entity_base {
  MASH_CLASS_GLUE(entity, "entity", entity_base)

 public:
  entity(string_hash entity_id, uint32_t initial_flags);
  entity();  // entity_default
  explicit entity(mash_in_place_t t) : entity_base(t), name(mString::in_place_tag{}) {}
  ~entity() override;

  // mash operations
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;

  bool is_entity() const override { return true; }

  // overrides of entity_base
  void set_visible(bool on, bool keep) override;
  bool is_culled() const override;
  uint32_t get_flavor() const override { return 3; }  // "ENTITY"

  // ---- virtual operations ----
  virtual void drop_region(region* r);
  virtual void request_region_update();
  virtual void set_region(region* r);
  virtual void set_manual_regions();
  virtual void clear_manual_regions();
  virtual void copy_regions_from(entity* other);
  virtual void set_visible_recursive(bool on);
  virtual bool is_shown() const;
  virtual bool is_collidable() const;
  virtual bool is_colgeom_flag_4() const;  // bit 4 (0x10) of the geometry's flag word; what it means is not known
  virtual bool is_mesh_collider() const;
  virtual void update_dynamic_collision();
  virtual bool test_a() const { return false; }
  virtual void set_suspended(bool on);
  virtual bool is_suspended() const { return (flags2 & flags2_suspended) != 0; }
  virtual void set_request_suspended(bool on);
  virtual bool is_request_suspended() const { return (flags & flag_request_suspended) != 0; }
  virtual void frame_advance(float dt) {}
  virtual bool is_visible_now() const {
    return (flags & flag_visible) != 0 && (flags2 & flags2_suspended) == 0;
  }
  virtual void hook_b() {}
  // The draw with a fade factor, and the draw into the two pass scenes.
  virtual void render(float fade) {}
  virtual void render_scenes(nglScene* scene_a, nglScene* scene_b) {}
  virtual nglMesh* get_mesh() const { return nullptr; }
  virtual nglMesh* get_mesh_alt() const { return nullptr; }
  virtual bool has_mesh() const { return false; }
  virtual float get_visual_radius();
  virtual void get_visual_centre(vector3d& out);
  virtual void get_render_centre(vector3d& out) { get_visual_centre(out); }
  virtual void suspend(uint32_t) {}
  virtual void unsuspend(uint32_t) {}
  virtual void set_render_color(uint32_t) {}
  virtual uint32_t get_render_color() const { return 0xFFFFFFFFu; }
  virtual void set_render_alpha(float) {}
  virtual float get_render_alpha() const { return 1.0f; }
  virtual void set_render_scale(const vector3d&) {}
  virtual void get_render_scale(vector3d& out) const { out = vector3d(1, 1, 1); }
  virtual void set_render_z_factor(float) {}
  virtual float get_render_z_factor() const { return 1.0f; }
  virtual uint32_t get_state_word() const { return 0; }
  virtual bool test_c() const { return false; }
  virtual bool test_d() const { return false; }
  virtual float get_float_property() const { return 0.0f; }
  virtual void set_float_property(float) {}
  virtual void set_float_property_recursive(float value) { set_float_property(value); }
  virtual void hook_d() {}
  virtual void hook_e() {}
  virtual bool is_hostile_to_hero() const { return false; }
  virtual void get_debug_name(mString& out) const;
  // The name of the model the entity was made from (the pooled peds' sex
  // is read from it). TODO(entity): which field of an entity keeps its
  // model's name is not known, so each answers the empty name.
  virtual const named_hash& get_model_name() const;

  // ---- regions ----
  // Called by the region's add: a region with flag bit 7 goes first, any
  // other at the end. A ninth region is refused with a diagnostic (false).
  bool add_region(region* r);
  // Removes the entry, keeping the order; nothing when it is not held.
  void remove_region(region* r);
  bool has_region(const region* r) const;
  // Makes the list equal to the given one (see entity.cpp).
  void set_regions(region* const* list, uint32_t count);
  void file_in_dynamic_collision(region* r);
  // The view culling's verdict for this render frame.
  void set_culled(bool culled);
  void stop_all_effects();
  void set_animation_driven(bool on, uint32_t tag);
  // Whether a conglomerate has a member or bone of that name to link to
  // (its own name does not count); false for any other entity.
  bool has_member_for_linking(uint32_t name) const;

  // ---- image layout (entity_base: 0-79) ----
  region* regions[entity_region_capacity];  // 80
  uint32_t region_count;                   // 112
  void* extra_block;                       // 116: optional 12-byte block of the pack form
  uint32_t visited_stamps[5];              // 120: per entity-search query slot
  uint32_t last_visible_frame;             // 140
  mString name;                            // 144: debug name
  uint32_t pad_156;

 protected:
  void tear_down_entity(bool release);
  // Step 4 of set_visible: regions, owner and manipulable-object refresh.
  void visibility_changed(bool keep);
};

static_assert(sizeof(entity) == 160);
static_assert(offsetof(entity, regions) == 80);
static_assert(offsetof(entity, region_count) == 112);
static_assert(offsetof(entity, extra_block) == 116);
static_assert(offsetof(entity, visited_stamps) == 120);
static_assert(offsetof(entity, last_visible_frame) == 140);
static_assert(offsetof(entity, name) == 144);

// The limbo update: decides whether the entity (its conglomerate owner, for
// a member) goes into limbo or comes out of it.
void limbo_update(entity_base* e);

// Does nothing; scripts and the camera switch call it with a text to drop.
void entity_debug_text_set(const mString& text, float number);

