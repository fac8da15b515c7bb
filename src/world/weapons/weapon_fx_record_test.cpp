#include "world/weapons/weapon_fx_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "audio/game_sound_objects.h"
#include "core/jobs/job_queue.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/model/services/game_state.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/scripts/script_test_natives.h"
#include "fixtures/weapons/weapon_fx_writer.h"
#include "interfaces/sound/sound_interface.h"
#include "script/calls/script_calls.h"
#include "script/executable/script_executable_format.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"
#include "world/weapons/fx_cache.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

// An entity that keeps its render colour, as the cache's props do.
class coloured : public entity {
 public:
  uint32_t colour = 0x00112233u;
  void set_render_color(uint32_t c) override { colour = c; }
  uint32_t get_render_color() const override { return colour; }
};

struct effect_call {
  uint32_t on;  // the entity's handle
  uint32_t name;
  uint32_t kind;  // 1 once, 2 looping
  float x, y, z;  // the placement's position
};

// The world the records play into: the cache's entities, the template of
// the looping props ("flame"), the destroys and the effect requests.
struct fx_world {
  world_entity_list list;
  std::vector<std::unique_ptr<coloured>> cached;
  std::vector<entity_base*> destroyed;
  std::vector<effect_call> effects;
  std::unique_ptr<fixture_buffer> flame;
  fx_cache cache{};
  std::vector<std::unique_ptr<fx_cache_entry>> entries;
} * g_fx = nullptr;

class WeaponFxRecord : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    fx_cache_registry_reset();
    g_fx = &fx;
    entity_image_contents c;
    c.id = h("flame_id");
    fx.flame = std::make_unique<fixture_buffer>(entity_image_write(c));
    entity_world_services e = entity_world();
    e.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      if (name != h("flame")) return false;
      *image = g_fx->flame->data();
      *size = g_fx->flame->size();
      *slot = nullptr;
      return true;
    };
    entity_world.install(e);  // the fixture's tear-down resets it
    scene_entity_world_services w = scene_entity_world();
    w.destroy_entity = [](entity_base* gone) { g_fx->destroyed.push_back(gone); };
    world_.emplace(scene_entity_world, w);
    world_record_.emplace(game_state_record{.world_entities = &g_fx->list});
    world_game_services s = world_game();
    s.find_resource = [](resource_key k, void** slot) -> void* {
      *slot = nullptr;
      return k.name == h("sparks") ? &g_fx->cache : nullptr;
    };
    s.create_entity = [](uint32_t, const uint32_t*) -> entity_base* {
      g_fx->cached.push_back(std::make_unique<coloured>());
      return g_fx->cached.back().get();
    };
    caches_.emplace(world_game, s);
    entity_interface_services fxs = entity_interfaces();
    fxs.ise_request = [](entity_base* on, const ise_effect_request& r) -> uint32_t {
      const matrix4x4& m = *r.offset_po;
      g_fx->effects.push_back({on->handle, r.name.value, r.kind, m.m[3][0], m.m[3][1], m.m[3][2]});
      return 100 + static_cast<uint32_t>(g_fx->effects.size());
    };
    effects_.emplace(entity_interfaces, fxs);
    weapon = std::make_unique<entity>(string_hash("weapon"), 0u);
    matrix4x4 at;
    at.set_identity();
    at.m[3][0] = 10.0f;
    weapon->set_abs_po(at);
    sound_object_calls_clear();
  }
  void TearDown() override {
    record.reset();
    weapon_fx_records_create_pending();
    while (!fx.list.entities.empty()) world_destroy_entity(&fx.list, fx.list.entities.back());
    weapon.reset();
    fx_cache_registry_reset();
    fx.cache.release_members();  // its slot array; the entries are the test's
    effects_.reset();
    caches_.reset();
    world_record_.reset();
    world_.reset();
    g_fx = nullptr;
    world_fixture::TearDown();
  }

  // A cache of n entries under the key "sparks", its lifetime 2 s fading
  // over the last quarter.
  void make_cache(uint32_t n) {
    fx.cache.key[0] = h("sparks");
    fx.cache.key[1] = fx_cache_resource_type;
    fx.cache.lifetime = 2.0f;
    fx.cache.fade_fraction = 0.25f;
    for (uint32_t i = 0; i < n; ++i) {
      fx.entries.push_back(std::make_unique<fx_cache_entry>(fx_cache_entry{-1.0f, 0.0f, 0}));
      fx.cache.entries.push_back(fx.entries.back().get());
    }
    fx.cache.entries.owns_elements = 0;
    fx.cache.post_unmash();
  }
  // A record as a weapon's load leaves it: built from its image in place,
  // walked and fixed up.
  weapon_fx_record* load(const weapon_fx_record_desc& d) {
    record.reset();  // it lives in the image it replaces
    image = std::make_unique<fixture_buffer>(weapon_fx_record_image(d));
    mash_info info(2, image->data(), static_cast<uint32_t>(image->size()), true);
    EXPECT_TRUE(info.ok());
    auto* at = info.take(0, 8, sizeof(weapon_fx_record));
    EXPECT_NE(at, nullptr);
    auto* r = new (at) weapon_fx_record(mash_in_place);
    r->unmash(info, nullptr, 0);
    EXPECT_TRUE(info.ok());
    r->post_unmash();
    record.reset(r);
    return r;
  }
  void play_at(weapon_fx_record* r, bool looping, entity_base* parent, bool use_offset,
               entity_base* sound_source = nullptr) {
    r->play(looping, vector3d(1.0f, 2.0f, 3.0f), vector3d(0.0f, 0.0f, 1.0f), weapon.get(), nullptr, parent,
            vector3d(0.0f, 0.5f, 0.25f), use_offset, true, sound_source, -1.0f);
  }
  uint32_t posts_of(uint32_t event) const {
    uint32_t n = 0;
    for (const sound_object_call& c : sound_object_calls()) n += c.kind == sound_object_call::post && c.name == event;
    return n;
  }

  // The record lives in the image's bytes; only its destructor runs.
  struct in_place_delete {
    void operator()(weapon_fx_record* r) const { r->~weapon_fx_record(); }
  };
  fx_world fx;
  std::unique_ptr<entity> weapon;
  std::unique_ptr<fixture_buffer> image;
  std::unique_ptr<weapon_fx_record, in_place_delete> record;
  std::optional<scoped_install<scene_entity_world_services>> world_;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
  std::optional<scoped_install<world_game_services>> caches_;
  std::optional<scoped_install<entity_interface_services>> effects_;
};

TEST_F(WeaponFxRecord, TheWritersOffsetsAreTheClasssOwn) {
  namespace l = weapon_fx_record_layout;
  EXPECT_EQ(sizeof(weapon_fx_record), l::size);
  EXPECT_EQ(alignof(weapon_fx_record), l::align);
  const std::pair<size_t, uint32_t> fields[] = {
      {offsetof(weapon_fx_record, effect_template), l::effect_template},
      {offsetof(weapon_fx_record, cache_key), l::cache_key},
      {offsetof(weapon_fx_record, sound_event), l::sound_event},
      {offsetof(weapon_fx_record, stop_sound_event), l::stop_sound_event},
      {offsetof(weapon_fx_record, ise_effect), l::ise_effect},
      {offsetof(weapon_fx_record, sound_entity), l::sound_entity},
      {offsetof(weapon_fx_record, script_function), l::script_function},
      {offsetof(weapon_fx_record, cache), l::cache},
      {offsetof(weapon_fx_record, effect_entity), l::effect_entity},
      {offsetof(weapon_fx_record, ise_handle), l::ise_handle},
      {offsetof(weapon_fx_record, sound_interval), l::sound_interval},
      {offsetof(weapon_fx_record, sound_counter), l::sound_counter},
      {offsetof(weapon_fx_record, word_60), l::word_60},
      {offsetof(weapon_fx_record, lock), l::lock},
  };
  for (const auto& [engine, writer] : fields) EXPECT_EQ(engine, writer);
}

// A record as bytes, written out by hand: header, the 80-byte record at 16,
// its script name's text at 96 (M padded to 112), then the name's length.
TEST(WeaponFxRecordLayout, ARecordImageIsPinnedByHand) {
  weapon_fx_record_desc d;
  d.effect_template = 0x11;
  d.cache_key = 0x22;
  d.sound_event = 0x33;
  d.stop_sound_event = 0x44;
  d.ise_effect = 0x55;
  d.script_function = "ab";
  d.sound_interval = 2;
  d.word_60 = 0x66;
  std::vector<uint8_t> want(116, 0);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&want[at], &v, 4); };
  put(4, 16);
  put(8, 112);
  const uint32_t words[] = {0x11, 92, 0x22, 91, 0x33, 0x44, 0x55};
  for (uint32_t i = 0; i < 7; ++i) put(16 + 4 * i, words[i]);
  put(16 + 56, 2);  // interval, counter 0
  put(16 + 60, 0x66);
  want[96] = 'a';
  want[97] = 'b';
  put(112, 2);
  EXPECT_EQ(weapon_fx_record_image(d), want);
}

// What the load keeps, what it clears, and the cache reference it takes and
// its release gives back.
TEST_F(WeaponFxRecord, ALoadedRecordBindsItsCacheAndItsReleaseDropsIt) {
  make_cache(2);
  weapon_fx_record_desc d;
  d.effect_template = h("flame");
  d.cache_key = h("sparks");
  d.sound_event = h("fire");
  d.stop_sound_event = h("fire_stop");
  d.ise_effect = h("muzzle");
  d.script_function = "on_fire";
  d.sound_interval = 2;
  d.word_60 = 0x600D;
  d.stale_runtime = 0x7777;
  weapon_fx_record* r = load(d);
  EXPECT_EQ(r->effect_template, resource_key(h("flame"), 92));
  EXPECT_EQ(r->cache_key, resource_key(h("sparks"), fx_cache_resource_type));
  EXPECT_EQ(r->sound_event, h("fire"));
  EXPECT_EQ(r->stop_sound_event, h("fire_stop"));
  EXPECT_EQ(r->ise_effect, h("muzzle"));
  EXPECT_STREQ(r->script_function.c_str(), "on_fire");
  EXPECT_EQ(r->sound_interval, 2u);
  EXPECT_EQ(r->word_60, 0x600Du);
  EXPECT_EQ(r->sound_entity, 0u);
  EXPECT_EQ(r->effect_entity, 0u);
  EXPECT_EQ(r->ise_handle, 0u);
  EXPECT_EQ(r->sound_counter, 0u);
  EXPECT_EQ(r->lock.owner, 0u);
  ASSERT_EQ(r->cache, &fx.cache);
  EXPECT_EQ(fx.cache.ref_count, 1u);
  EXPECT_EQ(fx_cache_registry_head(), &fx.cache);

  // A second weapon naming the same cache shares it; the last one out takes
  // it from the registry with its entities.
  weapon_fx_record other;
  other.cache_key = r->cache_key;
  other.post_unmash();
  EXPECT_EQ(other.cache, &fx.cache);
  EXPECT_EQ(fx.cache.ref_count, 2u);
  record.reset();
  EXPECT_EQ(fx.cache.ref_count, 1u);
  EXPECT_TRUE(fx.destroyed.empty());
  other.release();
  EXPECT_EQ(other.cache, nullptr);
  EXPECT_EQ(fx_cache_registry_head(), nullptr);
  EXPECT_EQ(fx.destroyed, (std::vector<entity_base*>{fx.cached[0].get(), fx.cached[1].get()}));
}

// Interval n: the sound on one play in every n + 1, starting with the first.
TEST_F(WeaponFxRecord, TheSoundPlaysOnePlayInEveryIntervalPlusOne) {
  struct row {
    uint16_t interval;
    std::vector<bool> posted;  // per play
  } rows[] = {
      {0, {true, true, true, true, true, true}},
      {1, {true, false, true, false, true, false}},
      {2, {true, false, false, true, false, false}},
  };
  ASSERT_NE(create_sound_interface_on_demand(weapon.get()), nullptr);
  for (const row& r : rows) {
    SCOPED_TRACE(r.interval);
    weapon_fx_record_desc d;
    d.sound_event = h("fire");
    d.sound_interval = r.interval;
    weapon_fx_record* fire = load(d);
    std::vector<bool> posted;
    for (size_t i = 0; i < r.posted.size(); ++i) {
      const uint32_t before = posts_of(h("fire"));
      play_at(fire, false, nullptr, false);
      posted.push_back(posts_of(h("fire")) == before + 1);
    }
    EXPECT_EQ(posted, r.posted);
    EXPECT_EQ(fire->sound_entity, weapon->handle) << "the owner answers without a sound source";
  }
}

TEST_F(WeaponFxRecord, TheSoundGoesToASoundSourceWithAnInterfaceAndTheStopSoundAfterIt) {
  entity source(string_hash("source"), 0u), mute(string_hash("mute"), 0u);
  ASSERT_NE(create_sound_interface_on_demand(weapon.get()), nullptr);
  ASSERT_NE(create_sound_interface_on_demand(&source), nullptr);
  weapon_fx_record_desc d;
  d.sound_event = h("fire");
  d.stop_sound_event = h("fire_stop");
  weapon_fx_record* r = load(d);
  play_at(r, false, nullptr, false, &mute);  // no interface: the owner's
  EXPECT_EQ(r->sound_entity, weapon->handle);
  play_at(r, false, nullptr, false, &source);  // its stop goes to the weapon, then the source takes over
  EXPECT_EQ(r->sound_entity, source.handle);
  EXPECT_EQ(posts_of(h("fire")), 2u);
  r->stop();
  EXPECT_EQ(posts_of(h("fire_stop")), 2u) << "by the second play's stop, and the stop itself";
  r->play(false, vector3d(), vector3d(0, 0, 1), weapon.get(), nullptr, nullptr, vector3d(), false, false, &source,
          -1.0f);
  EXPECT_EQ(posts_of(h("fire")), 2u) << "play_sound false";
}

// Four one-shot plays on a cache of three: entries 0, 1, 2, 0, each shown at
// full alpha and with its fade; the record keeps none of them.
TEST_F(WeaponFxRecord, OneShotPlaysTakeCacheEntriesRoundRobinAtFullAlpha) {
  make_cache(3);
  weapon_fx_record_desc d;
  d.cache_key = h("sparks");
  weapon_fx_record* r = load(d);
  ASSERT_EQ(fx.cached.size(), 3u);
  std::vector<entity_base*> shown;
  for (int i = 0; i < 4; ++i) {
    for (auto& e : fx.cached) e->set_visible(false, false);
    play_at(r, false, nullptr, false);
    EXPECT_EQ(r->effect_entity, 0u);
    for (auto& e : fx.cached)
      if (e->flags & entity_base::flag_visible) shown.push_back(e.get());
  }
  EXPECT_EQ(shown, (std::vector<entity_base*>{fx.cached[0].get(), fx.cached[1].get(), fx.cached[2].get(),
                                              fx.cached[0].get()}));
  for (auto& e : fx.cached) {
    EXPECT_EQ(e->colour, 0xFF112233u);
    EXPECT_NE(e->flags & entity_base::flag_13, 0u);
  }
  EXPECT_EQ(fx.cache.entries.data[0]->remaining, 2.0f);
  EXPECT_EQ(fx.cache.entries.data[0]->duration, 0.5f);
}

// The prop's place: by the offset under the parent, or at the position
// facing +z (then in the parent's frame, the parent standing at x = 10).
TEST_F(WeaponFxRecord, PropsArePlacedByOffsetUnderTheParentOrAtThePositionFacingTheDirection) {
  struct row {
    bool parent, use_offset;
    float local[3], world[3];
  } rows[] = {
      {false, false, {1, 2, 3}, {1, 2, 3}},
      {false, true, {1, 2, 3}, {1, 2, 3}},  // no parent: the offset is not read
      {true, true, {0, 0.5f, 0.25f}, {10, 0.5f, 0.25f}},
      {true, false, {-9, 2, 3}, {1, 2, 3}},
  };
  make_cache(1);
  weapon_fx_record_desc d;
  d.cache_key = h("sparks");
  weapon_fx_record* r = load(d);
  coloured& prop = *fx.cached[0];
  for (const row& w : rows) {
    SCOPED_TRACE(testing::Message() << w.parent << w.use_offset);
    prop.unlink_from_parent();
    play_at(r, false, w.parent ? weapon.get() : nullptr, w.use_offset);
    EXPECT_EQ(prop.parent, w.parent ? weapon.get() : nullptr);
    const matrix4x4& local = *prop.local_po;
    const matrix4x4& world = *prop.world_po;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(local.m[3][k], w.local[k], 1e-5f);
      EXPECT_NEAR(world.m[3][k], w.world[k], 1e-5f);
      EXPECT_NEAR(world.m[2][k], k == 2 ? 1.0f : 0.0f, 1e-5f) << "facing +z";
    }
  }
  prop.unlink_from_parent();
}

// A looping play makes its prop from the template, starts its effect on it
// looping and keeps both; the next play removes that prop through the world
// before making the next.
TEST_F(WeaponFxRecord, ALoopingPropIsReplacedOnTheNextPlay) {
  weapon_fx_record_desc d;
  d.effect_template = h("flame");
  d.ise_effect = h("burn");
  weapon_fx_record* r = load(d);
  play_at(r, true, weapon.get(), true);
  entity_base* first = entity_base_from_handle(r->effect_entity);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->parent, weapon.get());
  EXPECT_NE(first->flags & entity_base::flag_visible, 0u);
  EXPECT_EQ(fx.list.entities.size(), 1u);
  ASSERT_EQ(fx.effects.size(), 1u);
  EXPECT_EQ(fx.effects[0].on, first->handle);
  EXPECT_EQ(fx.effects[0].kind, 2u);
  EXPECT_EQ(r->ise_handle, 101u);

  play_at(r, true, weapon.get(), true);
  entity_base* second = entity_base_from_handle(r->effect_entity);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_TRUE(fx.list.is_delayed(first)) << "removed through the world";
  EXPECT_FALSE(fx.list.is_delayed(second));
  EXPECT_EQ(r->ise_handle, 102u);

  r->stop();
  EXPECT_EQ(r->effect_entity, 0u);
  EXPECT_TRUE(fx.list.is_delayed(second));
}

// Without a prop the effect starts on the parent, or the owner, at the
// placement; once, and nothing is kept.
TEST_F(WeaponFxRecord, WithoutAPropTheEffectStartsOnTheParentOrTheOwner) {
  entity parent(string_hash("parent"), 0u);
  weapon_fx_record_desc d;
  d.cache_key = h("missing");
  d.ise_effect = h("puff");
  weapon_fx_record* r = load(d);
  ASSERT_EQ(r->cache, nullptr);
  play_at(r, false, &parent, true);
  play_at(r, false, nullptr, false);
  ASSERT_EQ(fx.effects.size(), 2u);
  EXPECT_EQ(fx.effects[0].on, parent.handle);
  EXPECT_EQ(fx.effects[0].kind, 1u);
  EXPECT_EQ(fx.effects[0].y, 0.5f) << "at the offset";
  EXPECT_EQ(fx.effects[1].on, weapon->handle);
  EXPECT_EQ(fx.effects[1].z, 3.0f) << "at the position";
  EXPECT_EQ(r->ise_handle, 0u);
  EXPECT_EQ(r->effect_entity, 0u);
}

// A looping play from inside a job creates no entity there: the world-
// objects step makes it. A play or stop before then cancels what waited.
TEST_F(WeaponFxRecord, LoopingPlaysInsideJobsWaitForTheWorldObjectsStep) {
  weapon_fx_record_desc d;
  d.effect_template = h("flame");
  weapon_fx_record* r = load(d);
  {
    jq_callback_scope in_a_job;
    play_at(r, true, weapon.get(), true);
    play_at(r, true, weapon.get(), true);  // the first request is dropped
  }
  EXPECT_TRUE(fx.list.entities.empty());
  EXPECT_EQ(r->effect_entity, 0u);
  EXPECT_EQ(weapon_fx_records_pending_count(), 1u);
  weapon_fx_records_create_pending();
  EXPECT_EQ(weapon_fx_records_pending_count(), 0u);
  ASSERT_EQ(fx.list.entities.size(), 1u);
  entity_base* prop = entity_base_from_handle(r->effect_entity);
  ASSERT_NE(prop, nullptr);
  EXPECT_EQ(prop->parent, weapon.get());
  EXPECT_NEAR(prop->world_po->m[3][0], 10.0f, 1e-5f);
  EXPECT_NEAR(prop->world_po->m[3][1], 0.5f, 1e-5f);

  {
    jq_callback_scope in_a_job;
    play_at(r, true, weapon.get(), true);
    r->stop();
  }
  EXPECT_EQ(weapon_fx_records_pending_count(), 0u);
  weapon_fx_records_create_pending();
  EXPECT_EQ(fx.list.entities.size(), 1u) << "nothing new was made";
  EXPECT_TRUE(fx.list.is_delayed(prop));

  {
    jq_callback_scope in_a_job;
    play_at(r, true, weapon.get(), true);
  }
  record.reset();  // the weapon went before the step
  EXPECT_EQ(weapon_fx_records_pending_count(), 0u);
}

TEST_F(WeaponFxRecord, ReleaseDestroysTheLoopingPropThroughTheWorld) {
  weapon_fx_record_desc d;
  d.effect_template = h("flame");
  weapon_fx_record* r = load(d);
  play_at(r, true, weapon.get(), true);
  entity_base* prop = entity_base_from_handle(r->effect_entity);
  ASSERT_NE(prop, nullptr);
  r->release();
  EXPECT_EQ(r->effect_entity, 0u);
  EXPECT_EQ(fx.destroyed, std::vector<entity_base*>{prop});
}

// The script function named by the record, called as a global function
// (the owner is no actor) with (position, direction, other, owner).
const char* const fx_script = R"asm(
executable fx
native record 0 2
object world global size=4
function world(uint) args=4 ctor
  return
function on_hit(vector3d,vector3d,entity,entity) args=32
  push.1 local -32
  call_native native record
  push.1 local -12
  call_native native record
  push.1 local -8
  call_native native record
  push.1 local -4
  call_native native record
  return
globals world
)asm";

TEST_F(WeaponFxRecord, TheScriptFunctionIsCalledWithTheFourArguments) {
  destroy_script_library();
  {
    script_machine machine;
    ASSERT_TRUE(register_script_test_natives());
    machine.load_master_vars();
    std::string error;
    ASSERT_NE(machine.load_source(fx_script, &error), nullptr) << error;
    script_object* world = script_find_object(h("world"), "fx");
    ASSERT_NE(world, nullptr);
    script_set_global_object(world, world->global_instance);
    entity victim(string_hash("victim"), 0u);
    weapon_fx_record_desc d;
    d.script_function = "on_hit";
    weapon_fx_record* r = load(d);
    r->play(false, vector3d(1.5f, 2.0f, 3.0f), vector3d(0.0f, 0.6f, 0.8f), weapon.get(), &victim, nullptr,
            vector3d(), true, true, nullptr, -1.0f);
    script_machine::frames(1);
    std::vector<uint32_t> words;
    for (const script_test_native_call& c : script_test_native_calls()) words.push_back(c.argument);
    const float x = 1.5f, dz = 0.8f;
    uint32_t xw, dzw;
    std::memcpy(&xw, &x, 4);
    std::memcpy(&dzw, &dz, 4);
    EXPECT_EQ(words, (std::vector<uint32_t>{xw, dzw, victim.handle, weapon->handle}));
    record.reset();
    script_clear_global_object();
  }
  destroy_script_library();
}

}  // namespace
