/*
 * Runs the light pass over a small three-region world and checks what reaches the light manager,
 * the frame's light context and the frame's render lists. The fixture lists regions a and b for
 * rendering, leaves c out, and puts the view entity in a. Tests add light sources or containers to
 * the regions, run the pass once or more and read the results. Queued lights and frame state
 * outlive a single pass, so the fixture clears them on both sides of each test, and several tests
 * depend on what an earlier pass left.
 */
#include "world/lights/world_light_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "entity/handles/entity_handle.h"
#include "entity/model/services/entity_world_services.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "render/lights/light_manager.h"
#include "render/lights/light_record.h"
#include "render/lights/qn3_light.h"
#include "render/lights/view_culling.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/world_data/environment.h"
#include "world/lights/light_source.h"
#include "world/lights/qn3light_container.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"
#include "entity/scene_entity_container.h"

namespace {

district_graph read(const district_graph_writer& w) {
  std::vector<uint8_t> bytes = w.build();
  district_graph g;
  // A non-fatal check, since gtest's ASSERT macros need a function returning void and this one
  // returns the graph.
  EXPECT_TRUE(district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), g, "test"));
  return g;
}

std::unique_ptr<light_source> make_light(uint32_t kind, const vector3d& at, float reach = 10.0f) {
  const float colour[4] = {0.5f, 0.25f, 1.0f, 0.0f};
  const float white[4] = {1, 1, 1, 1};
  light_properties p = light_properties_make(kind, colour, white, 1.0f, reach);
  // Set for every kind, though the pass reads them only for spots: 60 and 90 degrees give cosines
  // of 0.5 and 0, easy values to check.
  p.extra[0] = 60.0f;
  p.extra[1] = 90.0f;
  auto l = std::make_unique<light_source>(p, nullptr, string_hash("light"));
  l->set_abs_position(at);
  return l;
}

class world_light_pass_test : public ::testing::Test {
 protected:
  // The pass keeps its pending lists in file-wide pointers, so they are emptied here; lights
  // queued by an earlier test would otherwise be counted in this one.
  void SetUp() override {
    entity_handle_table_init();
    ngl_reset_frame();
    light_manager_create();
    world_light_pass_reset();
    table = std::make_unique<region_table>(read(district_grid(3, 1, 10, 10, "d")));
    a = table->regions[0];
    b = table->regions[1];
    c = table->regions[2];
    list.push_back(visible_region_record{a, nullptr, {}});
    list.push_back(visible_region_record{b, nullptr, {}});
    view = std::make_unique<entity>(string_hash("view"), 0);
    // Makes a the view's primary region, which the directional light test depends on.
    a->add_entity(view.get());
  }
  // Queued lights are freed before the light manager goes, entities are destroyed before the
  // regions they were added to, and the handle table, which SetUp makes first, goes last.
  void TearDown() override {
    world_light_pass_reset();
    light_manager_destroy();
    lights.clear();
    containers.clear();
    view.reset();
    table.reset();
    ngl_reset_frame();
    entity_world.reset();
    entity_regions.reset();
    scene_entity_world.reset();
    entity_handle_table_free();
  }

  // The fixture owns the light and the region gets a plain pointer. That pointer survives growth
  // of the vector, because only the unique_ptr moves and not the light.
  light_source* add_light(region* r, uint32_t kind, const vector3d& at) {
    lights.push_back(make_light(kind, at));
    r->add_entity(lights.back().get());
    return lights.back().get();
  }

  // The lights of the frame's current light context, newest first.
  static std::vector<const nglLightRecord*> context_lights() {
    std::vector<const nglLightRecord*> out;
    nglLightContext* context = nglGetLightContext();
    if (context == nullptr) return out;
    // The list ends at a marker that belongs to the context, so the walk compares with that marker
    // instead of null.
    for (const nglLightRecord* l = context->lights; l != ngl_light_list_end(context); l = l->next) out.push_back(l);
    return out;
  }
  size_t scene_lights() const { return context_lights().size(); }

  std::unique_ptr<region_table> table;
  // These three are borrowed from table and are valid only while it lives.
  region* a = nullptr;
  region* b = nullptr;
  region* c = nullptr;
  mash_vector<visible_region_record> list{};
  std::unique_ptr<entity> view;
  std::vector<std::unique_ptr<light_source>> lights;
  std::vector<std::unique_ptr<qn3light_container>> containers;
};

// The pass hands over the pending lists before it queues new ones. Pass one therefore leaves one
// point and one spot pending with the manager still empty, and pass two delivers them.
TEST_F(world_light_pass_test, point_and_spot_lights_reach_the_light_manager_at_the_next_pass) {
  add_light(a, light_kind_point, vector3d(1, 2, 3));
  light_source* spot = add_light(b, light_kind_spot, vector3d(4, 5, 6));
  matrix4x4 facing;
  facing.set_identity();
  facing.m[2][0] = 0.0f;
  facing.m[2][2] = -1.0f;  // forward along -z
  facing.m[3][0] = 4.0f;
  facing.m[3][1] = 5.0f;
  facing.m[3][2] = 6.0f;
  // Replaces the whole transform, including the position given to add_light, which is why row 3
  // repeats 4, 5, 6. Row 2 is what the pass takes as the spot's direction.
  spot->set_abs_po(facing);
  add_light(c, light_kind_point, vector3d(9, 9, 9));  // its region is not rendered

  world_light_pass(list, view.get());
  EXPECT_EQ(world_pending_point_lights().count, 1u);
  EXPECT_EQ(world_pending_spot_lights().count, 1u);
  EXPECT_EQ(g_light_manager->point_lights().count, 0u);

  world_light_pass(list, view.get());
  ASSERT_EQ(g_light_manager->point_lights().count, 1u);
  ASSERT_EQ(g_light_manager->spot_lights().count, 1u);
  const point_light* p = g_light_manager->point_lights().first;
  // The values checked here show the layout: position from index 0, radius at 3, colour from 4 and
  // alpha at 7.
  EXPECT_FLOAT_EQ(p->values[0], 1.0f);
  EXPECT_FLOAT_EQ(p->values[3], 10.0f);  // its far range
  EXPECT_FLOAT_EQ(p->values[4], 0.5f);
  EXPECT_FLOAT_EQ(p->values[7], 1.0f);   // alpha 1
  const spot_light* s = g_light_manager->spot_lights().first;
  EXPECT_FLOAT_EQ(s->position[2], 6.0f);
  EXPECT_FLOAT_EQ(s->direction[2], -1.0f);
  // The cone angles come back as cosines, cos 60 = 0.5 and cos 90 = 0; the tolerance absorbs the
  // rounding of the degree conversion.
  EXPECT_NEAR(s->cos_inner, 0.5f, 1e-5f);
  EXPECT_NEAR(s->cos_outer, 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(s->colour[3], 1.0f);
  // Each pass's lights replace the last: the same lights, not twice as many.
  world_light_pass(list, view.get());
  EXPECT_EQ(g_light_manager->point_lights().count, 1u);
}

// Region a comes first in the list, so the light is queued and stamped there and skipped in b. The
// second pass must see a fresh stamp, or the count would be 0, and must flush first, or it would
// be 2.
TEST_F(world_light_pass_test, a_light_two_regions_share_is_made_once_per_pass) {
  light_source* shared = add_light(a, light_kind_point, vector3d(10, 0, 5));
  b->add_entity(shared);
  ASSERT_EQ(b->light_sources.size(), 1u);
  world_light_pass(list, view.get());
  EXPECT_EQ(world_pending_point_lights().count, 1u);
  world_light_pass(list, view.get());  // and again the next frame
  EXPECT_EQ(world_pending_point_lights().count, 1u);
}

TEST_F(world_light_pass_test, a_directional_light_lights_the_scene_only_from_the_view_region) {
  light_source* sun = add_light(b, light_kind_directional, vector3d(15, 0, 5));
  world_light_pass(list, view.get());
  EXPECT_EQ(scene_lights(), 0u);  // b is not the view's region

  // Shared with the view's region, met first in b: still added once, from a.
  list.data[0].reg = b;
  // With b walked first, the light is refused there without taking the query's stamp. Had the
  // refusal stamped it, the meeting in a would be skipped and the scene would get no light.
  list.data[1].reg = a;
  a->add_entity(sun);
  world_light_pass(list, view.get());
  ASSERT_EQ(scene_lights(), 1u);
  const nglLightRecord& l = *context_lights()[0];
  EXPECT_EQ(l.flags, 0x1000000u);
  EXPECT_EQ(l.light_kind, ngl_light_directional);
  EXPECT_FLOAT_EQ(l.light_data->where[1], -1.0f);  // the negated up row
  EXPECT_FLOAT_EQ(l.light_data->colour[0], 0.5f);
  EXPECT_FLOAT_EQ(l.light_data->colour[3], 1.0f);
  EXPECT_EQ(world_pending_point_lights().count, 0u);

  // The frame is not reset between passes, so the 1 is the light added by the pass before; this
  // pass adds none.
  world_light_pass(list, nullptr);  // no view entity: no region of its own
  EXPECT_EQ(scene_lights(), 1u);
}

// The two lights are dropped at different points: kind 7 falls to the default case of the kind
// switch, while the bare light is passed over before its kind is read.
TEST_F(world_light_pass_test, other_kinds_and_lights_without_properties_are_skipped) {
  add_light(a, 7, vector3d(1, 1, 1));
  light_source* bare = add_light(a, light_kind_point, vector3d(2, 2, 2));
  delete bare->properties;
  // The pass tests this pointer, so it has to be null and not merely freed.
  bare->properties = nullptr;
  world_light_pass(list, view.get());
  EXPECT_EQ(world_pending_point_lights().count, 0u);
  EXPECT_EQ(world_pending_spot_lights().count, 0u);
  EXPECT_EQ(scene_lights(), 0u);
}

// A light container whose set holds one light.
struct container_fixture {
  // The set points at slots and slots at light, all inside this one object. A copy would still
  // refer to the original's members, and the fixture has to outlive any use of a container that
  // borrows its set.
  qn3_light light;
  qn3_light* slots[1];
  EffectContainer set;

  container_fixture() {
    std::memset(&light, 0, sizeof(light));
    light.colour[0] = light.colour[1] = light.colour[2] = 1.0f;
    light.intensity = 1.0f;
    // Identity axes and an x offset of 0.5 make each placement's result easy to tell. The value 8
    // differs from the 3 a container lends, so a missed restore would show.
    light.x_axis[0] = light.y_axis[1] = light.z_axis[2] = 1.0f;
    light.position[0] = 0.5f;
    light.range[1] = 2.0f;
    light.value = 8.0f;
    slots[0] = &light;
    std::memset(&set, 0, sizeof(set));
    set.lights.count = 1;
    set.lights.data = slots;
  }
};

class dead_owner : public entity {
 public:
  dead_owner() : entity(string_hash("dead"), 0) {}
  bool is_alive() const override { return false; }
};

// Keeps a reference and not a copy, so apply records the value the light has at the moment of
// submission. Read after the pass, the same field would already be back to 8.
class remembering_target final : public light_projector_target {
 public:
  explicit remembering_target(const qn3_light& l) : light(l) {}
  void apply(light_render_record&) override { seen_value = light.value; }
  const qn3_light& light;
  float seen_value = 0.0f;
};

// The container stands at x 20 and the light at 0.5: the first mode replaces the position and
// gives 20, the second adds and gives 20.5. The third also gives 20.5, because this container is
// not turned.
TEST_F(world_light_pass_test, each_light_container_submits_with_its_region_entry) {
  container_fixture f;
  remembering_target target(f.light);
  light_projector projector{0, &target};
  f.light.projector = &projector;
  struct placing {
    uint32_t mode;
    float expected_x;
  };
  const placing cases[] = {{light_placement_at_container, 20.0f},
                           {light_placement_offset, 20.5f},
                           {light_placement_transform, 20.5f}};
  for (const placing& p : cases) {
    // Starts each round with an empty frame, so lists[0] below is this round's submission.
    ngl_reset_frame();
    containers.clear();
    containers.push_back(std::make_unique<qn3light_container>(string_hash("box")));
    qn3light_container* box = containers.back().get();
    box->light_set = &f.set;
    box->value = 3.0f;
    box->placement_mode = p.mode;
    box->set_abs_position(vector3d(20, 0, 0));
    b->add_entity(box);
    ASSERT_EQ(b->light_containers.size(), 1u);

    world_light_pass(list, view.get());
    ASSERT_EQ(ngl_current_frame().lists.size(), 1u) << p.mode;
    const auto* r = static_cast<const light_render_record*>(ngl_current_frame().lists[0].record);
    // Entry 1 is b's. The expected value repeats the pass's own narrowing of the entry's address
    // to 32 bits, so the two agree even where pointers are wider.
    EXPECT_EQ(r->argument, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&list.data[1]))) << p.mode;
    EXPECT_FLOAT_EQ(r->world.m[3][0], p.expected_x) << p.mode;
    EXPECT_FLOAT_EQ(target.seen_value, 3.0f) << p.mode;  // lent while submitting
    // The light is given back its own placement and value.
    EXPECT_FLOAT_EQ(f.light.position[0], 0.5f);
    EXPECT_FLOAT_EQ(f.light.value, 8.0f);
    // Leaves b without containers, as the next round expects to find exactly one.
    b->remove_entity(box);
  }
}

// A container turned a quarter about the up axis tells the placements apart:
// only the transform placement turns the light's axes and its offset with
// the container; the other two keep the light's own axes.
TEST_F(world_light_pass_test, only_the_transform_placement_turns_the_light_with_its_container) {
  container_fixture f;
  // Rows are axes. The light's offset of 0.5 along x follows row 0, (0, 0, -1), and becomes (0, 0,
  // -0.5); adding the translation gives (20, 0, -0.5), the transform case below.
  matrix4x4 turned;
  turned.set_identity();
  turned.m[0][0] = 0.0f;
  turned.m[0][2] = -1.0f;  // the container's x axis along -z
  turned.m[2][0] = 1.0f;
  turned.m[2][2] = 0.0f;   // its z axis along +x
  turned.m[3][0] = 20.0f;
  struct placing {
    uint32_t mode;
    float position[3];
    float x_axis[3];
  };
  const placing cases[] = {{light_placement_at_container, {20.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
                           {light_placement_offset, {20.5f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
                           {light_placement_transform, {20.0f, 0.0f, -0.5f}, {0.0f, 0.0f, -1.0f}}};
  for (const placing& p : cases) {
    SCOPED_TRACE(p.mode);
    ngl_reset_frame();
    containers.clear();
    containers.push_back(std::make_unique<qn3light_container>(string_hash("box")));
    qn3light_container* box = containers.back().get();
    box->light_set = &f.set;
    box->placement_mode = p.mode;
    box->set_abs_po(turned);
    b->add_entity(box);

    world_light_pass(list, view.get());
    ASSERT_EQ(ngl_current_frame().lists.size(), 1u);
    const auto* r = static_cast<const light_render_record*>(ngl_current_frame().lists[0].record);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(r->world.m[3][i], p.position[i], 1e-5f) << "position " << i;
      EXPECT_NEAR(r->world.m[0][i], p.x_axis[i], 1e-5f) << "x axis " << i;
    }
    EXPECT_NEAR(r->world.m[1][1], 1.0f, 1e-5f);  // the up axis stays up in all three
    // The shared light keeps its own frame for the next container.
    EXPECT_FLOAT_EQ(f.light.x_axis[0], 1.0f);
    EXPECT_FLOAT_EQ(f.light.x_axis[2], 0.0f);
    EXPECT_FLOAT_EQ(f.light.position[0], 0.5f);
    EXPECT_FLOAT_EQ(f.light.position[2], 0.0f);
    b->remove_entity(box);
  }
}

TEST_F(world_light_pass_test, a_containers_visual_radius_is_its_lights_reach) {
  container_fixture f;
  qn3light_container box(string_hash("box"));
  EXPECT_EQ(box.get_visual_radius(), 0.0f);  // no light set
  box.light_set = &f.set;
  EXPECT_FLOAT_EQ(box.get_visual_radius(), 2.0f);
  box.light_set = nullptr;
}

TEST_F(world_light_pass_test, a_container_whose_owner_died_submits_nothing) {
  container_fixture f;
  dead_owner owner;
  containers.push_back(std::make_unique<qn3light_container>(string_hash("box")));
  qn3light_container* box = containers.back().get();
  box->light_set = &f.set;
  box->owner = &owner;
  a->add_entity(box);
  world_light_pass(list, view.get());
  EXPECT_TRUE(ngl_current_frame().lists.empty());
  // The owner is cleared so that the second pass gets beyond the owner test and is stopped by the
  // missing light instead.
  box->owner = nullptr;
  box->light_set = nullptr;  // and one without a light set
  world_light_pass(list, view.get());
  EXPECT_TRUE(ngl_current_frame().lists.empty());
  a->remove_entity(box);
}

}  // namespace
