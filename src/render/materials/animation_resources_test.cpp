/*
 * Streams packs of material animations, light behaviours and colour-matrix libraries through the
 * real handlers and checks what loading, evaluation and release leave behind. The fixture binds
 * and registers the classes and installs the handlers before a test loads anything. Tests write a
 * pack, load it, look resources up by name and type, apply them to a state, then unload and look
 * at the same records again. The captured log shows whether a file was left out.
 */
#include "render/materials/animation_resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/render_data/materials/cowbell_writer.h"
#include "fixtures/render_data/materials/flicker_writer.h"
#include "fixtures/render_data/materials/matanim_fixtures.h"
#include "render/materials/cowbell_phat.h"
#include "render/materials/flicker.h"
#include "render/materials/nodes/cowbell_colour_nodes.h"
#include "render/materials/nodes/cowbell_steering.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/partitions/resource_pack_slot.h"

namespace {

using node = cowbell_writer::node;

uint32_t h(const char* name) { return compute_string_hash(name); }

// A null root is allowed and makes a file without a node, as the "empty" entry does.
std::vector<uint8_t> file_image(const node& root) {
  cowbell_writer w;
  const size_t at = w.file(root);
  return w.finish(at);
}

// Three colour rows with k on the diagonal and an offset row of 0, so applying several multiplies
// their factors.
cowbell_colour_matrix scaled(float k) {
  return cowbell_colour_matrix{{{k, 0, 0}, {0, k, 0}, {0, 0, k}, {0, 0, 0}}};
}

class AnimationResources : public pack_test::system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    // Binding comes before registration, and both come before a pack is streamed in, since loading
    // nodes needs their classes.
    bind_material_animation_mash_classes();
    register_mash_classes();
    install_material_animation_resource_handlers();
  }

  void load(const pack_writer& w) { stream_in_pack(w); }
  void unload() { stream_out_packs(); }

  template <class T>
  T* find(const char* name, uint32_t type) {
    return find_loaded<T>(name, type);
  }
};

TEST_F(AnimationResources, FilesBehavioursAndLibrariesLoadResolveEvaluateAndRelease) {
  pack_writer w;
  // What the others name comes first: references resolve as each resource
  // completes.
  w.add("grades", 45, adjustment_library_writer({scaled(2.0f), scaled(0.5f)}));
  w.add("base", 36, file_image([](cowbell_writer& c) { c.mode(7); }));
  // The array mixes two references that resolve, one to a name that is not in the pack, and one
  // node with its own key.
  w.add("glow", 36, file_image([](cowbell_writer& c) {
          c.array({[](cowbell_writer& c) { c.cowbell(h("base")); },
                   [](cowbell_writer& c) { c.adjustment_layers_library(h("grades")); },
                   [](cowbell_writer& c) { c.adjustment_layers_library(h("missing")); },
                   [](cowbell_writer& c) { c.adjustments_over_time(1.0f, {scaled(3.0f)}); }});
        }));
  w.add("empty", 36, file_image(nullptr));
  // A light behaviour whose root array has one child with two intensity keys, 1 and 4.
  w.add("lamp", 31, [] {
    flicker_writer f;
    f.behaviour(h("lamp"), true);
    f.array(1);
    f.intensity(2.0f, 0.0f, {1.0f, 4.0f});
    return f.finish();
  }());
  load(w);

  auto* grades = find<AdjustmentLayersLibrary>("grades", 45);
  auto* base = find<CowbellFile>("base", 36);
  auto* glow = find<CowbellFile>("glow", 36);
  auto* empty = find<CowbellFile>("empty", 36);
  auto* lamp = find<LightBehavior>("lamp", 31);
  // Stops the test here if a resource is absent, since the checks below read through these
  // pointers.
  ASSERT_TRUE(grades && base && glow && empty && lamp) << capture_.text();
  EXPECT_EQ(glow->name_hash, h("glow"));
  EXPECT_EQ(lamp->name, h("lamp"));
  EXPECT_EQ(empty->root, nullptr);
  ASSERT_EQ(grades->entries.count, 2u);
  EXPECT_EQ(grades->entries[1].rows[2][2], 0.5f);

  // The root's type is checked at run time. The children are then cast by the order in which they
  // were written above.
  auto* array = dynamic_cast<CowbellArray*>(glow->root);
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->children.count, 4u);
  auto* include = static_cast<CowbellCowbell*>(array->children[0]);
  auto* library = static_cast<CowbellAdjustmentLayersLibrary*>(array->children[1]);
  auto* missing = static_cast<CowbellAdjustmentLayersLibrary*>(array->children[2]);
  auto* over_time = static_cast<CowbellAdjustmentsOverTime*>(array->children[3]);
  EXPECT_EQ(include->file, base);
  EXPECT_EQ(library->loaded_library(), grades);
  // An unknown name leaves the reference null but does not keep the file from loading.
  EXPECT_EQ(missing->loaded_library(), nullptr);
  ASSERT_EQ(over_time->keys.count, 1u);

  // Evaluated: the included file's mode, then library entry 1 (x 0.5) and
  // the key (x 3) after the identity.
  CowbellState state{};
  state.diffuse_colour_matrix.set_identity();
  // With two entries in the library, variation 3 is expected to pick entry 1.
  state.variation = 3;
  cowbell_file_apply(glow, state);
  EXPECT_EQ(state.mode, 7u);
  // 0.5 from the library times 3 from the key is 1.5. Entry 0 would have given 6.
  EXPECT_FLOAT_EQ(state.diffuse_colour_matrix.m[0][0], 1.5f);
  // The fourth diagonal element stays 1 here, while the adjustment layers' compose sets it to 0.
  EXPECT_FLOAT_EQ(state.diffuse_colour_matrix.m[3][3], 1.0f);

  auto* lamp_array = dynamic_cast<ArrayFlicker*>(lamp->root);
  ASSERT_NE(lamp_array, nullptr);
  ASSERT_EQ(lamp_array->children.count, 1u);
  auto* lamp_keys = dynamic_cast<IntensityFlicker*>(lamp_array->children[0]);
  ASSERT_NE(lamp_keys, nullptr);
  EXPECT_EQ(lamp_keys->keys.count, 2u);

  // Keys that grew after loading live outside the pack and are given back.
  ASSERT_NE(over_time->keys.push_back(cowbell_colour_key{}), nullptr);
  // The added key did not fit in the loaded block, so the array now has storage of its own that
  // release must give back.
  EXPECT_FALSE(over_time->keys.lies_in_place(over_time->keys.data));

  unload();
  // The pointers taken before the unload show what release left in the records: null roots, null
  // references and empty arrays.
  EXPECT_EQ(glow->root, nullptr);
  EXPECT_EQ(lamp->root, nullptr);
  EXPECT_EQ(include->file, nullptr);
  EXPECT_EQ(library->loaded_library(), nullptr);
  EXPECT_EQ(array->children.count, 0u);
  EXPECT_EQ(over_time->keys.count, 0u);
  EXPECT_EQ(over_time->keys.data, nullptr);
  EXPECT_EQ(lamp_array->children.count, 0u);
  EXPECT_EQ(lamp_keys->keys.data, nullptr);
  EXPECT_EQ(grades->entries.count, 0u);
  // The missing library is not a reason to drop a file, so no such report may appear.
  EXPECT_TRUE(capture_.text().find("left out") == std::string::npos) << capture_.text();
}

TEST_F(AnimationResources, AKeyCountPastTheEndOfTheFileLeavesThatFileOut) {
  pack_writer w;
  w.add("broken", 36, file_image([](cowbell_writer& c) {
          // Written field by field, so that the count can differ from the keys that follow it.
          const size_t at = c.w.object("CowbellAdjustmentsOverTime", cowbell_layout::adjustments_over_time);
          c.w.m.patch_f32(at + 4, 1.0f);
          // One key is 4 x 3 floats, 48 bytes, so 100000 of them need 4,800,000 bytes.
          c.w.count(100000);  // 4.8 MB of keys that are not there
        }));
  w.add("whole", 36, file_image([](cowbell_writer& c) { c.adjustments_over_time(1.0f, {scaled(2.0f)}); }));
  load(w);

  // The file must not be found at all, not even as a file with an empty root.
  EXPECT_EQ(find<CowbellFile>("broken", 36), nullptr);
  const std::string report = capture_.text();
  EXPECT_NE(report.find("read past the end"), std::string::npos) << report;
  EXPECT_NE(report.find("left out"), std::string::npos) << report;
  // Its neighbour in the pack is not harmed.
  auto* whole = find<CowbellFile>("whole", 36);
  ASSERT_NE(whole, nullptr);
  auto* keys = dynamic_cast<CowbellAdjustmentsOverTime*>(whole->root);
  ASSERT_NE(keys, nullptr);
  // A full load of the neighbour: its one key is there, not just its root.
  EXPECT_EQ(keys->keys.count, 1u);
  unload();
}

// Every float of a block of them is finite.
template <class T>
bool all_finite(const T& block) {
  // Reads the block as plain floats, so it suits only types made up of nothing else.
  const float* f = reinterpret_cast<const float*>(&block);
  constexpr size_t bytes = sizeof(T);
  for (size_t i = 0; i < bytes / sizeof(float); ++i)
    if (!std::isfinite(f[i])) return false;
  return true;
}

TEST_F(AnimationResources, TheFixtureLibraryLoadsEvaluatesAndReleasesWithoutAReport) {
  pack_writer w;
  add_matanim_fixtures(w);
  load(w);

  // Unchanged by the edge files only: a node without keys leaves what it
  // found, so only the families must move the state.
  const auto moves = [](const std::string& name) { return name != "matanim_no_keys"; };
  // Kept so that the roots can be checked again after the unload.
  std::vector<CowbellFile*> files;
  std::vector<LightBehavior*> behaviours;
  for (const matanim_fixture& f : matanim_fixtures()) {
    SCOPED_TRACE(f.name);
    if (f.type == matanim_fixture_types::cowbell) {
      auto* file = find<CowbellFile>(f.name.c_str(), f.type);
      ASSERT_NE(file, nullptr) << capture_.text();
      ASSERT_NE(file->root, nullptr);
      files.push_back(file);
      // Matrices start as the identity, and time, seed and variation are not zero, so that nodes
      // depending on them have something to work with.
      alignas(16) CowbellState start{};
      start.object_matrix.set_identity();
      start.local_to_world.set_identity();
      start.local_to_world.m[3][1] = 4.0f;
      start.diffuse_colour_matrix.set_identity();
      start.texture_transform.set_identity();
      start.time = 1.3f;
      start.seed = 0x1234u;
      start.variation = 0x00000102u;
      // A copy is evaluated and the start is kept for the byte comparison below.
      alignas(16) CowbellState state = start;
      cowbell_file_apply(file, state);
      EXPECT_TRUE(all_finite(state.object_matrix) && all_finite(state.diffuse_colour_matrix) &&
                  all_finite(state.texture_transform) && all_finite(state.texture_vectors));
      if (moves(f.name)) {
        // The file must have changed at least one byte of the state; finite values alone would
        // also pass if nothing had run.
        EXPECT_NE(std::memcmp(&start, &state, sizeof state), 0);
      }
    } else if (f.type == matanim_fixture_types::light_behavior) {
      auto* behaviour = find<LightBehavior>(f.name.c_str(), f.type);
      ASSERT_NE(behaviour, nullptr) << capture_.text();
      ASSERT_NE(behaviour->root, nullptr);
      behaviours.push_back(behaviour);
      light_instance start;
      // Gives each byte a known value before the fields are set, because the whole record is
      // compared byte by byte later.
      std::memset(static_cast<void*>(&start), 0, sizeof start);
      start.world.set_identity();
      start.projection.set_identity();
      // Colour and intensity start at 1, so a factor applied to them shows up.
      for (float& c : start.colour) c = 1.0f;
      start.intensity = 1.0f;
      start.time = 1.3f;
      start.sort_key = 0x1234u;
      light_instance li = start;
      light_behavior_apply(*behaviour, li);
      EXPECT_TRUE(all_finite(li.world) && all_finite(li.projection) && all_finite(li.colour) &&
                  std::isfinite(li.intensity));
      EXPECT_NE(std::memcmp(&start, &li, sizeof li), 0);
    }
  }
  // The exact counts keep the loop above from passing on a short or empty fixture list.
  EXPECT_EQ(files.size(), 7u);
  EXPECT_EQ(behaviours.size(), 2u);
  // The steering file's include and the surface file's library found what
  // the library loaded before them.
  auto* steering = find<CowbellFile>("matanim_steering", matanim_fixture_types::cowbell);
  ASSERT_NE(steering, nullptr);
  // The indices 6 here and 4 below follow the order in which the fixtures write their children.
  auto* by = static_cast<CowbellBySomething*>(static_cast<CowbellArray*>(steering->root)->children[6]);
  EXPECT_EQ(static_cast<CowbellCowbell*>(by->child)->file,
            find<CowbellFile>("matanim_transform", matanim_fixture_types::cowbell));
  auto* surface = find<CowbellFile>("matanim_surface", matanim_fixture_types::cowbell);
  ASSERT_NE(surface, nullptr);
  auto* library =
      static_cast<CowbellAdjustmentLayersLibrary*>(static_cast<CowbellArray*>(surface->root)->children[4]);
  EXPECT_EQ(library->loaded_library(),
            find<AdjustmentLayersLibrary>("matanim_grades", matanim_fixture_types::adjustment_library));
  // Needed besides the comparison above, which two null pointers would also satisfy.
  EXPECT_NE(library->loaded_library(), nullptr);

  unload();
  for (CowbellFile* file : files) EXPECT_EQ(file->root, nullptr);
  for (LightBehavior* behaviour : behaviours) EXPECT_EQ(behaviour->root, nullptr);
  // Stricter than the first test: nothing at all may be reported from loading to release.
  EXPECT_EQ(capture_.text(), "");
}

}  // namespace
