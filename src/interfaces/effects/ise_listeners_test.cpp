/*
 * Checks the effect listeners against a small faked game: rumbles, camera shakes, lights,
 * post-process requests, sounds, placement look-ups and surface probes. The base fixture installs
 * fake player services that record into file-level vectors and points the global hero and camera
 * at its own entities. Tests then move the owner, call the listener and read what arrived in the
 * rumble table, light record, mixer or vectors. The conglomerate fixture adds a rigged body on top
 * of that. The surface and probe tests stand apart: one calls the turning function directly, the
 * other runs in a test city.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "fixtures/anim_graphs/biped_rig.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "hwospc/input/rumble_request_table.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/query_test_support.h"
#include "render/lights/effect_light_list.h"
#include "render/postprocess/requests/post_process_mixer.h"
#include "render/postprocess/requests/post_process_request_manager.h"

namespace {

// A reference, not a copy: assigning it writes the game state's own pointer, so the code under
// test sees the change on its next call.
entity*& g_camera = g_game_state.current_camera;  // put back by the fixture's scope
entity*& g_hero = g_game_state.hero;  // put back by the fixture's scope
// Read by the fake rumble service at each call, so a test can take the table away halfway through
// by setting this to null.
rumble_request_table* g_rumble = nullptr;
// Shakes as they reached the camera service, in call order and after weighting.
std::vector<Ise::cam_shake_params> g_shakes;
std::vector<uint32_t> g_removed_shakes;

class test_camera : public entity {
 public:
  bool is_game_camera() const override { return true; }
};

// Starts from the services in force and replaces only the shake and rumble entries. The lambdas
// capture nothing, so they share state with the tests through the file-level variables.
player_interface_setup_services fake_game() {
  player_interface_setup_services s = player_interface_setup();
  s.add_camera_shake = [](keld_base*, const Ise::cam_shake_params& p) {
    g_shakes.push_back(p);
    // A fixed nonzero handle lets a test tell a shake that reached the camera (77) from one that
    // was refused (0).
    return 77u;
  };
  s.is_camera_shake_active = [](keld_base*, uint32_t handle) { return handle == 77u; };
  s.remove_camera_shake = [](keld_base*, uint32_t handle) { g_removed_shakes.push_back(handle); };
  s.rumble_table = [] { return g_rumble; };
  return s;
}

class IseListener : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_shakes.clear();
    g_removed_shakes.clear();
    // The argument is evaluated before the install happens, so fake_game() copies the services
    // that were there before the fakes.
    game_.emplace(player_interface_setup, fake_game());
    hero.set_rel_position(vector3d(0, 0, 0));
    standing = create_standing_interface_on_demand(&hero);
    set_hero_standing(true);
    g_hero = &hero;
    g_camera = &camera;
    g_rumble = &rumble;
  }
  void TearDown() override {
    g_camera = nullptr;
    g_rumble = nullptr;
    game_.reset();
    world_fixture::TearDown();
  }
  // On sets both bits, but off clears only flag_standing, so the manage bit stays as it was.
  void set_hero_standing(bool on) {
    const uint32_t both = standing_interface::flag_allow_manage | standing_interface::flag_standing;
    standing->flags = on ? (standing->flags | both) : (standing->flags & ~standing_interface::flag_standing);
  }
  entity hero;
  standing_interface* standing = nullptr;
  test_camera camera;
  rumble_request_table rumble{nullptr};
  entity owner;
  // Holds the owner's address, so moving the owner between two calls changes the distance and
  // place the second call works with.
  ise_interface::IseEntityBaseListener listener{&owner};
  std::optional<scoped_install<player_interface_setup_services>> game_;
  // Declared last, so it is constructed before SetUp changes the globals and destroyed before the
  // hero and camera they point at.
  scoped_game_state record_{g_game_state};  // the tests' hero and camera go with it
};

TEST_F(IseListener, DistanceWeightFallsOffBetweenNearAndFarAndNeedsAStandingHeroWhenAsked) {
  struct row {
    float distance;
    bool ground_only;
    bool stands;
    float weight;
  };
  // The hero stands at the origin and the distance is passed as x, so the two are equal. The
  // weight is 1 up to near, 0 from far on, and linear between: at 10 it is (15 - 10) / (15 - 5) =
  // 0.5. The last row shows that a hero in the air matters only when ground_only is set.
  const row rows[] = {{3, false, true, 1.0f},  {5, false, true, 1.0f},   {10, false, true, 0.5f},
                      {15, false, true, 0.0f}, {20, false, true, 0.0f},  {3, true, false, 0.0f},
                      {3, true, true, 1.0f},   {10, false, false, 0.5f}};
  for (const row& r : rows) {
    set_hero_standing(r.stands);
    EXPECT_FLOAT_EQ(effect_distance_weight(r.distance, 0, 0, r.ground_only, 5.0f, 15.0f), r.weight)
        << r.distance << " ground " << r.ground_only << " stands " << r.stands;
  }
  // Only one of the two standing bits is not standing.
  standing->flags = standing_interface::flag_standing;
  EXPECT_FLOAT_EQ(effect_distance_weight(1, 0, 0, true, 5, 15), 0.0f);
  // Without a hero there is nothing to measure to, and the weight is 0 even at a distance well
  // inside near.
  g_hero = nullptr;
  EXPECT_FLOAT_EQ(effect_distance_weight(1, 0, 0, false, 5, 15), 0.0f);
}

TEST_F(IseListener, AnAttenuatedRumbleTakesAnEntryAtItsWeightedStrength) {
  Ise::rumble_params params{0.8f, 0.25f, 5.0f, 15.0f, 1, 0, {}};
  // Ten units from the hero with limits 5 and 15 gives weight 0.5, so the strength of 0.8 is
  // stored as 0.4.
  owner.set_rel_position(vector3d(10, 0, 0));
  const uint32_t half = listener.add_rumble(params);
  ASSERT_NE(half, 0u);
  owner.set_rel_position(vector3d(20, 0, 0));
  const uint32_t none = listener.add_rumble(params);
  ASSERT_NE(none, 0u);  // weight 0, but an entry all the same
  // The owner is still 20 away, so the full 0.8 in the third entry can only come from attenuation
  // being off.
  params.attenuate = 0;
  const uint32_t full = listener.add_rumble(params);
  EXPECT_FLOAT_EQ(rumble.entries[0].strength, 0.4f);
  EXPECT_FLOAT_EQ(rumble.entries[1].strength, 0.0f);
  EXPECT_FLOAT_EQ(rumble.entries[2].strength, 0.8f);
  EXPECT_FLOAT_EQ(rumble.entries[2].duration, 0.25f);
  EXPECT_TRUE(listener.is_rumble_active(full));
  listener.remove_rumble(full);
  EXPECT_FALSE(listener.is_rumble_active(full));
  // 0 is what a refused request returns, so asking about it must answer false instead of matching
  // an entry.
  EXPECT_FALSE(listener.is_rumble_active(0));
}

TEST_F(IseListener, TheTwentyFirstRumbleGetsNoHandle) {
  const Ise::rumble_params params{0.5f, 1.0f, 0, 0, 0, 0, {}};
  // Nothing is removed in the loop, so it fills the table exactly and the next request finds no
  // free entry.
  for (int i = 0; i < rumble_request_table::entry_count; ++i) EXPECT_NE(listener.add_rumble(params), 0u);
  EXPECT_EQ(listener.add_rumble(params), 0u);
  // A missing table gives the same 0 as a full one; a caller cannot tell the two apart.
  g_rumble = nullptr;
  EXPECT_EQ(listener.add_rumble(params), 0u);
}

TEST_F(IseListener, ACameraShakeGoesToTheGameCameraWithItsStrengthWeighted) {
  Ise::cam_shake_params params{};
  // This is the strength, the one value the weight is applied to in these checks: at distance 10
  // the weight is 0.5 and 2.0 arrives as 1.0.
  params.values[0] = 2.0f;
  params.values[5] = 5.0f;   // near
  params.values[6] = 15.0f;  // far
  // An arbitrary word that must come through the weighting unchanged.
  params.words[1] = 9;
  owner.set_rel_position(vector3d(10, 0, 0));
  params.attenuate = 1;
  EXPECT_EQ(listener.add_camera_shake(params), 77u);
  // Attenuated and ground-only with the hero in the air: strength 0.
  set_hero_standing(false);
  params.ground_only = 1;
  // Strength 0 does not cancel the request: the shake is still sent and still gets its handle, as
  // with rumbles.
  EXPECT_EQ(listener.add_camera_shake(params), 77u);
  // Without attenuation the ground-only flag is not looked at.
  params.attenuate = 0;
  EXPECT_EQ(listener.add_camera_shake(params), 77u);
  ASSERT_EQ(g_shakes.size(), 3u);
  EXPECT_FLOAT_EQ(g_shakes[0].values[0], 1.0f);
  EXPECT_EQ(g_shakes[0].words[1], 9u);
  EXPECT_FLOAT_EQ(g_shakes[1].values[0], 0.0f);
  EXPECT_FLOAT_EQ(g_shakes[2].values[0], 2.0f);
  EXPECT_TRUE(listener.is_camera_shake_active(77));
  listener.remove_camera_shake(77);
  EXPECT_EQ(g_removed_shakes, std::vector<uint32_t>{77});
  // A camera that is not a game camera, or none: no shake, nothing asked.
  entity plain_camera;
  g_camera = &plain_camera;
  EXPECT_EQ(listener.add_camera_shake(params), 0u);
  // The fake calls 77 active, so a false answer here shows that the listener stopped at the camera
  // check.
  EXPECT_FALSE(listener.is_camera_shake_active(77));
  g_camera = nullptr;
  EXPECT_EQ(listener.add_camera_shake(params), 0u);
  EXPECT_EQ(g_shakes.size(), 3u);
}

TEST_F(IseListener, PlacesComeFromTheOwnerAndEntitiesWithTheirWColumnCleared) {
  matrix4x4 po;
  po.set_identity();
  po.m[3][0] = 1;
  po.m[3][1] = 2;
  po.m[3][2] = 3;
  po.m[0][3] = 0.5f;  // a stray w value must not reach the effect
  owner.set_abs_po(po);
  matrix4x4 out;
  listener.get_owner_po(out);
  // Translation sits in row 3 and the w column is m[i][3], which must come out as 0, 0, 0, 1
  // whatever the owner's matrix held.
  EXPECT_FLOAT_EQ(out.m[3][1], 2.0f);
  EXPECT_FLOAT_EQ(out.m[0][3], 0.0f);
  EXPECT_FLOAT_EQ(out.m[3][3], 1.0f);
  // A plain entity has no members: the output stays as it was.
  vector3d member(7, 7, 7);
  listener.get_member_position(member, compute_string_hash("hand"));
  EXPECT_FLOAT_EQ(member.x, 7.0f);
  EXPECT_EQ(listener.get_attach_node(), nullptr);
  // An entity looked up by id; a holder whose first child is an entity
  // gives the child's place.
  entity holder, child;
  holder.id = compute_string_hash("fx_holder");
  holder.register_by_id();
  holder.set_rel_position(vector3d(4, 0, 0));
  listener.get_entity_po(out, holder.id);
  EXPECT_FLOAT_EQ(out.m[3][0], 4.0f);
  child.set_parent(&holder);
  // Relative to the holder at (4, 0, 0), so the child's world place is (4, 6, 0).
  child.set_rel_position(vector3d(0, 6, 0));
  listener.get_entity_po(out, holder.id);
  EXPECT_FLOAT_EQ(out.m[3][0], 4.0f);
  // x is 4 for holder and child alike; only y = 6 proves that the child's place was given.
  EXPECT_FLOAT_EQ(out.m[3][1], 6.0f);
  // Both entities are locals, so the tree link and the id entry are undone before they go out of
  // scope.
  child.unlink_from_parent();
  holder.unregister_by_id();
  // An unknown id leaves the output alone.
  out.m[3][0] = -1;
  listener.get_entity_po(out, compute_string_hash("nobody"));
  EXPECT_FLOAT_EQ(out.m[3][0], -1.0f);
}

// A member named by id stands for itself, not for the body it hangs from:
// only a holder's first child replaces the entity looked up.
TEST_F(IseListener, AMemberWithAParentGivesItsOwnPlaceNotTheParents) {
  entity body, member;
  body.set_rel_position(vector3d(10, 0, 0));
  member.id = compute_string_hash("fx_member");
  member.register_by_id();
  // Set by hand because the entity was made as a plain one. This flag is what sets this case apart
  // from the holder and child in the test before.
  member.flags |= entity_base::flag_member;
  member.set_parent(&body);
  member.set_rel_position(vector3d(0, 3, 0));
  matrix4x4 out;
  out.set_identity();
  listener.get_entity_po(out, member.id);
  EXPECT_FLOAT_EQ(out.m[3][0], 10.0f) << "the member's world place rides on the body";
  EXPECT_FLOAT_EQ(out.m[3][1], 3.0f) << "but it is the member's own, not the body's";
  EXPECT_FLOAT_EQ(out.m[0][3], 0.0f);
  EXPECT_FLOAT_EQ(out.m[3][3], 1.0f);
  member.unlink_from_parent();
  member.unregister_by_id();
  // Made as a plain entity: it gives its own transform back as one.
  member.flags &= ~entity_base::flag_member;
}

TEST_F(IseListener, ALightSitsInTheOwnersFrameAndScalesWithItsIntensity) {
  matrix4x4 po;
  po.set_identity();
  // Turned a quarter about y: local x goes to world -z.
  po.m[0][0] = 0;
  po.m[0][2] = -1;
  po.m[2][0] = 1;
  po.m[2][2] = 0;
  po.m[3][0] = 10;
  owner.set_abs_po(po);
  const Ise::point_light_params params{1.0f, 0.5f, 0.25f, 2, 0, 0, 4.0f, 0};
  effect_light_record record;
  listener.update_light(0.5f, params, record);
  // The offset (2, 0, 0) runs along local x, which is now world -z, giving (0, 0, -2); adding the
  // owner's (10, 0, 0) gives (10, 0, -2).
  EXPECT_FLOAT_EQ(record.position[0], 10.0f);
  EXPECT_FLOAT_EQ(record.position[2], -2.0f);
  // The intensity of 0.5 goes into radius (4 to 2) and colour (0.5 to 0.25), while the record's
  // own intensity field stays at 1.
  EXPECT_FLOAT_EQ(record.radius, 2.0f);
  EXPECT_FLOAT_EQ(record.colour[1], 0.25f);
  EXPECT_FLOAT_EQ(record.intensity, 1.0f);
  // The light list is shared, so the test compares with the count found here instead of assuming
  // an empty list.
  const uint32_t before = effect_lights().count();
  const uint32_t handle = listener.add_light(params);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(effect_lights().count(), before + 1);
  EXPECT_TRUE(listener.remove_light(handle));
  // A handle is spent once its light is removed: a second removal answers false, as does handle 0.
  EXPECT_FALSE(listener.remove_light(handle));
  EXPECT_FALSE(listener.remove_light(0));
  effect_lights().clear();
}

TEST_F(IseListener, PostProcessRequestsFillTheKindsChannelOfTen) {
  // The mixer is global, so it is reset here and again at the end to keep slots from leaking
  // between tests.
  post_process_mixer_get() = post_process_mixer();
  const uint32_t kind = 3;
  // A made-up handle, recognisable in the slot; it is put back to 0 before the entity is
  // destroyed.
  owner.handle = 0x1234;
  const Ise::post_process_params params{0.75f, {1, 2, 3, 1}};
  const uint32_t first = listener.add_post_process(kind, 0.5f, true, params);
  ASSERT_NE(first, 0u);
  // A reference into the live mixer, so the later weight change is visible without fetching the
  // slot again.
  const post_process_mixer::slot& slot = post_process_mixer_get().parameters[kind].slots[0];
  EXPECT_EQ(slot.entity, 0x1234u);
  EXPECT_FLOAT_EQ(slot.weight, 0.5f);
  EXPECT_FLOAT_EQ(slot.value, 0.75f);
  listener.set_post_process(kind, first, 0.25f);
  EXPECT_FLOAT_EQ(slot.weight, 0.25f);
  // Starts at 1 because the first request already took one of the ten places.
  for (int i = 1; i < 10; ++i) EXPECT_NE(listener.add_post_process(kind, 1.0f, false, params), 0u);
  EXPECT_EQ(listener.add_post_process(kind, 1.0f, false, params), 0u);
  // Requests made with false leave the slot's entity at 0, where the first one, made with true,
  // recorded the owner's handle.
  EXPECT_EQ(post_process_mixer_get().parameters[kind].slots[1].entity, 0u);
  listener.remove_post_process(kind, first);
  // Ten less the removed one leaves 9, and the freed place can be taken again.
  EXPECT_EQ(post_process_request_manager::instance().active_count(kind), 9u);
  EXPECT_NE(listener.add_post_process(kind, 1.0f, false, params), 0u);
  owner.handle = 0;
  post_process_mixer_get() = post_process_mixer();
}

TEST_F(IseListener, SoundsGoToTheOwnersSoundInterfaceMadeOnlyWhenAsked) {
  // With true, the sound goes only to an interface that already exists. This call has to come
  // first: once the second has made one, the null check could not hold.
  listener.post_sound(compute_string_hash("whoosh"), true);
  EXPECT_EQ(entity_get_interface(&owner, interface_type_sound), nullptr);
  listener.post_sound(compute_string_hash("whoosh"), false);
  EXPECT_NE(entity_get_interface(&owner, interface_type_sound), nullptr);
}

// The placement turns so that the reversed probe direction meets the
// surface normal, keeping its axes orthonormal.
TEST(IseSurface, APlacementTurnsToFaceTheSurfaceNormal) {
  struct row {
    vector3d direction;
    vector3d normal;
  };
  // Directions and normals are all unit length (0.36 + 0.64 = 1 for the slanted one), so the
  // turned direction can be compared with the normal directly.
  const row rows[] = {{{0, -1, 0}, {0, 1, 0}},     // already facing: untouched
                      {{0, -1, 0}, {1, 0, 0}},     // a wall
                      {{0, -1, 0}, {0, 0.6f, 0.8f}},
                      {{1, 0, 0}, {0, 1, 0}},
                      {{0, -1, 0}, {0, -1, 0}}};   // reversed: half a turn
  for (const row& r : rows) {
    matrix4x4 placement;
    placement.set_identity();
    // A nonzero position, to show that turning leaves the translation alone.
    placement.m[3][0] = 5;
    // The axis that points back along the probe before the turn.
    matrix4x4 before = placement;
    vector3d back(-r.direction.x, -r.direction.y, -r.direction.z);
    effect_face_surface(placement, r.normal, r.direction);
    // Whatever pointed back along the probe now points along the normal.
    vector3d turned(0, 0, 0);
    // The placement began as identity, so back's world components are also its local ones.
    // Weighting the turned axes by them tells where it points now: for the wall, back is (0, 1,
    // 0), so axis 1 must have become (1, 0, 0).
    for (int row_index = 0; row_index < 3; ++row_index) {
      const float weight = row_index == 0 ? back.x : row_index == 1 ? back.y : back.z;
      turned = v3_add(turned, v3_scale(po_axis(placement, row_index), weight));
    }
    EXPECT_NEAR(turned.x, r.normal.x, 1e-5f);
    EXPECT_NEAR(turned.y, r.normal.y, 1e-5f);
    EXPECT_NEAR(turned.z, r.normal.z, 1e-5f);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(po_axis(placement, i).length(), 1.0f, 1e-5f);
      // The modulo pairs axes 0-1, 1-2 and 2-0, which covers every pair once.
      EXPECT_NEAR(vector3d_dot(po_axis(placement, i), po_axis(placement, (i + 1) % 3)), 0.0f, 1e-5f);
    }
    EXPECT_FLOAT_EQ(placement.m[3][0], before.m[3][0]);
  }
}

}  // namespace

namespace {

// The rig conglomerate at (2, 0, 5): its bones answer member names.
class IseConglomerateListenerTest : public IseListener {
 protected:
  void SetUp() override {
    IseListener::SetUp();
    // Kept in a fixture member so that the image outlives every use of g_.
    image_ = std::make_unique<fixture_buffer>(conglomerate_image_write(biped_rig_conglomerate({}, 0xCA9502, {2, 0, 5})));
    g_ = as_conglomerate(
        create_entity_from_image(0, &(*image_)[0], static_cast<uint32_t>(image_->size()), nullptr, nullptr, 0));
  }
  void TearDown() override {
    // Members are released while the base fixture's world is still up. The null check covers an
    // image that gave no conglomerate.
    if (g_ != nullptr) g_->release_members();
    IseListener::TearDown();
  }
  std::unique_ptr<fixture_buffer> image_;
  conglomerate* g_ = nullptr;
};

TEST_F(IseConglomerateListenerTest, MembersAndBonesArePlacedAndAnUnknownNameLeavesTheOutput) {
  ASSERT_NE(g_, nullptr);
  ise_interface::IseConglomerateListener c(g_);
  const uint32_t pelvis = compute_string_hash("BIP01 PELVIS");
  vector3d at(0, 0, 0);
  c.get_member_position(at, pelvis);
  // x and z are the conglomerate's own 2 and 5, so the pelvis lies straight above the root.
  EXPECT_FLOAT_EQ(at.x, 2.0f);
  EXPECT_GT(at.y, 0.0f);  // the pelvis stands above the root
  EXPECT_FLOAT_EQ(at.z, 5.0f);
  vector3d untouched(9, 9, 9);
  c.get_member_position(untouched, compute_string_hash("no such bone"));
  EXPECT_FLOAT_EQ(untouched.x, 9.0f);
  // A light on the pelvis sits there; on a missing member, on the owner.
  Ise::point_light_params params{1, 1, 1, 0, 0, 0, 1.0f, pelvis};
  effect_light_record record;
  c.update_light(1.0f, params, record);
  EXPECT_FLOAT_EQ(record.position[1], at.y);
  params.member = compute_string_hash("no such bone");
  c.update_light(1.0f, params, record);
  EXPECT_FLOAT_EQ(record.position[0], 2.0f);
  // The record still held the pelvis height from the call before, so 0 shows that the position was
  // written anew from the owner.
  EXPECT_FLOAT_EQ(record.position[1], 0.0f);
  EXPECT_EQ(c.get_attach_node(), nullptr);
}

}  // namespace


namespace {

// The test city with its ground slabs: a probe lands on a roof and keeps
// its facing there; one that meets nothing changes nothing.
class IseProbe : public query_test::query_fixture {
 protected:
  void SetUp() override {
    query_fixture::SetUp();
    ents.reset();
    city.reset();
    city_layout_desc desc;
    desc.ground_slabs = true;
    city = std::make_unique<query_test::city_world>(desc);
    ents = std::make_unique<query_test::stand_ins>(*city);
  }
};

TEST_F(IseProbe, AProbeSettlesOnTheFirstSurfaceOrLeavesThePlacement) {
  // Probing works from the placement passed in, so a null owner is enough here.
  ise_interface::IseEntityBaseListener listener(nullptr);
  const city_building& b = city->building(city->centre_region(), 0);
  matrix4x4 placement;
  placement.set_identity();
  po_set_position(placement, vector3d(b.centre[0], 60, b.centre[2]));
  // From height 60 a probe of 70 reaches down to -10, so the roof is within range.
  ASSERT_TRUE(listener.probe_surface(placement, vector3d(0, -1, 0), 70.0f));
  // For a building standing on y = 0 the roof is at twice the height of its centre.
  EXPECT_NEAR(placement.m[3][1], 2 * b.centre[1], 1e-4f);
  EXPECT_FLOAT_EQ(placement.m[1][1], 1.0f);  // the roof faces back up the probe
  po_set_position(placement, vector3d(b.centre[0], 500, b.centre[2]));
  const matrix4x4 lifted = placement;
  EXPECT_FALSE(listener.probe_surface(placement, vector3d(0, 1, 0), 20.0f));
  // Compared byte for byte, so even a rewrite with slightly rounded values would fail.
  EXPECT_EQ(std::memcmp(&placement, &lifted, sizeof(placement)), 0);
}

}  // namespace
