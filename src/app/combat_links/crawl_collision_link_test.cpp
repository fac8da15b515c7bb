#include "app/combat_links/crawl_collision_link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "anim/als/computed/als_game_source.h"
#include "anim/ik/crawl/crawl_ik.h"
#include "anim/ik/crawl/crawl_ik_lock.h"
#include "anim/ik/crawl/crawl_ik_state.h"
#include "anim/ik/crawl/crawl_surface_probes.h"
#include "anim/ik/crawl/surface_field.h"
#include "anim/jobs/ikcrawl_job_type.h"
#include "anim/jobs/animation_jobs.h"
#include "anim/mocomp/movement/biped_rig_test_support.h"
#include "anim/mocomp/movement/ikcrawl_mocomp.h"
#include "anim/mocomp/mocomp_interfaces_test_support.h"
#include "anim/mocomp/mocomp_rig_test_support.h"
#include "app/anim_links/als_game_link.h"
#include "app/app.h"
#include "core/base/process_flags.h"
#include "entity/actor/actor_services.h"
#include "entity/handles/entity_handle.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "physics/game/candidates/convex_test_support.h"

namespace {

using mocomp_test::expect_near;

using static_world_test::box_leaf;
using static_world_test::loaded_world;

// Entities the crawl's gathers meet, filed in the entity grid with handles:
// box-shaped convex hull actors and capsule actors, and the crawler's own
// handle and collisions (the crawl's filter pairs every entity with it).
// The handle table is the stage's own unless the test already keeps one.
class entity_stage {
 public:
  explicit entity_stage(bool own_handle_table = true) : owns_handles_(own_handle_table) {
    if (owns_handles_) entity_handle_table_init();
    the_entity_grid().clear();
    physics_ = std::make_unique<scoped_install<actor_physics_services>>(actor_physics, query_test::sphere_actor_physics());
  }
  ~entity_stage() {
    for (entity_base* e : actors_) {
      entity_grid_remove(e);
      query_test::drop_in_place(e);
    }
    for (entity_base* e : crawlers_) entity_handle_release(&e->handle);
    the_entity_grid().clear();
    physics_.reset();
    if (owns_handles_) entity_handle_table_free();
  }
  entity_stage(const entity_stage&) = delete;
  entity_stage& operator=(const entity_stage&) = delete;

  // The crawler: given a handle (released with the stage) unless it has one,
  // and collisions.
  void crawler(entity_base* e) {
    if (e->handle != 0) {
      e->flags |= entity_base::flag_collisions;
      return;
    }
    e->handle = entity_handle_alloc(e);
    e->flags |= entity_base::flag_collisions;
    crawlers_.push_back(e);
  }
  // A bare actor as the crawler.
  actor* new_crawler() {
    actor* a = query_test::make_in_place<actor>();
    a->flags |= entity_base::flag_collisions;
    actors_.push_back(a);
    return a;
  }
  // A convex hull actor filling lo to hi.
  actor* hull_box(const vector3d& lo, const vector3d& hi, bool non_crawlable = false) {
    const vector3d h((hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f);
    hulls_.push_back(std::make_unique<test_hull>(test_hull::box(vector3d(0, 0, 0), h)));
    collision_geometry* g = &hulls_.back()->geometry;
    if (non_crawlable) g->geometry_flags |= 0x400000;
    return place(vector3d(lo.x + h.x, lo.y + h.y, lo.z + h.z), g);
  }
  // A capsule actor from a to b.
  actor* capsule(const vector3d& a, const vector3d& b, float radius) {
    capsules_.push_back(std::make_unique<collision_capsule>(nullptr));
    const float shape[7] = {0, 0, 0, b.x - a.x, b.y - a.y, b.z - a.z, radius};
    capsules_.back()->set_shape(shape);
    return place(a, capsules_.back().get());
  }

 private:
  actor* place(const vector3d& at, collision_geometry* g) {
    actor* a = query_test::make_in_place<actor>();
    poses_.push_back(std::make_unique<matrix4x4>(query_test::translation(at)));
    a->world_po = a->local_po = poses_.back().get();
    a->colgeom = g;
    g->owner = a;
    a->flags |= entity_base::flag_collisions;
    actors_.push_back(a);
    entity_grid_update(a);
    return a;
  }

  bool owns_handles_;
  std::unique_ptr<scoped_install<actor_physics_services>> physics_;
  std::vector<std::unique_ptr<test_hull>> hulls_;
  std::vector<std::unique_ptr<collision_capsule>> capsules_;
  std::vector<std::unique_ptr<matrix4x4>> poses_;
  std::vector<entity_base*> actors_;
  std::vector<entity_base*> crawlers_;
};

// The crawl's walk, without a gather of its own, over the static world (an
// inner corner of a floor and a wall) with a capsule actor the gather leaves
// out.
TEST(crawl_collision_link, TheWalkGathersTheStaticWorldAndLeavesCapsulesOut) {
  loaded_world world({box_leaf({-20, -1, -20}, {20, 0, 20}), box_leaf({2, -20, -20}, {3, 20, 20})});
  ASSERT_TRUE(world.ok());
  entity_stage stage;
  actor* const crawler = stage.new_crawler();
  stage.capsule({1, 0, -1}, {1, 0, 1}, 0.3f);
  install_als_game_services();
  {
    crawl_ik_lock_guard lock;
    surface_distance_cache_trim(true);
    crawl_surface_frame f{};
    f.position = vector3d(0.5f, 0.4f, 0);
    f.up = vector3d(0, 1, 0);
    f.forward = vector3d(1, 0, 0);
    f.body_height = 0.4f;
    f.headroom = 0.3f;
    f.owner = crawler;
    surface_walk(f, 0.5f, nullptr, false);
    EXPECT_NEAR(f.position.x, 1.0f, 0.01f);
    EXPECT_NEAR(f.position.y, 0.4f, 0.01f) << "the capsule is not crawled on";
    // On toward the wall and up it.
    surface_walk(f, 1.5f, nullptr, false);
    EXPECT_NEAR(f.position.x, 1.6f, 0.05f);
    EXPECT_GT(f.position.y, 1.0f);
    EXPECT_NEAR(f.up.x, -1.0f, 0.05f);
    surface_distance_cache_trim(true);
  }
  remove_als_game_services();
}

const vector3d X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
vector3d neg(const vector3d& v) { return v3_scale(v, -1.0f); }
float distance(const vector3d& a, const vector3d& b) { return v3_sub(a, b).length(); }

const char* const limb_ends[4] = {"BIP01 L HAND", "BIP01 R HAND", "BIP01 L FOOT", "BIP01 R FOOT"};

// The biped on all fours: the spine along its forward 0.35 over its origin,
// the elbows out, the knees bent back, the hands and feet 0.1 above where
// the crawl wants them (0.3 off the surface) and within reach of it.
biped_rig_options on_all_fours() {
  return {.place = {
              {"BIP01 PELVIS", {0, 0.35f, 0}},
              {"BIP01 SPINE", {0, 0, 0.1f}},
              {"BIP01 SPINE1", {0, 0, 0.15f}},
              {"BIP01 SPINE2", {0, 0, 0.15f}},
              {"BIP01 NECK", {0, 0, 0.15f}},
              {"BIP01 HEAD", {0, 0.05f, 0.1f}},
              {"BIP01 L FOREARM", {0.2f, -0.17f, 0.05f}},
              {"BIP01 L HAND", {-0.15f, -0.15f, 0.1f}},
              {"BIP01 R FOREARM", {-0.2f, -0.17f, 0.05f}},
              {"BIP01 R HAND", {0.15f, -0.15f, 0.1f}},
              {"BIP01 L CALF", {0, -0.25f, -0.2f}},
              {"BIP01 L FOOT", {0, -0.05f, 0.1f}},
              {"BIP01 R CALF", {0, -0.25f, -0.2f}},
              {"BIP01 R FOOT", {0, -0.05f, 0.1f}},
          }};
}

// The generated biped crawling by the crawl mocomp over the physics area's
// boxes, one frame at a time in the world frame's order: the mocomp's update
// from the frame's animation jobs, whose end runs the IK pass, then the
// world frame's step that applies its bones.
class crawl_static_world : public mocomp_test::rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    g_ = biped_.load(on_all_fours());
    ASSERT_NE(g_, nullptr);
    animated_.assign(g_->bone_matrices.data, g_->bone_matrices.data + g_->bone_matrices.count);
    system.owner = g_;
    interfaces_.give_physical(g_, {0, 0, 0});
    interfaces_.give_standing(g_, 0);
    interfaces_.of(g_).floor_offset = 0.4f;
    use_class(als::ikcrawl_mocomp::mash_class_hash);
    // The physics world's answers alone: the rig's stand-in interfaces
    // answer the owner's questions.
    als_game_source_services physics = als_game_source();
    crawl_collision_answers(physics);
    collision_.emplace(als_game_source, physics);
    crawl_ik.surface_found = false;
    stage_ = std::make_unique<entity_stage>(false);  // the rig keeps the handle table
    stage_->crawler(g_);
  }
  void TearDown() override {
    destroy();
    crawl_ik_end(nullptr);
    crawl_ik.crawler = nullptr;
    empty_cache();
    collision_.reset();
    world_.reset();
    stage_.reset();
    system.owner = owner;
    biped_.release();
    rig::TearDown();
  }

  // The field's samples are of the world they were taken in: a new world
  // starts without them.
  static void empty_cache() {
    crawl_ik_lock_guard lock;
    surface_distance_cache_trim(true);
  }
  void put(const vector3d& forward, const vector3d& up, const vector3d& position) {
    matrix4x4 po;
    po.set_from_facing_up(forward, up, position);
    g_->set_abs_po(po);
  }
  // One world frame with a step forward of `length` as the root motion. The
  // bones start from the animated pose, as the pose job leaves them.
  void world_frame(float length) {
    std::memcpy(g_->bone_matrices.data, animated_.data(), animated_.size() * sizeof(matrix4x4));
    step(0, 0, length);
    animation_manager_add_mocomp(mocomp, 1.0f / 30.0f);
    animation_submit_jobs(false);
    ikcrawl_finish();
  }
  matrix4x4 bone_po(const char* name, const matrix4x4* bones) const {
    matrix4x4 m;
    m.set_identity();
    g_->get_member_abs_po(biped_.index_of(name), m, bones);
    return m;
  }
  vector3d posed(const char* name) const { return po_position(bone_po(name, nullptr)); }
  vector3d animated(const char* name) const { return po_position(bone_po(name, animated_.data())); }
  vector3d g_axis(int row) const { return po_axis(*g_->world_po, row); }

  biped_rig_test::biped biped_;
  conglomerate* g_ = nullptr;
  std::vector<matrix4x4> animated_;
  mocomp_test::fake_interfaces interfaces_;
  std::optional<scoped_install<als_game_source_services>> collision_;
  // The static world of box leaves spanning each pair of corners, and hull
  // actors spanning the others.
  struct span {
    vector3d lo, hi;
  };
  void build_world(const std::vector<span>& boxes, const std::vector<span>& hulls = {},
                   const std::vector<span>& non_crawlable_hulls = {}) {
    world_.reset();
    stage_.reset();  // a new world's actors only
    stage_ = std::make_unique<entity_stage>(false);
    stage_->crawler(g_);
    std::vector<static_box_leaf_desc> leaves;
    for (const span& b : boxes) leaves.push_back(box_leaf(b.lo, b.hi));
    world_ = std::make_unique<loaded_world>(leaves);
    ASSERT_TRUE(world_->ok());
    for (const span& h : hulls) stage_->hull_box(h.lo, h.hi);
    for (const span& h : non_crawlable_hulls) stage_->hull_box(h.lo, h.hi, true);
  }

  std::unique_ptr<entity_stage> stage_;
  std::unique_ptr<loaded_world> world_;
};

// Box worlds: start pose -> start point, normal and forward; the frame and
// the crawler after the moves; the limbs reaching for targets held 0.3 off
// the surface they end on.
TEST_F(crawl_static_world, CrawlsFromItsStartPoseOverWallsCeilingsAndCorners) {
  struct box_case {
    const char* what;
    std::vector<span> boxes;
    std::vector<span> hulls;
    vector3d forward, up, position;  // the start pose
    bool found;
    vector3d start_point, start_normal, start_forward;
    std::vector<float> steps;  // the frames' root motion (the first seats the crawler)
    vector3d end_position, end_up, end_forward;
    float tolerance;
    bool flat_end;  // the limbs' targets lie on one plane: the end frame's
  };
  const std::vector<float> five(6, 0.1f);
  // Down the wall to where the floor comes within the body's 0.8, around
  // the inside of the corner (cut short), then along the floor.
  const box_case cases[] = {
      {"a wall ahead", {{{2, -10, -10}, {3, 10, 10}}}, {}, X, Y, {1, 0, 0}, true, {1.6f, 0, 0}, neg(X), Y,
       five, {1.6f, 0.5f, 0}, neg(X), Y, 0.01f, true},
      // The first step already runs along the ceiling.
      {"a ceiling", {{{-10, 2, -10}, {10, 3, 10}}}, {}, Z, Y, {0, 0, 0}, true, {0, 1.6f, 0}, neg(Y), Z, five,
       {0, 1.6f, 0.6f}, neg(Y), Z, 0.01f, true},
      {"a floor only: never a start, the crawler stays", {{{-10, -1, -10}, {10, 0, 10}}}, {}, Z, Y,
       {0, 0, 0}, false, {}, {}, {}, five, {0, 0, 0}, Y, Z, 0.0f, false},
      {"an inner corner: down a wall onto the floor",
       {{{-10, -1, -10}, {10, 0, 10}}, {{2, -1, -10}, {3, 10, 10}}}, {}, neg(Y), neg(X),
       {1.5f, 2, 0}, true, {1.6f, 2, 0}, neg(X), neg(Y), std::vector<float>(13, 0.2f), {0.5f, 0.4f, 0}, Y, neg(X),
       0.06f, true},
      // 1 up the wall, a quarter turn of radius 0.4 about its edge, 0.37 on.
      {"an outer corner: up a wall over its top", {{{2, -10, -10}, {5, 1, 10}}}, {}, X, Y, {1, 0, 0}, true,
       {1.6f, 0, 0}, neg(X), Y, std::vector<float>(11, 0.2f), {2.37f, 1.4f, 0}, Y, X, 0.02f, true},
      // The same climbs over an actor's convex hull in the entity grid.
      {"a hull actor's wall ahead", {}, {{{2, -10, -10}, {3, 10, 10}}}, X, Y, {1, 0, 0}, true, {1.6f, 0, 0}, neg(X),
       Y, five, {1.6f, 0.5f, 0}, neg(X), Y, 0.01f, true},
      {"an outer corner of a hull actor", {}, {{{2, -10, -10}, {5, 1, 10}}}, X, Y, {1, 0, 0}, true, {1.6f, 0, 0},
       neg(X), Y, std::vector<float>(11, 0.2f), {2.37f, 1.4f, 0}, Y, X, 0.02f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    build_world(c.boxes, c.hulls);
    empty_cache();
    put(c.forward, c.up, c.position);
    ASSERT_NE(make(), nullptr);
    EXPECT_EQ(crawl_ik.surface_found, c.found);
    if (c.found) {
      expect_near(crawl_ik.start_point, c.start_point, 1e-5f);
      expect_near(crawl_ik.start_normal, c.start_normal, 1e-5f);
      expect_near(crawl_ik.start_forward, c.start_forward, 1e-5f);
    }
    for (float s : c.steps) world_frame(s);
    expect_near(po_position(*g_->world_po), c.end_position, c.tolerance);
    expect_near(g_axis(1), c.end_up, c.tolerance);
    expect_near(g_axis(2), c.end_forward, c.tolerance);
    if (c.found) {
      const crawl_surface_frame& f = *crawl_ik.surface;
      expect_near(f.position, po_position(*g_->world_po), 0.0f);
      EXPECT_NEAR(f.body_height, 0.4f, 1e-6f);
      EXPECT_EQ(crawl_ik.query, nullptr) << "dropped with the applied results";
      for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(limb_ends[i]);
        const vector3d target = crawl_ik.previous_pose.targets[i];
        // Every limb end lies higher than 0.3 - 0.4 over the floor offset:
        // its target is capped at 0.3 off the surface.
        if (c.flat_end) {
          EXPECT_NEAR(vector3d_dot(v3_sub(target, c.end_position), c.end_up), 0.3f - 0.4f, 0.02f);
        }
        EXPECT_NEAR(distance(animated(limb_ends[i]), target), 0.1f, 0.02f);
        EXPECT_LT(distance(posed(limb_ends[i]), target), 0.01f) << "the limb reaches its target";
      }
    } else {
      EXPECT_FALSE(crawl_ik.request_pending);
      for (int i = 0; i < 4; ++i) expect_near(posed(limb_ends[i]), animated(limb_ends[i]), 0.0f);
    }
    destroy();
    EXPECT_TRUE(interfaces_.of(g_).physics_enabled);
  }
}

// A wall that cannot be crawled on pushes the crawler back along its surface
// as it climbs toward it.
TEST_F(crawl_static_world, GeometryThatCannotBeCrawledOnPushesTheCrawlerAway) {
  // The static world is crawlable everywhere: the ledge is an actor's.
  build_world({{{2, -10, -10}, {3, 10, 10}}}, {}, {{{-10, 2, -10}, {10, 3, 10}}});
  put(X, Y, {1, 0, 0});
  ASSERT_NE(make(), nullptr);
  ASSERT_TRUE(crawl_ik.surface_found);
  for (int k = 0; k < 8; ++k) world_frame(0.1f);
  // Up the wall toward the ledge above, but kept 1.45 below it.
  EXPECT_NEAR(po_position(*g_->world_po).y, 2.0f - 1.45f, 0.02f);
  expect_near(g_axis(1), neg(X), 0.01f);
  // The heading survives the push-out.
  expect_near(g_axis(2), Y, 0.01f);
}

// The application's registration of the job types gives the crawl state the
// id of the crawl's one job type, and takes it back.
TEST(crawl_job_type, TheAppsRegistrationKeepsItsIdInTheCrawlState) {
  processor_count = 1;
  const bool jobs_were_enabled = jobs_enabled;
  app_register_job_types();
  EXPECT_GE(ikcrawl_job_type.id, 0);
  EXPECT_EQ(crawl_ik.job_type, ikcrawl_job_type.id);
  app_unregister_job_types();
  EXPECT_EQ(crawl_ik.job_type, -1);
  EXPECT_EQ(ikcrawl_job_type.id, -1);
  jobs_enabled = jobs_were_enabled;
}

// A gather around a static box leaf and a hull actor marked non-crawlable:
// each gathered object answers the crawl's tests through its own kind.
TEST(crawl_collision_link, TheGeometryTestsReachTheCrawl) {
  loaded_world world({box_leaf({0, 0, 0}, {1, 1, 1})});
  ASSERT_TRUE(world.ok());
  entity_stage stage;
  actor* const crawler = stage.new_crawler();
  actor* const hull = stage.hull_box({3, 0, 0}, {4, 1, 1}, true);
  install_als_game_services();
  const vector3d middle(2, 0.5f, 0.5f);
  collision_object_list* list = als_game_source().gather(&middle, 3.0f, crawler, crawl_gather_query_flags);
  struct row {
    const char* what;
    entity_base* owner;
    bool non_crawlable;
    vector3d centre, contact, inside, on_face;
    float tolerance;
  };
  const row rows[] = {
      {"the static leaf: no owner, crawlable", nullptr, false, {0.5f, 1.5f, 0.5f}, {0.5f, 1, 0.5f}, {0.5f, 0.5f, 0.5f},
       {0.5f, 1, 0.5f}, 1e-6f},
      {"the hull actor", hull, true, {3.5f, 1.5f, 0.5f}, {3.5f, 1, 0.5f}, {3.5f, 0.5f, 0.5f}, {3.5f, 1, 0.5f}, 1e-4f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    collision_object* object = nullptr;
    int found = 0;
    for (collision_object_list* n = list; n; n = n->next)
      if (als_game_source().owner(n->object) == r.owner) object = n->object, ++found;
    ASSERT_EQ(found, 1) << "gathered once";
    EXPECT_EQ(als_game_source().is_non_crawlable(object), r.non_crawlable);
    vector3d contact, push;
    ASSERT_TRUE(als_game_source().sphere_test(object, &r.centre, 1.0f, &contact, &push));
    expect_near(contact, r.contact, r.tolerance);
    expect_near(push, Y, r.tolerance);
    const vector3d far_above(r.centre.x, 3, r.centre.z);
    EXPECT_FALSE(als_game_source().sphere_test(object, &far_above, 1.0f, &contact, &push));
    const surface_query query{r.centre, vector3d(r.centre.x, r.centre.y - 0.005f, r.centre.z), 5.0f};
    surface_hit hit{};
    ASSERT_TRUE(als_game_source().closest_point(object, &query, &hit));
    expect_near(hit.point, r.contact, r.tolerance);
    expect_near(hit.normal, Y, r.tolerance);
    EXPECT_NEAR(hit.distance_squared, 0.25f, r.tolerance);
    EXPECT_TRUE(als_game_source().point_inside(object, &r.inside));
    EXPECT_FALSE(als_game_source().point_inside(object, &r.on_face)) << "a face is not inside";
    EXPECT_FALSE(als_game_source().point_inside(object, &r.centre));
  }
  // The crawler's own geometry is left out.
  collision_object_list* around_hull = als_game_source().gather(&middle, 3.0f, hull, crawl_gather_query_flags);
  ASSERT_NE(around_hull, nullptr);
  EXPECT_EQ(als_game_source().owner(around_hull->object), nullptr);
  EXPECT_EQ(around_hull->next, nullptr);
  als_game_source().list_free(&around_hull);
  als_game_source().list_free(&list);
  EXPECT_EQ(list, nullptr);
  als_game_source().list_free(&list);  // a null list is allowed
  remove_als_game_services();
  const vector3d centre(0.5f, 1.5f, 0.5f);
  vector3d contact, push;
  EXPECT_FALSE(als_game_source().sphere_test(nullptr, &centre, 1.0f, &contact, &push));
}

// A member reached through a dynamic conglomerate clone is tested where the
// clone puts it, and the clone owns what the crawl touches there.
class crawl_collision_link_entities : public query_test::query_fixture {};

TEST_F(crawl_collision_link_entities, AMemberOfACloneIsTheClonesAndLiesWhereTheClonePutsIt) {
  actor* const crawler = query_test::make_in_place<actor>();
  crawler->flags |= entity_base::flag_collisions;
  install_als_game_services();
  const vector3d c = ents->clone_position;
  // The source's hull member sits 2 along the source's x, which the clone
  // turns onto -z; its capsule member is left out.
  const vector3d member(c.x, c.y, c.z - 2);
  collision_object_list* list = als_game_source().gather(&member, 1.0f, crawler, crawl_gather_query_flags);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->next, nullptr);
  EXPECT_EQ(als_game_source().owner(list->object), ents->clone);
  EXPECT_FALSE(als_game_source().is_non_crawlable(list->object));
  const vector3d above(member.x, member.y + 1.2f, member.z);
  vector3d contact, push;
  ASSERT_TRUE(als_game_source().sphere_test(list->object, &above, 1.0f, &contact, &push));
  expect_near(contact, {member.x, member.y + 0.5f, member.z}, 1e-4f);
  expect_near(push, Y, 1e-4f);
  EXPECT_TRUE(als_game_source().point_inside(list->object, &member));
  als_game_source().list_free(&list);
  remove_als_game_services();
  query_test::drop_in_place(crawler);
}

}  // namespace
