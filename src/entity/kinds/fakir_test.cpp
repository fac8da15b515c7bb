#include "entity/kinds/fakir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "entity/entity_image.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"
#include "fixtures/packs/byte_writer.h"

namespace {

// What the view tests answer: the sphere centres seen past the occluders,
// those inside the frustum, the members faded out and those the hero has in
// focus.
std::vector<vector3d> g_unculled;
std::vector<vector3d> g_in_frustum;
std::set<uint32_t> g_faded, g_focus;
std::vector<vector3d> g_asked;  // the sphere centres asked about

bool listed(const std::vector<vector3d>& list, const vector3d& c) {
  for (const vector3d& p : list)
    if (v3_sub(p, c).length_squared() < 1e-6f) return true;
  return false;
}

// A member of a given visual radius, optionally taken for a conglomerate.
class sized_member : public entity {
 public:
  sized_member(float r, bool conglomerate) : radius(r), conglomerate(conglomerate) {}
  float get_visual_radius() override { return radius; }
  bool is_conglomerate() const override { return conglomerate; }
  float radius;
  bool conglomerate;
};

class Fakirs : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_unculled.clear();
    g_in_frustum.clear();
    g_faded.clear();
    g_focus.clear();
    g_asked.clear();
    entity_world_services s = entity_world();
    s.is_sphere_culled = [](const vector3d& c, float, uint32_t flag) {
      EXPECT_EQ(flag, 1u);
      g_asked.push_back(c);
      return !listed(g_unculled, c);
    };
    s.is_sphere_in_view = [](const vector3d& c, float) {
      g_asked.push_back(c);
      return listed(g_in_frustum, c);
    };
    s.entity_fade_query = [](entity* e, const vector3d&, float) -> uint32_t {
      return g_faded.count(e->handle) != 0 ? 1u : 2u;
    };
    s.hero_focus_near = [](uint32_t member, const vector3d&) { return g_focus.count(member) != 0; };
    view_.emplace(entity_world, s);
    // No camera renders until a test places one.
    camera_ = member(0, 0, 0);
    game_state_record without_camera = g_game_state;
    without_camera.current_camera = nullptr;
    record_.emplace(without_camera);
  }
  // The member's sphere is seen where it stands now.
  static void see(const entity& e) {
    vector3d p;
    e.get_abs_position(p);
    g_unculled.push_back(p);
  }
  void TearDown() override {
    for (fakir* f : loaded_) f->release_members();
    record_.reset();
    camera_.reset();
    view_.reset();
    world_fixture::TearDown();
  }
  // The camera that renders stands at p from here on.
  void place_camera(const vector3d& p) {
    matrix4x4 po;
    po.set_identity();
    po_set_position(po, p);
    camera_->set_rel_po(po);
    g_game_state.current_camera = camera_.get();
  }
  fakir* load(float x = 0, float y = 0, float z = 0) {
    entity_image_contents c;
    c.class_name = "fakir";
    c.object_size = sizeof(fakir);
    c.id = 0xFA + static_cast<uint32_t>(images_.size());
    c.position[0] = x;
    c.position[1] = y;
    c.position[2] = z;
    images_.push_back(std::make_unique<fixture_buffer>(entity_image_write(c)));
    fixture_buffer& b = *images_.back();
    entity_base* e = create_entity_from_image(0, &b[0], b.size(), nullptr, nullptr, 0);
    EXPECT_NE(e, nullptr);
    EXPECT_TRUE(e != nullptr && e->is_fakir());
    loaded_.push_back(static_cast<fakir*>(e));
    return static_cast<fakir*>(e);
  }
  std::unique_ptr<entity> member(float x, float y, float z, float radius = 0.0f, bool conglomerate = false) {
    std::unique_ptr<entity> e = std::make_unique<sized_member>(radius, conglomerate);
    matrix4x4 po;
    po.set_identity();
    po_set_position(po, vector3d(x, y, z));
    e->set_rel_po(po);
    return e;
  }
  std::vector<std::unique_ptr<fixture_buffer>> images_;
  std::vector<fakir*> loaded_;
  std::optional<scoped_install<entity_world_services>> view_;
  std::unique_ptr<entity> camera_;
  std::optional<scoped_game_state> record_;  // the tests' camera goes with it
};

TEST_F(Fakirs, ALoadedFakirStartsNewAndJoinsTheList) {
  const uint32_t before = fakir_list_count();
  fakir* f = load();
  EXPECT_EQ(f->mode, fakir::mode_new);
  EXPECT_EQ(f->unseen_time, 0.0f);
  EXPECT_EQ(f->nodes, nullptr);
  EXPECT_EQ(f->get_size(), 192u);
  EXPECT_EQ(f->get_flavor(), 3u);
  EXPECT_FALSE(f->derives_from(fakir::mash_class_hash));
  EXPECT_TRUE(f->derives_from(entity::mash_class_hash));
  EXPECT_EQ(fakir_list_count(), before + 1);
  f->release_members();
  loaded_.clear();
  EXPECT_EQ(fakir_list_count(), before);
}

TEST_F(Fakirs, MembersSleepAfterTwoUnseenSecondsAndWakeWhenOneIsSeen) {
  fakir* f = load();
  auto a = member(0, 0, 0), b = member(10, 0, 0), c = member(0, 0, 20);
  for (auto* e : {a.get(), b.get(), c.get()}) f->add_entity(e->handle);
  ASSERT_EQ(f->node_count(), 3u);
  // 0.5 s frames, nothing seen, no camera: awake until 2 s have passed.
  const uint32_t modes[] = {2, 2, 2, 1, 1};
  for (uint32_t m : modes) {
    fakir_frame_advance(0.5f);
    EXPECT_EQ(f->mode, m);
  }
  for (auto* e : {a.get(), b.get(), c.get()}) EXPECT_TRUE(e->is_suspended());
  // While asleep the kept centres are asked about, in the fakir's frame
  // brought back to the world (its own place is the origin here).
  g_asked.clear();
  fakir_frame_advance(0.5f);
  ASSERT_EQ(g_asked.size(), 3u);
  EXPECT_FLOAT_EQ(g_asked[2].x, 0.0f);  // a, the oldest node, is asked last
  EXPECT_FLOAT_EQ(g_asked[1].x, 10.0f);
  EXPECT_FLOAT_EQ(g_asked[0].z, 20.0f);
  // One member seen wakes all of them at once and resets the clock.
  see(*b);
  fakir_frame_advance(0.5f);
  EXPECT_EQ(f->mode, 2u);
  EXPECT_EQ(f->unseen_time, 0.0f);
  for (auto* e : {a.get(), b.get(), c.get()}) EXPECT_FALSE(e->is_suspended());
  g_unculled.clear();
  for (int i = 0; i < 3; ++i) fakir_frame_advance(0.5f);
  EXPECT_EQ(f->mode, 2u);
  fakir_frame_advance(0.5f);
  EXPECT_EQ(f->mode, 1u);
  EXPECT_TRUE(a->is_suspended());
}

TEST_F(Fakirs, NearnessIsStrictAtSeventyFiveMetres) {
  struct row {
    float camera_x;
    bool awake;
  };
  const row rows[] = {{75.0f, false}, {74.99f, true}, {-74.99f, true}, {200.0f, false}};
  for (const row& r : rows) {
    fakir* f = load();
    auto m = member(0, 0, 0);  // visual radius 0
    f->add_entity(m->handle);
    place_camera(vector3d(r.camera_x, 0, 0));
    fakir_frame_advance(2.5f);
    EXPECT_EQ(f->mode, r.awake ? 2u : 1u) << r.camera_x;
    EXPECT_EQ(m->is_suspended(), !r.awake) << r.camera_x;
    f->release_members();
    loaded_.pop_back();
  }
}

TEST_F(Fakirs, AGroupThatLeavesTheViewAtAHundredSleepsTwoSecondsLater) {
  fakir* f = load();
  auto m = member(0, 0, 100);
  f->add_entity(m->handle);
  place_camera(vector3d(0, 0, 0));
  see(*m);
  fakir_frame_advance(0.5f);
  EXPECT_EQ(f->mode, 2u);
  g_unculled.clear();  // out of view from here on, and too far to count as near
  const uint32_t modes[] = {2, 2, 2, 1};
  for (uint32_t mode : modes) {
    fakir_frame_advance(0.5f);
    EXPECT_EQ(f->mode, mode) << f->unseen_time;
  }
  EXPECT_FLOAT_EQ(f->unseen_time, 2.0f);
  EXPECT_TRUE(m->is_suspended());
}

TEST_F(Fakirs, NearnessTakesTheMembersRadiusOff) {
  struct row {
    float distance, radius;
    bool awake;
  };
  // d^2 - r^2 against 75^2 = 5625.
  const row rows[] = {{84, 10, false}, {80, 30, true}, {100, 66.2f, true}, {100, 66.1f, false}};
  for (const row& r : rows) {
    fakir* f = load();
    auto m = member(0, 0, r.distance, r.radius);
    f->add_entity(m->handle);
    place_camera(vector3d(0, 0, 0));
    fakir_frame_advance(2.5f);
    EXPECT_EQ(f->mode, r.awake ? 2u : 1u) << r.distance << " r " << r.radius;
    f->release_members();
    loaded_.pop_back();
  }
}

// Which test a member's sphere must pass: a conglomerate the hero has in
// focus only the frustum, anything else the culling; a faded-out member is
// never seen.
TEST_F(Fakirs, TheVisibleTestFollowsFocusCullingAndFade) {
  struct row {
    bool conglomerate, in_focus, in_frustum, unculled, faded, seen;
  };
  const row rows[] = {
      {true, true, true, false, false, true},    // behind occluders but in focus
      {true, true, false, true, false, false},   // in focus: only the frustum counts
      {true, false, true, false, false, false},  // not in focus: culled
      {false, true, true, false, false, false},  // focus counts for conglomerates only
      {false, false, false, true, false, true},
      {false, false, false, true, true, false},  // faded out
      {true, true, true, false, true, false},
  };
  for (const row& r : rows) {
    fakir* f = load();
    auto m = member(3, 0, 40, 0, r.conglomerate);
    f->add_entity(m->handle);
    g_unculled.clear();
    g_in_frustum.clear();
    g_faded.clear();
    g_focus.clear();
    if (r.unculled) g_unculled.push_back(vector3d(3, 0, 40));
    if (r.in_frustum) g_in_frustum.push_back(vector3d(3, 0, 40));
    if (r.faded) g_faded.insert(m->handle);
    if (r.in_focus) g_focus.insert(m->handle);
    EXPECT_EQ(f->any_node_in_view(), r.seen)
        << r.conglomerate << r.in_focus << r.in_frustum << r.unculled << r.faded;
    f->release_members();
    loaded_.pop_back();
  }
}

TEST_F(Fakirs, WithoutTheRendererNoMemberIsSeen) {
  view_.reset();
  fakir* f = load();
  auto m = member(0, 0, 10);
  f->add_entity(m->handle);
  EXPECT_FALSE(f->any_node_in_view());
}

TEST_F(Fakirs, AGroupWhoseMembersAllDiedEndsEmptyAndSleeps) {
  fakir* f = load();
  auto a = member(0, 0, 0), b = member(1, 0, 0);
  f->add_entity(a->handle);
  f->add_entity(b->handle);
  place_camera(vector3d(0, 0, 0));
  fakir_frame_advance(0.5f);
  EXPECT_EQ(f->mode, 2u);
  a.reset();
  b.reset();
  fakir_frame_advance(0.5f);
  EXPECT_EQ(f->nodes, nullptr);
  EXPECT_EQ(f->mode, 2u);
  for (int i = 0; i < 3; ++i) fakir_frame_advance(0.5f);
  EXPECT_EQ(f->mode, 1u);
}

TEST_F(Fakirs, AFakirWithoutMembersSleepsAndStaysAsleep) {
  fakir* f = load(3, 4, 5);
  place_camera(vector3d(3, 4, 5));  // right on it, but nothing to be near
  for (int i = 0; i < 3; ++i) fakir_frame_advance(0.6f);
  EXPECT_EQ(f->mode, 2u);
  fakir_frame_advance(0.6f);
  EXPECT_EQ(f->mode, 1u);
  for (int i = 0; i < 4; ++i) fakir_frame_advance(0.6f);
  EXPECT_EQ(f->mode, 1u);
  vector3d c;
  f->get_visual_centre(c);
  EXPECT_FLOAT_EQ(c.x, 3.0f);
  EXPECT_FLOAT_EQ(c.z, 5.0f);
  EXPECT_EQ(f->get_visual_radius(), 0.0f);
}

TEST_F(Fakirs, ADeadMemberIsDroppedBeforeTheTestsOfTheFrame) {
  fakir* f = load();
  auto alive = member(0, 0, 0);
  auto doomed = member(5, 0, 0);
  f->add_entity(alive->handle);
  f->add_entity(doomed->handle);
  see(*doomed);
  fakir_frame_advance(0.1f);
  EXPECT_EQ(f->mode, 2u);
  doomed.reset();
  g_asked.clear();
  fakir_frame_advance(0.1f);
  EXPECT_EQ(f->node_count(), 1u);
  EXPECT_EQ(g_asked.size(), 1u);  // only the live member was asked about
}

TEST_F(Fakirs, DuplicateMembersAndRemovalOfTheFirstMatch) {
  fakir* f = load();
  auto m = member(1, 0, 0);
  auto other = member(2, 0, 0);
  f->add_entity(m->handle);
  f->add_entity(other->handle);
  f->add_entity(m->handle);
  EXPECT_EQ(f->node_count(), 3u);
  f->remove_entity(m->handle);  // the newest node
  EXPECT_EQ(f->node_count(), 2u);
  ASSERT_NE(f->nodes, nullptr);
  EXPECT_EQ(f->nodes->handle, other->handle);
  f->remove_entity(0xBAD);
  EXPECT_EQ(f->node_count(), 2u);
  f->add_entity(0xBAD);  // no such entity: no node
  EXPECT_EQ(f->node_count(), 2u);
}

TEST_F(Fakirs, TheVisualBoundsCoverTheMembers) {
  fakir* f = load();
  auto a = member(0, 0, 0), b = member(10, 0, 0);
  f->add_entity(a->handle);
  f->add_entity(b->handle);
  vector3d c;
  f->get_visual_centre(c);
  EXPECT_FLOAT_EQ(c.x, 5.0f);
  EXPECT_FLOAT_EQ(f->get_visual_radius(), 5.0f);  // members have no radius of their own
  b.reset();  // only live members count
  f->get_visual_centre(c);
  EXPECT_FLOAT_EQ(c.x, 0.0f);
  EXPECT_FLOAT_EQ(f->get_visual_radius(), 0.0f);
}

TEST_F(Fakirs, ASleepingFakirKeepsCentresInItsOwnFrame) {
  fakir* f = load(100, 0, 0);
  auto m = member(104, 0, 0);
  f->add_entity(m->handle);
  fakir_frame_advance(2.0f);
  ASSERT_EQ(f->mode, 1u);
  ASSERT_NE(f->nodes, nullptr);
  EXPECT_FLOAT_EQ(f->nodes->centre.x, 4.0f);
  // The fakir moves; the kept centre moves with it.
  f->set_rel_position(vector3d(200, 0, 0));
  g_asked.clear();
  fakir_frame_advance(0.1f);
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_FLOAT_EQ(g_asked[0].x, 204.0f);
}

}  // namespace
