/*
 * Builds cut scene images in memory, puts them in packs, loads them through the installed handler
 * and compares what the loader made with what was described. Most tests share a fixture that swaps
 * in fake scene animations, since each shot resolves its animation hash during the load. The
 * handler and the durations therefore have to be in place before a load, and lookups afterwards
 * run with the pack as the current resource context. Unloading comes before the pack is freed, and
 * live string counts taken on either side show whether anything was left behind.
 */
#include "world/missions/cutscenes/cut_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "core/strings/string_hash.h"
#include "fixtures/missions/cut_scene_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "world/missions/cutscenes/cut_scene_player.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

// Stands in for the scene animations: a name hash resolves to a record
// whose first word is its duration in hundredths of a second.
struct fake_scene_anims {
  // Shots keep the addresses of these values after the load. Inserting into a std::map leaves
  // existing addresses valid, but replacing the contents may not, so fill it before loading and
  // leave its entries alone while a scene is loaded.
  std::map<uint32_t, uint32_t> hundredths;
  scoped_install<mission_game_services> links;
  // The answers capture nothing and reach the durations through this pointer. Keep one instance
  // alive at a time: a second would take the pointer over and then clear it on destruction,
  // leaving the first one's answers to dereference null.
  static fake_scene_anims* current;
  // answers() runs before current is set, which works because it only builds the functions;
  // current is not read until one of them is called.
  fake_scene_anims() : links(mission_game, answers()) { current = this; }
  ~fake_scene_anims() { current = nullptr; }
  // Only the scene animations; the player's other links stay as they are.
  static mission_game_services answers() {
    mission_game_services s = mission_game();
    s.find_scene_anim = [](uint32_t hash) -> void* {
      auto it = current->hundredths.find(hash);
      return it != current->hundredths.end() ? &it->second : nullptr;
    };
    // Dividing after the cast keeps the fraction: a stored 250 gives 2.5 seconds, where integer
    // division would give 2.
    s.scene_anim_duration = [](const void* a) { return static_cast<float>(*static_cast<const uint32_t*>(a)) / 100; };
    return s;
  }
};
fake_scene_anims* fake_scene_anims::current = nullptr;

// Cut scenes in a pack, loaded by the pack loader with the handler installed
// and unloaded again.
class CutScenePack : public ::testing::Test {
 protected:
  void SetUp() override {
    install_cut_scene_resource_handler();
    anims.hundredths = {{h(cut_scene_kit::anim_two_seconds), 200}, {h(cut_scene_kit::anim_three_seconds), 300}};
  }
  // The scene is unloaded while its pack still exists and the handler is still registered; the
  // table is cleared last.
  void TearDown() override {
    unload();
    pack.reset();
    resource_handler_table_reset();
  }
  // Does not unload what is already there, so a test that loads more than once calls unload() in
  // between. Otherwise the old pack would be destroyed without its unload step and with scope
  // still open on its slot.
  void load(const std::vector<cut_scene_kit_resource>& resources) {
    pack_writer w;
    for (const cut_scene_kit_resource& r : resources) w.add(r.name, r.type, r.bytes);
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      resource_context_scope loading(&pack->slot);
      // A false return from load_step counts as finished. A missing directory short-circuits the
      // test, so the step is not run and unload() later skips its own.
      loaded = pack->slot.directory != nullptr && !pack->slot.load_step(nullptr);
    }
    // This second scope outlives the function, so the test body can look scenes up by name without
    // opening a context itself.
    scope = std::make_unique<resource_context_scope>(&pack->slot);
  }
  // Can be called repeatedly: clearing loaded makes the next call skip the unload step, so a test
  // may unload by hand and TearDown will still work.
  void unload() {
    scope.reset();
    if (pack != nullptr && loaded) pack->slot.unload_step(nullptr);
    loaded = false;
  }

  // Declared before pack and scope so that it is destroyed after them, keeping the fake answers
  // available for as long as the pack exists.
  fake_scene_anims anims;
  std::unique_ptr<pack_test::loaded_pack> pack;
  std::unique_ptr<resource_context_scope> scope;
  bool loaded = false;
};

TEST_F(CutScenePack, TheKitRoundTripsThroughItsHandlerAndReleasesEverything) {
  namespace k = cut_scene_kit;
  // Taken before the load and compared at the end as a difference, so strings alive elsewhere in
  // the process don't matter.
  const uint32_t live = mString::live_count();
  load(cut_scene_kit_resources());
  ASSERT_TRUE(loaded);
  cut_scene* scene = cut_scene_find(k::scene);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->name_hash, h(k::scene));
  EXPECT_STREQ(scene->name.c_str(), k::scene);
  EXPECT_EQ(scene->flags, 0x1u | 0x4u | 0x80u);
  EXPECT_EQ(scene->loop_count, 1u);
  EXPECT_EQ(scene->start_fade[0], 0.5f);
  EXPECT_EQ(scene->end_fade[2], 0.5f);
  EXPECT_EQ(scene->start_colour, 0xFF000000u);
  EXPECT_EQ(scene->pack_slot, &pack->slot) << "the pack current at fix-up";

  ASSERT_EQ(scene->actors.count, 2u);
  cut_scene_actor_entry* existing = scene->actors.find(h(k::existing_actor));
  cut_scene_actor_entry* created = scene->actors.find(h(k::created_actor));
  ASSERT_NE(existing, nullptr);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(scene->actors.find(h("nobody")), nullptr);
  EXPECT_EQ(existing->template_hash, 0u);
  EXPECT_EQ(existing->flags, 0x10u);
  EXPECT_EQ(existing->rotation[1], 90.0f);
  EXPECT_EQ(existing->variant_setting, -1);
  ASSERT_EQ(existing->events.count, 1u);
  const cut_scene_timed_event* custom = existing->events.data[0];
  EXPECT_EQ(custom->name_hash, h(k::custom_event));
  EXPECT_EQ(custom->kind(), cut_scene_timed_event::kind_int);
  EXPECT_EQ(custom->int_value(), 7);
  EXPECT_FLOAT_EQ(custom->time(), 1.0f) << "frame 30 is one second in";
  EXPECT_EQ(created->template_hash, h(k::actor_template));
  EXPECT_STREQ(created->member_ref_name.c_str(), "kit_member");
  float v[3];
  created->events.data[0]->vector_value(v);
  EXPECT_EQ(v[2], -1.0f);

  ASSERT_EQ(scene->own_track.events.count, 2u);
  EXPECT_EQ(scene->own_track.events.data[0]->name_hash, h("suit_change_red"));
  const cut_scene_timed_event* skipped = scene->own_track.events.data[1];
  EXPECT_EQ(skipped->fire_when_skipped, 1u);
  EXPECT_EQ(skipped->float_value(), 0.5f);

  ASSERT_EQ(scene->shot_count(), 2u);
  const cut_scene_shot* first = scene->shot(0);
  const cut_scene_shot* second = scene->shot(1);
  EXPECT_EQ(first->scene_anim_hash, h(k::anim_two_seconds));
  EXPECT_NE(first->scene_anim, nullptr) << "resolved by its hash at load";
  EXPECT_EQ(first->flags, 0x1u);
  EXPECT_EQ(first->audio_hash, h("kit_audio"));
  EXPECT_EQ(first->extra, nullptr);
  ASSERT_EQ(first->regions.count, 1u);
  EXPECT_EQ(first->regions.data[0], h("kit_region"));
  ASSERT_EQ(first->cameras.count, 1u);
  EXPECT_STREQ(first->cameras.data[0].camera_name.c_str(), "kit_camera");
  EXPECT_STREQ(first->cameras.data[0].second_name.c_str(), "kit_camera_b");
  EXPECT_EQ(second->clock_hour, 21);
  ASSERT_NE(second->extra, nullptr);
  EXPECT_EQ(*second->extra, 0x12345678u);
  // The sum of both shots: 200 and 300 hundredths give 2 s + 3 s.
  EXPECT_FLOAT_EQ(scene->duration(), 5.0f);
  EXPECT_EQ(scene->shot(2), nullptr);

  EXPECT_EQ(cut_scene_find_live(scene), scene);
  EXPECT_NE(cut_scene_find(k::toa_scenes[3]), nullptr);
  unload();
  EXPECT_EQ(cut_scene_find_live(scene), nullptr) << "a released scene is no longer handed out";
  // The scene pointer is still read here although the scene is released, so these checks have to
  // stay ahead of pack.reset().
  EXPECT_EQ(scene->shots.count, 0u);
  EXPECT_EQ(scene->actors.root, nullptr);
  pack.reset();
  EXPECT_EQ(mString::live_count(), live) << "every string is released with the pack";
}

TEST_F(CutScenePack, AShotWhoseAnimationIsMissingLastsNothing) {
  // This name is not among the durations set up by the fixture, so the lookup answers null and the
  // shot adds 0 to the scene's duration.
  cut_scene_desc d = cut_scene_kit_toa_scene("lonely", "no_such_anim");
  load({{"lonely", cut_scene_type, cut_scene_image(d)}});
  cut_scene* scene = cut_scene_find("lonely");
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->shot(0)->scene_anim, nullptr);
  EXPECT_EQ(scene->duration(), 0.0f);
}

// A float event's value read as an integer: whatever the file holds, NaN
// and values past the integers give 0 and the nearest end.
TEST_F(CutScenePack, AFloatEventReadAsAnIntegerSaturates) {
  // In-range values drop their fraction towards zero, so -3.75 reads as -3 and not -4. A plain
  // cast of the other rows would be undefined behaviour in C++, which is why the conversion has to
  // clamp.
  struct {
    float stored;
    int32_t read;
  } const cases[] = {
      {3.75f, 3}, {-3.75f, -3}, {std::nanf(""), 0}, {1e20f, INT32_MAX}, {-1e20f, INT32_MIN}, {INFINITY, INT32_MAX},
  };
  cut_scene_desc d = cut_scene_kit_toa_scene("valued", cut_scene_kit::anim_two_seconds);
  for (const auto& c : cases) d.own_events.push_back(cut_scene_event_desc::real("value", 1, c.stored));
  load({{"valued", cut_scene_type, cut_scene_image(d)}});
  cut_scene* scene = cut_scene_find("valued");
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->own_track.events.count, d.own_events.size());
  // The cases were appended after whatever events the kit's description already had, so they are
  // the last ones. With two events already there and six cases, the count is 8 and the first case
  // is at index 2.
  const size_t first = d.own_events.size() - std::size(cases);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(scene->own_track.events.data[first + i]->int_value(), cases[i].read) << cases[i].stored;
}

// Without the app's answers the lookup is the resources' own, made while
// the pack loads, and finds nothing in a pack without scene animations.
TEST(CutSceneDefaults, TheSceneAnimationLookupRunsInsideTheLoad) {
  install_cut_scene_resource_handler();
  pack_writer w;
  w.add("plain", cut_scene_type, cut_scene_image(cut_scene_kit_toa_scene("plain", cut_scene_kit::anim_two_seconds)));
  auto pack = std::make_unique<pack_test::loaded_pack>(w);
  bool loaded = false;
  {
    resource_context_scope loading(&pack->slot);
    loaded = pack->slot.directory != nullptr && !pack->slot.load_step(nullptr);
    ASSERT_TRUE(loaded);
    cut_scene* scene = cut_scene_find("plain");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->shot(0)->scene_anim, nullptr);
    EXPECT_EQ(scene->duration(), 0.0f);
  }
  pack->slot.unload_step(nullptr);
  resource_handler_table_reset();
}

// Inserted in ascending key order, a list would grow one deep per actor; the
// tree stays within the height-balanced bound and keeps key order, with
// absent slots left out.
TEST_F(CutScenePack, TheActorSetIsRebuiltAsABalancedTreeInKeyOrder) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("actor_" + std::to_string(i));
  // Sorted by hash and not by name because the hash is the tree's key; name order would give a
  // scattered insertion order and not exercise the rebalancing.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return compute_string_hash(a.c_str()) < compute_string_hash(b.c_str());
  });
  cut_scene_desc d;
  for (size_t i = 0; i < names.size(); ++i) {
    // An empty slot goes in ahead of the sixth actor, making 41 slots for 40 actors. The count of
    // 40 below shows that it is dropped without disturbing its neighbours.
    if (i == 5) d.actors.push_back(std::nullopt);
    cut_scene_actor_desc a;
    a.entity = names[i];
    d.actors.push_back(a);
  }
  load({{"many", cut_scene_type, cut_scene_image(d)}});
  cut_scene* scene = cut_scene_find("many");
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->actors.count, 40u);
  std::vector<uint32_t> order;
  // The callback returns true at each entry, and the size check afterwards confirms that this lets
  // the walk reach all 40.
  scene->actors.for_each([&](cut_scene_actor_entry& e) {
    order.push_back(e.name_hash);
    return true;
  });
  ASSERT_EQ(order.size(), 40u);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  // 1.44 log2(n + 2) bounds a height-balanced tree: 7 for 40 nodes.
  EXPECT_LE(scene->actors.root->height, 7);
  EXPECT_EQ(scene->actors.root->parent, nullptr);
  for (const std::string& n : names) EXPECT_NE(scene->actors.find(compute_string_hash(n.c_str())), nullptr) << n;
}

// Each damaged image is refused with a report; the other scene in the pack
// still loads and no string is left counted.
TEST_F(CutScenePack, DamagedImagesAreRefusedWithAReport) {
  std::vector<uint8_t> good = cut_scene_image(cut_scene_kit_scene());
  cut_scene_desc twice = cut_scene_kit_scene();
  // The copy keeps its entity name, so both entries hash to the same key, which the set cannot
  // hold twice.
  twice.actors.push_back(twice.actors[0]);
  struct damage_case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* report;
  } cases[] = {
      {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 200), "left out"},
      {"a prefix stream cut short", std::vector<uint8_t>(good.begin(), good.end() - 12), "left out"},
      {"a count beyond the data",
       [&] {
         // Works on a copy, because the undamaged image is loaded as the healthy scene in each
         // case.
         std::vector<uint8_t> b = good;
         // Assembles a little-endian 32-bit offset from bytes 8 to 11: 0x40, 0x01, 0, 0 would give
         // 0x140.
         const uint32_t prefix_start = b[8] | (b[9] << 8) | (b[10] << 16) | (b[11] << 24);
         // Offset 3 is the count's top byte, so the kit's 2 actors become 0x40000002, over a
         // billion entries and far more than the image can hold.
         b[prefix_start + 3] = 0x40;  // the actor count
         return b;
       }(),
       "left out"},
      {"two actors with one key", cut_scene_image(twice), "two actors share an entity name hash"},
  };
  for (const damage_case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t live = mString::live_count();
    // Has to exist before the load, since the refusal is reported while loading.
    debug_capture capture;
    // The damaged scene is listed first, and finding the second one shows that a refusal does not
    // end the load of the pack.
    load({{"broken", cut_scene_type, c.bytes}, {"fine", cut_scene_type, good}});
    EXPECT_EQ(cut_scene_find("broken"), nullptr);
    EXPECT_NE(cut_scene_find("fine"), nullptr);
    EXPECT_TRUE(capture.contains(c.report)) << capture.text();
    unload();
    pack.reset();
    EXPECT_EQ(mString::live_count(), live);
  }
}

}  // namespace
