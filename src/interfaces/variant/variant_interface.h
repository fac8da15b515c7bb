// variant_interface (interface type 12): the named appearance variants of a
// conglomerate (which part meshes to merge, with a spawn weight) and its
// packed choice of eight texture indices within per-slot ranges. Applying a
// variant builds a merged mesh for the owner and hands the variant's extras
// to the owner's AI, tentacle, effect and sound interfaces.
//
// simple_variant_interface (type 13): a variant mode number that drawing reads.
//
// Random draws run on the game thread (rand()).
#pragma once

#include <cstddef>
#include <cstdint>

#include "interfaces/base/actor_interface.h"
#include "interfaces/base/conglomerate_interface.h"
#include "resources/mash/mash_vector.h"

class entity_base;
struct nglMesh;

// One part of a variant: the mesh name and where merge groups start.
struct variant_part {
  uint32_t mesh_name;
  uint8_t group_start;  // this part starts a new merge group
  uint8_t morph_part;   // this part's mesh is the owner's morph member
  uint8_t pad[2];
};
static_assert(sizeof(variant_part) == 8);

// One selectable variant (36 bytes, loaded in place).
struct variant_record {
  uint32_t name;
  uint32_t words[2];       // carried for other modules
  uint32_t ai_value;       // handed to the owner's AI when applied
  uint32_t tentacle_value; // the owner's tentacle style index when applied
  uint16_t part_count;
  uint16_t weight;         // spawn weight 0..65535
  variant_part* parts;     // null when the record has none
  uint32_t min_textures;   // eight 4-bit minimum indices
  uint32_t max_textures;   // eight 4-bit maximum indices

  bool has_parts() const { return part_count != 0 && parts != nullptr; }
};
static_assert(sizeof(variant_record) == 36);
static_assert(offsetof(variant_record, part_count) == 20);
static_assert(offsetof(variant_record, weight) == 22);
static_assert(offsetof(variant_record, parts) == 24);
static_assert(offsetof(variant_record, min_textures) == 28);
static_assert(offsetof(variant_record, max_textures) == 32);

// One entry of the part-group list (24 bytes): a vector of 32-bit values and
// a two-word mashed object, carried for other modules.
struct variant_part_group {
  mash_vector<uint32_t> values;
  uint32_t object[2];
};
static_assert(sizeof(variant_part_group) == 24);

// Releases one part group of the list: the group's values are freed unless
// they lie inside the group's loaded bytes, the group itself unless it lies
// inside the list's; the slot becomes null either way.
void variant_list_entry_release(mash_vector<variant_part_group*>& list, variant_part_group*& slot);

// The merged mesh of `count` meshes: a new mesh node whose sections are every
// mesh's sections in order, with the template's flags (0xF6FFFF cleared,
// 0x90000 set), bounds and level-of-detail switch distances; each level of
// detail is merged in turn from the meshes' own levels at that index. Null
// for no meshes, no variant, a template without sections, or depth 3 on.
// With a palette table (one byte per section), each section of a palette
// shader material records its palette index (value / 2, at most 15).
nglMesh* variant_merge_meshes(nglMesh* const* meshes, uint32_t count, const variant_record* variant, uint32_t depth,
                              const nglMesh* templ, uint8_t* palette_table);
// Frees a merged mesh node with its level-of-detail nodes (the sections
// belong to the part meshes).
void variant_free_merged_mesh(nglMesh* mesh);

// Merged meshes still drawn wait here; the renderer's frame retries them.
void variant_defer_mesh_release(nglMesh* mesh);
// Frees every waiting mesh whose render data the renderer no longer uses;
// once per rendered frame.
void variant_release_deferred();
// Frees every waiting mesh (the renderer has stopped); at world end.
void variant_release_deferred_all();
uint32_t variant_deferred_count();

class variant_interface : public conglomerate_interface {
  MASH_CLASS_GLUE(variant_interface, "variant_interface", conglomerate_interface)

 public:

  variant_interface();
  explicit variant_interface(mash_in_place_t t) : conglomerate_interface(t) {}
  ~variant_interface() override;

  const char* get_name() const override { return "variant"; }
  uint32_t get_type_id() const override { return interface_type_variant; }

  // Loaded in place: no owner, nothing changed yet.
  void post_unmash() override;
  // The merged mesh leaves the owner and waits for the renderer; the lists
  // are released.
  void release_members() override;
  // The variant vector (count, pointer array, each record and its optional
  // part list after its marker byte), the part groups (each record, its
  // values and its object), then the three words after the vectors cleared.
  void unmash(mash_info& info, void* owner_object, uint32_t section) override;

  // "__default" takes the variant at index 1, another name the first variant
  // of that name; "__random" and an unfound "__default" pick by weight; any
  // other unknown name does nothing.
  void set_variant(uint32_t name_hash);
  // The variant at the index when it exists and has parts, else a weighted pick.
  void set_variant_id(int32_t index);
  // By spawn weight among the usable variants: r = trunc(rand() / 32767 ×
  // (W − 1.001)) against the cumulative ranges; the first variant when no
  // weight is positive or nothing matches. Null for an empty list.
  variant_record* pick_random_variant();
  void apply_variant(variant_record* variant);
  // Every part mesh of the variant passes the palette shader's test.
  bool variant_is_usable(const variant_record* variant);

  uint32_t get_variant_name(int32_t index) const;  // the hash of "error" for a bad index
  float get_variant_weight(int32_t index) const;   // weight / 65535, 0 for a bad index
  int32_t find_variant(uint32_t name_hash) const;  // -1 when none
  uint32_t variant_count() const { return variants.count; }

  // The slot's range (slots 0-7; another slot answers 0 with a debug line).
  uint32_t get_min_texture(uint32_t slot) const;  // at most 14
  uint32_t get_max_texture(uint32_t slot) const;  // at most 15
  // Eight indices packed 4 bits each (each masked to 4 bits), slot 0 lowest.
  void set_textures(const uint32_t (&indices)[8]);
  void set_default_textures();
  // Each slot in [minimum, maximum] by rand(); then a new seed for the owner.
  void set_random_textures();

  // Releases the part groups from the last to the first, then the list.
  void clear_part_groups();

  mash_vector<variant_record*> variants;
  mash_vector<variant_part_group*> part_groups;
  variant_record* current;
  nglMesh* merged_mesh;
  void* mesh_source;
  uint32_t word_56;  // 0 when made; what it holds is not known, nothing reads it
  uint32_t texture_choice;  // eight 4-bit indices, slot 0 lowest
  uint32_t texture_mode;    // the merged mesh's top four flag bits
  uint32_t min_textures;
  uint32_t max_textures;
  uint8_t changed;  // a variant was applied since the last load
  uint8_t pad_77[3];

 private:
  void drop_merged_mesh();
};
static_assert(offsetof(variant_interface, variants) == 12);
static_assert(offsetof(variant_interface, part_groups) == 28);
static_assert(offsetof(variant_interface, current) == 44);
static_assert(offsetof(variant_interface, texture_choice) == 60);
static_assert(offsetof(variant_interface, max_textures) == 72);
static_assert(offsetof(variant_interface, changed) == 76);
static_assert(sizeof(variant_interface) == 80);

// The owner's variant interface, or null.
variant_interface* entity_variant_interface(const entity_base* e);

class simple_variant_interface : public actor_interface {
  MASH_CLASS_GLUE(simple_variant_interface, "simple_variant_interface", actor_interface)

 public:

  simple_variant_interface() : mode(0), word(0) {}
  explicit simple_variant_interface(mash_in_place_t t) : actor_interface(t) {}

  const char* get_name() const override { return "simple_variant"; }
  uint32_t get_type_id() const override { return interface_type_simple_variant; }
  void post_unmash() override;
  void release_members() override { owner = nullptr; }

  int32_t mode;
  uint32_t word;
};
static_assert(offsetof(simple_variant_interface, mode) == 12);
static_assert(sizeof(simple_variant_interface) == 20);

simple_variant_interface* entity_simple_variant_interface(const entity_base* e);
// Sets the mode on the entity and, for a conglomerate, on every member that
// has a simple-variant interface.
void entity_set_simple_variant_mode(entity_base* e, int32_t mode);
// The same for the variant number (the interface's word).
void entity_set_simple_variant(entity_base* e, int32_t variant);
