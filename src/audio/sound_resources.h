#pragma once
// The sound layer's packed resources: the sound index (names of events,
// parameters, switches, states and triggers to engine ids), the tables of
// contents of the sound files the kit may open, the sound map of the banks
// each act loads, and a region's audio box set. Each is fixed up in place in
// its pack's memory by its own mashable handler (types 100, 99, 68 and 87),
// which install_sound_resource_handlers() puts in the handler table.
//
// Threads: the index and the sound map change only while packs load or
// unload, between frames. The list of loaded tables of contents is read by
// the kit's I/O thread while a pack may be unloading on the main thread, so
// one reader-writer lock guards it: the post-load and the release take it
// to write, every walk takes it to read.

#include <cstddef>
#include <cstdint>

#include "core/strings/mstring.h"
#include "physics/collision/subdivision/embedded_tree.h"
#include "resources/mash/mash_string_array.h"
#include "resources/mash/mash_vector.h"
#include "resources/packs/pack_format.h"

struct mash_info;

inline constexpr uint32_t sound_map_resource_type = 68;
inline constexpr uint32_t region_audio_box_set_resource_type = 87;
inline constexpr uint32_t sound_toc_resource_type = 99;
inline constexpr uint32_t sound_index_resource_type = 100;

// Puts the four sound resource handlers in the resource handler table.
void install_sound_resource_handlers();

// ---- sound index (type 100) ----

// One name of the index: entries are sorted by name, entries of one name but
// different kinds lying next to each other.
struct sound_index_entry {
  uint32_t kind;  // string_hash of "event", "rpcp", "switch", "state" or "trigger"
  uint32_t name;  // string_hash of the name
  uint32_t id;    // the engine's id
};
static_assert(sizeof(sound_index_entry) == 12);

struct sound_index {
  uint32_t name;
  mash_vector<sound_index_entry> entries;

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Refuses an index whose names do not ascend: the lookup's binary search
  // would answer wrong ids for it without a word.
  bool check_loaded(char* why, uint32_t why_size) const;
  // Becomes the current index (the last loaded wins).
  void post_unmash();
  // Stops being current when it is; its entries are freed or cleared.
  void release_members();
};
static_assert(sizeof(sound_index) == 20);
static_assert(offsetof(sound_index, entries) == 4);

// The index name lookups use; null when none is loaded.
const sound_index* sound_index_current();

// ---- sound table of contents (type 99) ----

// One file the kit may open.
struct sound_toc_file {
  uint32_t file_id;    // the kit's id: for a bank the string_hash of its name
  mString file_name;   // 8-bit text relative to the sound folder
  mString second_name; // not read
  uint32_t language;   // string_hash of the language; that of "none" for neutral files
  uint32_t unused[2];
};
static_assert(sizeof(sound_toc_file) == 40);
static_assert(offsetof(sound_toc_file, language) == 28);

struct sound_toc {
  uint32_t name;
  sound_toc* next;                          // the next loaded table, filled after loading
  mash_record_vector<sound_toc_file> files;  // its last word is not read

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Counts its strings and goes to the front of the loaded list.
  void post_unmash();
  // Leaves the loaded list wherever it stands, then its entries go.
  void release_members();
};
static_assert(sizeof(sound_toc) == 28);
static_assert(offsetof(sound_toc, files) == 8);

// The first entry of that file id, walking the loaded tables from the most
// recently loaded one; null when none lists it. The entry lives as long as
// its pack: a caller on another thread than the packs' uses
// sound_toc_find_file_copy instead.
const sound_toc_file* sound_toc_find_file(uint32_t file_id);
// What a reader on the kit's I/O thread keeps of an entry: copied under the
// list's lock, so a table released right after cannot pull it away.
struct sound_toc_file_info {
  uint32_t language;
  char file_name[260];
};
// False when no loaded table lists the id, or its name does not fit.
bool sound_toc_find_file_copy(uint32_t file_id, sound_toc_file_info* out);
// Loaded tables, from the head of the list (diagnostics and tests).
uint32_t sound_toc_loaded_count();

// ---- sound map (type 68) ----

// One bank group of the sound map ("common", "act1" ...) and its banks.
struct sound_map_group {
  mString group_name;
  mash_string_array bank_names;
};
static_assert(sizeof(sound_map_group) == 32);

struct sound_map {
  uint32_t name;
  mash_vector<sound_map_group*> groups;
  uint32_t unused;

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Its group and bank names count as live strings held in pack memory.
  void post_unmash();
  void release_members();

  // The first group of that name ("common", "act2" ...); null when none.
  const sound_map_group* find_group(const char* group_name) const;
};
static_assert(sizeof(sound_map) == 24);
static_assert(offsetof(sound_map, unused) == 20);

// The loaded sound map of that name ("standard"): the current resource
// context's, else the newest loaded one of that name (the game's global
// pack holds it, which a level's context does not search); null when none.
const sound_map* sound_map_find(uint32_t name_hash);

// ---- region audio box set (type 87) ----

// The five words of a per-act record that the ambience copies.
struct audio_box_act_record {
  uint32_t words[5];
};
static_assert(sizeof(audio_box_act_record) == 20);

// An ambience zone. Per-act arrays are indexed by the current act (0-2).
struct audio_box {
  uint32_t id;                       // tells boxes apart when the ambience switches
  uint32_t copied[3];                // copied into the ambience with the box
  uint32_t* start_low;               // start event per act at low altitude
  uint32_t* start_high;              // and at high altitude
  uint32_t* stop_low;                // stop event per act at low altitude
  uint32_t* stop_high;               // and at high altitude
  uint32_t* fifth;                   // a fifth per-act value, copied only
  audio_box_act_record** records;    // three records, one per act, copied only
  void* leaf;                        // its leaf node in the set's tree, once bound
};
static_assert(sizeof(audio_box) == 44);
static_assert(offsetof(audio_box, start_low) == 16);
static_assert(offsetof(audio_box, leaf) == 40);

// A sound emitter: an oriented-box leaf node; byte 16 holds its name, which
// is also the event it posts.
struct sound_emitter {
  uint32_t words[4];
  uint32_t name;
  uint32_t rest[19];
};
static_assert(sizeof(sound_emitter) == 96);
static_assert(offsetof(sound_emitter, name) == 16);

struct region_audio_box_set {
  uint32_t name;
  void* region;                              // the region it is bound to, once it activates
  embedded_subdivision_tree tree;            // of the boxes' leaves: leaf i is box i's
  mash_record_vector<audio_box> boxes;       // its last word is not read
  mash_record_vector<sound_emitter> emitters;  // its last word holds the bound region
  uint32_t unused;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
  // Binds the set to the region that has just activated: leaf i's user
  // word = box i and box i's leaf = leaf i (boxes past the leaves keep
  // none, reported).
  void attach(void* owner_region);
  // The region kept in the emitter vector's last word.
  void* emitter_region() const;
};
static_assert(sizeof(region_audio_box_set) == 100);
static_assert(offsetof(region_audio_box_set, tree) == 8);
static_assert(offsetof(region_audio_box_set, boxes) == 56);
static_assert(offsetof(region_audio_box_set, emitters) == 76);

// The region's side: binds the set of its pack (null: none) at activation.
void region_audio_box_set_attach(void* set, void* region);
