/*
 * Exercises the beams that guns draw for their shots, from the stored bytes of a beam description
 * up to armed guns firing through a shared pool. A pool keeps idle and live records, each naming
 * its beam by handle; drawing a shot moves the first idle record to the live list, and ageing or a
 * release appends it to the idle list again. The fixture supplies the world list those beams live
 * in and the service that destroys them. Pools hang on one global list that outlasts a single shot
 * or gun, so a test that leaves a user behind disturbs later ones: the two-gun test starts by
 * asserting that the list does not exist.
 */
#include "world/weapons/guns/gun_beam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "fixtures/interfaces/weapons/interface_writer_beam.h"
#include "resources/mash/mash_info.h"
#include "world/objects/beam.h"
#include "world/weapons/weapon_interface.h"

namespace L = beam_description_layout;
// The tests below size byte blocks with these constants and then read the bytes as the real
// structs, so a moved member has to stop the build here rather than shift every later value. The
// hand-written block gives the second texture pointer and the pool pointer four bytes each, so the
// layout holds only where pointers are 32 bits wide.
static_assert(L::size == sizeof(beam_description));
static_assert(L::color == offsetof(beam_description, color));
static_assert(L::thickness == offsetof(beam_description, thickness));
static_assert(L::texture == offsetof(beam_description, texture));
static_assert(L::tiles_per_meter == offsetof(beam_description, tiles_per_meter));
static_assert(L::render_extra == offsetof(beam_description, render_extra));
static_assert(L::additive == offsetof(beam_description, additive));
static_assert(L::second_texture == offsetof(beam_description, second_texture));
static_assert(L::current_beam == offsetof(beam_description, current_beam));
static_assert(L::origin_offset == offsetof(beam_description, origin_offset));
static_assert(L::bolt_speed == offsetof(beam_description, bolt_speed));
static_assert(L::bolt_max_length == offsetof(beam_description, bolt_max_length));
static_assert(L::tracer_lifetime == offsetof(beam_description, tracer_lifetime));
static_assert(L::owner == offsetof(beam_description, owner));
static_assert(L::pool == offsetof(beam_description, pool));
static_assert(L::second_size == sizeof(beam_second_texture));
static_assert(L::second_texture_word == offsetof(beam_second_texture, texture));

namespace {

// The destroy callback installed in SetUp captures nothing, so it finds the current test's list
// through this pointer. It is null between tests.
world_entity_list* g_list = nullptr;

// The world's list for the beams the pools make, and its destruction.
class GunBeam : public entity_test::world_fixture {
 protected:
  // The list is published first because both the destroy service and the game state record refer
  // to it. Destruction is the one service given a body here.
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    g_list = &list;
    scene_entity_world_services s = answering_nothing<scene_entity_world_services>();
    s.destroy_entity = [](entity_base* e) { world_destroy_entity(g_list, e); };
    installed = std::make_unique<scoped_install<scene_entity_world_services>>(scene_entity_world, s);
    world_record_.emplace(game_state_record{.world_entities = g_list});
  }
  // Undoes SetUp backwards: the game state record and the services that refer to the list go
  // first, then whatever beams a test left are destroyed, and only then is the pointer cleared and
  // the base fixture taken down.
  void TearDown() override {
    world_record_.reset();
    installed.reset();
    list.destroy_all();
    g_list = nullptr;
    entity_test::world_fixture::TearDown();
  }

  // A pool with one user and that many records.
  gun_beam_pool* make_pool(uint32_t key, bool bolts, uint32_t count) {
    // The pool has one user only while the key is new. Acquiring a key already in use adds a user
    // to the existing pool, so every call needs a release of its own. With bolts true the records
    // land in idle_bolts, otherwise in idle_tracers.
    return gun_beam_pool_acquire(key, bolts, count);
  }

  world_entity_list list;
  std::unique_ptr<scoped_install<scene_entity_world_services>> installed;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
};

// Null both for a handle whose entity is gone and for one that names something other than a beam;
// the kind is checked before the cast.
beam* beam_at(uint32_t handle) {
  entity_base* e = entity_base_from_handle(handle);
  return e != nullptr && e->is_beam() ? static_cast<beam*>(e) : nullptr;
}

// A destroyed beam counts as not shown, just like a hidden one. A test that must tell the two
// apart has to check beam_at as well.
bool shown(uint32_t handle) {
  beam* b = beam_at(handle);
  return b != nullptr && (b->flags & entity_base::flag_visible) != 0;
}

// An identity to compare, not an object: 1 gives address 16, 2 gives 32. Use it only where the gun
// is not read. Launching a bolt takes its range from the gun, so those tests pass a real one,
// except where the bolt's beam is already gone.
gun_weapon_interface* fake_gun(uintptr_t n) { return reinterpret_cast<gun_weapon_interface*>(n * 16); }

// Each look value differs from the others, so a value copied to the wrong beam member shows up.
// The tracer lifetime is left at its default, and tracer tests set their own.
beam_description shot_look(gun_beam_pool* pool) {
  beam_description d{};
  d.set_defaults();
  d.color = color32(10, 20, 30, 40);
  d.thickness = 0.25f;
  d.tiles_per_meter = 2.0f;
  d.render_extra = 0.5f;
  d.additive = 7;
  d.bolt_speed = 40.0f;
  d.bolt_max_length = 3.0f;
  d.pool = pool;
  return d;
}

// ---- the description's stored form ----

std::vector<uint8_t> description_image(const beam_description_desc& d) {
  // The extra word after the description shows where the reader stopped: taking four bytes after
  // the read yields it only if the walk consumed the description exactly, neither short nor over.
  mash_writer w;
  beam_description_write(w, d);
  w.m.u32(0x5EED5EEDu);  // what the walk reads next in M
  return w.finish(16);
}

// The fields second and marker are what gets written, the marker being a byte forced into the
// stream in place of the writer's own. The expected outcome, has_second, is stated separately
// rather than worked out from them.
struct read_case {
  const char* what;
  std::optional<beam_second_texture_desc> second;
  std::optional<uint8_t> marker;
  bool has_second;
};

// The marker that announces a record is 0xAF, as the byte test below pins down. In the third case
// the byte is 0x01: the read must still succeed, leave the pointer null and consume no record
// bytes, so that the trailing word is found in its place.
TEST_F(GunBeam, DescriptionReadsTheSecondTextureOnlyBehindItsMarker) {
  const read_case cases[] = {
      {"present", beam_second_texture_desc{0xC0FFEEu, 3}, std::nullopt, true},
      {"absent", std::nullopt, std::nullopt, false},
      {"another marker byte is absence", std::nullopt, uint8_t{0x01}, false},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.what);
    beam_description_desc desc;
    desc.texture_name = 0x1234u;
    desc.thickness = 0.5f;
    desc.tracer_lifetime = 0.75f;
    desc.second = c.second;
    desc.marker = c.marker;
    std::vector<uint8_t> bytes = description_image(desc);
    mash_info info(2, bytes.data(), static_cast<uint32_t>(bytes.size()), true);
    // No description is constructed: the taken bytes are viewed as the struct and unmash completes
    // them, so the buffer has to stay alive and unresized for as long as d is used.
    auto* d = reinterpret_cast<beam_description*>(info.take(0, 4, sizeof(beam_description)));
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->unmash(info, nullptr, 0));
    EXPECT_EQ(d->texture_name.name, 0x1234u);
    EXPECT_EQ(d->thickness, 0.5f);
    EXPECT_EQ(d->tracer_lifetime, 0.75f);
    ASSERT_EQ(d->second_texture != nullptr, c.has_second);
    if (c.has_second) {
      EXPECT_EQ(d->second_texture->texture_name.name, 0xC0FFEEu);
      EXPECT_EQ(d->second_texture->texture_name.type, 3u);
      // Reading fills in the texture's name and type only; the run-time texture pointer is still
      // null afterwards.
      EXPECT_EQ(d->second_texture->texture, nullptr);
    }
    // The walk stands just after the description's members.
    const uint8_t* next = info.take(0, 4, 4);
    ASSERT_NE(next, nullptr);
    uint32_t word;
    std::memcpy(&word, next, 4);
    EXPECT_EQ(word, 0x5EED5EEDu);
  }
}

TEST_F(GunBeam, DescriptionBytesByHand) {
  // Opaque red 0.05 thick, no tiling, with the second texture "0x42" type 1:
  // the block, then the marker in C and the record in M.
  beam_description_desc desc;
  desc.second = beam_second_texture_desc{0x42u, 1};
  mash_writer w(false);
  beam_description_write(w, desc);
  // Floats are little-endian: 0.05f is 0x3D4CCCCD, stored CD CC 4C 3D, and -1.0f is 0xBF800000,
  // stored 00 00 80 BF. The rows make 72 bytes of description and 12 of record, 84 in all.
  // Pointers and handles are written as zero.
  const uint8_t block[L::size + L::second_size] = {
      0, 0, 0, 0, 0, 0, 0, 0,                        // texture name
      0x00, 0x00, 0xFF, 0xFF,                        // b, g, r, a
      0xCD, 0xCC, 0x4C, 0x3D,                        // 0.05
      0, 0, 0, 0,                                    // texture (run time)
      0x00, 0x00, 0x80, 0xBF,                        // -1
      0, 0, 0, 0, 0, 0, 0, 0,                        // extra, additive
      0, 0, 0, 0, 0, 0, 0, 0,                        // second texture, current beam
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,            // origin offset
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,            // bolt speed, length, lifetime
      0, 0, 0, 0, 0, 0, 0, 0,                        // owner, pool
      0x42, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,         // the second texture record
  };
  // The size is asserted first, so the comparison cannot run past the end of a shorter stream.
  ASSERT_EQ(w.m.size(), sizeof block);
  EXPECT_EQ(std::memcmp(w.m.data(), block, sizeof block), 0);
  ASSERT_EQ(w.c.size(), 1u);
  EXPECT_EQ(w.c.data()[0], 0xAF);
}

TEST_F(GunBeam, ASecondTextureCutShortFailsTheReadWithoutARecord) {
  beam_description_desc desc;
  desc.second = beam_second_texture_desc{0x42u, 1};
  mash_writer w(false);
  beam_description_write(w, desc);
  // Keeps 72 + 4 = 76 of the 84 bytes. The marker in the other section still announces a record,
  // so the reader goes looking for 12 bytes and finds 4. It must report failure and leave
  // second_texture null, not pointing at a partial record.
  std::vector<uint8_t> m(w.m.data(), w.m.data() + L::size + 4);  // 8 bytes of the record missing
  std::vector<uint8_t> c(w.c.data(), w.c.data() + w.c.size());
  mash_info info(2, nullptr, 0, false);
  info.set_section(0, m.data(), static_cast<uint32_t>(m.size()));
  info.set_section(1, c.data(), static_cast<uint32_t>(c.size()));
  auto* d = reinterpret_cast<beam_description*>(info.take(0, 4, sizeof(beam_description)));
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->unmash(info, nullptr, 0));
  EXPECT_EQ(d->second_texture, nullptr);
}

// ---- tracers ----

TEST_F(GunBeam, TracerIsPlacedFromStartToEndWithTheDescriptionsLook) {
  gun_beam_pool* pool = make_pool(1, false, 1);
  beam_description d = shot_look(pool);
  d.tracer_lifetime = 1.0f;
  // The handle is noted before the shot because drawing moves the record out of the idle list.
  const uint32_t handle = pool->idle_tracers[0]->beam;
  beam* b = beam_at(handle);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(shown(handle));
  EXPECT_EQ(b->beam_flags & beam::no_collision_mask, beam::no_collision_mask);
  // Spoils the state the pool gave the beam. The checks after the shot then prove that drawing
  // sets the collision bits and clears the manual region flag itself, on a reused beam as well as
  // a fresh one.
  b->beam_flags = 0;
  b->flags |= entity_base::flag_manual_regions;

  gun_beam_draw_shot(d, vector3d(1, 2, 3), vector3d(1, 2, 7), fake_gun(1), nullptr, 0, 0.0f);
  EXPECT_EQ(d.current_beam, 0u);
  ASSERT_EQ(pool->live_tracers.size(), 1u);
  EXPECT_EQ(pool->live_tracers[0]->owner, fake_gun(1));
  EXPECT_TRUE(shown(handle));
  // The distance from (1,2,3) to (1,2,7), so the tracer spans the whole shot.
  EXPECT_FLOAT_EQ(b->max_length, 4.0f);
  vector3d at;
  b->get_abs_position(at);
  EXPECT_EQ(at.x, 1.0f);
  EXPECT_EQ(at.y, 2.0f);
  EXPECT_EQ(at.z, 3.0f);
  EXPECT_EQ(b->beam_flags & beam::no_collision_mask, beam::no_collision_mask);
  // The description holds 7; any non-zero value there is expected to arrive as plain 1.
  EXPECT_EQ(b->additive, 1);
  EXPECT_EQ(b->start_colour.r, 10);
  EXPECT_EQ(b->end_colour.a, 40);
  EXPECT_EQ(b->thickness, 0.25f);
  EXPECT_EQ(b->tiles_per_metre, 2.0f);
  EXPECT_EQ(b->extra_shader_value, 0.5f);
  EXPECT_EQ(b->flags & entity_base::flag_manual_regions, 0u);
  gun_beam_pool_release(pool, fake_gun(1));
}

struct ageing_case {
  const char* what;
  float lifetime;
  std::vector<float> steps;
  size_t hidden_after;  // steps until the tracer goes idle
};

TEST_F(GunBeam, TracersAgeAndGoIdleWhenTheirTimeIsUp) {
  // With 0.5 in quarters, 0.25 is left after the first step and exactly 0 after the second, which
  // retires the tracer. In the last case 0.1 and then 2.0 overshoot the end, and the time left
  // must read 0, not -1.6. Lifetime 0 still shows the tracer until an update comes, even one of
  // zero length.
  const ageing_case cases[] = {
      {"lifetime 0 goes at the first update", 0.0f, {0.0f}, 1},
      {"lifetime 0.5 in quarters", 0.5f, {0.25f, 0.25f, 0.25f}, 2},
      {"one long frame past the end", 0.5f, {0.1f, 2.0f}, 2},
  };
  for (const ageing_case& c : cases) {
    SCOPED_TRACE(c.what);
    gun_beam_pool* pool = make_pool(2, false, 1);
    beam_description d = shot_look(pool);
    d.tracer_lifetime = c.lifetime;
    gun_beam_draw_shot(d, vector3d(0, 0, 0), vector3d(0, 5, 0), fake_gun(2), nullptr, 0, 0.0f);
    ASSERT_EQ(pool->live_tracers.size(), 1u);
    gun_beam* t = pool->live_tracers[0];
    for (size_t i = 0; i < c.steps.size(); ++i) {
      // Checked before each step, so a tracer that retires too early fails as surely as one that
      // stays too long. The break below ends the loop before this check could meet the hidden
      // beam.
      EXPECT_TRUE(shown(t->beam)) << "before step " << i;
      gun_beam_pools_frame_update(c.steps[i]);
      if (i + 1 == c.hidden_after) break;
    }
    EXPECT_FALSE(shown(t->beam));
    EXPECT_EQ(t->owner, nullptr);
    EXPECT_EQ(t->remaining, 0.0f);
    EXPECT_TRUE(pool->live_tracers.empty());
    ASSERT_EQ(pool->idle_tracers.size(), 1u);
    EXPECT_EQ(pool->idle_tracers[0], t);
    gun_beam_pool_release(pool, fake_gun(2));
  }
}

TEST_F(GunBeam, TracerWhoseBeamIsGoneStillAgesAndIdleOnesAreReusedFirst) {
  gun_beam_pool* pool = make_pool(3, false, 2);
  beam_description d = shot_look(pool);
  d.tracer_lifetime = 0.5f;
  gun_beam* first = pool->idle_tracers[0];
  // Only the beam goes; the record keeps its stale handle. Drawing must still use that record up,
  // and ageing must bring it home, or the pool would lose one record for every beam destroyed
  // elsewhere.
  world_destroy_entity(&list, entity_base_from_handle(first->beam));
  gun_beam_draw_shot(d, vector3d(0, 0, 0), vector3d(1, 0, 0), fake_gun(3), nullptr, 0, 0.0f);
  ASSERT_EQ(pool->live_tracers.size(), 1u);
  EXPECT_EQ(pool->live_tracers[0], first);
  gun_beam_pools_frame_update(0.5f);
  EXPECT_TRUE(pool->live_tracers.empty());
  // Ageing appends to the idle list: the untouched record is now first.
  ASSERT_EQ(pool->idle_tracers.size(), 2u);
  EXPECT_EQ(pool->idle_tracers[1], first);
  gun_beam_pool_release(pool, fake_gun(3));
}

// ---- bolts ----

struct bolt_case {
  const char* what;
  float range;
  vector3d end;
  float max_length;
  float range_left;
  vector3d direction;
  float beam_length;
};

TEST_F(GunBeam, ABoltStartsAtTheMuzzleWithItsRecordSetUp) {
  // The slant runs from (1,1,1) to (3,3,2), a step of (2,2,1) with length 3, hence the direction
  // (2/3, 2/3, 1/3). In the first case the end point is 20 away, yet the beam is 3 long: the aim
  // gives a bolt its direction, and the description gives it its length.
  const bolt_case cases[] = {
      {"a gun with a range", 50.0f, vector3d(1, 1, -19), 3.0f, 50.0f, vector3d(0, 0, -1), 3.0f},
      {"range 0 flies 300", 0.0f, vector3d(11, 1, 1), 3.0f, 300.0f, vector3d(1, 0, 0), 3.0f},
      {"a negative beam length is 0", -1.0f, vector3d(1, 5, 1), -2.0f, 300.0f, vector3d(0, 1, 0), 0.0f},
      {"equal points fly along z", 10.0f, vector3d(1, 1, 1), 3.0f, 10.0f, vector3d(0, 0, 1), 3.0f},
      {"a slant", 10.0f, vector3d(3, 3, 2), 3.0f, 10.0f, vector3d(2.0f / 3, 2.0f / 3, 1.0f / 3), 3.0f},
  };
  for (const bolt_case& c : cases) {
    SCOPED_TRACE(c.what);
    entity gun_entity(string_hash("BOLT_GUN"), 0);
    gun_weapon_interface gun;
    gun.range = c.range;
    gun_beam_pool* pool = make_pool(4, true, 1);
    beam_description d = shot_look(pool);
    d.bolt_max_length = c.max_length;
    std::vector<blaster_beam*> flying;
    blaster_beam* bolt = pool->idle_bolts[0];
    // A leftover from an earlier flight. Drawing has to clear it, since entities on this list are
    // passed over by the bolt's hit tests.
    bolt->hit_list.push_back({7, 1, {}});

    gun_beam_draw_shot(d, vector3d(1, 1, 1), c.end, &gun, &flying, 99, 1.5f);
    ASSERT_EQ(flying.size(), 1u);
    EXPECT_EQ(flying[0], bolt);
    EXPECT_TRUE(bolt->hit_list.empty());
    EXPECT_EQ(bolt->owner, &gun);
    // The gun's advance_bolts counts this down before it moves the bolt, so two advances pass with
    // the bolt at the muzzle. One fired from frame_advance spends the first of them in that same
    // frame.
    EXPECT_EQ(bolt->delay, 2);
    EXPECT_TRUE(bolt->alive);
    EXPECT_EQ(bolt->hit_count, 0);
    EXPECT_EQ(bolt->penetration_count, 0);
    EXPECT_EQ(bolt->target, 99u);
    EXPECT_EQ(bolt->turn_rate, 1.5f);
    EXPECT_EQ(bolt->speed, 40.0f);
    EXPECT_EQ(bolt->range_left, c.range_left);
    EXPECT_EQ(bolt->tail_position.x, 1.0f);
    EXPECT_FLOAT_EQ(bolt->direction.x, c.direction.x);
    EXPECT_FLOAT_EQ(bolt->direction.y, c.direction.y);
    EXPECT_FLOAT_EQ(bolt->direction.z, c.direction.z);
    beam* b = beam_at(bolt->beam);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(shown(bolt->beam));
    // As long as the beam may be, along the flight, whatever the distance
    // to the end point.
    EXPECT_FLOAT_EQ(b->max_length, c.beam_length);
    // A beam of zero length has no facing to compare. Otherwise row 2 of its world matrix must run
    // along the flight.
    if (c.beam_length > 0.0f) {
      ASSERT_NE(b->world_po, nullptr);
      EXPECT_NEAR(b->world_po->m[2][0], c.direction.x, 1e-4f);
      EXPECT_NEAR(b->world_po->m[2][1], c.direction.y, 1e-4f);
      EXPECT_NEAR(b->world_po->m[2][2], c.direction.z, 1e-4f);
    }
    gun_beam_pool_release(pool, &gun);
  }
}

TEST_F(GunBeam, ABoltWithoutItsBeamStaysLiveOutsideTheGunsList) {
  gun_beam_pool* pool = make_pool(5, true, 1);
  beam_description d = shot_look(pool);
  blaster_beam* bolt = pool->idle_bolts[0];
  const uint32_t dead = bolt->beam;
  world_destroy_entity(&list, entity_base_from_handle(dead));
  std::vector<blaster_beam*> flying;
  gun_beam_draw_shot(d, vector3d(0, 0, 0), vector3d(0, 0, 1), fake_gun(5), &flying, 0, 0.0f);
  EXPECT_TRUE(flying.empty());
  ASSERT_EQ(pool->live_bolts.size(), 1u);
  EXPECT_EQ(pool->live_bolts[0], bolt);
  // The stale handle stays in the description here, whereas the tracer test above ends with
  // current_beam at 0.
  EXPECT_EQ(d.current_beam, dead);
  // The gun giving its records back takes it home.
  gun_beam_pool_acquire(5, true, 1);
  gun_beam_pool_release(pool, fake_gun(5));
  EXPECT_TRUE(pool->live_bolts.empty());
  gun_beam_pool_release(pool, fake_gun(5));
}

TEST_F(GunBeam, ReleasingABoltHidesItOnceAndOnlyWhenLive) {
  gun_weapon_interface gun;
  gun_beam_pool* pool = make_pool(6, true, 2);
  beam_description d = shot_look(pool);
  std::vector<blaster_beam*> flying;
  gun_beam_draw_shot(d, vector3d(0, 0, 0), vector3d(0, 0, 1), &gun, &flying, 0, 0.0f);
  blaster_beam* bolt = flying[0];
  bolt->hit_list.push_back({3, 0, {}});
  // The gun's own vector still lists the bolt afterwards. Whoever releases a bolt drops that entry
  // too, as advance_bolts does.
  pool->release_bolt(bolt);
  EXPECT_FALSE(bolt->alive);
  EXPECT_EQ(bolt->owner, nullptr);
  EXPECT_TRUE(bolt->hit_list.empty());
  EXPECT_FALSE(shown(bolt->beam));
  EXPECT_TRUE(pool->live_bolts.empty());
  ASSERT_EQ(pool->idle_bolts.size(), 2u);
  EXPECT_EQ(pool->idle_bolts[1], bolt);
  // Not live any more, or nothing at all: no effect.
  pool->release_bolt(bolt);
  pool->release_bolt(nullptr);
  EXPECT_EQ(pool->idle_bolts.size(), 2u);
  gun_beam_pool_release(pool, &gun);
}

// ---- two guns, one pool ----

struct armed {
  // Held by pointer so that the entity's address, which the gun keeps as its owner, stays the same
  // when this struct is moved. The gun sits in the body's interface table, so use it only while
  // the body lives.
  std::unique_ptr<entity> body;
  gun_weapon_interface* gun;
};

armed arm(const char* name, uint32_t description_id, uint32_t flags) {
  armed a{std::make_unique<entity>(string_hash(name), 0), nullptr};
  weapon_interface* w = create_weapon_interface_on_demand(a.body.get());
  // The description id and flags go in before the gun is attached, because they choose its pool:
  // the id is the key, and 0x80 asks for bolts instead of tracers. 0x40 and 0x8 are set on
  // purpose, so that a test can see them cleared once the gun has its owner.
  w->description_id = description_id;
  w->flags = flags | 0x40u | 0x8u;
  a.gun = new gun_weapon_interface();
  interface_table_insert(a.body->interfaces, a.gun);
  a.gun->set_owner(a.body.get());
  // Long enough that no tracer retires by age in these tests.
  a.gun->shot_beam.tracer_lifetime = 10.0f;
  a.gun->aim_point = vector3d(0, 0, 10);
  return a;
}

TEST_F(GunBeam, TwoGunsShareOnePoolAndTheLastToLetGoDestroysIt) {
  ASSERT_FALSE(gun_beam_pool_list_exists());
  armed a = arm("GUN_A", 0xD00Du, 0x20u);
  armed b = arm("GUN_B", 0xD00Du, 0x20u);
  EXPECT_EQ(a.gun->weapon->flags & (0x40u | 0x8u), 0u);
  gun_beam_pool* pool = a.gun->shot_beam.pool;
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(b.gun->shot_beam.pool, pool);
  EXPECT_EQ(pool->ref_count, 2);
  EXPECT_EQ(pool->idle_tracers.size(), 5u);
  EXPECT_EQ(gun_beam_pool_list(), std::vector<gun_beam_pool*>{pool});

  a.gun->fire();
  b.gun->fire();
  a.gun->fire();
  ASSERT_EQ(pool->live_tracers.size(), 3u);
  // All five handles are copied now, live ones first, because the pool that holds them is gone
  // once the second gun lets go.
  std::vector<uint32_t> beams;
  for (gun_beam* t : pool->live_tracers) beams.push_back(t->beam);
  for (gun_beam* t : pool->idle_tracers) beams.push_back(t->beam);
  // Live records stand in firing order, first gun, second, first, so index 1 is the second gun's.
  const uint32_t b_beam = pool->live_tracers[1]->beam;

  // The first gun's tracers go idle and hidden; the second's stay.
  a.gun->release_members();
  EXPECT_EQ(pool->ref_count, 1);
  ASSERT_EQ(pool->live_tracers.size(), 1u);
  EXPECT_EQ(pool->live_tracers[0]->owner, b.gun);
  EXPECT_TRUE(shown(b_beam));
  // Two records were never used and two came back from the first gun.
  EXPECT_EQ(pool->idle_tracers.size(), 4u);
  for (gun_beam* t : pool->idle_tracers) EXPECT_FALSE(shown(t->beam));

  // A beam destroyed elsewhere is skipped; the last user destroys the rest.
  world_destroy_entity(&list, entity_base_from_handle(beams.back()));
  b.gun->release_members();
  EXPECT_FALSE(gun_beam_pool_list_exists());
  for (uint32_t h : beams) EXPECT_EQ(entity_base_from_handle(h), nullptr);

  // The next gun makes a new list and pool.
  armed c = arm("GUN_C", 0xD00Du, 0x20u | 0x80u);
  EXPECT_TRUE(gun_beam_pool_list_exists());
  EXPECT_EQ(c.gun->shot_beam.pool->ref_count, 1);
  EXPECT_EQ(c.gun->shot_beam.pool->idle_bolts.size(), 10u);
}

TEST_F(GunBeam, ReleasingOneGunHidesOnlyItsOwnBolts) {
  armed a = arm("BOLT_A", 0xB0u, 0x20u | 0x80u);
  armed b = arm("BOLT_B", 0xB0u, 0x20u | 0x80u);
  gun_beam_pool* pool = a.gun->shot_beam.pool;
  a.gun->shot_beam.bolt_max_length = 2.0f;
  b.gun->shot_beam.bolt_max_length = 2.0f;
  a.gun->fire();
  b.gun->fire();
  ASSERT_EQ(a.gun->bolts->size(), 1u);
  ASSERT_EQ(b.gun->bolts->size(), 1u);
  blaster_beam* mine = (*a.gun->bolts)[0];
  blaster_beam* theirs = (*b.gun->bolts)[0];
  // Marks the list to show a difference between the two ways home: release_bolt empties it, while
  // a gun giving up its records leaves it as it is.
  mine->hit_list.push_back({5, 0, {}});
  a.gun->release_members();
  EXPECT_EQ(mine->owner, nullptr);
  EXPECT_FALSE(shown(mine->beam));
  EXPECT_EQ(mine->hit_list.size(), 1u);  // left for the next acquisition to clear
  EXPECT_EQ(pool->live_bolts, std::vector<blaster_beam*>{theirs});
  EXPECT_TRUE(shown(theirs->beam));
  EXPECT_EQ(pool->idle_bolts.back(), mine);
}

TEST_F(GunBeam, GunsOfOtherDescriptionsKeepTheirOwnPools) {
  armed a = arm("GUN_A", 1u, 0x20u);
  armed b = arm("GUN_B", 2u, 0x20u);
  // The pools differ because the description ids do; the flags are the same. Releasing one gun
  // must then take its pool off the list without ending the list itself.
  EXPECT_NE(a.gun->shot_beam.pool, b.gun->shot_beam.pool);
  EXPECT_EQ(gun_beam_pool_list().size(), 2u);
  a.gun->release_members();
  EXPECT_EQ(gun_beam_pool_list(), std::vector<gun_beam_pool*>{b.gun->shot_beam.pool});
}

TEST_F(GunBeam, AGunDrawsItsShotOnlyWhenItsWeaponDrawsBeams) {
  // Without 0x20 the shot still counts and a pool is still acquired, but no tracer leaves it. That
  // is why setting the flag later is enough to make the same gun draw.
  armed plain = arm("PLAIN", 9u, 0x0u);
  plain.gun->fire();
  EXPECT_TRUE(plain.gun->shot_beam.pool->live_tracers.empty());
  EXPECT_EQ(plain.gun->shots_fired, 1u);
  plain.gun->weapon->flags |= 0x20u;
  // Nothing in the way: the shot is traced out to the gun's range.
  plain.gun->range = 10.0f;
  plain.gun->fire();
  ASSERT_EQ(plain.gun->shot_beam.pool->live_tracers.size(), 1u);
  beam* b = beam_at(plain.gun->shot_beam.pool->live_tracers[0]->beam);
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(b->max_length, 10.0f);  // from the muzzle at the origin to the end of the trace
}

TEST_F(GunBeam, TheSightBeamIsMadeWithTheAimBeamAndDestroyedWithIt) {
  // Declared before the gun so that it is destroyed after it, and the holder handle stays good
  // throughout.
  entity holder(string_hash("HOLDER"), 0);
  armed a = arm("SIGHTED", 3u, 0x10u);
  a.gun->weapon->holder = holder.handle;
  a.gun->start_aim_beam();
  const uint32_t sight = a.gun->sight_beam.current_beam;
  ASSERT_NE(beam_at(sight), nullptr);
  EXPECT_TRUE(list.contains(beam_at(sight)));
  EXPECT_NE(a.gun->weapon->flags & 0x40u, 0u);
  // Making another beam here would overwrite the only handle to the first, and stopping could no
  // longer destroy it.
  a.gun->start_aim_beam();  // on already: the same beam
  EXPECT_EQ(a.gun->sight_beam.current_beam, sight);
  a.gun->stop_aim_beam();
  EXPECT_EQ(entity_base_from_handle(sight), nullptr);
  // Cleared along with the beam, so a later start does not take the dead handle for a beam that is
  // already on.
  EXPECT_EQ(a.gun->sight_beam.current_beam, 0u);
  EXPECT_EQ(a.gun->weapon->flags & 0x40u, 0u);
}

}  // namespace
