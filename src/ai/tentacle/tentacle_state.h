#pragma once
// A tentacle: a chain of control points from an anchor to an end, drawn as a
// tube (a polytube). Its points follow animation (members of the
// conglomerate that owns it), code (a stack of motion engines) or a blend of
// the two. Script tentacles, a conglomerate's loaded tentacles, the hero's
// web lines and the rappel ropes share this record; every live tentacle sits
// in one list that the world frame walks twice: tentacle_frame_pass moves
// them, tentacle_render_pass writes them into their tubes.
//
// The record is a plain 304-byte layout without virtual operations: a loaded
// tentacle lies in pack data exactly so, followed by the stream of its
// variable parts, and is fixed up in place (unmash, post_unmash).

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "core/math/records/color32.h"
#include "core/math/matrix4x4.h"
#include "core/math/quaternion.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "entity/handles/entity_handle.h"
#include "entity/polytube/polytube.h"
#include "resources/resource_key.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_vector.h"

class ai_tentacle_engine;
class ai_tentacle_dangle;
class entity;
class entity_base;
class polytube;
struct tentacle_list;

// The render style of a tentacle's tube (44 bytes).
struct tentacle_style {
  tentacle_style();
  ~tentacle_style() = default;

  mString material;
  color32 colour;
  float radius;
  float tiles_per_meter;
  uint32_t sides;
  uint32_t segments;
  float extra;
  float tiles_stretched;
  float tiles_compressed;
};
static_assert(sizeof(tentacle_style) == 44);
static_assert(offsetof(tentacle_style, colour) == 12);
static_assert(offsetof(tentacle_style, tiles_compressed) == 40);

// Plain data the polytube's strand set-up reads; no fix-ups.
struct tentacle_strand_record {
  uint8_t bytes[172];
  void release_members() {}
};
static_assert(sizeof(tentacle_strand_record) == 172);

// One instance of the render-item template placed along the tube. Its
// links are a polytube node: on the tube it sits in the polytube's item list,
// off it in the tentacle's pool.
struct tentacle_render_item {
  polytube_node node;
  entity_handle template_entity;
  float position;  // 0 to 1 along the tube
  color32 colour;
  uint8_t flag;  // 1 while on the tube
};
static_assert(offsetof(tentacle_render_item, node) == 0);

// The pool's list operations (the polytube links its own list).
void tentacle_item_push(polytube_node_list& l, tentacle_render_item* item);
void tentacle_item_remove(polytube_node_list& l, tentacle_render_item* item);
tentacle_render_item* tentacle_item_pop(polytube_node_list& l);
// Unlinks and frees every item of the list.
void tentacle_item_free_all(polytube_node_list& l);

// The engine stack: the head is the newest engine, the one that runs.
struct tentacle_engine_stack {
  ai_tentacle_engine* head;
  ai_tentacle_engine* tail;
  uint32_t count;

  struct slot {
    uint32_t id;
    ai_tentacle_engine* engine;
  };
  bool empty() const { return count == 0; }
  uint32_t size() const { return count; }
  // The newest engine (the last one pushed), the one that runs.
  slot back() const;
  // Unlinks without deleting.
  void unlink(ai_tentacle_engine* e);
};

struct tentacle_state {
  // tentacle_flags.
  static constexpr uint32_t flag_dangling = 0x1;
  static constexpr uint32_t flag_reverse = 0x2;
  static constexpr uint32_t flag_collide = 0x4;
  static constexpr uint32_t flag_anchor_member = 0x8;
  static constexpr uint32_t flag_end_member = 0x10;
  static constexpr uint32_t flag_own_tube = 0x20;
  static constexpr uint32_t flag_tube_bones = 0x40;
  static constexpr uint32_t flag_write_bones = 0x80;
  static constexpr uint32_t flag_external_tube = 0x100;
  static constexpr uint32_t flag_keep_anchor = 0x200;
  static constexpr uint32_t flag_tube_flag = 0x400;
  // Run time only, never in pack data: the owner's show switch and the
  // tube mode it asked for (bits 12 to 14).
  static constexpr uint32_t flag_shown = 0x800;
  static constexpr uint32_t tube_mode_shift = 12;
  static constexpr uint32_t tube_mode_mask = 0x7000;
  static constexpr uint32_t flag_no_render_pass = 0x20000000;
  static constexpr uint32_t flag_no_frame_pass = 0x40000000;
  static constexpr uint32_t flag_runtime = 0x80000000;
  static constexpr uint32_t default_flags = 0x80000424;

  tentacle_state();
  // Touches no member: a loaded tentacle is "constructed" over its bytes.
  struct in_place_t {};
  explicit tentacle_state(in_place_t) {}
  // release, then the vectors' own storage.
  ~tentacle_state();
  tentacle_state(const tentacle_state&) = delete;
  tentacle_state& operator=(const tentacle_state&) = delete;

  // ---- life ----
  void init_runtime(bool loaded);
  // Reads the stream behind the record (flags, saved points, member
  // indices, points, bone matrices, strands, style).
  void unmash(mash_info& info, void* owner, uint32_t section);
  // The fix-up of a loaded record: counts checked, run-time fields set, the
  // tentacle listed.
  void post_unmash();
  void release(bool loaded);
  // Teardown of a tentacle inside loaded data: release, then every vector's
  // storage that lies outside the loaded block.
  void clear();
  // The names the web objects use for the teardown of their strands.
  void release_members() { release(false); }
  void release_all() { clear(); }

  // ---- set-up ----
  void setup_points(int32_t count, entity_base* anchor_e, entity_base* end_e);
  // Room for n control points (saved points too); false when it could not
  // grow.
  bool grow_points(uint32_t n);
  void create_line(const vector3d& target, const vector3d* direction = nullptr);
  void create_curved_line(const vector3d& target, float length, const vector3d* direction = nullptr);
  void attach_polytube(polytube* tube_given);
  void setup_from_owner(entity_base* owner_entity);
  void attach_to_entity(entity_base* e);

  // ---- blend ----
  void set_code_blend(float target, float time);
  void begin_transition(float time);
  bool is_blending() const { return code_blend >= 0.0001f; }
  bool has_code_blend() const { return is_blending(); }
  void sync_points(bool blend);
  // Kills the engines and fades the blend to 0 over the time (at once
  // below 0.01 s).
  void fade_out(float time);

  // ---- frame ----
  void frame_advance(float dt);
  // The frame of the web objects: the first point follows the anchor and
  // the blend moves on; the head engine is not run.
  void update_anchor(float dt);
  // The web objects' step without a time. TODO(hero): the hero's frame
  // advances and renders its strands itself with frame_advance(dt) and
  // render_update; until then this leaves them as its own code set them.
  void frame_advance() {}
  // Only the head engine runs; it is killed when it reports finished.
  void frame_advance_engines(float dt);
  void render_update(bool forced);

  // ---- engines ----
  uint32_t add_engine(ai_tentacle_engine* engine);
  ai_tentacle_engine* find_engine(uint32_t engine_id) const;
  bool kill_engine(uint32_t engine_id);
  uint32_t engine_count() const { return engines.count; }
  void start_dangle(float length, const vector3d& gravity);
  bool stop_dangle(float time);
  bool is_dangling() const;
  ai_tentacle_dangle* get_dangle_engine() const;
  void reverse();

  // ---- the shared operations ----
  entity_base* get_base_entity() const;
  entity_base* get_render_parent() const;
  polytube* get_polytube() const;
  vector3d get_anchor_position() const;
  matrix4x4 get_anchor_matrix() const;
  void set_anchor_point(const vector3d& p) { anchor = p; }
  void set_end_position(const vector3d& p) { end_position = p; }
  void set_end_transform(const matrix4x4& m);
  void set_end_from_matrix(const matrix4x4& m) { set_end_transform(m); }
  matrix4x4 get_end_local_matrix() const;
  vector3d get_end_target() const;
  matrix4x4 compute_end_matrix() const;
  void orient_end(const vector3d* direction);
  void apply_style();
  // Dresses a tube for drawing from this tentacle: the radius (the style's
  // when `radius` is negative), the collide switch, the two render
  // variants, one strand per layer description (a single plain strand
  // without any) and the style's material.
  void apply_render_settings(polytube* p, float radius) const;
  vector3d get_point_world(uint32_t i) const;
  vector3d get_bone_point(uint32_t i) const;
  // What one segment's collision hands to the next along the tube.
  struct segment_contact {
    bool hit = false;
    vector3d direction{0.0f, 0.0f, 0.0f};
    vector3d normal{0.0f, 1.0f, 0.0f};
  };
  // One segment from `start`: `point` comes in as the segment's end and
  // leaves pushed out of the world along the hit normal with the rest of
  // the segment slid along the surface; `contact` carries the previous
  // segment's answer in and this one's out. Two hits in a row on surfaces
  // that agree keep sliding the way the previous segment went.
  void collide_segment(const vector3d& start, vector3d& point, segment_contact& contact) const;
  // A point pushed out of collision geometry along the segment from prev,
  // as the first segment of a walk.
  vector3d collide_point(const vector3d& prev, const vector3d& point) const;
  void set_visible(bool on);
  bool is_visible() const { return (flags & flag_shown) != 0; }
  void set_render_mode(uint32_t mode);
  uint32_t render_mode() const { return (flags & tube_mode_mask) >> tube_mode_shift; }
  void set_rest_length(float length) { rest_length = length; }
  uint32_t point_count() const { return points.count; }
  // The tube's first and last points: the stored anchor and end.
  vector3d first_point() const { return anchor; }
  vector3d last_point() const { return end_position; }
  // Members, control points and bone matrices the loaded counts agree on.
  uint32_t member_count() const;
  bool bones_writable() const;

  // ---- the record ----
  tentacle_state* list_next;          // 0
  tentacle_state* list_prev;          // 4
  tentacle_list* list;                // 8
  uint32_t name;                      // 12
  entity_handle owner;                // 16
  entity* tube;                       // 20: a polytube, or the web objects' tube
  tentacle_style* style;              // 24
  float code_blend;                   // 28
  float blend_target;                 // 32
  float blend_rate;                   // 36
  float transition_elapsed;           // 40
  float transition_duration;          // 44
  float transition_fraction;          // 48
  vector3d saved_end_position;        // 52
  quaternion_wxyz saved_end_orientation;  // 64
  mash_vector<vector3d> saved_points;     // 80
  uint32_t anchor_member_name;        // 96
  uint32_t end_member_name;           // 100
  entity_base* anchor_entity;         // 104
  entity_base* end_entity;            // 108
  mash_vector<uint16_t> member_indices;   // 112
  vector3d anchor;                    // 128
  vector3d end_position;              // 140
  quaternion_wxyz end_orientation;    // 152
  mash_vector<vector3d> points;       // 168
  mash_vector<matrix4x4> bone_matrices;   // 184
  float value_200;                    // 200
  float measured_length;              // 204
  float rest_length;                  // 208
  float stretch_range;                // 212
  float value_216;                    // 216
  uint32_t flags;                     // 220
  tentacle_engine_stack engines;      // 224
  uint32_t main_engine_id;            // 236
  resource_key item_template;         // 240
  entity_handle item_template_entity; // 248
  polytube_node_list item_pool;       // 252
  float item_spacing;                 // 264
  int32_t item_count;                 // 268
  color32 item_colour;                // 272
  mash_ptr_vector<tentacle_strand_record> strands;  // 276
  uint32_t strand_style_a;            // 296
  uint32_t strand_style_b;            // 300

 private:
  void destroy_vectors();
  vector3d member_position(uint32_t i) const;
  vector3d transition_point(uint32_t i) const;
};
static_assert(sizeof(tentacle_state) == 304);
static_assert(offsetof(tentacle_state, owner) == 16);
static_assert(offsetof(tentacle_state, code_blend) == 28);
static_assert(offsetof(tentacle_state, saved_end_position) == 52);
static_assert(offsetof(tentacle_state, saved_points) == 80);
static_assert(offsetof(tentacle_state, member_indices) == 112);
static_assert(offsetof(tentacle_state, anchor) == 128);
static_assert(offsetof(tentacle_state, end_orientation) == 152);
static_assert(offsetof(tentacle_state, points) == 168);
static_assert(offsetof(tentacle_state, bone_matrices) == 184);
static_assert(offsetof(tentacle_state, rest_length) == 208);
static_assert(offsetof(tentacle_state, flags) == 220);
static_assert(offsetof(tentacle_state, engines) == 224);
static_assert(offsetof(tentacle_state, main_engine_id) == 236);
static_assert(offsetof(tentacle_state, item_template) == 240);
static_assert(offsetof(tentacle_state, item_pool) == 252);
static_assert(offsetof(tentacle_state, item_spacing) == 264);
static_assert(offsetof(tentacle_state, strands) == 276);
static_assert(offsetof(tentacle_state, strand_style_b) == 300);

// Every live tentacle, appended at the tail; one recursive lock guards
// every walk, insertion and removal.
struct tentacle_list {
  tentacle_state* head;
  tentacle_state* tail;
  uint32_t count;
  recursive_lock lock;
};
tentacle_list& tentacles();

// The world frame's two passes.
void tentacle_frame_pass(float dt);
void tentacle_render_pass();

// Turns a tube segment's frame so that its z axis points at the target by
// the smallest rotation from the reference frame's z axis; the frame keeps
// its position. A target on the frame's position copies the reference
// rotation, as does one straight ahead; one straight behind looks back
// along the reference's -z with the reference's y as up.
void tentacle_frame_face_point(matrix4x4& frame, const matrix4x4& reference, const vector3d& target);

struct actor_ai_services;

// The polytube's tentacle answers (a script tentacle made for a polytube,
// its destruction, its tip and the segment frames of its draw), set into
// the AI's actor table at start-up.
void polytube_tentacle_answers(actor_ai_services& s);
