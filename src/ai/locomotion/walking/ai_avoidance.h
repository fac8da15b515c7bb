#pragma once
// AI avoidance: the module (kind 11) that bends a walking actor's direction
// around the obstacles and actors just ahead of it.
//
// The work is split in two. Each frame a goto asks `avoidance_inode::avoid`
// for steering; that query only reads the results of the last finished probe
// pass and, when they are stale, queues the module's one request. After the
// AI frame the world frame's avoidance step hands every queued request to
// the job queue as an "ai_avoidance_jqCallback" job (the probe pass: line
// probes against a gathered candidate set); the next application tick waits
// for those jobs before any AI runs, and the query reads the results in the
// frame after the one that queued them. So the per-frame locomotion never
// waits on collision queries.

#include <cstddef>
#include <cstdint>

#include "ai/framework/actor_core/info_node.h"
#include "core/containers/intrusive_list.h"
#include "core/jobs/job_type.h"
#include "core/math/vector3d.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "resources/mash/mash_vector.h"

class entity_base;
class avoidance_inode;
struct cached_gather;
struct line_info;

inline constexpr int32_t avoidance_max_groups = 4;

// One module's probe work, made with the module and reused every time.
struct avoidance_request {
  intrusive_list_node links;  // in the pending list while queued
  uint32_t actor_handle;
  avoidance_inode* inode;
  vector3d position;      // the world centre of the actor's collision geometry
  float time_step;        // the query's frame time; the prediction time
  vector3d desired_move;  // what the layer wants this frame
  uint32_t frame_stamp;   // the world frame number when queued
  int32_t group_count;    // "num_lookahead_groups", within [0, 4]
  float lookahead;        // "lookahead_dist"
  vector3d velocity;
  vector3d forward;  // the actor's z row
  vector3d right;    // the actor's x row
  line_info* lines[3 * avoidance_max_groups];
  vector3d group_results[avoidance_max_groups];  // zero: nothing to avoid
  vector3d predicted_result;                     // of the probe at the predicted position
  uint8_t use_desired_direction;
  uint8_t pending;  // queued, or its pass has not run yet
  uint8_t padding[2];

  // Off every list, its 12 lines made, results zero.
  avoidance_request();
  // release, when not done yet.
  ~avoidance_request();
  avoidance_request(const avoidance_request&) = delete;
  avoidance_request& operator=(const avoidance_request&) = delete;

  void reset_results();
  // Queued in the previous frame and its pass has run.
  bool is_ready() const;
  // predicted := the predicted result; group := the first non-zero group
  // result in group order (0 first). True when one was found. Never while
  // pending: the pass may still be writing.
  bool get_results(vector3d& group, vector3d& predicted) const;
  // Takes the actor's state and the module's parameters, stamps the frame,
  // resets the results and, unless already pending, queues the request.
  void submit(avoidance_inode* owner_inode, float dt, bool use_desired, const vector3d& desired);
  // The probe pass (any thread): the group results and the predicted
  // result, then pending cleared.
  void run();
  // Off the pending list; the lines taken out of the line-check queue and
  // deleted.
  void release();
};
static_assert(offsetof(avoidance_request, actor_handle) == 12);
static_assert(offsetof(avoidance_request, lines) == 96);
static_assert(offsetof(avoidance_request, group_results) == 144);
static_assert(offsetof(avoidance_request, pending) == 205);
static_assert(sizeof(avoidance_request) == 208);

class avoidance_inode : public info_node {
  MASH_CLASS_GLUE(avoidance_inode, "avoidance_inode", info_node)

 public:
  static constexpr uint32_t kind_id = 11;
  // Bits of `flags`.
  static constexpr uint32_t flag_off = 0x1;       // no avoidance for this actor
  static constexpr uint32_t flag_steering = 0x2;  // `steer` holds a steering direction
  static constexpr uint32_t flag_path_may_advance = 0x4;
  static constexpr uint32_t flag_detour_ready = 0x200;
  static constexpr uint32_t flag_awaiting_job = 0x400;

  avoidance_inode();
  explicit avoidance_inode(mash_in_place_t t) : info_node(t) {}
  // Waits for the avoidance jobs first: a pass may still use the request.
  ~avoidance_inode() override;

  // The stuck test state cleared and the request made (whatever the loaded
  // word held is dropped).
  void post_unmash() override;
  // Waits for the avoidance jobs, then the request released and freed.
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // Flags, steer and smoothed steer cleared; "ignore_teammates" read.
  void set_owner(ai_core* core) override;
  void frame_advance(float) override {}

  // The per-frame steering query of a goto. True when `steer` replaces the
  // direction this frame (the steering flag). `strafe` makes the probes run
  // along the desired move instead of the actor's facing. The vertical
  // distance, target, last leg, radius and speed are not read.
  virtual bool avoid(const vector3d& direction, float distance, float horizontal_distance, float vertical_distance,
                     const vector3d& current_target, bool on_final_leg, bool flatten, bool surface_based,
                     float goto_radius, float speed, float dt, bool strafe);
  // Whether the probes treat the entity as an obstacle.
  virtual bool should_avoid(entity_base* e) const;

  float get_lookahead_dist() const;
  float get_avoid_delta() const;
  float get_avoid_lerp_t() const;
  // Whether the actor has stayed within 1 unit of one point for longer than
  // it needs to walk 1 unit; `step` is added to the time spent there.
  bool is_stuck(float step);

  bool is_steering() const { return (flags & flag_steering) != 0; }
  void set_avoidance_off(bool off) { flags = off ? (flags | flag_off) : (flags & ~flag_off); }
  avoidance_request* get_request() const { return request; }

  vector3d steer;
  mash_vector<vector3d> detour;  // detour points, loaded with the module
  vector3d smoothed_steer;
  vector3d previous_steer;  // the last unblended steering direction
  uint32_t flags;
  uint32_t count_word;  // 20 once bound; nothing reads it
  uint8_t ignore_teammates;
  uint8_t padding[3];
  float hold_timer;  // seconds the current steer has been held
  float hold_spare;  // cleared with the hold timer
  float stuck_timer;
  vector3d stuck_reference;
  avoidance_request* request;  // owned; null before post_unmash and after release
  uint8_t stuck;
  uint8_t padding2[3];
};
static_assert(offsetof(avoidance_inode, steer) == 48);
static_assert(offsetof(avoidance_inode, request) == 136);
static_assert(sizeof(avoidance_inode) == 144);

// The avoidance module of a core; null without one (or for a null core).
avoidance_inode* find_avoidance_module(ai_core* core);

// The steering rule over one set of three probe lines (right edge, centre,
// left edge) against a gathered set: each blocking hit suggests the forward
// F bent 45 degrees away from the obstacle's side; suggestions are summed,
// and two at nearly right angles (obstacles on both sides) give F, or F
// turned round when the desired move D points behind F. Zero: nothing worth
// avoiding.
vector3d avoidance_probe_lines(const avoidance_request& request, line_info* const lines[3],
                               const local_collision::entfilter_base* entity_filter,
                               const local_collision::static_colgeom_filter_base* static_filter, const vector3d& F,
                               const vector3d& D, const cached_gather& set);

// The probes' entity filter: the module wants the entity avoided, it is not
// the avoiding actor, and it has dynamic collision.
class avoidance_filter_t final : public local_collision::entfilter_base {
 public:
  avoidance_filter_t(entity_base* avoiding_actor, const avoidance_inode* module)
      : actor_entity(avoiding_actor), inode(module) {}
  bool accept(entity_base* entity, entity_base* clone, const local_collision_query* query) const override;
  entity_base* actor_entity;
  const avoidance_inode* inode;
};

// The probes' static filters: leaves not marked against avoidance that
// the segment (sphere) reaches.
const local_collision::static_colgeom_filter_base* avoidance_segment_static_filter();
const local_collision::static_colgeom_filter_base* avoidance_sphere_static_filter();

// Its jobs are queued with ai_avoidance_job_type.submit (inline while jobs
// are off).
extern job_type ai_avoidance_job_type;

// Waits for the avoidance jobs submitted since the last wait, if any; the
// flags are jq_wait's.
void ai_avoidance_wait_jobs_once(int set_work_event, int set_second_event);

// Every queued request off the pending list, each as one job (run at once
// while jobs are off).
void avoidance_dispatch_jobs();

// The number of requests on the pending list.
uint32_t avoidance_pending_count();

// The world frame's avoidance step, last in its order: waits for jobs left
// from a frame no tick followed, then dispatches this frame's requests.
void ai_avoidance_frame_advance();

// Binds the module class to the class registry (world start-up).
void bind_avoidance_inode_mash_class();
