// entity_base: the root of every world object. Adds to keld_base an id, a
// local and a world transform ("po"), two flag words, the interface table,
// the parent-child links, a spawn roll and a distance-clip class.
//
// The layout is the pack image's (80 bytes): entities are mostly brought to
// life over their loaded bytes (entity_image.h) rather than constructed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_callback.h"
#include "entity/model/keld_base.h"
#include "entity/model/position_source.h"

class collision_geometry;
class entity_interface_table;
class generic_interface;
class event;
struct region;

class entity_base;

// Entities attached under a top entity (carried things), made on first use.
struct entity_attached_list {
  entity_base** items;
  uint32_t count;
  uint32_t capacity;
};

// flags2 bit 9 (0x200): the hero mark. Other code has called it "mission
// tracked" (the streaming-suspension evaluation picks the hero's position and
// district filter by it); it is one bit with one meaning, the player's
// character, read by entity_base::is_hero.
class entity_base : public keld_base {
  MASH_CLASS_GLUE(entity_base, "entity_base", keld_base)

 public:
  // ---- flags ----
  // Bits not named here by meaning are set and read by code whose meaning for
  // them is not known yet; their comments say who touches them.
  static constexpr uint32_t flag_in_limbo = 0x1;
  static constexpr uint32_t flag_in_dynamic_collision = 0x4;
  static constexpr uint32_t flag_character_collisions = 0x10;
  static constexpr uint32_t flag_5 = 0x20;  // not known yet: set_flag_5 and its readers
  // Collides through mesh-kind geometry: for an actor, it has collision
  // geometry and flags2_mesh_collision is set (its own, or its owner's for a
  // member); placement and creation flag 4 set it. entity::is_mesh_collider.
  static constexpr uint32_t flag_mesh_collider = 0x80;
  static constexpr uint32_t flag_shown = 0x100;
  static constexpr uint32_t flag_visible = 0x200;
  static constexpr uint32_t flag_has_trigger_box = 0x400;
  // The image's box record that follows the po with flag_has_trigger_box:
  // three half-axis vectors.
  static constexpr uint32_t box_trigger_record_size = 36;
  static constexpr uint32_t flag_11 = 0x800;   // not known yet: placement flag 21 sets it
  static constexpr uint32_t flag_special_target = 0x1000;  // a script marks the entity a special target
  static constexpr uint32_t flag_13 = 0x2000;  // not known yet: set_flag_13 (a vehicle model's shown members)
  static constexpr uint32_t flag_collisions = 0x4000;
  static constexpr uint32_t flag_member = 0x8000;
  static constexpr uint32_t flag_spawn_passed = 0x40000;
  static constexpr uint32_t flag_beamable = 0x80000;  // a script or placement flags 9 and 10 make the entity beamable
  static constexpr uint32_t flag_request_suspended = 0x200000;
  static constexpr uint32_t flag_every_frame_moved = 0x2000000;
  static constexpr uint32_t flag_26 = 0x4000000;  // not known yet: placement flags 23 and 24
  static constexpr uint32_t flag_static = 0x8000000;
  static constexpr uint32_t flag_manual_regions = 0x10000000;
  static constexpr uint32_t flag_actor_suspended = 0x40000000;

  // ---- flags2 ----
  static constexpr uint32_t flags2_clip_class_mask = 0xF;
  static constexpr uint32_t flags2_image_not_owned = 0x10;
  static constexpr uint32_t flags2_transform_changed = 0x40;
  static constexpr uint32_t flags2_7 = 0x80;  // not known yet: cleared when a container or a clone creates the entity
  static constexpr uint32_t flags2_hero = 0x200;
  static constexpr uint32_t flags2_image_heap_copy = 0x400;
  // The automatic prop-physics mark, borne only by mesh or hull geometry (placement flag 17, scripts and
  // the physical interface's auto-prop mirror set it); cleared at init otherwise and on statics and members.
  static constexpr uint32_t flags2_mesh_collision = 0x800;
  static constexpr uint32_t flags2_suspended = 0x1000;
  static constexpr uint32_t flags2_invulnerable = 0x4000;
  static constexpr uint32_t flags2_15 = 0x8000;  // not known yet: placement flags 27 and 28, doors set it
  static constexpr uint32_t flags2_animation_driven = 0x20000;
  static constexpr uint32_t flags2_19 = 0x80000;  // not known yet: placement flags 25 and 26
  // Set by a script's set_ai_los_block(0): the entity no longer blocks an
  // AI's line of sight.
  static constexpr uint32_t flags2_ai_sight_clear = 0x100000;
  static constexpr uint32_t flags2_far_clip = 0x200000;
  static constexpr uint32_t flags2_queued_moved = 0x800000;
  static constexpr uint32_t flags2_collide_entity_callbacks = 0x10000000;
  // Set by a script's set_damage_locked(v <= 0.5): the damage taken is
  // treated as the hero's (no hit-point lock for ordinary attackers).
  static constexpr uint32_t flags2_damage_locked = 0x20000000;
  static constexpr uint32_t flags2_world_po_not_owned = 0x40000000;
  static constexpr uint32_t flags2_constructed = 0x80000000;

  entity_base(string_hash entity_id, uint32_t initial_flags);
  entity_base();  // entity_base_default
  explicit entity_base(mash_in_place_t tag) : keld_base(tag) {}
  ~entity_base() override;

  // mash operations
  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  bool is_entity_base() const override { return true; }

  // ---- virtual operations ----
  virtual void get_abs_position(vector3d& out) const;
  // What get_abs_position gives for an entity that keeps its position in its
  // world matrix: that matrix's position, or the origin without one. In line,
  // for the overrides that fall back on it inside searches over crowds.
  void get_world_po_position(vector3d& out) const {
    if (world_po != nullptr)
      out = vector3d(world_po->m[3][0], world_po->m[3][1], world_po->m[3][2]);
    else
      out = vector3d{0, 0, 0};
  }
  virtual uint32_t reserved_hook() { return 0; }
  // The effect request of the entity's effect interface (made on demand):
  // kind 2 when kind2, else 1; the effect's id, or 0 for none.
  virtual uint32_t add_ise_effect(string_hash name, const matrix4x4* offset_po, string_hash attach_member,
                                  string_hash attach_value, bool kind2, bool use_world_listener,
                                  bool redirect_to_world);
  // The seven short forms: an offset built here (identity, or a translation
  // to the position), no attach value.
  virtual uint32_t add_ise_effect_at(string_hash name, const vector4& position, string_hash attach_member);
  virtual uint32_t add_ise_effect_on(string_hash name, string_hash attach_member);
  virtual uint32_t add_ise_effect_at_world_listened(string_hash name, const vector4& position,
                                                    string_hash attach_member);
  virtual uint32_t add_ise_effect_on_world_listened(string_hash name, string_hash attach_member);
  virtual uint32_t add_ise_effect_at_kind2(string_hash name, const vector4& position, string_hash attach_member);
  virtual uint32_t add_ise_effect_on_kind2(string_hash name, string_hash attach_member);
  virtual uint32_t add_world_ise_effect_at(string_hash name, const vector4& position, string_hash attach_member);
  virtual void stop_ise_effect(uint32_t effect_id);
  virtual void set_flags(uint32_t mask, bool on);
  virtual void set_flags2(uint32_t mask, bool on);
  virtual void set_flag_13(bool on);
  virtual void set_visible(bool on, bool arg);
  virtual collision_geometry* get_colgeom() const { return nullptr; }
  virtual void enable_collisions(uint32_t a, uint32_t b) {}
  virtual bool has_character_collisions() const { return false; }
  virtual bool reserved_test() const { return false; }
  virtual void set_character_collisions(bool on);
  virtual void set_flag_5(bool on);
  virtual void reserved_setter(uint32_t) {}
  virtual bool is_culled() const { return true; }
  virtual bool is_alive() const { return true; }
  virtual uint32_t get_flavor() const { return 2; }  // "BASE"
  virtual bool is_vehicle_placeholder() const { return false; }
  // Named properties, forwarded to the interfaces (entity_properties.cpp).
  virtual bool get_num(string_hash name, float& out, uint32_t flags_word);
  virtual bool set_num(string_hash name, float value, uint32_t flags_word);
  virtual bool get_vector(string_hash name, vector3d& out, uint32_t flags_word);
  virtual bool set_vector(string_hash name, const vector3d& value, uint32_t flags_word);
  virtual bool get_str(string_hash name, const char*& out, uint32_t flags_word);
  virtual bool set_str(string_hash name, const char* value, uint32_t flags_word);
  // The voice box module of an actor's AI core; nothing else has one.
  virtual void* get_voice_box() { return nullptr; }
  virtual void bind_interfaces();
  virtual uint32_t get_object_size() const { return get_size(); }

  // ---- construction and flags ----
  void init(bool loaded, uint32_t initial_flags, uint32_t flags2_bits, bool allocate_po);
  void get_type_hash(string_hash& out) const { out = string_hash(type_hash); }
  // The interface whose type name ("damage", "standing", ...) hashes to the
  // argument; null without a table or a match (entity_interface_table.cpp).
  generic_interface* find_interface_by_type_name(string_hash type_name) const;
  entity_base* get_conglom_owner();
  bool lacks_region();
  bool is_hero() const { return (flags2 & flags2_hero) != 0; }
  bool is_hero_or_damage_locked() const { return (flags2 & (flags2_hero | flags2_damage_locked)) != 0; }
  // Whether the entity stops an AI's line of sight: not cleared by a script,
  // and no actor with an AI (characters do not hide each other).
  bool blocks_ai_sight() const;
  void set_hero(bool on);
  // Sets the moved-list mark; true when this call set it.
  bool try_mark_queued();
  void leave_limbo();
  // A box trigger following this entity from an image's box record (a
  // conglomerate member's when `member`), made by the triggers' owner.
  void make_image_box_trigger(uint32_t trigger_id, const uint8_t* record, bool member);
  bool is_static() const { return (flags & flag_static) != 0; }
  bool is_member() const { return (flags & flag_member) != 0; }
  uint32_t get_distance_clip() const { return flags2 & flags2_clip_class_mask; }
  void set_distance_clip(uint32_t clip_class, uint32_t tag);
  void get_clip_distances(float& start, float& end) const;
  void register_by_id();
  void unregister_by_id();
  region* get_primary_region();
  void remove_from_all_regions(bool then_update);
  void refresh_region_entries(entity_base* other);

  // ---- events: the registry with this object's handle ----
  void raise_event(uint32_t event_id);
  void raise_event_object(event* e);
  uint32_t add_callback(uint32_t event_id, event_callback_function fn, uint32_t data, bool once);
  uint32_t add_script_callback(uint32_t event_id, script_instance* instance, script_function* fn,
                               const void* argument_block, bool once);
  bool has_callbacks(uint32_t event_id);
  void remove_callback(uint32_t callback_id, uint32_t event_id);
  void remove_script_callbacks_of_executable(const void* executable);
  void remove_script_callbacks_by_signature(uint32_t signature_hash);
  void remove_script_callback_by_id(uint32_t callback_id);

  // ---- transforms and hierarchy (entity_hierarchy.cpp) ----
  void set_rel_po(const matrix4x4& po);
  void set_rel_position(const vector3d& position);
  void set_abs_po(const matrix4x4& po);
  void set_abs_position(const vector3d& position);
  void look_at(const vector3d& target);
  void set_parent(entity_base* new_parent);
  void set_parent_rel(entity_base* new_parent);
  void unlink_from_parent();
  // Also the removal of a child from its parent's children.
  void detach_child(entity_base* child);
  // Depth first, always the current first child, then this entity from its
  // parent: the whole subtree comes apart, each piece where it stands.
  void detach_subtree();
  // After the entity was moved by its owner's own means: every child takes
  // its world transform again (a conglomerate's members from their bones)
  // and is marked moved.
  void children_moved();
  entity_base* get_member_root();
  // The top entity: the parent links followed to the end, under the link lock.
  entity_base* get_root();
  // The entity that takes damage for this one (entity_search.cpp): itself
  // with a damage interface; for a member, the first ancestor within its
  // conglomerate that has one; else null.
  entity_base* get_damage_root();
  bool has_ancestor(const entity_base* other);
  void mark_attached_moved();
  void add_attached(entity_base* e);
  void remove_attached(entity_base* e);
  void update_world_transform();
  void refresh_child_transforms();
  void update_member_transform();
  void get_abs_velocity(vector3d& out);
  bool has_separate_world_po() const { return world_po != nullptr && world_po != local_po; }

  // ---- interface table (entity_interface_table.cpp) ----
  void remove_card_interface();


  // ---- layout of the image (keld_base: class table @0, handle @4) ----
  uint32_t id;                          // 8: string_hash of the name; 0 = none
  matrix4x4* local_po;                  // 12: null for static entities and members
  // == local_po while there is no parent; re-pointing it is counted (position_source.h).
  position_source_ptr<matrix4x4> world_po;  // 16
  uint32_t flags;                       // 20
  uint32_t flags2;                      // 24
  entity_interface_table* interfaces;   // 28
  entity_base* parent;                  // 32
  entity_base* first_child;             // 36
  entity_base* next_sibling;            // 40
  entity_attached_list* attached;       // 44
  uint32_t first_trigger;               // 48: head of the entity's trigger chain
  // The home region index is the region the sphere-region gather adds
  // first; the bone matrix index, the bone matrix a conglomerate's bone link
  // follows. The word at 54 and the bytes at 58, 69 and 70 are kept with
  // their initial values for the subclasses that use them; what they mean is
  // not known yet.
  uint16_t home_region_index;           // 52: 0xFFFF none (every initialisation)
  uint16_t word_54;                     // 54: 0 at every initialisation
  uint16_t spawn_chance;                // 56: 0xFFFF = always
  uint8_t byte_58;                      // 58: 0xFF at first initialisation unless static; 0 from a container
  uint8_t member_slot;                  // 59: 0xFF = none
  void* owned_block;                    // 60: freed at tear-down
  entity_base* conglom_owner;           // 64: cached owning conglomerate
  uint8_t bone_matrix_index;            // 68: 0xFF none (construction)
  uint8_t byte_69;                      // 69: 0 at construction
  uint8_t byte_70;                      // 70: 0 at every initialisation
  uint8_t fade_alpha;                   // 71
  uint16_t member_index;                // 72: 0xFFFF = none
  uint16_t pad_74;                      // 74
  uint32_t type_hash;                   // 76: a string_hash

 protected:
  // Tear-down shared by release_members (release = true keeps what pack
  // memory owns) and the destructor.
  void tear_down_base(bool release);
};

static_assert(sizeof(entity_base) == 80);
static_assert(offsetof(entity_base, handle) == 4);
static_assert(offsetof(entity_base, id) == 8);
static_assert(offsetof(entity_base, local_po) == 12);
static_assert(offsetof(entity_base, world_po) == 16);
static_assert(offsetof(entity_base, flags) == 20);
static_assert(offsetof(entity_base, flags2) == 24);
static_assert(offsetof(entity_base, interfaces) == 28);
static_assert(offsetof(entity_base, parent) == 32);
static_assert(offsetof(entity_base, first_child) == 36);
static_assert(offsetof(entity_base, next_sibling) == 40);
static_assert(offsetof(entity_base, attached) == 44);
static_assert(offsetof(entity_base, first_trigger) == 48);
static_assert(offsetof(entity_base, home_region_index) == 52);
static_assert(offsetof(entity_base, word_54) == 54);
static_assert(offsetof(entity_base, spawn_chance) == 56);
static_assert(offsetof(entity_base, byte_58) == 58);
static_assert(offsetof(entity_base, member_slot) == 59);
static_assert(offsetof(entity_base, owned_block) == 60);
static_assert(offsetof(entity_base, conglom_owner) == 64);
static_assert(offsetof(entity_base, bone_matrix_index) == 68);
static_assert(offsetof(entity_base, fade_alpha) == 71);
static_assert(offsetof(entity_base, member_index) == 72);
static_assert(offsetof(entity_base, type_hash) == 76);

// The entity_base behind a handle, or null when the handle does not resolve
// or names an object that is not an entity_base.
inline entity_base* entity_base_from_handle(uint32_t handle) {
  keld_base* object = entity_from_handle(handle);
  return object && object->is_entity_base() ? static_cast<entity_base*>(object) : nullptr;
}

// The process-wide lock of parent-child links, attached lists, owner lookups,
// world-transform refreshes and the creation of interface tables on demand.
recursive_lock& entity_link_lock();

// An ise effect request, handed to the effect system through
// entity_interfaces (entity/model/services/entity_interface_services.h).
struct ise_effect_request {
  string_hash name;
  uint32_t id;    // kind 3: the effect to stop
  uint32_t kind;  // 1 or 2 start, 3 stop
  const matrix4x4* offset_po;
  string_hash attach_value;
  string_hash attach_member;
  uint8_t use_world_listener;
  uint8_t redirect_to_world;
};

// Clears the entity's active flag (the hero's frame deactivates a hero it
// finds below the world without a region).
// TODO(entity): which bit is the active flag, and what an inactive entity
// skips, are not known, so the call is recorded and nothing changes.
void entity_deactivate(entity_base* e);
