// Scene entity containers: the object images of a pack's world entities and
// the records that say how each one is placed. When the pack loads, the
// container's resource handler (resources/handlers/resource_handlers.h)
// brings the entities to life one by one within the streaming budget through
// the functions below; when it unloads, the pack's entity list takes them
// away again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"

class actor;
class door;
class entity;
class entity_base;
class worldly_pack_slot;
struct matrix4x4;
struct region;
struct vector3d;
struct world_entity_list;
struct mash_info;
struct resource_entry;
struct resource_handler_services;
struct water_trigger_request;  // entity/model/services/entity_trigger_services.h

// One entity of a container (20 bytes, taken as it stands in the pack).
struct scene_entity_entry {
  uint8_t* image;       // the entity's image in the pack, set when it is positioned
  uint32_t size;        // the image's bytes
  entity_base* entity;  // the entity made from it; null until then
  uint32_t placement;   // placement flags (see apply_placement_flags)
  uint16_t shared;      // entry whose image lends this one its second section; its own index for none
  uint16_t pad;
};
static_assert(sizeof(scene_entity_entry) == 20);
static_assert(offsetof(scene_entity_entry, placement) == 12);
static_assert(offsetof(scene_entity_entry, shared) == 16);

// The container record (64 bytes, 64-aligned, restored in place): a pointer
// vector of entries and a vector of 32-bit words.
struct scene_entity_container {
  // entry list: the mash pointer vector's words
  uint32_t entries_extent;
  uint32_t entry_count;
  scene_entity_entry** entries;
  uint32_t entries_capacity;
  uint8_t entries_owned;
  uint8_t pad_17[3];
  // word list: a mash vector of u32
  uint32_t words_extent;
  uint32_t word_count;
  uint32_t* words;
  uint32_t words_capacity;
  uint32_t reserved[7];

  // Restores both vectors in place from the reader (the entries' records are
  // taken as they stand; their image and entity words are cleared, as only
  // positioning and creation give them meaning). False on a fault.
  bool unmash(mash_info& info);

  // The entity of entry index; null for -1 and for any index outside the
  // entries (the collision system resolves indices from its own data).
  entity_base* get_entity(int32_t index) const;

  // Resolves the entry's shared data and makes its entity (below). Null when
  // the entry cannot be made; the entry is then left without an entity.
  entity_base* create_entry(uint32_t setup_argument, mash_info& reader, uint32_t index);

  // Positions the entry's image at the reader's next 16-aligned place (the
  // cursor then moves past it and to the next multiple of 4), makes the
  // entity, marks its image as the pack's and applies the entry's placement.
  entity_base* create_from_entry(scene_entity_entry& entry, uint32_t setup_argument, mash_info& reader,
                                 uint8_t* shared, uint32_t shared_size);
};
static_assert(sizeof(scene_entity_container) == 64);
static_assert(offsetof(scene_entity_container, words_extent) == 20);

// Placement flags of a container entry.
enum : uint32_t {
  placement_hidden = 1u << 2,
  placement_mesh_collider = 1u << 4,
  placement_beamable_on = 1u << 9,
  placement_beamable_off = 1u << 10,
  placement_colgeom_0x10_on = 1u << 13,
  placement_colgeom_0x10_off = 1u << 14,
  placement_colgeom_0x2_on = 1u << 15,
  placement_colgeom_0x2_off = 1u << 16,
  placement_mesh_collision_on = 1u << 17,
  placement_mesh_collision_off = 1u << 18,
  placement_flag_11 = 1u << 21,  // sets entity_base::flag_11, whose meaning is not known
  placement_flag_26_off = 1u << 23,  // these two set entity_base::flag_26, whose meaning is not known
  placement_flag_26_on = 1u << 24,
  placement_flags2_19_on = 1u << 25,  // these four set flags2 bits 19 and 15, whose meanings are not known
  placement_flags2_19_off = 1u << 26,
  placement_flags2_15_on = 1u << 27,
  placement_flags2_15_off = 1u << 28,
  placement_direct = 1u << 29,
};

// Applies the rows of placement bits 9 to 29 to an entity (world creation
// uses it too).
void apply_placement_flags(entity_base* e, uint32_t placement);

// Whether an actor may be in the world in the current act (its act-exclusion
// bits: bit 0 act 0, bit 1 act 1, bit 2 act 2). Entities that are not actors
// always may.
bool actor_allowed_in_current_act(entity_base* e);

// What the entity model asks of the game's world through the app's links,
// all installed at once at start-up (the app's scene entity link): what
// bringing a container to life asks of the world, the missions and the
// interfaces; what the actor reads of the conglomerate kinds built beside
// it; the world's districts for the searches' region walk; the scale of an
// entity's time; world streaming's limbo; the front end's forgetting of a
// destroyed actor. Defaults: no world lists, act 0, an entity destroyed by
// releasing it where it lies, no physical interface, a conglomerate with no
// flags, members or clones, no district, time at the rate it is given, a
// limbo of its two events only, nothing to forget, no trigger.
struct scene_entity_world_services {
  // Files a new entity in the world's entity lists of the pack's group.
  void (*add_to_pack_group)(worldly_pack_slot* slot, entity_base* e);
  // The current act, 0 to 2 (mission_manager::get_current_act).
  uint32_t (*current_act)();
  // What the mission manager answers a "PARTICLE_EVENT": its state (4 while
  // a mission plays), and the function of that name in the current mission
  // script run for the entity (true when it ran). Until installed no mission
  // plays and no mission function runs.
  uint32_t (*mission_manager_state)();
  bool (*run_mission_function_for)(entity_base* e, uint32_t function_name);
  // Destroys an entity through the world (world_destroy_entity).
  void (*destroy_entity)(entity_base* e);
  // Sets or clears bits of the entity's physical interface flags (0x800000:
  // automatic prop physics asked for); nothing without an interface.
  void (*set_physical_interface_flag)(entity_base* e, uint32_t mask, bool on);

  // ---- the conglomerate kinds: a conglomerate's flags; the source handle
  // of a conglomerate clone's clone record.
  uint32_t (*conglomerate_flags)(entity_base* conglomerate);
  uint32_t (*clone_source)(entity_base* clone);
  // A member's collision changed: the owner's collidable-members entry for
  // it and the owner's collision-state refresh.
  void (*member_collision_changed)(entity_base* owner, actor* member);
  // A name's member index in the conglomerate (-2 when not found).
  int32_t (*find_member_index)(entity_base* conglomerate, uint32_t name_hash);
  // The bone matrix of a member index, relative to the conglomerate; false
  // when the index lies outside its bone matrices.
  bool (*member_bone_matrix)(entity_base* conglomerate, uint32_t member_index, matrix4x4* out);

  // ---- the world's districts for the searches' region walk: the district
  // at a point, the regions within the radius (at most max; their count),
  // and each region's filed entities under its lock.
  region* (*find_district)(const vector3d& centre);
  uint32_t (*gather_regions)(const vector3d& centre, float radius, region* district, region** out, uint32_t max);
  void (*for_each_region_entity)(region* r, void (*visit)(entity* e, void* context), void* context);

  // ---- the scale of an entity's time (a polytube's step): the dilation of
  // its time interface, or the game's time scale (at least 0.01). Default 1.
  float (*time_factor)(entity_base* e);

  // ---- world streaming's limbo set and decision. TODO(world): the
  // defaults raise the events only, and the default decision puts an entity
  // in limbo exactly while it is suspended (no region test without a region
  // table).
  void (*limbo_add)(entity_base* e);     // raises "IN_LIMBO"
  void (*limbo_remove)(entity_base* e);  // raises "OUT_LIMBO"
  bool (*belongs_in_limbo)(entity* e);

  // ---- the front end: a destroyed actor leaves its per-entity tables.
  void (*forget_entity)(uint32_t handle);

  // ---- the triggers (world objects). Without them an entity's tear-down
  // only forgets its trigger chain, and no other trigger exists (every
  // trigger test answers false).
  void (*drop_triggers)(entity_base* e);
  // TODO(world): the member's own box trigger (its handle), or 0.
  uint32_t (*member_box_trigger)(entity_base* member);
  // TODO(world): a new, enabled box trigger with the water box's "EXTENDED_ENTER"
  // and "EXTENDED_LEAVE" callbacks; its handle.
  uint32_t (*make_water_trigger)(const water_trigger_request& request);
  void (*delete_trigger)(uint32_t trigger);
  // The box-trigger tests of the four water-box operations.
  bool (*trigger_contains_point)(uint32_t trigger, const vector3d& point);
  bool (*trigger_contains_entity)(uint32_t trigger, entity_base* e);
  // surface_height_at (trigger, point).
  float (*surface_height_at)(uint32_t trigger, const vector3d& point);
  // A box trigger following `owner`, made from an image's 36-byte box record
  // (three half-axis vectors), with the trigger id `id`. A conglomerate
  // member's (`member`) is always enabled; an entity's own is enabled unless
  // its flag 0x80 is set. Its handle, or 0 when none was made.
  uint32_t (*make_box_trigger)(uint32_t id, entity_base* owner, const vector3d* frame, bool member);
  // A door's set-up pass: it subscribes to its enter and exit triggers (the
  // door logic's play, which lies above the entity model).
  void (*door_set_up)(door* d);
  // A water box's trigger was made: the volume (surface false) or the
  // surface band, handed to the water events (the entity interfaces), which
  // file their callbacks on it. Without an installer nothing listens.
  void (*water_trigger_made)(uint32_t trigger, uint32_t water_box, bool surface);
};
extern service_table<scene_entity_world_services> scene_entity_world;

// The container's part of the resource handler's services: the entity model
// answers these three members, the one who installs resource_handler copies
// them in.
void scene_entity_container_fill_services(resource_handler_services& services);

// The three steps of a container's resource handler.
// Restores the container of a resource from the handler's reader: the
// 64-byte record at the next 64-aligned place, which must be the entry's
// object; null (reported) when the bytes cannot hold it.
void* scene_entity_container_read(mash_info* reader, resource_entry* entry);
uint32_t scene_entity_container_count(void* container);
// Makes entity index of the container for the pack in the slot: creation,
// byte 58 cleared, the distance clip applied, the act check, the world lists
// of the pack's group and the region of the pack (when it has its data).
void scene_entity_create_next(worldly_pack_slot* slot, mash_info* reader, void* container, uint32_t index,
                              void* region);
