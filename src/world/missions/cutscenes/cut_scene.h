#pragma once
// The in-engine cut scene (resource type 93, ".CUT"): its shots, each
// playing one scene animation, the actors that take part with their timed
// event tracks, the scene's own track, its fades and display options. The
// object is fixed up in place in its pack by mashable_resource_handler and
// read there by the cut-scene player and the TOA runner.
//
// Stored order behind the 296-byte object (each part 4-aligned, counts and
// presence bytes in the prefix stream):
//   the actor set: a count, then per actor 20 bytes of room for its tree
//     node, a presence byte and, when it is 0xAF, the 124-byte entry with its
//     member-reference name and its event track;
//   the shots: a pointer vector of 60-byte records, each followed by its
//     optional 4-byte record (presence byte), its region hashes (a count and
//     the words) and its camera entries (a count, the 48-byte entries, then
//     each entry's two names);
//   the end camera's name, the scene's name and the third name;
//   the scene's own track (its member-reference name and events).
// An event track is a pointer vector of timed events.
//
// The actor set is kept as a height-balanced tree ordered by entity name
// hash, rebuilt on load by inserting the stored entries in order into the
// node room the pack reserved for each, so loading allocates nothing.

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"
#include "core/strings/mstring.h"
#include "resources/packs/pack_format.h"

struct mash_info;

inline constexpr uint32_t cut_scene_resource_type = 93;
inline constexpr uint32_t cut_scene_frames_per_second = 30;

// Provisional: nothing fixes the classes of the timed events yet, so an
// event is a plain record whose kind word stands where a class would answer
// its kind. Kinds 1 (integer), 2 (float) and 3 (vector); any other kind
// carries no value. TODO(world): the timed events' classes (their names and
// stored layouts) are not known.
struct cut_scene_timed_event {
  static constexpr uint32_t kind_int = 1;
  static constexpr uint32_t kind_float = 2;
  static constexpr uint32_t kind_vector = 3;

  uint32_t kind_word;
  uint32_t value[3];  // kind 1: value[0] as i32; 2: value[0] as f32; 3: three f32
  uint32_t name_hash;
  int32_t frame;  // at 30 frames per second
  uint8_t fire_when_skipped;
  uint8_t pad[3];

  uint32_t kind() const { return kind_word; }
  bool has_value() const { return kind_word >= kind_int && kind_word <= kind_vector; }
  int32_t int_value() const;
  float float_value() const;
  void vector_value(float out[3]) const;
  // The scene time the event fires at, in seconds.
  float time() const { return static_cast<float>(frame) / static_cast<float>(cut_scene_frames_per_second); }
};
static_assert(sizeof(cut_scene_timed_event) == 28);
static_assert(offsetof(cut_scene_timed_event, name_hash) == 16);
static_assert(offsetof(cut_scene_timed_event, frame) == 20);
static_assert(offsetof(cut_scene_timed_event, fire_when_skipped) == 24);

// A counted block of a shot: byte length (set on load), count, elements.
template <class T>
struct cut_scene_block {
  uint32_t bytes;
  uint32_t count;
  T* data;
};
static_assert(sizeof(cut_scene_block<uint32_t>) == 12);

struct cut_scene_camera_entry {
  mString camera_name;  // hashed when used
  mString second_name;
  uint8_t stored[24];  // as stored; the player reads nothing of it
};
static_assert(sizeof(cut_scene_camera_entry) == 48);

struct cut_scene_shot {
  static constexpr uint32_t flag_skippable = 0x1;
  static constexpr uint32_t flag_no_audio = 0x20;

  uint32_t flags;
  int32_t clock_hour;  // 0 or more: the game clock goes to this hour, minute 0
  uint32_t* extra;     // the optional 4-byte record, or null
  void* scene_anim;    // resolved on load from scene_anim_hash ("SANM"); null when missing
  uint32_t scene_anim_hash;
  cut_scene_block<uint32_t> regions;  // region name hashes loaded while the shot plays
  uint32_t pad32;
  cut_scene_block<cut_scene_camera_entry> cameras;
  uint32_t unused48;
  uint32_t unused52;
  uint32_t audio_hash;  // the shot's cut-scene audio; 0 = none

  // The scene animation's duration (0 when it is missing).
  float duration() const;
};
static_assert(sizeof(cut_scene_shot) == 60);
static_assert(offsetof(cut_scene_shot, extra) == 8);
static_assert(offsetof(cut_scene_shot, scene_anim) == 12);
static_assert(offsetof(cut_scene_shot, scene_anim_hash) == 16);
static_assert(offsetof(cut_scene_shot, regions) == 20);
static_assert(offsetof(cut_scene_shot, cameras) == 36);
static_assert(offsetof(cut_scene_shot, unused48) == 48);
static_assert(offsetof(cut_scene_shot, audio_hash) == 56);

struct cut_scene_actor_entry {
  static constexpr uint32_t flag_keep_created = 0x8;
  static constexpr uint32_t flag_restore_placement = 0x10;
  static constexpr uint32_t flag_had_collisions = 0x20;

  uint32_t name_hash;      // the tree key
  uint32_t template_hash;  // 0: never create
  uint32_t flags;
  uint32_t pad12[2];
  uint32_t variant_hash;    // 0: none
  int32_t variant_setting;  // -1: none
  uint32_t variant_words[7];
  float position[3];
  float rotation[3];  // degrees, applied as x, y, z Euler angles
  uint32_t pad80;
  mString member_ref_name;
  mash_record_vector<cut_scene_timed_event> events;
  uint32_t target_handle;  // filled in while playing
  uint8_t stop;
  uint8_t pad121[3];
};
static_assert(sizeof(cut_scene_actor_entry) == 124);
static_assert(offsetof(cut_scene_actor_entry, template_hash) == 4);
static_assert(offsetof(cut_scene_actor_entry, flags) == 8);
static_assert(offsetof(cut_scene_actor_entry, variant_hash) == 20);
static_assert(offsetof(cut_scene_actor_entry, variant_setting) == 24);
static_assert(offsetof(cut_scene_actor_entry, variant_words) == 28);
static_assert(offsetof(cut_scene_actor_entry, position) == 56);
static_assert(offsetof(cut_scene_actor_entry, rotation) == 68);
static_assert(offsetof(cut_scene_actor_entry, member_ref_name) == 84);
static_assert(offsetof(cut_scene_actor_entry, events) == 96);
static_assert(offsetof(cut_scene_actor_entry, target_handle) == 116);
static_assert(offsetof(cut_scene_actor_entry, stop) == 120);

// A node of the actor tree, in the 20 bytes the pack reserves before each
// actor.
struct cut_scene_actor_node {
  cut_scene_actor_entry* entry;
  cut_scene_actor_node* left;
  cut_scene_actor_node* right;
  cut_scene_actor_node* parent;
  uint8_t height;  // 1 for a leaf
  uint8_t pad[3];
};
static_assert(sizeof(cut_scene_actor_node) == 20);

struct cut_scene_actor_set {
  uint32_t bytes;  // byte length of the actor data (set on load)
  uint32_t count;  // entries in the tree
  cut_scene_actor_node* root;
  uint32_t pad;

  cut_scene_actor_entry* find(uint32_t name_hash) const;
  // In key order; stops when `each` answers false.
  template <class F>
  void for_each(F&& each) const {
    walk(root, each);
  }

 private:
  template <class F>
  static bool walk(cut_scene_actor_node* n, F& each) {
    if (n == nullptr) return true;
    return walk(n->left, each) && each(*n->entry) && walk(n->right, each);
  }
};
static_assert(sizeof(cut_scene_actor_set) == 16);

struct cut_scene {
  // Scene flags (offset 40).
  static constexpr uint32_t flag_skippable = 0x1;
  static constexpr uint32_t flag_hero_free = 0x2;
  static constexpr uint32_t flag_letterbox = 0x4;
  static constexpr uint32_t flag_no_fades = 0x8;
  static constexpr uint32_t flag_camera_option = 0x10;
  static constexpr uint32_t flag_hide_hud = 0x80;
  static constexpr uint32_t flag_play_once = 0x200;
  static constexpr uint32_t flag_playing = 0x800;
  static constexpr uint32_t flag_no_fade_in = 0x1000;
  static constexpr uint32_t flag_letterbox_at_once = 0x2000;
  static constexpr uint32_t flag_keep_letterbox = 0x4000;

  uint32_t name_hash;
  cut_scene_actor_set actors;
  mash_record_vector<cut_scene_shot> shots;
  uint32_t flags;
  uint32_t pad44;
  mString end_camera;  // empty: none
  mString name;        // set by create_cut_scene
  mString third_name;  // not read by the player
  uint32_t loop_count;  // 0: unplayable
  int32_t setting_a;    // clamped to -1..10 at the start
  float setting_b;      // clamped to -1..20
  float setting_c;      // clamped to -1..1
  uint32_t started;     // 1 at the start
  float started_value;  // 1.5 at the start
  uint32_t pad108;
  void* pack_slot;  // the context current at fix-up; made current while shots start
  float start_fade[3];  // fade-out, black hold, fade-in (seconds)
  uint32_t start_colour;
  float end_fade[3];
  uint32_t end_colour;
  cut_scene_actor_entry own_track;  // the scene's own events; its target is the hero
  uint8_t prompt_to_end;            // TOA scenes prompt until their end
  uint8_t pad273;
  uint8_t fixed_dof;
  uint8_t pad275;
  float dof_focus;
  float dof_range;
  float dof_double_range;
  uint8_t dof_from_camera;
  uint8_t wait_for_streamer;
  uint8_t black_suit;
  uint8_t red_suit;  // wins over black_suit
  uint32_t pad292;

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Refuses a scene whose parts the walk could not vouch for.
  bool check_loaded(char* why, uint32_t why_size) const;
  // Rebuilds the actor tree, resolves the scene animations, remembers the
  // current pack and counts the strings.
  void post_unmash();
  // Stops the scene when it plays, then releases its parts.
  void release_members();

  uint32_t shot_count() const { return shots.count; }
  cut_scene_shot* shot(uint32_t i) const { return i < shots.count ? shots.data[i] : nullptr; }
  // The sum of the shots' durations.
  float duration() const;
};
static_assert(sizeof(cut_scene) == 296);
static_assert(offsetof(cut_scene, actors) == 4);
static_assert(offsetof(cut_scene, actors) + offsetof(cut_scene_actor_set, count) == 8);
static_assert(offsetof(cut_scene, actors) + offsetof(cut_scene_actor_set, root) == 12);
static_assert(offsetof(cut_scene, shots) == 20);
static_assert(offsetof(cut_scene, shots) + offsetof(mash_record_vector<cut_scene_shot>, count) == 24);
static_assert(offsetof(cut_scene, shots) + offsetof(mash_record_vector<cut_scene_shot>, data) == 28);
static_assert(offsetof(cut_scene, shots) + offsetof(mash_record_vector<cut_scene_shot>, capacity) == 32);
static_assert(offsetof(cut_scene, flags) == 40);
static_assert(offsetof(cut_scene, end_camera) == 48);
static_assert(offsetof(cut_scene, name) == 60);
static_assert(offsetof(cut_scene, third_name) == 72);
static_assert(offsetof(cut_scene, loop_count) == 84);
static_assert(offsetof(cut_scene, setting_a) == 88);
static_assert(offsetof(cut_scene, setting_b) == 92);
static_assert(offsetof(cut_scene, setting_c) == 96);
static_assert(offsetof(cut_scene, started) == 100);
static_assert(offsetof(cut_scene, started_value) == 104);
static_assert(offsetof(cut_scene, pack_slot) == 112);
static_assert(offsetof(cut_scene, start_fade) == 116);
static_assert(offsetof(cut_scene, start_colour) == 128);
static_assert(offsetof(cut_scene, end_fade) == 132);
static_assert(offsetof(cut_scene, end_colour) == 144);
static_assert(offsetof(cut_scene, own_track) == 148);
static_assert(offsetof(cut_scene, prompt_to_end) == 272);
static_assert(offsetof(cut_scene, fixed_dof) == 274);
static_assert(offsetof(cut_scene, dof_focus) == 276);
static_assert(offsetof(cut_scene, dof_range) == 280);
static_assert(offsetof(cut_scene, dof_double_range) == 284);
static_assert(offsetof(cut_scene, dof_from_camera) == 288);
static_assert(offsetof(cut_scene, wait_for_streamer) == 289);
static_assert(offsetof(cut_scene, black_suit) == 290);
static_assert(offsetof(cut_scene, red_suit) == 291);

// What the scene needs of the scene animations, which belong to the
// animation library above the world, goes through the cut scenes' links
// (cut_scene_player.h), which the app installs. Without them a shot has no
// animation and lasts 0 s.

// The live cut scene of that address, or null: a pointer handed in from a
// script is checked against the loaded resources before it is read.
cut_scene* cut_scene_find_live(const void* scene);
// The loaded cut scene of that name (the current pack first).
cut_scene* cut_scene_find(const char* name);

// Installs the handler of type 93; the world's registration calls it.
void install_cut_scene_resource_handler();
