// actor: the animated, interactive entity. Everything that can carry a
// skeleton and an animation logic system, collision geometry, a mesh, an AI
// and an entity script derives from it (conglomerates and their clones,
// doors, vehicles, water boxes, signs, grenades, web walls, the sky and the
// cameras). World actors come alive over their pack images; cameras,
// grenades, web walls and clone sources are built on the heap.
//
// The layout is the pack image's: entity ends at 160, the actor's own words
// run to 232. The blocks it points to (extension, holders) are pack images
// too where they are loaded with the actor.
//
// The skeleton, animation controller, collision geometry, capsule updater,
// mesh, AI core and animation logic system belong to higher areas; the actor
// holds them as opaque pointers and reaches them through actor_services.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "entity/model/entity.h"
#include "resources/resource_key.h"

class collision_geometry;  // the collision area's mashable geometry
class resource_pack_slot;
class script_instance;
struct capsule_updater;        // 176 bytes of the collision area, in the image
struct animation_controller;   // the animation area's controller
struct ai_core;                // the AI area's per-actor core
struct nglMesh;
struct nglScene;
namespace als {
class animation_logic_system;
}

class actor;
struct nalAnim;
struct nalPose;
struct nalSkeleton;
namespace als {
class als_meta_anim_base;
class state_machine;
}  // namespace als

// Holder of the actor's animation controller, made on first use. Its
// operations are the animation area's (anim/controller/animation_controller.cpp).
struct animation_controller_handle {
  animation_controller* controller;

  // Takes a controller from the pool for the owner (null when the pool is
  // exhausted) and gives it back.
  void create(actor* owner, nalSkeleton* skeleton, uint32_t companion);
  void release();

  // Starting an animation on a layer; the index of its new track (0 or 1).
  uint32_t start_animation(const nalAnim* anim, const als::als_meta_anim_base* meta, float start_time,
                           float blend_time, uint32_t instance_argument_a, uint32_t unused, uint32_t layer,
                           als::animation_logic_system* system, als::state_machine* machine, uint8_t force_looping);
  void advance(float dt);
  void update_now(float frame_time, uint8_t update_mode, bool synchronous);

  // Sync links.
  void set_sync_master(animation_controller_handle* master, uint32_t link_value);
  void add_sync_slave(animation_controller_handle* slave);
  void remove_sync_slave(animation_controller_handle* slave);
  bool has_sync_master() const;
  animation_controller_handle* get_sync_master() const;
  bool is_sync_linked() const;
  void set_sync_enabled(uint8_t on);
  bool is_sync_enabled() const;
  uint32_t get_sync_layer() const;
  std::vector<animation_controller_handle*>* get_sync_slaves() const;
  bool has_sync_slaves() const;
  bool is_sync_master_active() const;

  // Accessors.
  bool has_external_driver() const;
  void set_external_driver(void* driver, int32_t index);
  void clear_external_driver();
  nalPose** get_pose() const;
  actor* get_owner() const;
  void set_update_disabled(uint8_t on);
  void set_lod_reduced(uint8_t on);
  void set_lod_disabled(uint8_t on) { set_lod_reduced(on); }
  void set_hit_pause(float pause_point, float pause_time);

  // Queries of a layer's newest track.
  const nalAnim* get_layer_anim(uint32_t layer) const;
  bool is_layer_looping(uint32_t layer) const;
  float get_layer_anim_float(uint32_t layer) const;
  float get_layer_phase(uint32_t layer) const;
  float get_layer_time(uint32_t layer) const;
  float get_layer_speed(uint32_t layer) const;
  float get_layer_speed_scale(uint32_t layer) const;
  void set_layer_speed(uint32_t layer, float speed);
  void set_layer_speed_scale(uint32_t layer, float scale);
  bool layer_has_instance(uint32_t layer) const;
  void set_layer_phase(uint32_t layer, float phase);
  void set_layer_time(uint32_t layer, float time);
  void release_layer(uint32_t layer);
  float predict_layer_phase(uint32_t layer) const;

  // Hands the evaluated pose to the owner (bones, root motion or the scene
  // placement); force applies it whatever the controller's state.
  void apply_pose(bool force);
  // The camera data an animated camera's pose carries: the field of view
  // (0 without), and the three values after it (false without).
  float get_camera_fov() const;
  bool get_camera_data(float* a, float* b, float* c) const;
};

// The entities an actor does not collide with: a growable array of handles.
struct actor_ignore_list {
  uint32_t* items;
  uint32_t count;
  uint32_t capacity;
};

// Per-actor draw tint, made by the first setter; defaults without one.
struct render_tint {
  uint32_t color;  // color32 (b, g, r, a); 0xFFFFFFFF when made
  vector3d scale;  // (1, 1, 1)
  float z_factor;  // 1.0
  float alpha;     // 1.0
};

// Relative motion imposed on the actor since the last per-frame reset.
struct motion_record {
  matrix4x4 delta;  // identity after a reset
  float duration;
  vector3d last_position;  // world position at the last reset
  float distance;          // moved between the last two resets
  uint8_t active;          // a motion was applied since the last reset
  uint8_t was_active;      // active before the last reset
  uint8_t pad[2];
};

// The actor's animation logic system: the shared resource's key and the
// actor's own object (null until set-up).
struct alignas(8) als_holder {
  resource_key key;
  als::animation_logic_system* object;
  uint32_t reserved;  // the really-immobile value scripts set: 10 held, 0 free
};
static_assert(sizeof(als_holder) == 16);

// The actor's AI: the core_ai_resource's key, its per-actor parameters (an
// embedded 32-byte parameter list of the AI area) and the core built at
// set-up (stays null in pack-building mode).
struct alignas(8) ai_holder {
  resource_key key;
  uint8_t params[32];
  ai_core* core;
  uint32_t reserved;
};
static_assert(sizeof(ai_holder) == 48);
static_assert(offsetof(ai_holder, params) == 8);
static_assert(offsetof(ai_holder, core) == 40);

// Where the actor stands in the dynamic collision world.
struct actor_collision_placement {
  matrix4x4 po;      // the world po at the placement
  vector3d end_a;    // the capsule used for it
  vector3d end_b;
  float radius;
  int32_t stamp;     // the world's frame stamp; -1 when made
};

// The actor's optional parts, loaded in the image or made at run time.
struct actor_extension {
  actor_ignore_list* ignore_list;  // 0
  render_tint* tint;               // 4
  position_source_ptr<motion_record> motion;  // 8: re-pointing it is counted
  script_instance* entity_script;  // 12: "__enx", made at set-up
  resource_pack_slot* script_pack; // 16: the pack holding the script (its name: the second hash)
  resource_key* script_key;        // 20: name, type 9 (script executable)
  uint32_t script_object;          // 24: string_hash of the script object
  uint8_t script_detached;         // 28: the script outlives the actor's release
  uint8_t pad_29[3];
  als_holder* als;                 // 32
  float mass;                      // 36: used when the physical interface gives none
  int32_t word_40;                 // 40: -1 in a run-time extension
};
static_assert(sizeof(actor_extension) == 44);
static_assert(offsetof(actor_extension, script_key) == 20);
static_assert(offsetof(actor_extension, als) == 32);
static_assert(offsetof(actor_extension, word_40) == 40);

class actor : public entity {
  MASH_CLASS_GLUE(actor, "actor", entity)

 public:
  // Flag bits with an actor meaning (entity_base.h names the others).
  // flags bit 6: cleared by suspend, set by unsuspend and, after load, when
  // the interface table holds a physical interface.
  static constexpr uint32_t flag_active = 0x40;
  static constexpr uint32_t flags2_visual_centre_stale = 0x40;
  static constexpr uint32_t flags2_physics = 0x100;
  static constexpr uint32_t flags2_has_mesh_pieces = 0x2000;
  static constexpr uint32_t flags2_extension_on_heap = 0x2000000;

  actor(string_hash entity_id, uint32_t initial_flags);
  explicit actor(mash_in_place_t t) : entity(t) {}
  ~actor() override;

  // mash operations
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;

  bool is_actor() const override { return true; }

  // ---- overrides of entity_base and entity ----
  // Final and in line: searches over crowds of actors read it once per
  // candidate, where a call through the table costs more than the read.
  void get_abs_position(vector3d& out) const final {
    if (extension != nullptr && extension->motion != nullptr)
      out = extension->motion->last_position;
    else
      get_world_po_position(out);
  }
  // The place get_abs_position reads, as three floats: the motion record's
  // last position, else the world matrix's, else a shared origin. It stays
  // that place while position_sources_now() gives what it gave before.
  const float* abs_position_storage() const {
    if (extension != nullptr && extension->motion != nullptr) return &extension->motion->last_position.x;
    if (world_po != nullptr) return &world_po->m[3][0];
    return origin_storage;
  }
  static constexpr float origin_storage[3] = {0.0f, 0.0f, 0.0f};
  collision_geometry* get_colgeom() const override { return colgeom; }
  void enable_collisions(uint32_t on, uint32_t propagate) override;
  bool has_character_collisions() const override;
  bool is_alive() const override;
  uint32_t get_flavor() const override { return 0; }  // "ACTOR"
  bool is_vehicle_placeholder() const override;
  // The set-up pass with argument 0.
  void bind_interfaces() override { setup(0); }
  uint32_t get_object_size() const override { return sizeof(actor); }
  void render(float fade) override;
  void render_scenes(nglScene* scene_a, nglScene* scene_b) override;
  nglMesh* get_mesh() const override { return mesh; }
  nglMesh* get_mesh_alt() const override { return mesh; }
  bool has_mesh() const override { return mesh != nullptr; }
  float get_visual_radius() override;
  void get_visual_centre(vector3d& out) override;
  void suspend(uint32_t word) override;
  void unsuspend(uint32_t word) override;
  void set_render_color(uint32_t color) override;
  uint32_t get_render_color() const override;
  void set_render_alpha(float alpha) override;
  float get_render_alpha() const override;
  void set_render_scale(const vector3d& scale) override;
  void get_render_scale(vector3d& out) const override;
  void set_render_z_factor(float z_factor) override;
  float get_render_z_factor() const override;
  bool is_hostile_to_hero() const override;
  void* get_voice_box() override;

  // ---- virtual operations added by actor, in their order ----
  virtual bool reserved_actor_test() const { return false; }
  virtual void ensure_animation_controller();
  virtual float get_floor_offset();
  virtual void reserved_actor_setter(uint32_t) {}
  virtual void set_controller_blend(uint32_t a, uint32_t b);
  virtual void clear_controller_blend();
  virtual bool is_inside_car() const;
  virtual void set_colgeom_flags(uint32_t mask, bool on);
  virtual void mark_colgeom_dirty(const matrix4x4* po);
  virtual void clear_colgeom_dirty();
  virtual float reserved_unit_getter() const { return 1.0f; }
  virtual bool line_check(const vector3d& p1, const vector3d& p2, vector3d* hit, vector3d* normal, float radius,
                          uint32_t word);
  virtual float get_collision_radius();
  virtual void get_collision_centre(vector3d& out);
  virtual void mark_visual_centre_stale(uint32_t word);
  virtual void* find_morph(const char* name, uint32_t word);
  virtual bool is_motion_active() const;
  virtual bool was_motion_active() const;
  virtual const motion_record* get_motion_record() const;
  virtual void apply_relative_motion(const matrix4x4& motion, float duration);
  virtual void apply_relative_translation(const vector3d& motion, float duration);
  virtual void reset_motion();
  // Drops the motion waiting to be applied (inactive, identity) and keeps
  // the tracking of where the actor was at the last reset: after a snap the
  // actor must not be carried on by a motion meant for his old place.
  void reset_pending_motion();
  // The set-up pass once the actor is in the world; subclasses run their own
  // steps around it.
  virtual void setup(uint32_t arg);
  // Fills the actor's record in the dynamic collision world (a dynamic
  // conglomerate clone fills its member's).
  virtual void update_collision_placement();

  // ---- construction, holders and accessors ----
  void init(bool loaded);
  // The pack slot, skeleton, skin map and mesh of a loaded actor.
  void resolve_resources(mash_info& info, uint32_t section);
  actor_extension* ensure_extension();
  void release_script();
  void release_extension();
  ai_core* get_ai_core() const;
  bool has_ai() const;
  als::animation_logic_system* get_als() const;
  void set_colgeom(collision_geometry* geometry);
  bool has_dynamic_collision() const;
  bool has_door_collision() const;
  uint32_t get_mesh_piece_count() const;
  float get_mass();
  void set_render_variant(uint32_t variant) { render_variant = variant; }
  // Draws a fresh random_seed from the process-wide random state.
  void redraw_random_seed();

  // ---- motion, collision services (actor_motion.cpp, actor_collision.cpp) ----
  void constrain_motion_to_surface(const vector3d& n, float d);
  void update_collision_capsule();
  void add_collision_ignorance(uint32_t other);
  void remove_collision_ignorance(uint32_t other);
  void set_anim_pair_from_ai(float a, float b);
  // Whether this actor may collide with the entity behind the handle.
  bool can_collide_with(uint32_t other, bool force);

  // ---- image layout (entity: 0-159) ----
  mString* skeleton_name;                    // 160: in the image, or null
  void* skeleton;                            // 164: "ASKL" resource
  void* skin_map;                            // 168: "SKMP" entry of the merged package
  animation_controller_handle* anim_controller;  // 172: made on first use
  position_source_ptr<actor_extension> extension;  // 176: re-pointing it is counted
  collision_geometry* colgeom;               // 180
  nglMesh* mesh;                             // 184: "MESH" resource
  actor_collision_placement* collision_placement;  // 188
  resource_pack_slot* pack_slot;             // 192: resource context at load; null on the heap
  vector3d visual_centre;                    // 196: cached, world space
  ::ai_holder* ai_holder;                    // 208
  ::capsule_updater* capsule_updater;        // 212
  uint32_t physics_record;                   // 216: released at tear-down
  uint32_t render_variant;                   // 220
  uint32_t random_seed;                      // 224
  uint32_t act_exclusion;                    // 228: bit n keeps the actor out of act n

 protected:
  // Tear-down shared by release_members (keep = true: what pack memory owns
  // stays) and the destructor.
  void tear_down_actor(bool keep);
  render_tint* ensure_tint();
  motion_record* ensure_motion_record();
};

static_assert(sizeof(actor) == 232);
static_assert(offsetof(actor, skeleton_name) == 160);
static_assert(offsetof(actor, skeleton) == 164);
static_assert(offsetof(actor, skin_map) == 168);
static_assert(offsetof(actor, anim_controller) == 172);
static_assert(offsetof(actor, extension) == 176);
static_assert(offsetof(actor, colgeom) == 180);
static_assert(offsetof(actor, mesh) == 184);
static_assert(offsetof(actor, collision_placement) == 188);
static_assert(offsetof(actor, pack_slot) == 192);
static_assert(offsetof(actor, visual_centre) == 196);
static_assert(offsetof(actor, ai_holder) == 208);
static_assert(offsetof(actor, capsule_updater) == 212);
static_assert(offsetof(actor, physics_record) == 216);
static_assert(offsetof(actor, render_variant) == 220);
static_assert(offsetof(actor, random_seed) == 224);
static_assert(offsetof(actor, act_exclusion) == 228);

inline ai_core* actor::get_ai_core() const { return ai_holder ? ai_holder->core : nullptr; }
inline bool actor::has_ai() const { return ai_holder != nullptr; }

// The string_hash of the name of the actor's skeleton record (the key its
// animations and obstacle tables know the body by); 0 for a null actor or
// one without a skeleton name.
uint32_t record_name_hash(const actor* a);

// Whether the entity may collide with the entity behind the handle: an
// actor's can_collide_with; any other entity keeps no rules against others.
bool entity_can_collide_with(entity_base* e, uint32_t other, bool force);

// The actor behind a handle, or null.
inline actor* actor_from_handle(uint32_t handle) {
  keld_base* object = entity_from_handle(handle);
  return object && object->is_actor() ? static_cast<actor*>(object) : nullptr;
}

// An entity's render scale: the actor's, (1, 1, 1) for anything else.
inline vector3d render_scale_of(const entity_base* e) {
  vector3d scale(1.0f, 1.0f, 1.0f);
  if (e != nullptr && e->is_actor()) static_cast<const actor*>(e)->get_render_scale(scale);
  return scale;
}

// Conglomerates with a variant interface that came into the world; each
// frame they switch to a random variant and draw a new seed, then the list
// is emptied (randomize_pending_variants, from the world frame).
void variant_conglomerates_add(uint32_t handle);
void randomize_pending_variants();

// The shared record that stands for actors without a motion record.
const motion_record& default_motion_record();

// The process-wide lock of the actors' collision-ignorance lists and floor
// offset reads; the animation controller and the car settings take it too.
recursive_lock& world_object_lock();
