/*
 * Steers walking actors round obstacles by probing the space ahead with lines, one frame behind
 * the walker. avoidance_inode::avoid fills a request and queues it; the frame step hands queued
 * requests to jobs; a job runs the probes and stores directions that avoid reads in the following
 * frame. The request's pending word marks who may touch the results: submit sets it and run clears
 * it as its last act. The pending list is shared by all requests and has its own lock.
 * ai_avoidance_frame_advance waits for the previous jobs before it sends new ones, and a module
 * waits for them before freeing its request.
 */
#include "ai/locomotion/walking/ai_avoidance.h"

#include <cassert>
#include <cfloat>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/loco_inode.h"
#include "core/base/stub_log.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/services/entity_world_services.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/subdivision/cached_gather.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision_geometry.h"
#include "resources/classes/mash_name_hash.h"
#include "entity/model/services/game_state.h"

namespace {

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }
constexpr uint32_t p_lookahead_dist = h("lookahead_dist");
constexpr uint32_t p_avoid_delta = h("avoid_delta");
constexpr uint32_t p_avoid_lerp_t = h("avoid_lerp_t");
constexpr uint32_t p_ignore_teammates = h("ignore_teammates");
constexpr uint32_t p_num_lookahead_groups = h("num_lookahead_groups");
constexpr uint32_t p_avoid_props = h("avoid_props");

constexpr uint32_t biped_layer_kind = 12;
constexpr uint32_t entity_flag_not_avoided = 0x8;
constexpr uint32_t entity_flags2_prop = 0x800;

const vector3d zero(0.0f, 0.0f, 0.0f);

bool is_zero(const vector3d& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Row 0 is the right axis, 1 up, 2 forward and 3 the position. An entity without a matrix counts
// as unrotated at the origin: row 2 gives (0, 0, 1) and row 3 gives zero.
vector3d row(const entity_base* e, int i) {
  if (e->world_po == nullptr) return i == 3 ? zero : vector3d(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f,
                                                                 i == 2 ? 1.0f : 0.0f);
  const float* r = e->world_po->m[i];
  return vector3d(r[0], r[1], r[2]);
}

// The requests waiting for the world frame's avoidance step. AI jobs on any
// worker queue them; the step takes them off on the main thread while no AI
// job runs.
intrusive_list g_pending{nullptr, nullptr, 0};
recursive_lock g_pending_lock{};

// The list node is embedded in the request, so stepping back by the member's offset gives the
// request that owns it.
avoidance_request* request_of(intrusive_list_node* node) {
  return reinterpret_cast<avoidance_request*>(reinterpret_cast<uint8_t*>(node) - offsetof(avoidance_request, links));
}

// The payload word is the request's address, as written by avoidance_dispatch_jobs.
void avoidance_job_callback(jq_job* job) {
  auto* request = reinterpret_cast<avoidance_request*>(static_cast<uintptr_t>(job->payload[0]));
  if (request != nullptr) request->run();
}

using segment_filter_t = local_collision::static_colgeom_filter<local_collision::static_colgeom_filter_AND<
    static_colgeom_avoidance_filter, local_collision::static_colgeom_filter_STATIC_COLGEOM_LINE_SEGMENT_TEST>>;
using sphere_filter_t = local_collision::static_colgeom_filter<local_collision::static_colgeom_filter_AND<
    static_colgeom_avoidance_filter, local_collision::static_colgeom_filter_STATIC_COLGEOM_SPHERE_TEST>>;
// Both filters share the same avoidance condition and differ in the shape test: the sphere one
// goes with the gathers in run, the segment one with the single lines.
const segment_filter_t g_segment_filter;
const sphere_filter_t g_sphere_filter;

// The request's lines are reused from pass to pass, so the old hit is cleared before the new end
// points go in.
void set_line(line_info* line, const vector3d& start, const vector3d& end) {
  line->clear_collision();
  line->start = start;
  line->end = end;
}

// The gathered set seen from one bundle of three lines: only the candidates
// whose bounds reach the sphere round the bundle, relinked in their order.
// Every line of the bundle lies in that sphere, so a candidate left out could
// not have been hit by any of them and the answers are those of the whole
// set; a line tests a handful of candidates instead of the whole gather. The
// set's own chain is put back when the view goes.
class bundle_view {
 public:
  explicit bundle_view(cached_gather& gathered) {
    for (local_collision_primitive* p = gathered.head; p != nullptr; p = p->next) {
      if (count_ == capacity) {
        whole_ = &gathered;  // too many to keep: every line sees the whole set
        break;
      }
      all_[count_++] = p;
    }
    if (whole_ == nullptr) whole_ = count_ == 0 ? &gathered : nullptr;
  }
  ~bundle_view() {
    restore();
    view_.head = nullptr;  // the primitives are the gathered set's
  }
  bundle_view(const bundle_view&) = delete;
  bundle_view& operator=(const bundle_view&) = delete;

  // Returns the candidates for one bundle. The result is rebuilt by the next call, so a bundle has
  // to be probed before the following one is asked for.
  const cached_gather& around(line_info* const lines[3]) {
    if (whole_ != nullptr) return *whole_;
    vector3d lo = lines[0]->start, hi = lines[0]->start;
    for (int i = 0; i < 3; ++i) {
      for (const vector3d* q : {&lines[i]->start, &lines[i]->end}) {
        lo = vector3d(std::fmin(lo.x, q->x), std::fmin(lo.y, q->y), std::fmin(lo.z, q->z));
        hi = vector3d(std::fmax(hi.x, q->x), std::fmax(hi.y, q->y), std::fmax(hi.z, q->z));
      }
    }
    const vector3d c((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
    // hi is a corner of the box round the six end points, so its distance from the centre is half
    // the diagonal. The sphere then holds every end point and with them the whole segments; 0.01
    // is a margin for rounding.
    const float radius = vector3d_sub(hi, c).length() + 0.01f;
    // The view reuses the primitives' own next pointers. Candidates are read from all_, so one
    // skipped for an earlier bundle is considered again here.
    local_collision_primitive** link = &view_.head;
    for (uint32_t i = 0; i < count_; ++i) {
      if (!reaches(*all_[i], c, radius)) continue;
      *link = all_[i];
      link = &all_[i]->next;
    }
    *link = nullptr;
    return view_;
  }

 private:
  // Answers false only when the bounds are known to miss the sphere. Where no simple bound is at
  // hand, as for a clone, a null object, a non-actor or an actor without collision geometry, the
  // candidate is kept and the line test decides.
  static bool reaches(const local_collision_primitive& p, const vector3d& c, float radius) {
    if (p.kind == local_collision_primitive::kind_static_leaf) return leaf_node_touches_sphere(p.object, c, radius);
    // Members reached through a clone are placed by the clone: kept.
    auto* k = static_cast<entity_base*>(p.object);
    if (p.clone != nullptr || k == nullptr || !k->is_actor()) return true;
    actor* a = static_cast<actor*>(k);
    if (a->get_colgeom() == nullptr) return true;
    vector3d centre;
    a->get_collision_centre(centre);
    const float reach = radius + a->get_collision_radius();
    return vector3d_length_squared(vector3d_sub(centre, c)) <= reach * reach;
  }
  void restore() {
    for (uint32_t i = 0; i < count_; ++i) all_[i]->next = i + 1 < count_ ? all_[i + 1] : nullptr;
  }

  static constexpr uint32_t capacity = 128;
  local_collision_primitive* all_[capacity];
  uint32_t count_ = 0;
  const cached_gather* whole_ = nullptr;
  cached_gather view_;
};

}  // namespace

job_type ai_avoidance_job_type{"ai_avoidance_jqCallback", avoidance_job_callback};

const local_collision::static_colgeom_filter_base* avoidance_segment_static_filter() { return &g_segment_filter; }
const local_collision::static_colgeom_filter_base* avoidance_sphere_static_filter() { return &g_sphere_filter; }

// ---- the request ----

avoidance_request::avoidance_request()
    : links{nullptr, nullptr, nullptr},
      actor_handle(0),
      inode(nullptr),
      position(zero),
      time_step(0.0f),
      desired_move(zero),
      frame_stamp(0),
      group_count(0),
      lookahead(0.0f),
      velocity(zero),
      forward(zero),
      right(zero),
      lines{},
      predicted_result(zero),
      use_desired_direction(0),
      pending(0),
      padding{} {
  for (line_info*& line : lines) line = new line_info();
  reset_results();
}

avoidance_request::~avoidance_request() { release(); }

void avoidance_request::reset_results() {
  for (vector3d& g : group_results) g = zero;
  predicted_result = zero;
}

// An answer is good for exactly one frame. A request submitted in frame 100 is ready in frame 101
// if its job has ended; in 102 it is stale and avoid submits a new one.
bool avoidance_request::is_ready() const {
  return pending == 0 && frame_stamp == game_frame() - 1;
}

// The lowest group with a direction wins. When none has one the function returns false and leaves
// group untouched, so the caller must have set it beforehand; avoid clears its steer for this
// reason. predicted is written in either case once the pass is finished.
bool avoidance_request::get_results(vector3d& group, vector3d& predicted) const {
  // The pass writes these without a lock; only a finished one may be read.
  assert(pending == 0);
  if (pending != 0) return false;
  predicted = predicted_result;
  for (int32_t g = 0; g < group_count && g < avoidance_max_groups; ++g) {
    if (!is_zero(group_results[g])) {
      group = group_results[g];
      return true;
    }
  }
  return false;
}

// Copies the inputs the pass needs from the actor and its parameters and stamps the frame. Without
// an actor the handle is 0 and the vectors are zero, and run then ends without probing.
void avoidance_request::submit(avoidance_inode* owner_inode, float dt, bool use_desired, const vector3d& desired) {
  inode = owner_inode;
  actor* a = owner_inode->get_actor();
  actor_handle = a != nullptr ? a->handle : 0;
  const int32_t groups = owner_inode->params().get_int(p_num_lookahead_groups, 1, nullptr);
  // The request holds four groups; a larger count would probe past them.
  group_count = groups < 0 ? 0 : (groups > avoidance_max_groups ? avoidance_max_groups : groups);
  lookahead = owner_inode->get_lookahead_dist();
  use_desired_direction = use_desired ? 1 : 0;
  time_step = dt;
  desired_move = desired;
  frame_stamp = game_frame();
  if (a != nullptr) {
    a->get_collision_centre(position);
    forward = row(a, 2);
    right = row(a, 0);
    a->get_abs_velocity(velocity);
  } else {
    position = forward = right = velocity = zero;
  }
  reset_results();
  // A request still queued or with its job not yet finished is not appended again, because its
  // single list node can be on the list only once.
  if (pending != 0) return;
  pending = 1;
  recursive_lock_guard guard(&g_pending_lock);
  intrusive_list_append(&g_pending, &links);
}

// Takes the request off the list if it is still waiting there. One whose job was already sent is
// no longer listed, so the owner has to wait for the jobs before calling this. A second call finds
// null lines and does nothing more.
void avoidance_request::release() {
  if (links.owner != nullptr) {
    recursive_lock_guard guard(&g_pending_lock);
    intrusive_list_unlink(&links, false);
  }
  pending = 0;
  for (line_info*& line : lines) {
    if (line == nullptr) continue;
    // The check list refers to the line, so a queued one has to leave it before being deleted.
    if (line->queued) line->remove_from_check_list();
    delete line;
    line = nullptr;
  }
}

// Probes the groups ahead of the current position, then one bundle ahead of the predicted
// position. If the actor or module is gone, the results stay at the zero that submit gave them.
// pending is cleared on each way out; otherwise the request could never be queued again.
void avoidance_request::run() {
  entity_base* e = entity_base_from_handle(actor_handle);
  if (e == nullptr || !e->is_actor() || inode == nullptr || lines[0] == nullptr) {
    pending = 0;
    return;
  }
  actor* a = static_cast<actor*>(e);
  const avoidance_filter_t filter(a, inode);

  vector3d F = forward;
  vector3d R = right;
  const vector3d D = desired_move;
  if (use_desired_direction != 0) {
    F = D;
    // Turns the move direction a quarter turn to get its right side: D = (0, 0, 1) gives (1, 0,
    // 0). A strafing actor moves away from its facing, so its own axes would point the lines the
    // wrong way.
    R = vector3d(D.z, -D.y, -D.x);
    forward = F;
    right = R;
  }
  const vector3d L(-R.x, -R.y, -R.z);
  const float r = a->get_collision_radius();
  const int32_t n = group_count;
  // Spreads the groups evenly from the bottom of the collision radius to its top. With r = 0.5 and
  // three groups, s is 0.5 and the heights are -0.5, 0 and 0.5 round the centre. A single group
  // stays at the bottom, which also avoids dividing by zero.
  const float s = n > 1 ? 2.0f * r / static_cast<float>(n - 1) : 0.0f;
  const vector3d P = position;

  cached_gather set;
  set.fill(vector3d_add_scaled(P, F, lookahead * 0.5f), 3.0f * lookahead, &filter, &g_sphere_filter);

  // B is the bottom right start. The three lines step left by r, so with r = 0.5 they start at
  // 0.5, 0 and -0.5 to the right. The middle one is therefore centred, as avoidance_probe_lines
  // expects of lines[1].
  const vector3d B = vector3d_add_scaled(vector3d(P.x, P.y - r, P.z), R, r);
  for (int32_t g = 0; g < n; ++g) {
    for (int k = 0; k < 3; ++k) {
      vector3d start = vector3d_add_scaled(B, L, static_cast<float>(k) * r);
      start.y += static_cast<float>(g) * s;
      set_line(lines[g * 3 + k], start, vector3d_add_scaled(start, F, lookahead));
    }
  }
  {
    // The view works on the primitives of the gathered set, so its scope closes before the set is
    // filled again for the predicted position.
    bundle_view view(set);
    for (int32_t g = 0; g < n; ++g)
      group_results[g] =
          avoidance_probe_lines(*this, &lines[g * 3], &filter, &g_segment_filter, F, D, view.around(&lines[g * 3]));
  }

  // Where the actor will be after this step, looking along the desired move
  // but never behind its facing.
  const vector3d P2 = vector3d_add_scaled(P, velocity, time_step);
  vector3d H = D;
  // Blends in the facing when the move points behind it. With F = (0, 0, 1) and D = (0.8, 0, -0.6)
  // the sum is (0.8, 0, 0.4), which as a unit vector is about (0.89, 0, 0.45) and looks forward
  // again.
  if (vector3d_dot(D, F) < 0.0f) H = vector3d_unit(vector3d_add(D, F));
  // For H = (0, 0, 1) this offsets to -x and the next line to +x. The bundle runs left to right,
  // unlike the groups above, but its middle line is still the centred one.
  const vector3d left_start = vector3d_add_scaled(P2, vector3d(-H.z, H.y, H.x), r);
  const vector3d right_start = vector3d_add_scaled(P2, vector3d(H.z, H.y, -H.x), r);
  line_info left(left_start, vector3d_add_scaled(left_start, H, lookahead));
  line_info centre(P2, vector3d_add_scaled(P2, H, lookahead));
  line_info right_line(right_start, vector3d_add_scaled(right_start, H, lookahead));

  set.fill(vector3d_add_scaled(P2, H, lookahead * 0.5f), lookahead, &filter, &g_sphere_filter);
  line_info* predicted_lines[3] = {&left, &centre, &right_line};
  {
    bundle_view view(set);
    predicted_result =
        avoidance_probe_lines(*this, predicted_lines, &filter, &g_segment_filter, H, D, view.around(predicted_lines));
  }
  // The stack lines leave the line-check queue in their destructors.
  pending = 0;
}

// Returns a direction past whatever the three lines hit, or zero when nothing relevant is in the
// way; callers test for that zero. Each hit contributes one direction and the contributions are
// merged in line order.
vector3d avoidance_probe_lines(const avoidance_request& request, line_info* const lines[3],
                               const local_collision::entfilter_base* entity_filter,
                               const local_collision::static_colgeom_filter_base* static_filter, const vector3d& F,
                               const vector3d& D, const cached_gather& set) {
  vector3d out = zero;
  const vector3d S = lines[1]->start;
  int avoid_props = -1;  // read on the first prop hit
  for (int i = 0; i < 3; ++i) {
    line_info* line = lines[i];
    if (!line->check_collision(entity_filter, static_filter, &set, true)) continue;
    // Ground and gentle slopes are walked over.
    if (line->hit_normal.y > 0.7f) continue;
    vector3d C;
    if (line->hit_entity != 0) {
      entity_base* hit = entity_base_from_handle(line->hit_entity);
      // The entity may have gone since the hit was recorded, in which case its handle resolves to
      // nothing and the hit is ignored.
      if (hit == nullptr) continue;
      if ((hit->flags2 & entity_flags2_prop) != 0) {
        if (avoid_props < 0)
          avoid_props = request.inode != nullptr ? request.inode->params().get_int(p_avoid_props, 0, nullptr) : 0;
        if (avoid_props == 0) continue;
      }
      C = row(hit, 3);
    } else {
      if (line->static_hit == nullptr) continue;
      C = leaf_node_centre(line->static_hit);
    }
    const vector3d O(S.x - C.x, 0.0f, S.z - C.z);
    // Keeps the sideways part of the offset from the obstacle to the actor. With S at the origin,
    // F = (0, 0, 1) and C = (-1, 0, 2), O is (1, 0, -2) and N becomes (1, 0, 0), so V is about
    // (0.71, 0, 0.71): ahead and away from the obstacle.
    const vector3d N = vector3d_unit(vector3d_add_scaled(O, F, -vector3d_dot(O, F)));
    const vector3d V = vector3d_unit(vector3d_add(F, N));
    if (is_zero(out)) {
      out = V;
    } else if (std::fabs(vector3d_dot(out, V)) < 0.1f) {
      // Directions almost at right angles mean obstacles on both sides, for example (0.71, 0,
      // 0.71) and (-0.71, 0, 0.71), whose dot product is 0. The actor goes straight between them,
      // or straight back if its desired move points behind.
      out = vector3d_dot(D, F) >= 0.0f ? F : vector3d(-F.x, F.y, -F.z);
    } else {
      out = vector3d_unit(vector3d_add(out, V));
    }
  }
  return out;
}

// Lets through only other actors with dynamic collision that the module wants avoided. The actor
// itself is refused first, since its own body lies where the lines start.
bool avoidance_filter_t::accept(entity_base* entity, entity_base*, const local_collision_query*) const {
  if (entity == nullptr || entity == actor_entity || !entity->is_actor()) return false;
  if (!static_cast<actor*>(entity)->has_dynamic_collision()) return false;
  return inode != nullptr && inode->should_avoid(entity);
}

// ---- the pending list and the jobs ----

uint32_t avoidance_pending_count() {
  recursive_lock_guard guard(&g_pending_lock);
  return g_pending.count;
}

void avoidance_dispatch_jobs() {
  // No AI job runs now: the list is read without its lock.
  while (g_pending.head != nullptr) {
    intrusive_list_node* node = g_pending.head;
    // The node leaves the list before the job is sent, because once the job clears pending the
    // request may be submitted and linked again.
    intrusive_list_unlink(node, false);
    jq_job job{};
    job.payload[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(request_of(node)));
    ai_avoidance_job_type.submit(job);
  }
}

void ai_avoidance_wait_jobs_once(int set_work_event, int set_second_event) {
  ai_avoidance_job_type.wait(set_work_event != 0, set_second_event != 0);
}

// The previous jobs are finished before the new batch goes out, so two batches never overlap.
void ai_avoidance_frame_advance() {
  frame_trace("ai_avoidance_frame_advance");
  ai_avoidance_wait_jobs_once(0, 0);
  avoidance_dispatch_jobs();
}

// ---- the module ----

avoidance_inode::avoidance_inode()
    : steer(zero),
      detour{},
      smoothed_steer(zero),
      previous_steer(zero),
      flags(0),
      count_word(0),
      ignore_teammates(0),
      padding{},
      hold_timer(0.0f),
      hold_spare(0.0f),
      stuck_timer(0.0f),
      stuck_reference(zero),
      request(nullptr),
      stuck(0),
      padding2{} {}

// A job may still be using the request, so the jobs are waited for before it is deleted.
// release_members does the same and nulls the pointer, which makes whichever comes second
// harmless.
avoidance_inode::~avoidance_inode() {
  if (request != nullptr) {
    ai_avoidance_wait_jobs_once(0, 0);
    delete request;
    request = nullptr;
  }
  detour.release();
}

void avoidance_inode::post_unmash() {
  info_node::post_unmash();
  previous_steer = zero;
  stuck_reference = zero;
  stuck_timer = 0.0f;
  stuck = 0;
  ignore_teammates = 0;
  // The word as loaded is not a pointer of ours: forgotten, never freed.
  request = nullptr;
  request = new avoidance_request();
}

void avoidance_inode::release_members() {
  if (request != nullptr) {
    ai_avoidance_wait_jobs_once(0, 0);
    delete request;
    request = nullptr;
  }
  detour.release();
  info_node::release_members();
}

void avoidance_inode::unmash(mash_info& info, void* owner_object, uint32_t section) {
  info_node::unmash(info, owner_object, section);
  detour.unmash_count(info, owner_object, section);
  detour.unmash(info, owner_object, section);
}

// The teammate setting is sampled here and kept, so a later change of the parameter has no effect
// until the owner is set again.
void avoidance_inode::set_owner(ai_core* core) {
  info_node::set_owner(core);
  flags = 0;
  steer = zero;
  smoothed_steer = zero;
  count_word = 20;
  ignore_teammates = params().get_int(p_ignore_teammates, 1, nullptr) != 0 ? 1 : 0;
}

// The tuning values are read from the parameters on every call, so changes take effect at once;
// the defaults are 2 units, 0.3 seconds and a blend of 0.25.
float avoidance_inode::get_lookahead_dist() const { return params().get_float(p_lookahead_dist, 2.0f, nullptr); }
float avoidance_inode::get_avoid_delta() const { return params().get_float(p_avoid_delta, 0.3f, nullptr); }
float avoidance_inode::get_avoid_lerp_t() const { return params().get_float(p_avoid_lerp_t, 0.25f, nullptr); }

bool avoidance_inode::should_avoid(entity_base* e) const {
  if (e == nullptr) return false;
  if (ignore_teammates != 0 && e->is_actor()) {
    // An actor without an AI core has no team to compare and is therefore avoided like anyone
    // else.
    ai_core* other = ai_core_of(e);
    if (other != nullptr && ai_core_get_team(other) == ai_core_get_team(owner)) return false;
  }
  if ((e->flags & entity_flag_not_avoided) != 0) return false;
  // Actors playing a synchronised animation together never avoid each other.
  const actor* me = get_actor();
  if (me != nullptr && me->anim_controller != nullptr && me->anim_controller->controller != nullptr) {
    const animation_controller_handle* master = me->anim_controller->get_sync_master();
    if (master != nullptr && master->controller != nullptr && master->get_owner() == e) return false;
    if (const auto* slaves = me->anim_controller->get_sync_slaves()) {
      for (const animation_controller_handle* s : *slaves)
        if (s != nullptr && s->controller != nullptr && s->get_owner() == e) return false;
    }
  }
  return true;
}

// Stuck means staying within 1 unit of a reference point for longer than covering 1 unit should
// take. At speed 2 the limit is 0.5 seconds, so with steps of 0.35 the second one, at 0.70,
// exceeds it. A speed of zero or less never counts as stuck.
bool avoidance_inode::is_stuck(float step) {
  actor* a = get_actor();
  if (a == nullptr) return false;
  vector3d q;
  a->get_collision_centre(q);
  float v;
  info_node* layer = owner != nullptr ? owner->get_inode(biped_layer_kind) : nullptr;
  if (layer != nullptr && layer->is_a(loco_inode::mash_class_hash)) {
    // A layer without an explicit speed takes its default first.
    v = static_cast<loco_inode*>(layer)->get_goto_speed();
  } else {
    vector3d velocity;
    a->get_abs_velocity(velocity);
    v = velocity.length();
  }
  if (vector3d_length_squared(vector3d_sub(q, stuck_reference)) > 1.0f) {
    stuck_reference = q;
    stuck_timer = 0.0f;
  } else {
    stuck_timer += step;
  }
  const float limit = v > 0.0f ? 1.0f / v : FLT_MAX;
  return stuck_timer > limit;
}

// Returns true when steer should be followed and false when the walker may go straight on. A fresh
// answer takes two calls: the first submits the request and returns false, the next frame's call
// reads the result, which is then held for the delay time.
bool avoidance_inode::avoid(const vector3d& direction, float distance, float horizontal_distance,
                            float vertical_distance, const vector3d& current_target, bool on_final_leg, bool flatten,
                            bool surface_based, float goto_radius, float speed, float dt, bool strafe) {
  static_cast<void>(vertical_distance);
  static_cast<void>(current_target);
  static_cast<void>(on_final_leg);
  static_cast<void>(goto_radius);
  static_cast<void>(speed);

  // A steer is held for "avoid_delta" seconds, unless a pass is awaited.
  const float delta = get_avoid_delta();
  if ((flags & flag_steering) != 0) {
    hold_timer += dt;
    if ((flags & flag_awaiting_job) == 0 && hold_timer < delta) return true;
  }
  steer = zero;
  flags &= ~(flag_steering | flag_detour_ready | flag_awaiting_job);
  hold_timer = 0.0f;
  hold_spare = 0.0f;

  actor* a = get_actor();
  vector3d desired = direction;
  if (flatten) {
    // Refuses a target straight above or below, where the division that follows would blow up, and
    // an unknown distance given as FLT_MAX.
    if (horizontal_distance <= 0.0001f || horizontal_distance >= FLT_MAX) return false;
    if (!surface_based) {
      // Restores the length lost by dropping y. For direction (0.6, 0.8, 0), distance 10 and
      // horizontal distance 6 the scale is 10 / 6, and x becomes 1.
      const float scale = distance / horizontal_distance;
      desired.x *= scale;
      desired.z *= scale;
      desired.y = 0.0f;
    } else {
      // On a surface the part along the actor's own up axis is removed instead of y, so the move
      // stays in the plane the actor stands on, even on a wall.
      const vector3d up = a != nullptr ? vector3d_unit(row(a, 1)) : vector3d(0.0f, 1.0f, 0.0f);
      desired = vector3d_unit(vector3d_add_scaled(desired, up, -vector3d_dot(desired, up)));
    }
  }

  if ((flags & flag_off) != 0 || a == nullptr || a->is_hero() || is_zero(desired) || request == nullptr) return false;
  // A target closer than the lookahead is approached directly; otherwise things behind it would
  // turn the actor aside.
  if (get_lookahead_dist() > distance) return false;
  const collision_geometry* g = a->get_colgeom();
  if (g == nullptr || g->get_geometry_kind() != colgeom_kind_capsule) return false;

  if (!request->is_ready()) {
    request->submit(this, dt, strafe, desired);
    flags |= flag_awaiting_job;
    return false;
  }

  vector3d side = zero;
  bool found = request->get_results(steer, side);
  // The predicted result confirms that something lies ahead. If the groups saw nothing, the actor
  // keeps to its facing, or to the desired move while strafing.
  if (!is_zero(side)) {
    if (!found)
      steer = strafe ? desired : row(a, 2);
    else if (vector3d_dot(steer, previous_steer) < 0.0f)
      steer = previous_steer;  // keep the side chosen before
    found = true;
  }

  // The evaluations run once per hold period, so the stuck clock steps by it.
  stuck = is_stuck(delta + dt) ? 1 : 0;

  if (!found) {
    flags &= ~flag_steering;
    // With the way clear, the history is set to the desired move, so the next detour is blended
    // from the actual course and not from an old steer.
    steer = smoothed_steer = previous_steer = desired;
    return false;
  }

  // A stuck actor backs out along the reversed steer, and the cleared timer gives that time to
  // work. Otherwise a steer that points away from the goal is turned round.
  if (stuck != 0) {
    steer = vector3d(-steer.x, steer.y, -steer.z);
    stuck_timer = 0.0f;
  } else if (vector3d_dot(steer, direction) < 0.0f) {
    steer = vector3d(-steer.x, steer.y, -steer.z);
  }

  flags |= flag_steering;
  // Stored before the blend, so the side check in the next evaluation compares against the chosen
  // direction and not the smoothed one.
  previous_steer = steer;
  // Moves part of the way to the new direction. With 0.25, going from (0, 0, 1) to (1, 0, 0) gives
  // (0.25, 0, 0.75), which is not of unit length.
  steer = vector3d_add_scaled(smoothed_steer, vector3d_sub(steer, smoothed_steer), get_avoid_lerp_t());
  smoothed_steer = steer;
  return true;
}

// The class is checked before the cast, so a null core, an empty slot or a module of another class
// all give null.
avoidance_inode* find_avoidance_module(ai_core* core) {
  info_node* module = core != nullptr ? core->get_inode(avoidance_inode::kind_id) : nullptr;
  return module != nullptr && module->is_a(avoidance_inode::mash_class_hash) ? static_cast<avoidance_inode*>(module)
                                                                              : nullptr;
}

void bind_avoidance_inode_mash_class() { mash_bind_class<avoidance_inode>(); }
