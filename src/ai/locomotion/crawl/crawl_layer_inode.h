#pragma once
// The locomotion layer that carries an actor over floors, walls and
// ceilings. Heights and distances are measured along the actor's own up
// rather than the world's; the destination is kept snapped onto a surface
// (the destination line), and after every frame the layer decides whether
// the actor stands under gravity. The corner tests find the surface the
// actor turns onto round an inner corner or over an outer edge, leaving that
// surface in the transition line, the transition's flags on the layer and
// its parameters in the actor's animation logic; the crawl states read them.

#include <cstdint>

#include "ai/locomotion/loco_inode.h"
#include "physics/collision/queries/line_info.h"

class crawl_layer_inode : public loco_inode {
  MASH_CLASS_GLUE(crawl_layer_inode, "crawl_layer_inode", loco_inode)

 public:
  // Both lines' results and the flags cleared; the rest comes from the
  // loaded data and post_unmash.
  crawl_layer_inode()
      : transition_line(),
        destination_line(),
        in_transition(0),
        transition_outer_edge(0),
        transition_second_surface(0),
        upright_landing(0),
        goto_reset_pending(0),
        transition_started(0) {}
  explicit crawl_layer_inode(mash_in_place_t t) : loco_inode(t) {}

  // The base's set-up, both lines reset, the flags cleared and the layer
  // type 2.
  void post_unmash() override;
  // Both lines leave the pending line checks first.
  void release_members() override;
  // The base's frame, then the gravity decision: an actor held by a scene
  // animation or a sync link is left alone; otherwise the standing
  // interface's wall bit follows the actor's uprightness and gravity is on
  // exactly when the actor is upright (its standing is not on a wall) and
  // no transition runs.
  void frame_advance(float dt) override;
  // The layer becomes the actor's way of moving: the base reset, arrival
  // judged with heights, "Idle_Walk_Run" asked of the animation, standing
  // managed with the wall bit by uprightness, gravity by uprightness.
  void make_active() override;
  resource_key get_machine_id() const override;
  // A crawler leaves the floor for walls and ceilings, and clings to them.
  bool keeps_to_ground() const override { return false; }
  bool is_surface_based() const override { return true; }
  // The goal is snapped onto the crawlable surface near it (a flat floor at
  // the point itself when there is none within 10), and kept 0.25 off it.
  // While a goto runs, a move along the same kind of surface shorter than
  // half the goto radius (0.5 to 3.0) is ignored; a move onto another kind
  // of surface, or any goal while no goto runs, replaces the destination
  // and asks for the goto to be planned again (goto_reset_pending).
  void set_destination(const vector3d& point) override;
  // The base's radius while the actor and its goal are on the same kind of
  // surface (floor, wall, ceiling), 0.25 while they are not: a goal on
  // another kind of surface must be reached closely.
  float get_goto_radius() override;
  // Along the actor's unit up, and the length across it.
  float get_vertical_component(const vector3d& v) const override;
  float get_horizontal_length(const vector3d& v) const override;

  // The corner tests: whether the surface turns up in front of the actor
  // (inner corner) or drops away ahead of it (outer edge), and if so the
  // transition onto the new surface is prepared. On true the transition line
  // holds the attach point and normal, the flags are set and the actor's
  // animation logic has the transition's parameters. On false the line's
  // results are cleared and nothing else changes, except that with clip a
  // blocked actor may have been pushed back out of the surface it met.
  // tight starts in the tight variant (shorter reach); forced skips the
  // inner test's demand that the actor be moving; long_reach makes the
  // outer test look much farther ahead.
  virtual bool try_internal_corner(bool clip, bool tight, bool forced);
  virtual bool try_external_corner(bool clip, bool tight, bool long_reach);

  // The hero's player interface starts transitions of its own (it fills
  // the transition line first).
  void set_second_surface(bool on) { transition_second_surface = on ? 1 : 0; }
  void set_upright_landing(bool on) { upright_landing = on ? 1 : 0; }
  // The transition state marks its run: no gravity meanwhile.
  void set_in_transition(bool on) { in_transition = on ? 1 : 0; }
  bool is_external_transition() const { return transition_outer_edge != 0; }
  bool has_second_surface() const { return transition_second_surface != 0; }

  // Script requests (crawl_attach.cpp): the actor put straight onto the
  // surface the line hit (nothing without a hit), facing along `facing` as
  // far as the surface allows, and the goto in progress planned again; or
  // stood upright where it is with the given facing.
  void attach_to_surface(const line_info& line, const vector3d& facing);
  void release_from_surface(const vector3d& facing);

  // The tunables, read from the layer's parameters at the moment of use.
  bool allow_crawling() const;
  float character_height() const;
  float int_crawl_lookahead() const;
  float int_crawl_finish() const;
  float int_tightcrawl_lookahead() const;
  float int_tightcrawl_finish() const;
  float ext_crawl_lookahead() const;
  float ext_crawl_finish() const;
  float ext_tightcrawl_lookahead() const;
  float ext_tightcrawl_finish() const;
  float hop_fence_lookahead() const;
  float hop_fence_finish() const;

  // The corner probe: cleared by every corner test; after a success its hit
  // is the attach point and normal of the transition.
  line_info transition_line;
  // The surface at the destination: where and on what kind of surface the
  // goal lies.
  line_info destination_line;
  // A crawl transition state runs: the layer never turns gravity on.
  uint8_t in_transition;
  // The transition crosses an outer edge (1) or an inner corner (0).
  uint8_t transition_outer_edge;
  // The transition carries on over a thin top onto its far face, which the
  // transition line then holds; the actor's facing is reversed at its end.
  uint8_t transition_second_surface;
  // The corner test has already stood the actor upright on a floor.
  uint8_t upright_landing;
  // The goto in progress must be planned again.
  uint8_t goto_reset_pending;
  // The last corner test started a transition: set on its success, cleared
  // when a test starts (and by the hero when he attaches to a surface). The
  // hero's crawl state takes a corner only with it.
  uint8_t transition_started;
};
static_assert(sizeof(crawl_layer_inode) == 368);
static_assert(offsetof(crawl_layer_inode, transition_line) == 176);
static_assert(offsetof(crawl_layer_inode, destination_line) == 268);
static_assert(offsetof(crawl_layer_inode, in_transition) == 360);
static_assert(offsetof(crawl_layer_inode, goto_reset_pending) == 364);

// The actor's crawl layer (module kind 19), or null.
crawl_layer_inode* find_crawl_layer(ai_core* core);

// Binds the class to the class registry (with the AI's state classes).
void bind_crawl_layer_inode_mash_class();

// The line check every corner probe makes: entities other than capsules and
// the static line-segment test, nothing ignored, the line out of the queue
// afterwards. The check sets all of the line's results: a line that misses
// keeps its end as its hit position. True on a hit.
bool crawl_line_check(line_info& line);

// ---- The layer a crawling or flying path is walked with. ----
// A path holds its swift surface or flight layer as a plain module; these
// read and write what the path code needs of it by parameter name, each
// with its default at the reader. A null layer answers the defaults and
// takes no writes.
class info_node;

// The layer's state word: bit 0x08 the layer may leap, 0x4000 it is changing
// surface, 0x20000 leaping is held off, 0x4000000 the flight goal could not
// be reached. 0 for a module that is not a locomotion layer. The swift
// layers keep it in their layer flag word, as every locomotion layer does.
inline constexpr uint32_t swift_layer_may_leap = 0x08;
inline constexpr uint32_t swift_layer_changing_surface = 0x4000;
inline constexpr uint32_t swift_layer_leap_held = 0x20000;
inline constexpr uint32_t swift_layer_goal_unreachable = 0x4000000;
uint32_t swift_layer_state_word(const info_node* layer);
void swift_layer_set_state_bits(info_node* layer, uint32_t bits);

// "horizontal_trans_direction": 0 none, 1 and 2 the two ways round a
// vertical corner.
void crawl_layer_set_trans_direction(info_node* layer, int32_t direction);
// How far before a surface change of the code the crawler starts it: the
// code's "loco_lookahead_*" distance less "loco_reached_waypoint_distance".
// `with_simple` lets codes 6 and 11 take the larger of the two external
// wall distances when the layer has the simple external transition.
float crawl_layer_transition_distance(const info_node* layer, uint32_t code, bool with_simple);
// How far onto the new surface the change of the code ends
// ("loco_finish_*"); 0 for codes without one.
float crawl_layer_finish_distance(const info_node* layer, uint32_t code);
// "enable_check_neighbors" (default 1; true without a layer).
bool crawl_layer_enable_check_neighbors(const info_node* layer);
// State bit 0x08 set and 0x20000 clear.
bool crawl_layer_may_leap(const info_node* layer);
// "locomotion_disallow_wall_leap" (default 0).
int32_t crawl_layer_disallow_wall_leap(const info_node* layer);
// "has_simple_wall_external_trans" (default 0) is not 0.
bool crawl_layer_has_simple_wall_external_trans(const info_node* layer);
void crawl_layer_set_superleap_dest_is_ground(info_node* layer, uint8_t value);
void crawl_layer_set_current_leap_is_superleap(info_node* layer, uint8_t value);

// The superleap distances, read together.
struct crawl_superleap_limits {
  float min_step_distance;   // "superleap_min_step_distance" 5.0
  float pre_jump_distance;   // "superleap_pre_jump_distance" 2.5
  float max_horiz_distance;  // "superleap_max_horiz_distance" 70.0
  float min_horiz_distance;  // "superleap_min_horiz_distance" 10.0
  float max_vert_distance;   // "superleap_max_vert_distance" 30.0
};
crawl_superleap_limits crawl_layer_superleap_limits(const info_node* layer);

// The surface layer's surface up and its target surface point, which the
// swift surface layer keeps; any other layer walks on world up and keeps no
// point.
vector3d crawl_layer_surface_up(const info_node* layer);
void crawl_layer_set_target_surface_point(info_node* layer, const vector3d& point);
