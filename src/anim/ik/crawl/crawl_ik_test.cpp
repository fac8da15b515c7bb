// The crawl's state and lifetime and its surface tracking, over worlds of
// planes: where a crawl starts, what its end gives back, the two frame hooks,
// the frame preparation and the move over the surface.
#include "anim/ik/crawl/crawl_ik.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "anim/ik/crawl/crawl_ik_state.h"
#include "anim/ik/crawl/crawl_ik_test_support.h"
#include "anim/ik/crawl/crawl_world_test_support.h"
#include "anim/jobs/ikcrawl_job_type.h"
#include "anim/mocomp/mocomp_interfaces_test_support.h"
#include "fixtures/support/debug_capture.h"

namespace {

using namespace crawl_ik_test;

const vector3d X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
vector3d neg(const vector3d& v) { return v3_scale(v, -1.0f); }

class crawl_ik_test : public crawler_fixture {
 protected:
  void SetUp() override {
    crawler_fixture::SetUp();
    ASSERT_NE(load(), nullptr);
    interfaces_.emplace();
    world_.emplace();
    record().physical = true;
    record().standing = true;
    record().floor_offset = 0.4f;
    forget_field();
    crawl_ik.surface_found = false;
    crawl_ik.request_pending = crawl_ik.results_ready = false;
  }
  void TearDown() override {
    crawl_ik_end(nullptr);
    crawl_ik.crawler = nullptr;
    forget_field();
    world_.reset();
    interfaces_.reset();
    crawler_fixture::TearDown();
  }

  mocomp_test::fake_interfaces::record& record() { return interfaces_->of(g_); }
  plane_world& world() { return *world_; }
  // The surface field's samples belong to the world they were taken in: a
  // test that changes the world forgets them.
  static void forget_field() {
    crawl_ik_lock_guard lock;
    surface_distance_cache_trim(true);
  }
  // A crawl begun at the surface point (forward, up, position), height 0.4.
  void seat(const vector3d& forward, const vector3d& up, const vector3d& position) {
    crawl_ik_end(nullptr);
    crawl_ik.surface = new crawl_surface_frame{position, up, forward, 0.4f, 0.4f, g_};
    crawl_ik.surface_found = true;
    place(forward, up, position);
  }
  // One move by a root motion (in the owner's frame) from where it stands.
  void move(const matrix4x4& root) {
    const matrix4x4 world = *g_->world_po;
    matrix4x4 moved, delta = root;
    matrix4x4_multiply(moved, root, world);
    matrix4x4_orthonormalize(moved);
    crawl_ik_move(g_, 1.0f / 30.0f, po_position(world), delta, moved);
  }
  static matrix4x4 turn_and_step(float yaw, const vector3d& step) {
    matrix4x4 m;
    m.set_rotation_about_axis(Y, -yaw);  // yaw about the owner's up, by the right-hand rule
    po_set_position(m, step);
    return m;
  }

  std::optional<mocomp_test::fake_interfaces> interfaces_;
  std::optional<plane_world> world_;
};

// ---- where a crawl starts ----

// Start pose and world -> whether a surface is found, the start point (0.4
// off the surface), its normal and the start forward (the owner's forward
// carried onto the surface).
TEST_F(crawl_ik_test, a_crawl_starts_on_the_nearest_wall_or_ceiling_within_reach) {
  struct plane_spec {
    vector3d normal, through;
    bool non_crawlable;
  };
  struct start_case {
    const char* what;
    std::vector<plane_spec> planes;
    vector3d forward, up, position;  // the owner's pose
    bool found;
    vector3d point, normal, start_forward;
  };
  const float s = std::sqrt(1.0f - 0.71f * 0.71f);
  const start_case cases[] = {
      {"a wall ahead over a floor: the floor is never a start",
       {{Y, {0, 0, 0}, false}, {neg(Z), {0, 0, 1}, false}}, Z, Y, {0, 0, 0}, true, {0, 0, 0.6f}, neg(Z), Y},
      {"a ceiling", {{neg(Y), {0, 2, 0}, false}}, X, Y, {0, 0, 0}, true, {0, 1.6f, 0}, neg(Y), X},
      {"a floor only", {{Y, {0, 0, 0}, false}}, Z, Y, {0, 0.2f, 0}, false, {}, {}, {}},
      {"a wall 2.4 away", {{neg(X), {2.4f, 0, 0}, false}}, X, Y, {0, 0, 0}, true, {2.0f, 0, 0}, neg(X), Y},
      {"a wall 2.6 away: out of reach", {{neg(X), {2.6f, 0, 0}, false}}, X, Y, {0, 0, 0}, false, {}, {}, {}},
      {"a wall that cannot be crawled on", {{neg(X), {1, 0, 0}, true}}, X, Y, {0, 0, 0}, false, {}, {}, {}},
      // Facing along the turn's axis (the wall is to the side): the forward stays.
      {"the nearer wall of two", {{neg(X), {2, 0, 0}, false}, {X, {-1, 0, 0}, false}}, Z, Y, {0, 0, 0}, true,
       {-0.6f, 0, 0}, X, Z},
      {"already upright on the wall: its own forward", {{neg(Z), {0, 0, 1}, false}}, X, neg(Z), {0, 0, 0.5f}, true,
       {0, 0, 0.6f}, neg(Z), X},
      {"a slope of normal y 0.71 is a floor", {{{0, 0.71f, -s}, {0, 0, 1}, false}}, Z, Y, {0, 0, 0}, false, {}, {},
       {}},
      {"a slope of normal y 0.69 is a wall", {{{0, 0.69f, -std::sqrt(1 - 0.69f * 0.69f)}, {0, 0, 1}, false}}, Z, Y,
       {0, 0, 0}, true, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world().planes.clear();
    for (const auto& p : c.planes) world().add(p.normal, p.through, p.non_crawlable);
    place(c.forward, c.up, c.position);
    record().physics_enabled = true;
    crawl_ik_begin(g_, nullptr, 0);
    EXPECT_EQ(crawl_ik.surface_found, c.found);
    EXPECT_FALSE(record().physics_enabled) << "not simulated while it crawls, surface or not";
    EXPECT_TRUE(crawl_ik.saved_physics_enabled);
    EXPECT_EQ(world().live_lists, 0) << "the start's own gather is freed";
    if (c.found) {
      ASSERT_NE(crawl_ik.surface, nullptr);
      const crawl_surface_frame& f = *crawl_ik.surface;
      if (c.normal.length() > 0) {
        expect_near(crawl_ik.start_point, c.point, 1e-5f);
        expect_near(crawl_ik.start_normal, c.normal, 1e-5f);
        expect_near(crawl_ik.start_forward, c.start_forward, 1e-5f);
      }
      expect_near(f.position, crawl_ik.start_point, 0.0f);
      expect_near(f.up, crawl_ik.start_normal, 0.0f);
      expect_near(f.forward, crawl_ik.start_forward, 0.0f);
      EXPECT_NEAR(vector3d_dot(f.forward, f.up), 0.0f, 1e-5f);
      EXPECT_NEAR(f.forward.length(), 1.0f, 1e-5f);
      EXPECT_EQ(f.body_height, 0.4f);
      EXPECT_NEAR(f.headroom, 0.4f, 1e-6f);
      EXPECT_EQ(f.owner, g_);
    } else {
      EXPECT_EQ(crawl_ik.surface, nullptr);
      EXPECT_FALSE(crawl_ik_prepare_frame(g_, nullptr)) << "a crawl without a surface refuses every frame";
    }
    crawl_ik_end(g_);
    EXPECT_EQ(crawl_ik.surface, nullptr);
    EXPECT_TRUE(record().physics_enabled) << "the switch it had at the beginning";
  }
}

TEST_F(crawl_ik_test, a_crawler_of_more_bones_than_the_buffer_holds_is_refused_once) {
  world().add(neg(Z), {0, 0, 1});
  place(Z, Y, {0, 0, 0});
  const uint32_t bones = g_->bone_matrices.count;
  g_->bone_matrices.count = crawl_ik_max_bones + 1;  // the array's count is all the crawl reads
  debug_capture capture;
  crawl_ik_begin(g_, nullptr, 0);
  EXPECT_FALSE(crawl_ik.surface_found);
  EXPECT_EQ(crawl_ik.surface, nullptr);
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_TRUE(capture.contains("129"));
  EXPECT_FALSE(crawl_ik_prepare_frame(g_, nullptr));
  EXPECT_FALSE(crawl_ik_prepare_frame(g_, nullptr));
  EXPECT_EQ(capture.count(), 1u) << "the frames refuse quietly";
  g_->bone_matrices.count = bones;
  crawl_ik_end(g_);
  // At 128 it crawls.
  EXPECT_LE(bones, crawl_ik_max_bones);
  crawl_ik_begin(g_, nullptr, 0);
  EXPECT_TRUE(crawl_ik.surface_found);
}

// The frame a second beginning replaces is freed (the leak check of the
// sanitizer build holds it); the crawl goes on from the new one.
TEST_F(crawl_ik_test, a_second_begin_replaces_the_frame) {
  world().add(neg(Z), {0, 0, 1});
  world().add(X, {-1, 0, 0});
  place(Z, Y, {0, 0, 0.3f});
  crawl_ik_begin(g_, nullptr, 0);
  ASSERT_NE(crawl_ik.surface, nullptr);
  expect_near(crawl_ik.surface->up, neg(Z));
  crawl_ik.previous_pose_valid = true;
  place(Z, Y, {-0.3f, 0, 0});
  crawl_ik_begin(g_, nullptr, 0);
  ASSERT_NE(crawl_ik.surface, nullptr);
  expect_near(crawl_ik.surface->up, X);
  EXPECT_FALSE(crawl_ik.previous_pose_valid);
  // A third that finds nothing keeps the frame, but the crawl has no
  // surface until it ends.
  place(Z, Y, {-0.3f, 0, -5});
  world().planes.pop_back();
  crawl_ik_begin(g_, nullptr, 0);
  EXPECT_NE(crawl_ik.surface, nullptr);
  EXPECT_FALSE(crawl_ik.surface_found);
}

TEST_F(crawl_ik_test, ending_with_a_null_owner_drops_the_frame_state_and_leaves_the_physics_switch) {
  world().add(neg(Z), {0, 0, 1});
  place(Z, Y, {0, 0, 0});
  crawl_ik_begin(g_, nullptr, 0);
  ASSERT_TRUE(crawl_ik_prepare_frame(g_, nullptr));
  ASSERT_NE(crawl_ik.query, nullptr);
  crawl_ik.request_pending = crawl_ik.results_ready = true;
  crawl_ik_end(nullptr);
  EXPECT_EQ(crawl_ik.surface, nullptr);
  EXPECT_EQ(crawl_ik.query, nullptr);
  EXPECT_EQ(world().live_lists, 0);
  EXPECT_FALSE(crawl_ik.request_pending);
  EXPECT_FALSE(crawl_ik.results_ready);
  EXPECT_FALSE(record().physics_enabled);
  EXPECT_EQ(crawl_ik.crawl_ik_lock, 0u);
}

// ---- the frame hooks ----

TEST_F(crawl_ik_test, run_pending_without_a_request_does_nothing_and_takes_no_lock) {
  crawl_ik.crawl_ik_lock = 1;  // held elsewhere: taking it would never return
  crawl_ik.request_pending = false;
  crawl_ik_run_pending();
  EXPECT_FALSE(crawl_ik.results_ready);
  EXPECT_EQ(crawl_ik.crawl_ik_lock, 1u);
  crawl_ik.crawl_ik_lock = 0;
}

TEST_F(crawl_ik_test, applying_without_results_frees_the_query_and_leaves_the_bones) {
  world().add(neg(Z), {0, 0, 1});
  place(Z, Y, {0, 0, 0});
  crawl_ik_begin(g_, nullptr, 0);
  ASSERT_TRUE(crawl_ik_prepare_frame(g_, nullptr));
  const int frees = world().frees;
  crawl_ik.crawler = g_;
  std::memset(static_cast<void*>(crawl_ik.bone_buffer), 0, sizeof crawl_ik.bone_buffer);
  crawl_ik_apply_results();
  EXPECT_EQ(crawl_ik.query, nullptr);
  EXPECT_EQ(world().frees, frees + 1);
  EXPECT_NE(g_->bone_matrices.data[0].m[3][3], 0.0f) << "nothing copied";
  EXPECT_EQ(crawl_ik.crawl_ik_lock, 0u);
}

// A move's request runs the pass once, and the applied result is the pass's
// bone buffer, written into the crawler.
TEST_F(crawl_ik_test, a_moves_request_runs_the_pass_once_and_its_bones_reach_the_crawler) {
  world().add(neg(Z), {0, 0, 1});
  place(Y, neg(Z), {0, 0, 0.6f});
  crawl_ik_begin(g_, nullptr, 0);
  ASSERT_TRUE(crawl_ik_prepare_frame(g_, nullptr));
  move(turn_and_step(0, {0, 0, 0.1f}));
  EXPECT_TRUE(crawl_ik.request_pending);
  EXPECT_EQ(crawl_ik.crawler, g_);
  EXPECT_EQ(0, std::memcmp(crawl_ik.bone_buffer, g_->bone_matrices.data,
                           g_->bone_matrices.count * sizeof(matrix4x4)));
  const vector3d hand = at("BIP01 L HAND");
  crawl_ik_run_pending();
  EXPECT_FALSE(crawl_ik.request_pending);
  EXPECT_TRUE(crawl_ik.results_ready);
  EXPECT_TRUE(crawl_ik.previous_pose_valid);
  EXPECT_EQ(crawl_ik.crawl_ik_lock, 0u);
  const std::vector<matrix4x4> posed(crawl_ik.bone_buffer, crawl_ik.bone_buffer + g_->bone_matrices.count);
  crawl_ik_apply_results();
  EXPECT_FALSE(crawl_ik.results_ready);
  EXPECT_EQ(crawl_ik.query, nullptr);
  EXPECT_EQ(0, std::memcmp(posed.data(), g_->bone_matrices.data, posed.size() * sizeof(matrix4x4)));
  reset_bones();
  EXPECT_GT(distance(at("BIP01 L HAND"), hand), 0.01f) << "the pass posed the hand";
  // A second hook without a new move runs nothing.
  crawl_ik_run_pending();
  EXPECT_FALSE(crawl_ik.results_ready);
}

TEST_F(crawl_ik_test, the_job_type_id_is_kept_in_the_crawl_state) {
  crawl_ik_register_job();
  EXPECT_EQ(crawl_ik.job_type, ikcrawl_job_type.id);
  crawl_ik_unregister_job();
  EXPECT_EQ(crawl_ik.job_type, -1);
  EXPECT_EQ(ikcrawl_job_type.id, -1);
}

// ---- the frame preparation ----

TEST_F(crawl_ik_test, preparing_a_frame_gathers_the_geometry_captures_the_limbs_and_keeps_the_crawler_unsimulated) {
  world().add(neg(Z), {0, 0, 1});
  world().add(Y, {0, -5, 0});  // beyond the 1.5 around the surface point
  place(Z, Y, {0, 0, 0});
  crawl_ik_begin(g_, nullptr, 0);
  record().physics_enabled = true;  // switched on meanwhile
  record().floor_offset = 0.25f;
  place(Y, neg(Z), {0, 0, 0.6f});
  ASSERT_TRUE(crawl_ik_prepare_frame(g_, nullptr));
  EXPECT_FALSE(record().physics_enabled);
  EXPECT_EQ(crawl_ik.disabled, 0);
  ASSERT_NE(crawl_ik.query, nullptr);
  EXPECT_EQ(crawl_ik.query->next, nullptr) << "only the wall lies within 1.5";
  EXPECT_EQ(world().live_lists, 1) << "the surface check's own gather is freed";
  const crawl_limb_pose& b = crawl_ik.current_pose;
  EXPECT_EQ(b.floor_offset, 0.25f);
  const char* const ends[4] = {"BIP01 L HAND", "BIP01 R HAND", "BIP01 L FOOT", "BIP01 R FOOT"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(ends[i]);
    expect_near(b.limb_world_positions[i], at(ends[i]), 1e-5f);
    expect_near(b.limb_local_positions[i], biped_.bind_position(ends[i]), 1e-5f);
  }
  // The next frame's query replaces this one.
  const int frees = world().frees;
  ASSERT_TRUE(crawl_ik_prepare_frame(g_, nullptr));
  EXPECT_EQ(world().frees, frees + 2);
  EXPECT_EQ(world().live_lists, 1);
}

TEST_F(crawl_ik_test, a_frame_without_a_surface_within_reach_is_refused_and_its_query_freed) {
  world().add(neg(Z), {0, 0, 1});
  place(Z, Y, {0, 0, 0});
  crawl_ik_begin(g_, nullptr, 0);
  ASSERT_NE(crawl_ik.surface, nullptr);
  record().player = true;
  struct refused_case {
    const char* what;
    vector3d point;
    bool no_local_collision;
  };
  const refused_case cases[] = {
      // Gathered, but the point lies behind it: no surface to hold on to.
      {"behind the wall", {0, 0, 1.5f}, false},
      {"nothing within 1.5", {0, 0, -1.0f}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    record().no_local_collision = false;
    crawl_ik.surface->position = c.point;
    EXPECT_FALSE(crawl_ik_prepare_frame(g_, nullptr));
    EXPECT_EQ(crawl_ik.query, nullptr);
    EXPECT_EQ(world().live_lists, 0);
    EXPECT_EQ(record().no_local_collision, c.no_local_collision);
    EXPECT_EQ(crawl_ik.crawl_ik_lock, 0u);
  }
}

// ---- the move ----

TEST_F(crawl_ik_test, a_pure_turn_turns_the_heading_about_the_normal_and_reseats_the_crawler) {
  world().add(neg(Z), {0, 0, 1});
  struct turn_case {
    const char* what;
    float yaw;
    bool turns;
  };
  const turn_case cases[] = {
      {"0.3 to the left", 0.3f, true},
      {"0.5 to the right", -0.5f, true},
      {"0.01: within 0.9999 of the identity", 0.01f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // On a wall facing up it, the normal -z.
    const vector3d p(0.2f, 1, 0.6f);
    seat(Y, neg(Z), p);
    move(turn_and_step(c.yaw, {0, 0, 0}));
    const vector3d expected = c.turns ? v3_add(v3_scale(Y, std::cos(c.yaw)), v3_scale(X, std::sin(c.yaw))) : Y;
    const crawl_surface_frame& f = *crawl_ik.surface;
    expect_near(f.forward, expected, 1e-4f);
    expect_near(f.position, p, 1e-6f);
    expect_near(po_axis(*g_->world_po, 2), f.forward, 1e-4f);
    expect_near(po_axis(*g_->world_po, 1), neg(Z), 1e-5f);
    expect_near(po_position(*g_->world_po), p, 1e-6f);
    matrix4x4 frame;
    frame.set_from_facing_up(f.forward, f.up, {0, 0, 0});
    for (int row = 0; row < 4; ++row) expect_near(po_axis(crawl_ik.surface_frame_matrix, row), po_axis(frame, row));
    EXPECT_TRUE(crawl_ik.request_pending);
  }
}

// A heading along (or all but along) the surface normal has nothing of any
// size on the surface; the crawler still gets a whole rotation, facing
// across the normal, and keeps it.
TEST_F(crawl_ik_test, a_heading_along_the_normal_still_places_the_crawler_upright_on_the_surface) {
  struct degenerate_case {
    const char* what;
    bool pushed_round_the_corner;
    vector3d forward, up;
    matrix4x4 root;
  };
  const degenerate_case cases[] = {
      // A step toward the wall ahead (1.1 on), then the push-outs from what
      // stands behind (0.7 back, and not to be crawled on) carry him on
      // round the inner corner and up the wall: the heading walked now
      // points straight into it.
      {"a push round an inner corner leaves the walked heading along the new normal", true, Z, Y,
       turn_and_step(0, {0, 0, 0.05f})},
      {"a frame handed over facing along its normal, turned", false, neg(Z), neg(Z), turn_and_step(0.3f, {0, 0, 0})},
      {"a frame handed over facing along its normal, standing", false, Y, Y, turn_and_step(0, {0, 0, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world().planes.clear();
    world().add(Y, {0, 0, 0});
    world().add(neg(Z), {0, 0, 1.1f});
    world().add(Z, {0, 0, -0.7f}, true);
    forget_field();
    seat(Z, Y, {0, 0.4f, 0.12f});
    if (c.pushed_round_the_corner) {
      ASSERT_TRUE(crawl_ik_prepare_frame(g_, nullptr));
    }
    crawl_ik.surface->forward = c.forward;
    crawl_ik.surface->up = c.up;
    move(c.root);
    const crawl_surface_frame& f = *crawl_ik.surface;
    if (c.pushed_round_the_corner) expect_near(f.up, neg(Z), 1e-4f);  // on the wall
    EXPECT_NEAR(f.forward.length(), 1.0f, 1e-5f);
    EXPECT_NEAR(vector3d_dot(f.forward, f.up), 0.0f, 1e-5f);
    const matrix4x4& w = *g_->world_po;
    for (int row = 0; row < 3; ++row) EXPECT_NEAR(po_axis(w, row).length(), 1.0f, 1e-5f) << "row " << row;
    expect_near(po_axis(w, 1), f.up, 1e-5f);
    expect_near(po_axis(w, 2), f.forward, 1e-5f);
    EXPECT_NEAR(po_axis(crawl_ik.surface_frame_matrix, 1).length(), 1.0f, 1e-5f);
    crawl_ik_apply_results();
  }
}

// What the crawl moved the crawler is his step on his motion record, as an
// animation's move would report it: a walk, a walk with a re-seat, a turn.
TEST_F(crawl_ik_test, the_move_reports_the_crawlers_step_on_his_motion_record) {
  world().add(neg(Z), {0, 0, 1});
  struct step_case {
    const char* what;
    float floor_offset;
    matrix4x4 root;
    vector3d step;
  };
  const step_case cases[] = {
      {"a step up the wall", 0.4f, turn_and_step(0, {0, 0, 0.3f}), {0, 0.3f, 0}},
      {"a step with the frame re-seated 0.1 lower", 0.3f, turn_and_step(0, {0, 0, 0.3f}), {0, 0.3f, 0.1f}},
      {"a turn on the spot", 0.4f, turn_and_step(0.4f, {0, 0, 0}), {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seat(Y, neg(Z), {0, 1, 0.6f});  // on a wall facing up it, the normal -z
    record().floor_offset = c.floor_offset;
    g_->reset_motion();  // the moved-entity pass of the frame before
    move(c.root);
    const motion_record* m = g_->get_motion_record();
    ASSERT_TRUE(m->active);
    EXPECT_FLOAT_EQ(m->duration, 1.0f / 30.0f);
    expect_near(po_position(m->delta), c.step, 1e-5f);
    crawl_ik_apply_results();
  }
}

TEST_F(crawl_ik_test, the_frame_is_reseated_at_the_floor_offset_up_to_half_a_unit) {
  world().add(neg(Z), {0, 0, 1});
  struct seat_case {
    float floor_offset, height, headroom;
  };
  for (const seat_case& c : {seat_case{0.7f, 0.5f, 0.3f}, seat_case{0.2f, 0.2f, 0.6f}}) {
    SCOPED_TRACE(c.floor_offset);
    seat(Y, neg(Z), {0, 1, 0.6f});
    record().floor_offset = c.floor_offset;
    move(turn_and_step(0, {0, 0, 0}));
    const crawl_surface_frame& f = *crawl_ik.surface;
    EXPECT_NEAR(f.body_height, c.height, 1e-6f);
    EXPECT_NEAR(f.headroom, c.headroom, 1e-6f);
    expect_near(f.position, {0, 1, 1.0f - c.height}, 1e-6f);
  }
  // Without a standing interface the frame keeps its height.
  seat(Y, neg(Z), {0, 1, 0.6f});
  record().standing = false;
  move(turn_and_step(0, {0, 0, 0}));
  EXPECT_EQ(crawl_ik.surface->body_height, 0.4f);
  expect_near(crawl_ik.surface->position, {0, 1, 0.6f}, 0.0f);
}

// The planar part of the motion is walked along the heading; push-outs from
// geometry that cannot be crawled on walk away from it, at most six times,
// and the heading is the walked one on the surface afterwards.
TEST_F(crawl_ik_test, the_move_walks_the_planar_motion_and_pushes_out_of_what_cannot_be_crawled_on) {
  struct push_case {
    const char* what;
    std::vector<world_plane> planes;
    int sphere_tests;
    vector3d end;
  };
  const push_case cases[] = {
      {"nothing to push out of", {}, 0, {0, 0.4f, 0.3f}},
      {"a wall 1 to the side: pushed to 1.45", {{neg(X), -1.0f, true}}, 6, {-0.45f, 0.4f, 0.3f}},
      // Within the probe's reach of the crawler's point, and above the
      // surface his walk follows.
      {"a ceiling overhead: along the normal, six tries that move nothing", {{neg(Y), -1.82f, true}}, 6,
       {0, 0.4f, 0.3f}},
      {"a wall that can be crawled on pushes nothing", {{neg(X), -1.0f, false}}, 0, {0, 0.4f, 0.3f}},
      {"a contact inside other geometry does not count", {{neg(X), -1.0f, true}, {X, 1.2f, false}}, 1,
       {0, 0.4f, 0.3f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world().planes = c.planes;
    world().add(Y, {0, 0, 0});  // the floor crawled on
    world().sphere_tests = 0;
    forget_field();
    seat(Z, Y, {0, 0.4f, 0});
    ASSERT_TRUE(crawl_ik_prepare_frame(g_, nullptr));
    // A step forward with a rise the surface plane takes out: 0.3 along the
    // floor, then the push-outs.
    move(turn_and_step(0, {0, 0.2f, 0.3f}));
    EXPECT_EQ(world().sphere_tests, c.sphere_tests) << "one probe of the one such geometry per try";
    const crawl_surface_frame& f = *crawl_ik.surface;
    expect_near(f.position, c.end, 1e-4f);
    expect_near(f.up, Y, 1e-5f);
    expect_near(f.forward, Z, 1e-6f);  // the heading from before the push-out
    expect_near(po_position(*g_->world_po), c.end, 1e-4f);
    crawl_ik_apply_results();
  }
}

}  // namespace
