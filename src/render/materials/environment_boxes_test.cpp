#include "render/materials/environment_boxes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "fixtures/city/world_data_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/pack_writer.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/subdivision/embedded_tree.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "render/city/passes/shadows.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/materials/flicker.h"
#include "render/ngl/frame/ngl_record.h"
#include "physics/collision/static_world/region_lists.h"
#include "render/materials/outdoors.h"
#include "render/world_data/world_data.h"
#include "resources/packs/pack_test_support.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

void* no_mesh(uint32_t) { return nullptr; }

// A box leaf node: axis-aligned (kind 5) or turned (kind 7).
struct leaf {
  alignas(16) uint8_t bytes[box_leaf_max_bytes] = {};
  static leaf aabb(const void* box, const vector3d& centre, const vector3d& half, uint16_t flags = 0) {
    leaf l;
    aabb_large_leaf_init(l.bytes, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(box)), flags, nullptr, centre,
                         half);
    return l;
  }
  static leaf turned(const void* box, const vector3d& centre, const vector3d& x, const vector3d& y,
                     const vector3d& z) {
    leaf l;
    obb_large_leaf_init(l.bytes, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(box)), 0, nullptr, centre, x, y,
                        z);
    return l;
  }
};

// One traversal of the visitor over the given leaves, in order.
const void* smallest_of(std::vector<leaf*> leaves, const vector3d& p) {
  const uint32_t slot = subdivision_visit_begin(false);
  smallest_environment_box_visitor v(p, slot);
  for (leaf* l : leaves) EXPECT_EQ(v.visit(l->bytes), 0u);
  subdivision_visit_end(slot, false);
  return v.best;
}

TEST(EnvironmentBoxVisitor, TheSmallestContainingBoxWins) {
  int a, b;
  leaf big = leaf::aabb(&a, {0, 0, 0}, {5, 5, 5});         // volume 1000
  leaf small = leaf::aabb(&b, {1, 1, 1}, {1, 1, 1});       // volume 8
  leaf same = leaf::aabb(&b, {-1, -1, -1}, {5, 5, 5});     // 1000 again
  leaf flagged = leaf::aabb(&b, {0, 0, 0}, {0.5f, 0.5f, 0.5f}, 0x01);
  // Turned 45 degrees about y, 2 x 2 x 2 half extents: contains (2.5, 0, 0)
  // along its diagonal, which the axis-aligned box of the same size does not.
  const float c = 0.70710677f * 2.0f;
  leaf turned = leaf::turned(&a, {0, 0, 0}, {c, 0, c}, {0, 2, 0}, {-c, 0, c});
  struct row {
    const char* what;
    std::vector<leaf*> leaves;
    vector3d point;
    const void* best;
  } rows[] = {
      {"nested: inner", {&big, &small}, {1.5f, 1.5f, 1.5f}, small.bytes},
      {"nested: inner seen first", {&small, &big}, {1.5f, 1.5f, 1.5f}, small.bytes},
      {"nested: outside the inner", {&big, &small}, {-3, 0, 0}, big.bytes},
      {"equal volume: first stays", {&big, &same}, {0, 0, 0}, big.bytes},
      {"equal volume: other order", {&same, &big}, {0, 0, 0}, same.bytes},
      {"flagged box alone", {&flagged}, {0, 0, 0}, nullptr},
      {"flagged box inside another", {&big, &flagged}, {0, 0, 0}, big.bytes},
      {"on the face", {&small}, {2, 1.5f, 0}, small.bytes},
      {"on a corner", {&small}, {0, 0, 0}, small.bytes},
      {"just outside", {&small}, {2.001f, 1, 1}, nullptr},
      {"in no box", {&big, &small}, {50, 0, 0}, nullptr},
      {"turned box along its diagonal", {&turned}, {2.5f, 0, 0}, turned.bytes},
      {"turned box: outside its corner", {&turned}, {2.0f, 0, 2.0f}, nullptr},
  };
  for (const row& r : rows) EXPECT_EQ(smallest_of(r.leaves, r.point), r.best) << r.what;
  EXPECT_EQ(environment_box_volume(small.bytes), 8.0f);
}

TEST(EnvironmentBoxVisitor, ALeafFiledInSeveralCellsIsTestedOncePerTraversal) {
  int a;
  leaf l = leaf::aabb(&a, {0, 0, 0}, {1, 1, 1});
  const uint32_t slot = subdivision_visit_begin(false);
  smallest_environment_box_visitor v(vector3d(0, 0, 0), slot);
  v.visit(l.bytes);
  ASSERT_EQ(v.best, l.bytes);
  // A second meeting in the same traversal is passed over: clearing the
  // result shows the leaf is not tested again.
  v.best = nullptr;
  v.smallest = 3.4028235e38f;
  v.visit(l.bytes);
  EXPECT_EQ(v.best, nullptr);
  subdivision_visit_end(slot, false);
  // The next traversal tests it again.
  EXPECT_NE(smallest_of({&l}, vector3d(0, 0, 0)), nullptr);
}

// ---- sets, regions and the global environment ----

// Regions of the test world: a token per region, loaded or not, with its
// box set.
struct fake_region {
  bool loaded;
  environment_box_set* boxes;
};
region* as_region(fake_region& f) { return reinterpret_cast<region*>(&f); }
const fake_region* of(const region* r) { return reinterpret_cast<const fake_region*>(r); }
fake_region* g_district = nullptr;

class EnvironmentLookup : public pack_test::system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    install_world_data_resource_handlers();
    environment_global_forget();
    environment_frame_caches_reset();
    pack_writer w;
    environment_image_desc env;
    env.outdoors = "sunny";
    w.add("global", 30, environment_image(env));
    w.add("indoor", 30, environment_image({}));
    w.add("cellar", 30, environment_image({}));
    outdoors_image_desc sun;
    sun.acts[0].colour = {0.5f, 0.25f, 1, 0};
    sun.acts[0].direction = {0, 2, 0};
    w.add("sunny", 46, outdoors_image(sun));
    // Each box's leaf is written in the set's tree.
    w.add("boxes_a", 78,
          environment_box_set_image(0, {{"hall", "indoor", {0, 0, 0}, {10, 10, 10}},
                                        {"cellar", "cellar", {0, -5, 0}, {2, 2, 2}},
                                        {"hall", "cellar", {500, 500, 500}, {1, 1, 1}}}));
    w.add("boxes_b", 78, environment_box_set_image(0, {{"booth", "cellar", {0, 5, 0}, {1, 1, 1}}}));
    w.add("empty", 78, environment_box_set_image(0));
    // Nested, equal-volume, flagged and turned boxes in one tree, around a
    // filler box far off.
    w.add("boxes_c", 78,
          environment_box_set_image(1, {{"yard", "indoor", {100, 0, 100}, {20, 5, 20}},
                                        {"shed", "cellar", {110, 0, 110}, {2, 2, 2}},
                                        {"twin", "indoor", {110, 0, 110}, {2, 2, 2}},
                                        {"closed", "cellar", {90, 0, 90}, {1, 1, 1}, 0.0f, 0x01},
                                        {"kiosk", "cellar", {80, 0, 120}, {2, 2, 2}, 0.7853982f}}));
    stream_in_pack(w);
    global = find_loaded<Environment>("global", 30);
    indoor = find_loaded<Environment>("indoor", 30);
    cellar = find_loaded<Environment>("cellar", 30);
    set_a = find_loaded<environment_box_set>("boxes_a", 78);
    set_b = find_loaded<environment_box_set>("boxes_b", 78);
    empty = find_loaded<environment_box_set>("empty", 78);
    ASSERT_TRUE(global && indoor && cellar && set_a && set_b && empty);
    set_c = find_loaded<environment_box_set>("boxes_c", 78);
    ASSERT_NE(set_c, nullptr);
    ASSERT_EQ(set_a->boxes.count, 3u);
  }
  void TearDown() override {
    environment_frame_caches_reset();
    environment_global_forget();
    stream_out_packs();
    system_test::TearDown();
  }

  Environment *global = nullptr, *indoor = nullptr, *cellar = nullptr;
  environment_box_set *set_a = nullptr, *set_b = nullptr, *empty = nullptr, *set_c = nullptr;
  fake_region ra{true, nullptr}, rb{true, nullptr}, unloaded{false, nullptr}, bare{true, nullptr};

  scoped_install<resource_renderer_services> renderer{resource_renderer, {.mesh_lookup = no_mesh}};
  scoped_install<region_record_services> regions{
      region_records,
      {.is_loaded = [](const region* r) { return of(r)->loaded; },
       .district_for_point = [](const vector3d&) { return g_district != nullptr ? as_region(*g_district) : nullptr; },
       .environment_boxes = [](const region* r) -> void* { return of(r)->boxes; }}};
};

TEST_F(EnvironmentLookup, BoxesResolveTheirEnvironmentsAndAreFoundByName) {
  EXPECT_EQ(set_a->boxes.data[0]->environment, indoor);
  EXPECT_EQ(set_a->boxes.data[0]->name, h("hall"));
  struct row {
    const environment_box_set* set;
    const char* name;
    const environment_box* found;
  } rows[] = {{set_a, "hall", set_a->boxes.data[0]},  // the first of two named alike
              {set_a, "cellar", set_a->boxes.data[1]},
              {set_a, "attic", nullptr},
              {empty, "hall", nullptr}};
  for (const row& r : rows) EXPECT_EQ(r.set->find_box(h(r.name)), r.found) << r.name;
}

TEST_F(EnvironmentLookup, LoadingBindsLeafIOfTheTreeToBoxI) {
  for (const environment_box_set* set : {set_a, set_b, set_c}) {
    ASSERT_EQ(subdivision_leaf_count(set->collision), set->boxes.count);
    for (uint32_t i = 0; i < set->boxes.count; ++i) {
      const environment_box* b = set->boxes.data[i];
      EXPECT_EQ(b->leaf, subdivision_leaf_at(set->collision, i)) << i;
      EXPECT_EQ(environment_box_of_leaf(b->leaf), b) << i;
    }
  }
  // The leaves carry the written boxes, in order.
  EXPECT_EQ(environment_box_volume(set_a->boxes.data[0]->leaf), 8000.0f);
  EXPECT_EQ(leaf_node_centre(set_a->boxes.data[1]->leaf).y, -5.0f);
  EXPECT_EQ(set_c->boxes.data[0]->environment, nullptr);  // the filler names no loaded environment
  EXPECT_EQ(set_c->boxes.data[2]->environment, cellar);  // the shed
  EXPECT_EQ(set_c->boxes.data[3]->environment, indoor);  // its twin
  EXPECT_EQ(empty->boxes.count, 0u);
  EXPECT_EQ(embedded_subdivision_tree_header(empty->collision), nullptr);

  // The district's binding: owner set, leaves bound again, and an
  // environment that is not loaded leaves the box's one as it was.
  int owner = 0;
  set_c->boxes.data[1]->environment_name = h("nowhere");
  set_c->bind(&owner);
  EXPECT_EQ(set_c->owner, &owner);
  EXPECT_EQ(set_c->boxes.data[1]->environment, indoor);  // the yard's, kept
  EXPECT_EQ(environment_box_of_leaf(set_c->boxes.data[5]->leaf), set_c->boxes.data[5]);
}

TEST_F(EnvironmentLookup, ALoadedSetsTreeFindsTheSmallestBoxAroundAPoint) {
  struct row {
    const char* what;
    vector3d point;
    const char* box;  // null: none, the caller falls back to "global"
  } rows[] = {
      {"in the yard", {95, 0, 105}, "yard"},
      {"in the shed inside the yard (equal twin: the first stays)", {111, 1, 111}, "shed"},
      {"on the shed's face", {112, 0, 110}, "shed"},
      {"in the closed box: the yard", {90, 0, 90}, "yard"},
      {"in the turned kiosk along its diagonal", {82.5f, 0, 120}, "kiosk"},
      {"outside the kiosk's corner, outside the yard", {82, 0, 126.5f}, nullptr},
      {"past the yard", {130, 0, 100}, nullptr},
      {"far off in the filler", {1000, 1000, 1000}, ""},
  };
  for (const row& r : rows) {
    const environment_box* found = environment_box_set_smallest(*set_c, r.point);
    if (r.box == nullptr) {
      EXPECT_EQ(found, nullptr) << r.what;
    } else if (r.box[0] == '\0') {
      EXPECT_EQ(found, set_c->boxes.data[0]) << r.what;
    } else {
      ASSERT_NE(found, nullptr) << r.what;
      EXPECT_EQ(found->name, h(r.box)) << r.what;
    }
  }
  // Over a region, the miss takes the global environment.
  resource_context_scope scope(slot());
  fake_region rc{true, set_c};
  region* list[] = {as_region(rc)};
  bool used_global = false;
  EXPECT_EQ(environment_at_point(list, 1, vector3d(111, 1, 111), &used_global), cellar);
  EXPECT_FALSE(used_global);
  EXPECT_EQ(environment_at_point(list, 1, vector3d(130, 0, 100), &used_global), global);
  EXPECT_TRUE(used_global);
}

TEST_F(EnvironmentLookup, AScriptGivesABoxTheEnvironmentOfAFile) {
  resource_context_scope scope(slot());  // the game's packs, as a frame sees them
  debug_capture capture;
  // A stub of the native's steps: the region's set, then the box by name.
  auto native = [](environment_box_set* set, uint32_t box, const char* file) {
    return change_environment_box_env_file(set, box, file);
  };
  EXPECT_TRUE(native(set_a, h("hall"), "cellar.environment"));
  EXPECT_EQ(set_a->boxes.data[0]->environment, cellar);
  EXPECT_EQ(capture.count(), 0u);

  EXPECT_FALSE(native(set_a, h("attic"), "indoor.environment"));
  EXPECT_FALSE(native(set_a, h("hall"), "missing.environment"));
  EXPECT_FALSE(native(set_a, h("hall"), ""));
  EXPECT_FALSE(native(nullptr, h("hall"), "indoor.environment"));
  EXPECT_EQ(set_a->boxes.data[0]->environment, cellar);
  EXPECT_EQ(set_a->boxes.data[2]->environment, cellar);
  EXPECT_EQ(capture.count(), 3u);
  EXPECT_TRUE(capture.contains("is not loaded"));
}

TEST_F(EnvironmentLookup, APositionTakesTheSmallestBoxOverItsRegionsElseTheGlobalEnvironment) {
  resource_context_scope scope(slot());  // the game's packs, as a frame sees them
  ra.boxes = set_a;
  rb.boxes = set_b;
  unloaded.boxes = set_b;
  region* list[] = {as_region(ra), nullptr, as_region(unloaded), as_region(bare), as_region(rb)};
  struct row {
    const char* what;
    uint32_t count;
    vector3d point;
    const Environment* found;
    bool used_global;
  } rows[] = {
      {"the hall", 5, {3, 3, 3}, indoor, false},
      {"the cellar inside the hall", 5, {0, -5, 0}, cellar, false},
      {"the booth of the other region beats the hall", 5, {0, 5, 0}, cellar, false},
      {"nowhere", 5, {100, 0, 0}, global, true},
      {"the booth in a region not loaded", 3, {0, 5.5f, 0}, indoor, false},
      {"no regions", 0, {3, 3, 3}, global, true},
  };
  for (const row& r : rows) {
    bool used_global = !r.used_global;
    EXPECT_EQ(environment_at_point(list, r.count, r.point, &used_global), r.found) << r.what;
    EXPECT_EQ(used_global, r.used_global) << r.what;
  }
  EXPECT_EQ(environment_record_at(as_region(ra), vector3d(0, -5, 0)), environment_frame_record_get(cellar, true));
  EXPECT_EQ(environment_record_at(as_region(unloaded), vector3d(0, 5, 0)), environment_apply_global());
  EXPECT_EQ(environment_record_at_point(list, 5, vector3d(3, 3, 3), nullptr),
            environment_frame_record_get(indoor, true));
}

TEST_F(EnvironmentLookup, ARegionsDefaultRecordIsItsFirstBoxesOncePerFrame) {
  resource_context_scope scope(slot());  // the game's packs, as a frame sees them
  ra.boxes = set_a;
  bare.boxes = empty;
  environment_state* first = region_environment_record_get(as_region(ra));
  EXPECT_EQ(first, environment_frame_record_get(indoor, true));
  EXPECT_EQ(region_environment_record_get(as_region(ra)), first);
  EXPECT_NE(environment_apply_global(), nullptr);
  EXPECT_EQ(region_environment_record_get(as_region(bare)), environment_apply_global());
  EXPECT_EQ(region_environment_record_get(as_region(unloaded)), environment_apply_global());
  EXPECT_EQ(environment_cache_build_count(cache_region), 3u);
}

// A light container submits its light with its render region entry: a mesh
// drawn by the light's flicker is lit by the environment at the light in
// that region; a light without one (an environment's own) by the global one.
TEST_F(EnvironmentLookup, AMeshFlickerTakesTheEnvironmentAtItsLightInItsRegion) {
  resource_context_scope scope(slot());  // the game's packs, as a frame sees them
  mesh_params_register();
  ngl_reset_frame();
  ra.boxes = set_a;
  visible_region_record entry{};
  entry.reg = as_region(ra);
  nglMesh mesh{};
  mesh.sphere = {0, 0, 0, 1};
  MeshFlicker node;
  node.mesh_name = 0;
  node.mesh = &mesh;
  light_render_record li;
  std::memset(static_cast<void*>(&li), 0, sizeof li);
  li.world.set_identity();
  li.world.m[3][1] = -5.0f;  // in the cellar box
  li.argument = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&entry));
  node.apply(li);
  li.argument = 0;
  node.apply(li);
  const auto& adds = ngl_current_frame().meshes;
  ASSERT_EQ(adds.size(), 2u);
  auto lights_of = [](const ngl_mesh_add& add) {
    return add.params.size() > 2 + mesh_param.lights ? add.params[2 + mesh_param.lights] : 0u;
  };
  EXPECT_EQ(lights_of(adds[0]), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(
                                    environment_frame_record_get(cellar, true))));
  EXPECT_EQ(lights_of(adds[1]), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(environment_apply_global())));
  ngl_reset_frame();
}

// A record's build that asks for its own record again (a flicker of one of
// its lights looking up the environment there) gets the record it is
// filling instead of waiting for itself.
TEST_F(EnvironmentLookup, ABuildAskingForItsOwnRecordGetsItWithoutWaiting) {
  static int builds = 0;
  builds = 0;
  static int key = 0;
  environment_state* outer = environment_region_cache_get(&key, [](const void* k) -> environment_state* {
    ++builds;
    environment_region_cache_get(k, [](const void*) -> environment_state* {
      ++builds;
      return nullptr;
    });
    return environment_apply_global();
  });
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(outer, environment_apply_global());
  EXPECT_EQ(environment_region_cache_get(&key, [](const void*) -> environment_state* { return nullptr; }), outer);
}

TEST_F(EnvironmentLookup, TheGlobalEnvironmentIsLookedUpOnceFound) {
  resource_context_scope scope(slot());  // the game's packs, as a frame sees them
  EXPECT_EQ(environment_global(), global);
  EXPECT_EQ(environment_global(), global);
  ASSERT_NE(environment_apply_global(), nullptr);
  environment_global_forget();
  EXPECT_EQ(environment_global(), global);
}

TEST_F(EnvironmentLookup, DrawsAndShadowsAskTheLookup) {
  resource_context_scope scope(slot());  // the game's packs, as a frame sees them
  ra.boxes = set_a;
  g_district = &ra;
  bool indoor_flag = false;
  EXPECT_EQ(environment_record_for_draw(vector3d(1, 1, 1), &indoor_flag), environment_frame_record_get(indoor, true));
  EXPECT_TRUE(indoor_flag);
  EXPECT_EQ(environment_record_for_draw(vector3d(50, 1, 1), &indoor_flag), environment_apply_global());
  EXPECT_FALSE(indoor_flag);
  g_district = nullptr;

  // The shadows' light: the sun of the global environment's Outdoors.
  lighting_query_fn before = lighting_query;
  environment_lookup_install();
  region* list[] = {as_region(ra)};
  lighting_record outside = lighting_query(vector3d(50, 0, 0), list, 1);
  EXPECT_TRUE(outside.has_key_light);
  EXPECT_FLOAT_EQ(outside.key_vector[0].z, 1.0f);
  EXPECT_FLOAT_EQ(outside.key_direction[0].y, 1.0f);
  // The hall's environment has no Outdoors: no key light.
  EXPECT_FALSE(lighting_query(vector3d(1, 1, 1), list, 1).has_key_light);
  environment_lookup_uninstall();
  EXPECT_EQ(lighting_query, before);
}

}  // namespace
