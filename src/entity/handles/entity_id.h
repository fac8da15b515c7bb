// Entity ids (the string_hash of an entity's name): lookup by id and kind,
// the id families that issue fresh ids at run time, and the world's creation
// of entities from named templates, their destruction and return.
#pragma once

#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/strings/mstring.h"

class entity_base;
struct region;

// ---- lookup ----

// The entity of that id, or null. Any flavour but 28 ("IGNORE_FLAVOR") asks
// the entity its kind; a different kind is reported, and the entity is
// returned all the same: callers test the kind they need with the type tests
// before they cast.
entity_base* find_entity(const uint32_t* id, uint32_t flavor);
entity_base* find_entity_any_flavor(const uint32_t* id);
// The entity of that name (its id) looked up as a MARKER.
entity_base* find_marker(uint32_t name);

// The id lookup map, kept by entity_base::register_by_id / unregister_by_id.
void entity_id_map_insert(uint32_t id, entity_base* e);
// Erases the id only while it maps to e.
void entity_id_map_erase(uint32_t id, entity_base* e);

// ---- id families ----

struct entity_id_family {
  mString base_name;  // every id of the family starts with it
  uint32_t next_number;
  uint32_t issued;
  std::vector<uint32_t> free_ids;  // given back, reused last-in first-out
};

entity_id_family* entity_id_family_find_or_add(const mString& base_name);
// A given-back id of the family when there is one, else the hash of base
// name + extra text + the next number ("%d").
uint32_t* entity_id_family_next_id(uint32_t* out_id, entity_id_family* family, const char* extra);
// The next id of the family "_ENTID".
uint32_t* make_unique_entity_id(uint32_t* out_id, const char* extra);
// Gives an id back to the family that issued it; other ids are ignored.
void entity_id_registry_remove(const uint32_t* id);

// ---- the world's entities ----

// The game world's list of live entities: the entities filed per region
// (`entities` is the first region's vector, where entities without a region
// of their own go), the entities waiting to be destroyed after a delay, and
// the resource contexts pushed while entities are created. A region gets its
// own vector the first time an entity is filed under it.
struct delayed_entity_destroy {
  entity_base* target;
  float seconds;
};

struct world_entity_list {
  static constexpr uint32_t context_stack_reserve = 16;

  world_entity_list() { context_stack.reserve(context_stack_reserve); }

  recursive_lock lock = {};
  std::vector<entity_base*> entities;
  struct region_entities {
    region* owner;
    std::vector<entity_base*> entities;
  };
  std::vector<region_entities> regions;  // in the order their regions first filed an entity
  std::vector<delayed_entity_destroy> delayed;
  std::vector<void*> context_stack;
  // The world's root entity ("world_root", at the identity transform): made
  // by the world once the handle table exists, deleted first at its end.
  entity_base* root = nullptr;
  uint8_t live = 1;  // until destroy_all has run

  // The region's vector: `entities` for a null region, else the region's
  // own, made on first use.
  std::vector<entity_base*>& region_vector(region* r);
  // The entity into the first free (null) slot of the region's vector, or
  // appended; an entity already listed (under any region) stays where it is.
  void insert_into_region(region* r, entity_base* e);
  // insert_into_region; entities of the flavours the world draws with its
  // own passes (ENTITY, MARKER, MIC, LIGHT_SOURCE, CONGLOMERATE, BEAM,
  // ANCHOR_MARKER, LINE_ANCHOR, AI_COVER_MARKER) have flag bit 13 cleared.
  void add_entity(region* r, entity_base* e);
  // add_entity for the flavours the world keeps (ACTOR, ENTITY, MARKER,
  // LIGHT_SOURCE, PARTICLE, the conglomerates and their clones, BEAM,
  // ANCHOR_MARKER, LINE_ANCHOR, SIGN, AI_COVER_MARKER, LIGHTCONTAINER); the
  // others (cameras, MIC, ITEM, SKY, POLYTUBE, WEB_WALL, BASE) are not listed.
  void add_entity_filtered(region* r, entity_base* e);
  void add(entity_base* e) { add_entity_filtered(nullptr, e); }
  // Out of the lists and out of the delayed list: nothing may count down an
  // entity that is gone.
  void remove(entity_base* e);
  bool contains(const entity_base* e) const;

  // Queues the entity for destruction after `seconds` of its own time and
  // sets its flag bit 16 (the world counts the seconds down).
  void destroy_later(entity_base* e, float seconds);
  bool is_delayed(const entity_base* e) const;

  // Pushes the context (a pack slot) for the creation that follows and
  // remembers it; pop_resource_context takes the last one off again.
  void push_resource_context(void* context);
  void pop_resource_context();

  // The world's end, once: the root entity, then the conglomerates (their members go with them),
  // then every entity that is not a member of one, a light source leaving
  // through remove (out of the list, not a cleared slot) before it goes; the
  // lists and the delayed list are emptied.
  void destroy_all();
};

// Creation flags of world_create_entity (the placement flags' layout). Those
// named by bit set the entity flags of the same number, whose meaning is not
// known yet: 21 sets flag_11, 24 sets and 23 clears flag_26.
enum : uint32_t {
  create_hidden = 1u << 2,
  create_mesh_collider = 1u << 4,  // sets flag_mesh_collider
  create_not_placed = 1u << 5,
  create_flag_21 = 1u << 21,
  create_flag_23 = 1u << 23,
  create_flag_24 = 1u << 24,
};

// Creates an entity from the template of that name (a type-92 resource).
// id null: the clone keeps the template's id. Null when the template is
// unknown or in pack-building mode.
entity_base* world_create_entity(world_entity_list* list, uint32_t template_hash, const uint32_t* id,
                                 const matrix4x4* po, uint32_t creation_flags, region* const* regions,
                                 uint32_t region_count, uint32_t conglomerate_bits);
entity_base* world_create_entity_by_name(world_entity_list* list, uint32_t template_hash, uint32_t creation_flags);
entity_base* world_create_entity_with_id(world_entity_list* list, uint32_t template_hash, const uint32_t* id,
                                         uint32_t creation_flags);
// Deletes an entity the program made; one from pack memory only releases
// its members.
void world_destroy_entity(world_entity_list* list, entity_base* e);
// Detaches the entity from its parent or holder and lets the moved list
// file it again.
void entity_release_to_world(world_entity_list* list, entity_base* e);
