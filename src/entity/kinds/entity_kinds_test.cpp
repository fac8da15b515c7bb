/*
 * Loads doors, signs, water boxes and vehicles from images built in memory and checks what each
 * does with its members, triggers and parts. The fixture puts recording fakes into the scene
 * services, so a test can read which triggers an entity asked for and deleted. Tests that need
 * other answers copy the services in force and install their variant on top. The water box's frame
 * arithmetic is tested apart from this, with no entity loaded.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/entity_image.h"
#include "entity/kinds/door.h"
#include "entity/kinds/vehicle.h"
#include "entity/scene_entity_container.h"
#include "entity/model/services/entity_trigger_services.h"
#include "entity/kinds/sign.h"
#include "entity/kinds/water_box.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/entities/actor_kind_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"

namespace {

namespace layout = actor_kind_layout;
// The image writer places fields by its own layout numbers. If a class moved a field and these did
// not follow, the tests would load values from the wrong place, so a mismatch stops the build.
static_assert(layout::water_box_size == sizeof(water_box));
static_assert(layout::water_box_axes_offset == offsetof(water_box, axis_a));
static_assert(layout::sign_size == sizeof(sign));
static_assert(layout::door_flags_offset == offsetof(door, door_flags));

// Compares each component within 1e-5, since the vectors come out of float arithmetic. It is a
// named function so that EXPECT_PRED2 can print both vectors when they differ.
bool same(const vector3d& a, const vector3d& b) {
  return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

TEST(WaterBoxFrames, AShallowBoxInPlainWaterIsDeepenedWithItsTopKept) {
  struct row {
    vector3d b;
    bool region;
    uint32_t flags;
    vector3d water_b, water_offset, surface_offset;
  };
  // The first row shows the deepening: a depth of 0.5 grows to 10 and the offset becomes 0.5 - 10
  // = -9.5, so the top stays at -9.5 + 10 = 0.5. A depth of 20 is already enough and passes
  // through unchanged.
  const row rows[] = {
      {{0, 0.5f, 0}, true, 0, {0, 10, 0}, {0, -9.5f, 0}, {0, -9, 0}},
      {{0, 20, 0}, true, 0, {0, 20, 0}, {0, 0, 0}, {0, 20, 0}},
      {{0, 0.5f, 0}, true, 0x80, {0, 0.5f, 0}, {0, 0, 0}, {0, 0.5f, 0}},  // a water-type region
      {{0, 0.5f, 0}, false, 0, {0, 0.5f, 0}, {0, 0, 0}, {0, 0.5f, 0}},    // no region
      {{0, 0, 11}, true, 0, {0, 0, 11}, {0, 0, 0}, {0, 0, 11}},            // too long
  };
  for (const row& r : rows) {
    const water_box_frames f = water_box_compute_frames(r.b, r.region, r.flags);
    EXPECT_PRED2(same, f.water_b, r.water_b);
    EXPECT_PRED2(same, f.water_offset, r.water_offset);
    EXPECT_PRED2(same, f.surface_offset, r.surface_offset);
    // The surface axis has length 1 in every row whatever the depth, so it has no column in the
    // table.
    EXPECT_NEAR(f.surface_b.length(), 1.0f, 1e-5f);
  }
}

// The fake services capture nothing, so they record into these namespace-scope vectors. They
// outlive a single test, which is why SetUp clears them.
std::vector<water_trigger_request> g_requests;
std::vector<uint32_t> g_deleted;

class EntityKinds : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_requests.clear();
    g_deleted.clear();
    // A copy of the services in force after the base set-up, so the entries not replaced below
    // keep their behaviour.
    scene_entity_world_services s = scene_entity_world();
    // Derives the trigger from the member's id, so a test can tell from the value alone which
    // member was asked about.
    s.member_box_trigger = [](entity_base* m) { return m->id ^ 0x1000u; };
    s.make_water_trigger = [](const water_trigger_request& r) {
      g_requests.push_back(r);
      // The size after the push numbers the triggers 1, 2, ... and never gives 0, which stands for
      // no trigger.
      return static_cast<uint32_t>(g_requests.size());
    };
    s.delete_trigger = [](uint32_t t) { g_deleted.push_back(t); };
    kinds_.emplace(scene_entity_world, s);
  }
  void TearDown() override {
    // The fakes go before the base fixture is torn down, the reverse of the order in SetUp.
    kinds_.reset();
    world_fixture::TearDown();
  }
  entity_base* load(std::vector<uint8_t> bytes) {
    // The fixture owns the image bytes for the whole test, because an entity loaded in place goes
    // on using them. Each buffer sits behind its own pointer, so it stays put when the vector
    // grows.
    images_.push_back(std::make_unique<fixture_buffer>(bytes));
    fixture_buffer& b = *images_.back();
    return create_entity_from_image(0, &b[0], b.size(), nullptr, nullptr, 0);
  }
  static conglomerate_image_contents door_with(std::vector<const char*> names) {
    conglomerate_image_contents c;
    c.base.class_name = "door";
    c.base.id = 0xD00;
    std::vector<uint32_t> ids;
    for (const char* n : names) ids.push_back(compute_string_hash(n));
    // Members are written in ascending order of their hashes, so the order in which a test lists
    // the names does not matter.
    std::sort(ids.begin(), ids.end());
    for (uint32_t id : ids) {
      conglomerate_image_member m;
      m.contents.id = id;
      c.members.push_back(m);
      c.member_world.push_back(image_matrix_at(0, 0, 0));
    }
    c.member_local = {image_matrix_at(0, 0, 0)};
    // Starts the door with flag 0x1, so a setter that overwrites the word instead of adding its
    // bit is noticed.
    c.tail_words = {{layout::door_flags_offset, 0x1}};
    return c;
  }
  std::vector<std::unique_ptr<fixture_buffer>> images_;
  std::optional<scoped_install<scene_entity_world_services>> kinds_;
};

TEST_F(EntityKinds, ADoorFindsItsTriggersOnlyWhenBothMembersExist) {
  auto* d = static_cast<door*>(load(conglomerate_image_write(door_with({"trig_enter", "trig_exit", "SIGN"}))));
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->is_door());
  EXPECT_EQ(d->get_flavor(), 9u);
  // This flag is set by door::post_unmash, so it shows that the load ran the door's own hook.
  EXPECT_NE(d->flags2 & entity_base::flags2_15, 0u);
  EXPECT_EQ(d->door_flags, 0x1u);
  d->set_ignore_hero(true);
  d->set_always_camera_collide(true);
  // 0x1, 0x200 and 0x800 together make 0xA01: both setters leave the loaded bit alone.
  EXPECT_EQ(d->door_flags, 0x1u | door::door_ignores_hero | door::door_camera_collides);
  // 7 is neither a cleared output nor an expected trigger, so an output left untouched shows up.
  uint32_t enter = 7, exit = 7;
  EXPECT_TRUE(d->find_triggers(enter, exit));
  EXPECT_EQ(enter, compute_string_hash("trig_enter") ^ 0x1000u);
  EXPECT_EQ(exit, compute_string_hash("trig_exit") ^ 0x1000u);
  ASSERT_NE(d->find_sign(), nullptr);
  EXPECT_EQ(d->find_sign()->id, compute_string_hash("SIGN"));
  d->release_members();

  // This door has the enter member only. Its enter output must still be 0, because find_triggers
  // gives up before it asks for either trigger.
  auto* half = static_cast<door*>(load(conglomerate_image_write(door_with({"trig_enter"}))));
  ASSERT_NE(half, nullptr);
  enter = exit = 7;
  EXPECT_FALSE(half->find_triggers(enter, exit));
  EXPECT_EQ(enter, 0u);
  EXPECT_EQ(exit, 0u);
  EXPECT_EQ(half->find_sign(), nullptr);
  half->release_members();
}

TEST_F(EntityKinds, ASignKeepsItsText) {
  entity_image_contents base;
  base.id = 0x516;
  auto* s = static_cast<sign*>(load(sign_image_write(base, "Open late")));
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->is_sign());
  EXPECT_EQ(s->get_flavor(), 23u);
  EXPECT_STREQ(s->sign_text.c_str(), "Open late");
  s->release_members();
}

TEST_F(EntityKinds, AWaterBoxMakesItsTwoTriggersAtSetUpAndDeletesThemAtRelease) {
  entity_image_contents base;
  base.id = 0xAA;
  // The second axis is 20 long, deep enough that the volume keeps it unchanged.
  const float a[3] = {4, 0, 0}, b[3] = {0, 20, 0}, c[3] = {0, 0, 4};
  // The water events hear of each trigger with the box and which one it is.
  static std::vector<std::array<uint32_t, 3>> made;
  made.clear();
  scene_entity_world_services heard = scene_entity_world();
  heard.water_trigger_made = [](uint32_t t, uint32_t box, bool surface) {
    made.push_back({t, box, surface ? 1u : 0u});
  };
  // Installed before the load, since the box makes its triggers while it is being loaded.
  scoped_install<scene_entity_world_services> hooks(scene_entity_world, heard);
  auto* w = static_cast<water_box*>(load(water_box_image_write(base, a, b, c)));
  ASSERT_NE(w, nullptr);
  // The volume comes first as trigger 1, then the surface as trigger 2, both under the box's
  // handle.
  EXPECT_EQ(made, (std::vector<std::array<uint32_t, 3>>{{1, w->handle, 0}, {2, w->handle, 1}}));
  ASSERT_TRUE(w->is_water_box());
  EXPECT_EQ(w->get_flavor(), 0u);
  ASSERT_EQ(g_requests.size(), 2u);
  EXPECT_EQ(w->water_trigger, 1u);
  EXPECT_EQ(w->surface_trigger, 2u);
  EXPECT_EQ(g_requests[0].owner, w->handle);
  EXPECT_FALSE(g_requests[0].surface);
  EXPECT_PRED2(same, g_requests[0].axes[1], vector3d(0, 20, 0));
  EXPECT_TRUE(g_requests[1].surface);
  // The surface trigger has an axis of length 1 and is moved up by the box's 20, so it starts at
  // the top of the volume.
  EXPECT_PRED2(same, g_requests[1].axes[1], vector3d(0, 1, 0));
  EXPECT_PRED2(same, g_requests[1].offset, vector3d(0, 20, 0));
  EXPECT_EQ(w->get_water_type(), 0u);
  w->release_members();
  EXPECT_EQ(g_deleted, (std::vector<uint32_t>{1, 2}));
}

TEST_F(EntityKinds, AWaterBoxsFourTestsAskItsVolumeAndItsSurfaceAndAnswerFalseWithoutThem) {
  // Trigger 1 (the volume) holds what lies below 0, trigger 2 (the surface)
  // what lies from 0 to 1; an entity is held when its id names the trigger.
  // Asked about no trigger at all, the fake holds everything: only the box's
  // own test of its handle answers false then.
  scene_entity_world_services s = scene_entity_world();
  s.trigger_contains_point = [](uint32_t t, const vector3d& p) {
    return t == 0 || (t == 1 && p.y < 0.0f) || (t == 2 && p.y >= 0.0f && p.y <= 1.0f);
  };
  s.trigger_contains_entity = [](uint32_t t, entity_base* e) { return t == 0 || (e != nullptr && e->id == t); };
  scoped_install<scene_entity_world_services> tests(scene_entity_world, s);
  entity_image_contents base;
  base.id = 0xAB;
  const float a[3] = {4, 0, 0}, b[3] = {0, 20, 0}, c[3] = {0, 0, 4};
  auto* w = static_cast<water_box*>(load(water_box_image_write(base, a, b, c)));
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->water_trigger, 1u);
  ASSERT_EQ(w->surface_trigger, 2u);
  // The ids 1 and 2 match the two trigger numbers, which is how the fake decides what holds an
  // entity.
  entity in_volume(string_hash(1u), 0), on_surface(string_hash(2u), 0);
  const struct {
    uint32_t water, surface;
    bool deep, shallow, volume_entity, surface_entity;
  } rows[] = {
      {1, 2, true, false, true, false},
      {0, 2, false, false, false, false},  // no volume: its two tests say false
      {1, 0, true, false, true, false},    // no surface
  };
  for (const auto& r : rows) {
    // Names the row in a failure: 12 for both triggers, 2 without the volume, 10 without the
    // surface.
    SCOPED_TRACE(r.water * 10 + r.surface);
    // The handles are overwritten on the loaded box, so one box serves all rows.
    w->water_trigger = r.water;
    w->surface_trigger = r.surface;
    EXPECT_EQ(w->water_contains_point(vector3d(0, -3, 0)), r.deep);
    // A height of 0.5 lies in the surface only, so the water test must say no in each row, even
    // where the volume exists.
    EXPECT_EQ(w->water_contains_point(vector3d(0, 0.5f, 0)), r.shallow);
    EXPECT_EQ(w->surface_contains_point(vector3d(0, 0.5f, 0)), r.surface != 0);
    // False in each row for two reasons: -3 is below what trigger 2 holds, and with no surface the
    // box must refuse before it asks the fake.
    EXPECT_FALSE(w->surface_contains_point(vector3d(0, -3, 0)));
    EXPECT_EQ(w->water_contains_entity(&in_volume), r.volume_entity);
    EXPECT_FALSE(w->water_contains_entity(&on_surface));
    EXPECT_EQ(w->surface_contains_entity(&on_surface), r.surface != 0);
    EXPECT_FALSE(w->surface_contains_entity(&in_volume));
  }
  // Put back before release, so that the box deletes the triggers it made and not the last row's
  // values.
  w->water_trigger = 1;
  w->surface_trigger = 2;
  w->release_members();
}

// A damageable part whose visual sphere the test sets.
class vehicle_part : public entity {
 public:
  vehicle_part(float x, float radius) : entity(string_hash("part"), 0), radius_(radius) {
    set_rel_position(vector3d(x, 0, 0));
  }
  float get_visual_radius() override { return radius_; }

 private:
  float radius_;
};

TEST_F(EntityKinds, AVehicleDamagesAndDestroysThePartsWhoseSphereHoldsThePoint) {
  // Borrows the door's image with one member and changes the class name. The tail words go because
  // their offset belongs to the door's layout.
  conglomerate_image_contents car = door_with({"wheel"});
  car.base.class_name = "vehicle";
  car.tail_words.clear();
  auto* v = static_cast<vehicle*>(load(conglomerate_image_write(car)));
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->is_vehicle());
  // Along x the front part covers -1 to 1 and the back part 9 to 11, leaving a gap between them.
  vehicle_part front(0, 1), back(10, 1);
  entity_base* parts[] = {&front, &back};
  // Health runs parallel to the parts: entry i belongs to part i.
  float health[] = {5, 5};
  // The test's arrays in place of the loaded (empty) vectors, which are put
  // back before release.
  const uint32_t loaded_parts = v->parts.count, loaded_health = v->health.count;
  entity_base** const loaded_part_data = v->parts.data;
  float* const loaded_health_data = v->health.data;
  v->parts.count = 2;
  v->parts.data = parts;
  v->health.count = 2;
  v->health.data = health;
  // Health carries over from row to row, so the expected values add up. The front drops from 5 to
  // 3 in the first row and stays there, and the back drops from 5 to 4 in the second. The point at
  // 11 is exactly one radius from the back part's centre, so the edge counts as inside.
  struct row {
    const char* what;
    float amount;
    vector3d at;
    float front, back;
  } rows[] = {
      {"inside the front part", 2, {0.5f, 0, 0}, 3, 5},
      {"on the back part's sphere", 1, {11, 0, 0}, 3, 4},
      {"between the two", 4, {5, 0, 0}, 3, 4},
      {"no damage for an amount of 0", 0, {0, 0, 0}, 3, 4},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    v->damage_parts_in_sphere(r.amount, r.at.x, r.at.y, r.at.z);
    EXPECT_FLOAT_EQ(health[0], r.front);
    EXPECT_FLOAT_EQ(health[1], r.back);
  }
  v->destroy_parts_in_sphere(7, 0, 0, 3.0f);  // only the back part's tripled sphere reaches 7
  // The tripled spheres reach from -3 to 3 and from 7 to 13, so the front keeps its 3 and the back
  // falls from 4 to 0.
  EXPECT_FLOAT_EQ(health[0], 3);
  EXPECT_FLOAT_EQ(health[1], 0);
  v->parts.count = 1;  // a health vector longer than the parts covers only the parts
  // The point is the front part's centre, so a factor of 1 is enough to destroy it.
  v->destroy_parts_in_sphere(0, 0, 0, 1.0f);
  EXPECT_FLOAT_EQ(health[0], 0);

  v->set_mass(1200);
  EXPECT_FLOAT_EQ(v->mass, 1200);
  EXPECT_TRUE(v->can_be_taken(true, 0));
  EXPECT_FALSE(v->can_be_taken(false, 0)) << "no physics record, rigid body or model";
  v->apply_model("sedan");
  EXPECT_EQ(v->model, nullptr) << "no model table, nothing happens";
  // The test's arrays live on the stack, so the vehicle must have its own vectors back before it
  // releases its members.
  v->parts.count = loaded_parts;
  v->parts.data = loaded_part_data;
  v->health.count = loaded_health;
  v->health.data = loaded_health_data;
  v->release_members();
}

}  // namespace
