#include "world/effects/ise_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/effects/ise_library_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/classes/mash_class_table.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_format.h"
#include "world/effects/kinds/ise_cam_shake.h"
#include "world/effects/kinds/ise_kinds.h"
#include "world/effects/ise_manager.h"
#include "world/effects/kinds/ise_meta.h"
#include "world/effects/trails/ise_trail.h"
#include "world/effects/ise_test_effects.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

// A byte image written field by field at the offsets the layout gives.
struct image {
  std::vector<uint8_t> b;
  explicit image(size_t n) : b(n, 0) {}
  void u32(size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
  void f32(size_t at, float v) { std::memcpy(&b[at], &v, 4); }
  void u8(size_t at, uint8_t v) { b[at] = v; }
};

// One camera shake "big_shake" (strength 0.5, axis weights 1 0 0 0):
// header; library record at 16; node at 36; entry at 56; the 176-byte effect
// at 64 with its parameter block at 160. The prefix stream from 240: node
// count 1, the entry's and the effect's presence bytes, the named
// collection's two counts (aligned), no instance data.
std::vector<uint8_t> cam_shake_fixture() {
  image i(257);
  i.u32(4, 16);
  i.u32(8, 240);
  i.u32(56, h("big_shake"));
  i.u32(64, 0x8EE458DDu);  // "CamShake"
  i.u32(64 + 24, 1);
  i.u32(64 + 28, h("big_shake"));
  i.u32(160, h("cam_shake_params"));
  i.f32(164, 0.5f);
  i.f32(208, 1.0f);
  i.u32(240, 1);
  i.u8(244, 0xAF);
  i.u8(245, 0xAF);
  return i.b;
}

// A composite "combo" starting "spark" and "smoke": the 124-byte Meta at 64;
// its child-name vector record at 188 and the two hashes at 204; data
// padded to 224. Prefixes: node count, two presence bytes, the collection's
// counts, no instance data (240), the child list's presence (241) and its
// count (244).
std::vector<uint8_t> meta_fixture() {
  image i(248);
  i.u32(4, 16);
  i.u32(8, 224);
  i.u32(56, h("combo"));
  i.u32(64, 0x003D8247u);  // "Meta"
  i.u32(64 + 24, 1);
  i.u32(64 + 28, h("combo"));
  i.u32(204, h("spark"));
  i.u32(208, h("smoke"));
  i.u32(224, 1);
  i.u8(228, 0xAF);
  i.u8(229, 0xAF);
  i.u8(241, 0xAF);
  i.u32(244, 2);
  return i.b;
}

class IseLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ise_test::register_probe();
    ise_test::log().clear();
  }
  void TearDown() override { Ise::Manager::instance()->clear_effects(); }
};

TEST_F(IseLibrary, TheWriterWritesTheHandWrittenCamShakeLibrary) {
  ise_library_writer w(1);
  w.cam_shake("big_shake", {0.5f}, {1, 0, 0, 0});
  EXPECT_EQ(w.finish(), cam_shake_fixture());
}

TEST_F(IseLibrary, TheWriterWritesTheHandWrittenMetaLibrary) {
  ise_library_writer w(1);
  w.effect("combo", "Meta", 124);
  w.child_names({h("spark"), h("smoke")});
  EXPECT_EQ(w.finish(), meta_fixture());
}

TEST_F(IseLibrary, TheCamShakeFixtureLoadsAndClones) {
  fixture_buffer bytes(cam_shake_fixture());
  Ise::Library* lib = Ise::ise_library_load(bytes.data(), bytes.size(), h("shakes"));
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->key, h("shakes"));
  EXPECT_EQ(lib->effects.count, 1u);
  Ise::Effect* def = Ise::ise_library_find(lib, h("big_shake"));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(static_cast<void*>(def), bytes.data() + 64);
  EXPECT_STREQ(def->GetTypeName(), "ise_cam_shake");
  EXPECT_EQ(def->is_definition, 1u);
  auto* shake = static_cast<Ise::CamShake*>(def);
  EXPECT_TRUE(shake->params.is_a(h("cam_shake_params")));
  EXPECT_EQ(shake->params.values.strength(), 0.5f);
  EXPECT_EQ(shake->params.values.direction[0], 1.0f);
  EXPECT_EQ(Ise::ise_library_find(lib, h("small_shake")), nullptr);

  Ise::Manager::instance()->register_library(lib);
  Ise::Effect* e = Ise::Manager::instance()->create_effect(h("big_shake"), nullptr, 3);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e, def);
  EXPECT_EQ(static_cast<Ise::CamShake*>(e)->params.values.strength(), 0.5f);
  EXPECT_EQ(e->is_definition, 0u);
  Ise::Manager::instance()->clear_effects();
  Ise::Manager::instance()->unregister_library(lib);
  Ise::ise_library_teardown(lib);
  EXPECT_EQ(lib->effects.count, 0u);
  EXPECT_EQ(def->instance_data, nullptr);
}

TEST_F(IseLibrary, TheMetaFixtureLoadsWithItsChildNames) {
  fixture_buffer bytes(meta_fixture());
  Ise::Library* lib = Ise::ise_library_load(bytes.data(), bytes.size(), 0);
  ASSERT_NE(lib, nullptr);
  auto* meta = static_cast<Ise::Meta*>(Ise::ise_library_find(lib, h("combo")));
  ASSERT_NE(meta, nullptr);
  EXPECT_STREQ(meta->GetTypeName(), "meta");
  EXPECT_EQ(meta->state, Ise::state_ready);
  ASSERT_NE(meta->child_names, nullptr);
  ASSERT_EQ(meta->child_names->count, 2u);
  EXPECT_EQ((*meta->child_names)[0], h("spark"));
  EXPECT_EQ((*meta->child_names)[1], h("smoke"));
  std::set<uint32_t> names;
  meta->CollectReferences(names);
  EXPECT_EQ(names, (std::set<uint32_t>{h("spark"), h("smoke")}));
  // The embedded callback object answers through its own class table.
  EXPECT_EQ(meta->callback_object.owner, meta);
  Ise::Effect::ICallbacks* callbacks = &meta->callback_object;
  callbacks->OnReleased(nullptr);
  EXPECT_TRUE(meta->children.empty());
  Ise::ise_library_teardown(lib);
}

// A presence byte other than 0xAF, or a read past either stream, refuses
// the whole library with one report.
TEST_F(IseLibrary, DamagedOrTruncatedLibrariesAreRefusedWithOneReport) {
  struct row {
    const char* what;
    size_t offset;  // byte to damage, or 0
    uint8_t value;
    uint32_t cut;  // bytes to cut off the end
  } rows[] = {
      {"entry marker", 244, 0x00, 0},
      {"effect marker", 245, 0xAE, 0},
      {"prefix stream cut", 0, 0, 5},
      {"prefix stream cut at the count", 0, 0, 15},
      {"node count past the nodes", 240, 9, 0},
  };
  for (const row& r : rows) {
    std::vector<uint8_t> b = cam_shake_fixture();
    if (r.offset != 0) b[r.offset] = r.value;
    b.resize(b.size() - r.cut);
    fixture_buffer bytes(b);
    debug_capture capture;
    EXPECT_EQ(Ise::ise_library_load(bytes.data(), bytes.size(), 0), nullptr) << r.what;
    EXPECT_EQ(capture.count(), 1u) << r.what << ": " << capture.text();
  }
}

TEST_F(IseLibrary, ALibraryWithoutNodesLoadsEmpty) {
  ise_library_writer w(0);
  fixture_buffer bytes(w.finish());
  Ise::Library* lib = Ise::ise_library_load(bytes.data(), bytes.size(), 0);
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->effects.count, 0u);
  EXPECT_EQ(lib->effects.root, nullptr);
  EXPECT_EQ(Ise::ise_library_find(lib, h("anything")), nullptr);
  Ise::ise_library_teardown(lib);
}

// Two effects of one name in one library: the first stored wins; the other
// stays unlinked and is never post-loaded.
TEST_F(IseLibrary, ADuplicateNameInOneLibraryKeepsTheFirst) {
  ise_library_writer w(2);
  size_t first = w.effect("twin", "IseTestProbe", sizeof(ise_test::Probe));
  w.patch_u32(first + 104, 'f');
  size_t second = w.effect("twin", "IseTestProbe", sizeof(ise_test::Probe), 3);
  w.patch_u32(second + 104, 's');
  fixture_buffer bytes(w.finish());
  Ise::Library* lib = Ise::ise_library_load(bytes.data(), bytes.size(), 0);
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->effects.count, 1u);
  auto* found = static_cast<ise_test::Probe*>(Ise::ise_library_find(lib, h("twin")));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->tag, static_cast<uint32_t>('f'));
  EXPECT_EQ(ise_test::log(), (std::vector<std::string>{"post " + ise_test::hex(h("twin"))}));
  Ise::ise_library_teardown(lib);
}

// Post-load runs in key order, whatever order the nodes were stored in.
TEST_F(IseLibrary, PostLoadVisitsEffectsInKeyOrder) {
  const std::vector<uint32_t> keys = {0x90000000u, 0x10000000u, 0x50000000u, 0x30000000u, 0x70000000u};
  ise_library_writer w(static_cast<uint32_t>(keys.size()));
  for (uint32_t k : keys) w.effect(k, "IseTestProbe", sizeof(ise_test::Probe));
  fixture_buffer bytes(w.finish());
  Ise::Library* lib = Ise::ise_library_load(bytes.data(), bytes.size(), 0);
  ASSERT_NE(lib, nullptr);
  std::vector<std::string> expected;
  for (uint32_t k : {0x10000000u, 0x30000000u, 0x50000000u, 0x70000000u, 0x90000000u})
    expected.push_back("post " + ise_test::hex(k));
  EXPECT_EQ(ise_test::log(), expected);
  Ise::ise_library_teardown(lib);
}

// An effect's stored named collection: its axes load in place and the index
// finds each by name, the first of a name winning.
TEST_F(IseLibrary, AStoredNamedCollectionIndexesItsAxesByName) {
  const std::vector<ise_axis> axes = {
      {"ClampedAxis", "Lifetime", 0.0f, 2.0f}, {"InfiniteAxis", "Clock"}, {"ClampedAxis", "lifetime", 5.0f, 6.0f}};
  ise_library_writer w(1);
  w.effect(h("axes"), "IseTestProbe", sizeof(ise_test::Probe), 0, nullptr, &axes);
  fixture_buffer bytes(w.finish());
  Ise::Library* lib = Ise::ise_library_load(bytes.data(), bytes.size(), 0);
  ASSERT_NE(lib, nullptr);
  Ise::Effect* e = Ise::ise_library_find(lib, h("axes"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->named.objects.count, 3u);
  EXPECT_EQ(e->named.index.count, 2u);
  auto* life = static_cast<Ise::ClampedAxis*>(Ise::FindAxis(e->named, h("LIFETIME")));
  ASSERT_NE(life, nullptr);
  EXPECT_EQ(static_cast<void*>(life), static_cast<void*>(e->named.objects[0]));
  life->SetTime(3.0f);
  EXPECT_EQ(life->GetValue(), 1.5f);
  Ise::Axis* clock = Ise::FindAxis(e->named, h("clock"));
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->GetValue(), 0.0f);
  EXPECT_EQ(Ise::FindAxis(e->named, h("Emission")), nullptr);
  Ise::ise_library_teardown(lib);
}

// A loaded trail's bound curves lie in the library; its clones evaluate
// copies of them through their own cells.
TEST_F(IseLibrary, ALoadedTrailsBindingsCloneIntoLiveEffects) {
  std::vector<std::optional<ise_curve>> cells(12);
  ise_curve width{"AdderComposite", "width", "", {}, {}, {}};
  width.children.push_back({"Constant", "base", "", {-3.0f}, {}, {}});
  width.children.push_back({"KeyframeInterpolator", "grow", "WorldTime", {}, {{1.0f, 5.0f}, {0.0f, 1.0f}}, {}});
  cells[10] = width;
  cells[0] = ise_curve{"Constant", "red", "", {300.0f}, {}, {}};
  ise_library_writer w(1);
  w.trail("ribbon", ise_trail{}, &cells);
  fixture_buffer bytes(w.finish());
  Ise::Library* lib = Ise::ise_library_load(bytes.data(), bytes.size(), 0);
  ASSERT_NE(lib, nullptr);
  Ise::Effect* def = Ise::ise_library_find(lib, h("ribbon"));
  ASSERT_NE(def, nullptr);
  ASSERT_NE(def->instance_data, nullptr);
  EXPECT_EQ(def->instance_data->description, &Ise::TrailParameterDescription());
  ASSERT_EQ(def->instance_data->holders.count, 12u);

  Ise::Manager* m = Ise::Manager::instance();
  m->register_library(lib);
  Ise::Effect* e = m->create_effect(h("ribbon"), nullptr, 0);
  ASSERT_NE(e, nullptr);
  const float t0 = m->world_clock().GetValue();
  // The world clock is wherever earlier tests left it: set it to a key.
  m->world_clock().SetTime(0.0f);
  EXPECT_EQ(Ise::EvaluateParameter(e->instance_data, 10), -2.0f);  // -3 + 1
  m->world_clock().SetTime(0.5f);
  EXPECT_EQ(Ise::EvaluateParameter(e->instance_data, 10), 0.0f);  // -3 + 3
  EXPECT_EQ(Ise::EvaluateParameter(e->instance_data, 0), 255.0f);
  EXPECT_EQ(Ise::EvaluateParameter(e->instance_data, 1), 255.0f);  // unbound: default
  m->world_clock().SetTime(t0);
  m->clear_effects();
  m->unregister_library(lib);
  Ise::ise_library_teardown(lib);
  EXPECT_EQ(def->instance_data, nullptr);
}

// The 27 classes are known to the registry with their class tables, by
// their hashes without "Ise::"; asking again changes nothing.
TEST_F(IseLibrary, TheTwentySevenClassesRegisterOnce) {
  Ise::register_ise_classes();
  const uint32_t before = mash_class_registry::count();
  Ise::register_ise_classes();
  EXPECT_EQ(mash_class_registry::count(), before);
  EXPECT_EQ(mash_class_registry::count_listed(mash_library_effect, true), 27u);
  EXPECT_EQ(h("CamShake"), 0x8EE458DDu);
  EXPECT_EQ(h("Meta"), 0x003D8247u);
  for (const char* name :
       {"CamShake", "cam_shake_params", "EFX_Wrapper", "ClampedAxis", "InfiniteAxis", "AdderComposite",
        "AverageComposite", "Constant", "KeyframeInterpolator", "LinearInterpolator", "SinOscilator", "Meta",
        "IsePointLight", "point_light_params", "RomSplineMatrixEmitter", "SplineMatrixEmitter", "SplinePointEmitter",
        "SplineRadial2Emitter", "SplineRadialVecEmitter", "Trail", "PostProcessEffect",
        "post_process_effect_param_collection", "post_process_effect_param_collection::post_process_effect_param",
        "RumbleEffect", "ise_rumble_params", "TentacleOrbiterSpawner", "ise_tentacle_orbiter_params"}) {
    const mash_class_entry* e = mash_class_registry::find(h(name));
    ASSERT_NE(e, nullptr) << name;
    EXPECT_NE(e->vtable, nullptr) << name;
    EXPECT_TRUE(e->is_own_class) << name;
  }
  EXPECT_EQ(mash_class_registry::find(h("Ise::CamShake")), nullptr);
}

// The type-101 handler loads a library into the manager and takes it out
// again at unload.
TEST_F(IseLibrary, TheResourceHandlerRegistersAndUnregistersTheLibrary) {
  const resource_handler_factory previous = resource_handler_table_get(101);
  Ise::install_ise_library_handler();
  fixture_buffer bytes(cam_shake_fixture());
  resource_entry entry{};
  entry.name = h("shakes");
  entry.type = 101;
  entry.size = bytes.size();
  entry.data = bytes.data();
  entry.object = bytes.data() + 16;
  resource_handler_base* handler = resource_handler_table_get(101)(nullptr, 101);
  Ise::Manager* m = Ise::Manager::instance();
  const uint32_t before = m->library_count();
  EXPECT_EQ(handler->process_entry(0, &entry, nullptr), 0u);
  EXPECT_EQ(m->library_count(), before + 1);
  EXPECT_NE(m->find_definition(h("big_shake")), nullptr);
  EXPECT_EQ(handler->process_entry(1, &entry, nullptr), 0u);
  EXPECT_EQ(m->library_count(), before);
  EXPECT_EQ(m->find_definition(h("big_shake")), nullptr);

  // A damaged one is left out: one report, no library, no data.
  std::vector<uint8_t> damaged = cam_shake_fixture();
  damaged[245] = 0;
  fixture_buffer bad(damaged);
  resource_entry bad_entry = entry;
  bad_entry.data = bad.data();
  bad_entry.object = bad.data() + 16;
  debug_capture capture;
  EXPECT_EQ(handler->process_entry(0, &bad_entry, nullptr), 0u);
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_EQ(bad_entry.data, nullptr);
  EXPECT_EQ(m->library_count(), before);
  delete handler;
  resource_handler_table_set(101, previous);
}

}  // namespace
