/*
 * Checks how object_lighting starts, clears and gathers by running the real calls on scenes built
 * by hand and comparing the result with numbers worked out from the inputs. The gather tests share
 * one fixture that owns the scene, the environment, the lights and the mesh, links them by pointer
 * and makes its scene the current one for as long as it lives. Most cases sit in a table: one
 * function changes a new fixture, the gather runs, and a second function checks the record. Inputs
 * must be in place before the gather, and the records they point to must outlive it.
 */
#include "render/lights/object_lighting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <cmath>
#include <functional>

#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "fixtures/support/debug_capture.h"
#include "render/city/render_data/render_data.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/lights/environment_daylight.h"
#include "render/lights/light_record.h"
#include "render/lights/object_lighting_test_support.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"

namespace {

// The tolerance is absolute, so it is loose for small values and in effect exact for large ones:
// near 10000 neighbouring floats lie about 0.001 apart. A NaN fails too, and the text names the
// row in the failure message.
void expect_row(const vector4& got, const vector4& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
  EXPECT_NEAR(got.w, want.w, 1e-5f) << what;
}

TEST(object_lighting, StartsEmptyWithItsDefaultRows) {
  // The storage is first filled with non-zero words and the record then constructed on top of
  // them, so a member the constructor forgot to set would keep its old value and show up.
  object_lighting lighting = distinct_object_lighting(1.0f);
  new (&lighting) object_lighting();
  EXPECT_EQ(lighting.gobo_texture, nullptr);
  EXPECT_EQ(lighting.gobo_address_u, 4u);
  EXPECT_EQ(lighting.gobo_address_v, 4u);
  EXPECT_EQ(lighting.local_light_count, 0u);
  EXPECT_EQ(lighting.environment, nullptr);
  // The gobo slot of an empty record is 0 while the primary slot is -1. A gobo slot of 0 therefore
  // does not prove that there is a gobo light; the null texture tells that none is there.
  EXPECT_EQ(lighting.gobo_light, 0);
  EXPECT_EQ(lighting.primary_light, -1);
  const vector4 ones(1, 1, 1, 1), zero(0, 0, 0, 0);
  expect_row(lighting.special_effects_matrix[0], ones, "effects 0");
  expect_row(lighting.special_effects_matrix[1], zero, "effects 1");
  expect_row(lighting.special_effects_matrix[2], ones, "effects 2");
  expect_row(lighting.special_effects_matrix[3], zero, "effects 3");
  for (int i = 0; i < 4; ++i) {
    expect_row(lighting.light_color[i], zero, "colour");
    expect_row(lighting.light_falloff[i], zero, "falloff");
    // Row i of the identity has its one in component i, reached by indexing from x, which relies
    // on x, y, z and w lying next to each other as four floats.
    vector4 identity(0, 0, 0, 0);
    (&identity.x)[i] = 1.0f;
    expect_row(lighting.gobo_matrix[i], identity, "gobo row");
  }
  for (const vector4& c : lighting.diffuse_irradiance) expect_row(c, zero, "irradiance");
}

// Every other byte starts zero, so a draw that gathers nothing (a depth-only
// scene) uploads the same values whatever the stack held before.
// Every byte but the empty record's defaults is zero, whatever the memory
// held, so a draw that gathers nothing uploads the same values each time.
TEST(object_lighting, StartsZeroedButForItsDefaults) {
  object_lighting lighting = distinct_object_lighting(1.0f);
  new (&lighting) object_lighting();
  // The expected record is zeroed by hand instead of default-constructed, as the constructor is
  // what is being tested. The memset also clears padding bytes, which the byte comparison below
  // takes in.
  object_lighting expected = distinct_object_lighting(2.0f);
  std::memset(static_cast<void*>(&expected), 0, sizeof expected);
  expected.gobo_address_u = 4;
  expected.gobo_address_v = 4;
  expected.primary_light = -1;
  expected.horizon_sky_scale = 1.0f;
  expected.special_effects_matrix[0] = expected.special_effects_matrix[2] = vector4(1.0f, 1.0f, 1.0f, 1.0f);
  expected.gobo_matrix[0].x = expected.gobo_matrix[1].y = expected.gobo_matrix[2].z = expected.gobo_matrix[3].w = 1.0f;
  // Comparing bytes is stricter than comparing members: padding counts, and a -0.0 in place of 0.0
  // fails. A new default in the constructor has to be added to the expected record as well.
  EXPECT_EQ(std::memcmp(&lighting, &expected, sizeof lighting), 0);
}

// Clearing touches the first word, the direct-light count and the
// environment, and nothing else.
TEST(object_lighting, ClearZeroesItsThreeWordsOnly) {
  object_lighting lighting = distinct_object_lighting(1.0f);
  const object_lighting before = lighting;
  lighting.clear();
  EXPECT_EQ(lighting.first_word, 0u);
  EXPECT_EQ(lighting.direct_light_count, 0u);
  EXPECT_EQ(lighting.environment, nullptr);
  // Everything from the local light count to the end must be untouched. This leans on the member
  // order: a member inserted ahead of the count would fall outside the compared range.
  const size_t rest = offsetof(object_lighting, local_light_count);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&lighting) + rest, reinterpret_cast<const char*>(&before) + rest,
                        sizeof lighting - rest),
            0);
}

// The gathers are recorded in the frame trace; with no instance and no
// scene to read they report it and leave the record as it stood.
TEST(object_lighting, TheGathersAreRecordedEntryPoints) {
  object_lighting lighting = distinct_object_lighting(1.0f);
  const object_lighting before = lighting;
  const lighting_options options = distinct_lighting_options();
  matrix4x4 identity;
  identity.set_identity();
  frame_trace_scope trace;
  debug_capture capture;
  platform::call_log_clear();
  // With a null instance the current scene is the remaining source of an environment, so a scene
  // left current by another test would change the outcome. The fixture's destructor puts the
  // earlier scene back for that reason.
  lighting.gather(nullptr, nullptr, identity, identity, 0, options, true, 0);
  lighting.gather_world(nullptr, nullptr, 0, options, 0);
  lighting.gather_environment(nullptr, nullptr, options);
  std::vector<std::string> calls;
  // Keeps the engine channel alone, so entries other channels may have logged do not disturb the
  // exact, ordered comparison.
  for (const auto& r : platform::call_log_snapshot())
    if (r.channel == "engine") calls.push_back(r.call);
  EXPECT_EQ(calls, (std::vector<std::string>{"object_lighting::gather", "object_lighting::gather_world",
                                             "object_lighting::gather_environment"}));
  EXPECT_EQ(std::memcmp(&lighting, &before, sizeof lighting), 0);
}

// The builders give each word of a record a value of its own.
TEST(object_lighting, BuildersGiveEveryMemberItsOwnValue) {
  // Reads the record as 32-bit words and puts them in a set, which drops duplicates, so the set is
  // as large as the word count only when no two words match. Distinct words are what let a test
  // notice a member copied from the wrong place.
  auto distinct_words = [](const void* record, size_t size) {
    std::set<uint32_t> seen;
    const auto* words = static_cast<const uint32_t*>(record);
    for (size_t i = 0; i < size / 4; ++i) seen.insert(words[i]);
    return seen.size() == size / 4;
  };
  const object_lighting lighting = distinct_object_lighting(1.0f);
  const environment_state environment = distinct_environment_state(1.0f);
  const material_animation_context context = distinct_material_animation_context(1.0f);
  EXPECT_TRUE(distinct_words(&lighting, sizeof lighting));
  EXPECT_TRUE(distinct_words(&environment, sizeof environment));
  // Stops at the trailing pad, which does not have to hold distinct values.
  EXPECT_TRUE(distinct_words(&context, offsetof(material_animation_context, pad)));
  // The options are compared member by member because two of them are single bytes, which share
  // one word and could be equal without a whole-word comparison noticing.
  const lighting_options options = distinct_lighting_options();
  EXPECT_NE(options.map, nullptr);
  EXPECT_NE(options.force_horizon, options.night_fade);
  EXPECT_NE(static_cast<uint32_t>(options.band), options.layer_offset);
}


// ---- the gather over hand-built records -------------------------------------

// A scene with a camera, an environment in its parameter block and a light
// context; one mesh instance placed at `at`, its section's sphere at the
// mesh origin (radius 1, extents 1 on each axis).
struct gather_world_fixture {
  // The parameter block as the scene reads it: bit n of the mask says whether values[n] is set,
  // hence 64 values for 64 bits. It is passed off as ngl_scene_params by a cast, so the order and
  // widths of its members must stay as they are.
  struct alignas(16) scene_params {
    uint64_t present = 0;
    uint32_t values[64] = {};
  };
  nglScene scene{};
  nglScene* previous = nullptr;
  scene_params params;
  environment_state environment{};
  environment_daylight sun{};
  nglLightContext context{};
  // The nodes of the scene's circular light list; link() rebuilds every pointer between them after
  // each addition.
  std::vector<nglLightRecord> nodes;
  std::vector<light_render_record> lights;  // reserved: nodes point into it
  std::vector<nglLightData> points;
  std::vector<const light_render_record*> directional;
  std::vector<const light_render_record*> local;
  nglMesh mesh{};
  nglMeshSection section{};
  nglMeshInstance instance{};
  mesh_instance_record record{};
  // Two words of presence bits for 64 slots, then one word for each slot, so the value of slot n
  // is at index 2 + n.
  uint32_t instance_data[2 + 64] = {};
  // The placement and its inverse, kept in step by place() and handed to the gather as
  // object-to-world and world-to-object.
  matrix4x4 l, li;
  // No map, neither flag, band -1 and layer offset 4: the horizon terms stay off until a case sets
  // force_horizon or supplies a map.
  lighting_options options{nullptr, 0, 0, {0, 0}, -1, 4};
  uint32_t caller_flag = 0;
  bool add_lights = true;
  uint32_t prune = 0;
  // A non-zero value makes gather() give the mesh a skin pointer, which is what the cases below
  // mean by the mesh flag.
  int skin_word = 0;

  gather_world_fixture() {
    // The parameter id is a global shared by all fixtures, and ~0u means not yet registered, so
    // the first fixture registers it and later ones reuse it.
    if (environment_scene_param == ~0u) environment_scene_param = ngl_register_scene_param();
    mesh_params_register();
    scene.camera_position = vector4(0, 0, 0, 1);
    scene.params = reinterpret_cast<ngl_scene_params*>(&params);
    scene.param_slots = 64;
    // A parameter slot is one 32-bit word, so the environment's address has to fit in it. It does,
    // since the header's assertion that lighting_options takes 16 bytes holds only with 4-byte
    // pointers.
    params.values[environment_scene_param] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&environment));
    params.present = uint64_t{1} << environment_scene_param;
    // An empty list is one whose first link is already its own end marker, not a null pointer.
    context.lights = ngl_light_list_end(&context);
    context.second = nullptr;
    scene.light_context = &context;
    // List nodes and the references returned by light() point into these vectors, so they must not
    // reallocate. A case that needs more than 16 lights or points has to raise the reserve first.
    lights.reserve(16);
    points.reserve(16);
    nodes.reserve(32);
    mesh.sphere = {0, 0, 0, 1};
    mesh.extents = {1, 1, 1, 0};
    section.sphere = {0, 0, 0, 1};
    instance.mesh = &mesh;
    instance.instance_data = instance_data;
    instance.scale = 1.0f;
    place(vector4(0, 0, 0, 1));
    // The scene is made current last, once it is fully wired, and the one it replaces is
    // remembered for the destructor.
    previous = nglSetCurrentScene(&scene);
  }
  ~gather_world_fixture() { nglSetCurrentScene(previous); }

  // Translation sits in row 3, as vectors multiply from the left. The inverse is just the negated
  // translation, which is right only because the placement has no rotation or scale.
  void place(const vector4& at) {
    instance.local_to_world.set_identity();
    instance.local_to_world.m[3][0] = at.x, instance.local_to_world.m[3][1] = at.y,
    instance.local_to_world.m[3][2] = at.z;
    l = instance.local_to_world;
    li.set_identity();
    li.m[3][0] = -at.x, li.m[3][1] = -at.y, li.m[3][2] = -at.z;
  }
  // The vector points from the ground to the sun, so the light itself travels the opposite way.
  // The four colours differ so that a check can tell which one a row was made from; the second
  // feeds the sky and the ambient boost, the fourth the night colour.
  void with_sun(const vector4& towards, float size) {
    sun.act_direction = towards;
    sun.act_colour = vector4(0.8f, 0.6f, 0.4f, 0.0f);
    sun.day_colour2 = vector4(0.2f, 0.4f, 0.6f, 5.0f);
    sun.day_colour4 = vector4(0.1f, 0.2f, 0.3f, 1.0f);
    sun.sun_size = size;
    environment.daylight = &sun;
  }
  // An evaluated light at p with (start, end) reach and the given colour.
  light_render_record& light(const vector4& p, float r0, float r1, const vector4& colour, uint32_t flags = 0) {
    // This creates the record but puts it in no list. The gather cannot see it until the caller
    // links it into the scene or adds it to one of the environment's lists.
    lights.emplace_back();
    light_render_record& r = lights.back();
    std::memset(&r, 0, sizeof r);
    r.flags = flags;
    r.world.set_identity();
    r.world.m[3][0] = p.x, r.world.m[3][1] = p.y, r.world.m[3][2] = p.z;
    r.projection.set_identity();
    r.colour[0] = colour.x, r.colour[1] = colour.y, r.colour[2] = colour.z, r.colour[3] = colour.w;
    // A light needs a non-zero intensity to be lit, so 1 is the default and a case that wants it
    // skipped sets 0 afterwards.
    r.intensity = 1.0f;
    r.range[0] = r0, r.range[1] = r1;
    // The cone pair goes into params 4 and 5 bit for bit. With 1 and 0.5 it yields the falloff
    // terms 2 and -1 that the falloff case expects.
    const float spot[2] = {1.0f, 0.5f};
    std::memcpy(&r.params[4], spot, sizeof spot);
    return r;
  }
  // The kind tells the gather what the data pointer really is: 5 for an evaluated
  // light_render_record, 0 for a plain nglLightData point. The cast hides the difference, so a
  // wrong kind would have one type read as the other.
  void link(uint32_t kind, void* data) {
    nodes.push_back(nglLightRecord{nullptr, 0, 0, kind, static_cast<nglLightData*>(data)});
    // Relink in order: first node to last, the last back to the head.
    context.lights = &nodes[0];
    // All links are written again on every call because push_back may have moved the nodes, which
    // would leave the older next pointers dangling.
    for (size_t i = 0; i < nodes.size(); ++i)
      nodes[i].next = i + 1 < nodes.size() ? &nodes[i + 1] : ngl_light_list_end(&context);
  }
  light_render_record& scene_light(const vector4& p, float r0, float r1, const vector4& colour, uint32_t flags = 0) {
    light_render_record& r = light(p, r0, r1, colour, flags);
    link(5, &r);
    return r;
  }
  void scene_point(const vector4& p, float radius, const vector4& colour) {
    // The radius travels as the fourth component of the position.
    points.push_back(nglLightData{{p.x, p.y, p.z, radius}, {colour.x, colour.y, colour.z, colour.w}});
    link(0, &points.back());
  }
  void directional_light(const vector4& y_axis, const vector4& colour, uint32_t flags = 0) {
    light_render_record& r = light(vector4(0, 0, 0, 1), 0, 0, colour, flags);
    // Row 1 of the light's world matrix is the direction it shines in; the gather places such a
    // light 10000 units back along that axis.
    r.world.m[1][0] = y_axis.x, r.world.m[1][1] = y_axis.y, r.world.m[1][2] = y_axis.z;
    directional.push_back(&r);
    // The array address is taken again after each push, since growing the vector may move it.
    environment.directional_lights = directional.data();
    environment.directional_count = static_cast<uint32_t>(directional.size());
  }
  object_lighting gather() {
    if (skin_word != 0) mesh.skin = reinterpret_cast<const nglMeshSkin*>(&skin_word);
    // A new record for each gather, so slots the gather does not fill still read as the
    // constructor's zeros, which some checks depend on.
    object_lighting c;
    c.gather(&instance, &section, l, li, caller_flag, options, add_lights, prune);
    return c;
  }
};

const vector4 white(1, 1, 1, 0);
const vector4 zero4(0, 0, 0, 0);
// The cosine and sine of 125 degrees, the x and z of the reference direction for the sun angles. A
// sun with x = 0.6 and z = 0 has a dot of 0.6 × -0.5735765 = -0.344 with it.
const float g_x = -0.5735765f, g_z = 0.8191520f;

// One row of the table. The check also receives the fixture, so it can compare the result with the
// inputs or with their addresses.
struct gather_case {
  const char* name;
  std::function<void(gather_world_fixture&)> build;
  std::function<void(gather_world_fixture&, const object_lighting&)> check;
};

// The sun rows here belong to the horizon terms. They can be zero while the sun still lights the
// mesh as an ordinary local light, which the second case shows.
void expect_zero_horizon(const object_lighting& c) {
  for (const vector4* r : {&c.sun_angles, &c.sun_color, &c.sky_color, &c.bounce_angles, &c.night_color,
                           &c.sun_direction, &c.sky_direction, &c.bounce_direction, &c.bounce_ratio})
    expect_row(*r, zero4, "horizon row");
}

TEST(object_lighting_gather, HandBuiltEnvironments) {
  // Static, so that the lambdas in the table can name the map without capturing it.
  static horizon_map map;
  static vector4 layers[2 * 6];
  // Layer n owns rows 2n and 2n + 1, and each row carries its own index in x, so the x of a result
  // tells which row was read.
  for (int i = 0; i < 12; ++i) layers[i] = vector4(float(i), 0.5f, 0.25f, 2.0f);
  map = horizon_map{{0, 0}, nullptr, 6, layers};
  const gather_case cases[] = {
      {"no sun and no lights: nothing lit, the horizon rows zero",
       [](gather_world_fixture& f) { f.options.force_horizon = 1; },
       [](gather_world_fixture& f, const object_lighting& c) {
         EXPECT_EQ(c.local_light_count, 0u);
         EXPECT_EQ(c.environment, &f.environment);
         // The horizon terms were forced on, yet they stay zero because the environment has no
         // daylight to compute them from.
         expect_zero_horizon(c);
       }},
      {"a sun without a horizon map: zero horizon rows, still the sun light and its ambient boost",
       [](gather_world_fixture& f) {
         f.with_sun(vector4(0, 1, 0, 0), 0.1f);
         f.environment.ambient_hi[3] = vector4(1, 1, 1, 1);
       },
       [](gather_world_fixture& f, const object_lighting& c) {
         expect_zero_horizon(c);
         ASSERT_EQ(c.local_light_count, 1u);
         expect_row(c.light_position[0], vector4(0, 10000, 0, 0), "sun position");
         expect_row(c.light_direction[0], vector4(0, -1, 0, 0), "sun direction");
         // A slope of 0 and an offset of 1 in both pairs give full strength at any distance and
         // angle, as suits a sun.
         expect_row(c.light_falloff[0], vector4(0, 1, 0, 1), "sun falloff");
         expect_row(c.light_color[0], f.sun.act_colour, "sun colour");
         // The boost is half of the second day colour: 1 + 0.2 / 2 = 1.1 in red, and 1 + 5 / 2 =
         // 3.5 in the fourth component.
         expect_row(c.ambient_color_hi[3], vector4(1.1f, 1.2f, 1.3f, 3.5f), "boosted hi ramp");
       }},
      {"sun angles about the 125 degree reference, with a horizon map",
       [](gather_world_fixture& f) {
         f.with_sun(vector4(0.6f, 0.8f, 0, 0), 0.1f);
         f.options.map = &map;
         // Band 0 plus the default layer offset of 4 selects layer 4, that is rows 8 and 9.
         f.options.band = 0;
       },
       [](gather_world_fixture& f, const object_lighting& c) {
         const float d = 0.6f * g_x, s = 0.1f;
         // With d = -0.344 and s = 0.1 the first two angles are 1.244 and 1.444: the sun's extent
         // to either side of its centre.
         expect_row(c.sun_angles, vector4(1 - d - s, 1 - d + s, d, d), "sun angles");
         expect_row(c.bounce_angles, vector4(1 + d - s, 1 + d + s, 2 - d, 2 - d), "bounce angles");
         // The divisor 0.2 is twice the sun's size, equal to the gap between the first two sun
         // angles, which makes the row (4, 3, 2, 5).
         expect_row(c.sun_color, vector4(0.8f / 0.2f, 0.6f / 0.2f, 0.4f / 0.2f, 1 / 0.2f), "sun colour");
         expect_row(c.sky_color, vector4(0.1f, 0.2f, 0.3f, 2.5f), "sky halved at layer offset 4");
         EXPECT_FLOAT_EQ(c.horizon_sky_scale, 0.5f);
         expect_row(c.bounce_direction, vector4(-0.6f, 0.8f, 0, 0), "bounce direction");
         expect_row(c.sky_direction, vector4(0, 1, 0, 0), "sky direction");
         // Layer 4: u row (8, .5, .25, 2), v row (9, ...), at the origin.
         expect_row(c.horizon_map_matrix_u, vector4(8, 0.5f, 0.25f, 2), "horizon u");
         expect_row(c.horizon_map_matrix_v, vector4(9, 0.5f, 0.25f, 2), "horizon v");
         EXPECT_EQ(c.local_light_count, 1u);
       }},
      {"the horizon-map rows follow the mesh's placement",
       [](gather_world_fixture& f) {
         f.with_sun(vector4(0, 1, 0, 0), 0.1f);
         f.options.map = &map;
         f.options.band = 0;
         f.place(vector4(2, 0, 4, 1));
       },
       [](gather_world_fixture&, const object_lighting& c) {
         // The rows expect world positions while the mesh supplies local ones, so the placement is
         // folded into w: 2 × 8 + 4 × 0.25 + 2 = 19. The other three components do not change
         // under a pure translation.
         expect_row(c.horizon_map_matrix_u, vector4(8, 0.5f, 0.25f, 2 * 8 + 4 * 0.25f + 2), "u placed");
       }},
      {"a sun of size 0 gives no sun colour rather than a division by zero",
       [](gather_world_fixture& f) {
         f.with_sun(vector4(0, 1, 0, 0), 0.0f);
         f.options.force_horizon = 1;
       },
       [](gather_world_fixture&, const object_lighting& c) {
         // The colour is otherwise divided by twice the sun's size, which is 0 here; the row
         // becomes zero instead of infinite.
         expect_row(c.sun_color, zero4, "sun colour");
         EXPECT_TRUE(std::isfinite(c.sun_angles.x));
       }},
      {"night fade: half at y = 10",
       [](gather_world_fixture& f) {
         f.with_sun(vector4(0, 1, 0, 0), 0.1f);
         f.options.force_horizon = 1;
         f.options.night_fade = 1;
         f.place(vector4(0, 10, 0, 1));
       },
       [](gather_world_fixture&, const object_lighting& c) {
         // The factor is 1 - 10 / 20 = 0.5, applied to all four components of the fourth day
         // colour.
         expect_row(c.night_color, vector4(0.05f, 0.1f, 0.15f, 0.5f), "night");
       }},
      {"night fade: none at y = 25",
       [](gather_world_fixture& f) {
         f.with_sun(vector4(0, 1, 0, 0), 0.1f);
         f.options.force_horizon = 1;
         f.options.night_fade = 1;
         // Beyond 20 units the plain formula would go negative, 1 - 25 / 20 = -0.25, so the fade
         // has to stop at 0.
         f.place(vector4(0, 25, 0, 1));
       },
       [](gather_world_fixture&, const object_lighting& c) { expect_row(c.night_color, zero4, "night"); }},
      {"night fade: all below 0, and none of it without the flag at y = 10",
       [](gather_world_fixture& f) {
         f.with_sun(vector4(0, 1, 0, 0), 0.1f);
         f.options.force_horizon = 1;
         f.place(vector4(0, 10, 0, 1));
       },
       [](gather_world_fixture& f, const object_lighting& c) { expect_row(c.night_color, f.sun.day_colour4, "night"); }},
      {"a gobo light found at slot 3 moves to slot 1",
       [](gather_world_fixture& f) {
         f.with_sun(vector4(0, 1, 0, 0), 0.1f);
         f.scene_light(vector4(1, 0, 0, 1), 0, 5, vector4(0.5f, 0, 0, 0));
         f.scene_light(vector4(0, 1, 0, 1), 0, 5, vector4(0, 0.5f, 0, 0));
         // A non-null projected pointer marks the light as casting a gobo, and the same pointer
         // comes back as the gobo texture. The sun holds slot 0, so this third scene light lands
         // in slot 3 and trades places with the one in slot 1.
         f.scene_light(vector4(0, 0, 1, 1), 0, 5, vector4(0, 0, 0.5f, 0)).projected = &f.mesh;
       },
       [](gather_world_fixture& f, const object_lighting& c) {
         ASSERT_EQ(c.local_light_count, 4u);
         EXPECT_EQ(c.gobo_light, 1);
         EXPECT_EQ(c.gobo_texture, reinterpret_cast<nglTexture*>(&f.mesh));
         expect_row(c.light_position[1], vector4(0, 0, 1, 1), "gobo light at 1");
         expect_row(c.light_position[3], vector4(1, 0, 0, 1), "first local light at 3");
         expect_row(c.light_color[0], f.sun.act_colour, "sun stays at 0");
       }},
      {"a lone gobo light without a sun sits at slot 1 with a count of 2",
       [](gather_world_fixture& f) {
         f.scene_light(vector4(1, 0, 0, 1), 0, 5, white).projected = &f.mesh;
       },
       [](gather_world_fixture&, const object_lighting& c) {
         // The gobo light is tied to slot 1 even when slot 0 has no light, so the count must be 2
         // to cover it. Slot 0 is black and adds nothing.
         EXPECT_EQ(c.local_light_count, 2u);
         EXPECT_EQ(c.gobo_light, 1);
         expect_row(c.light_color[1], white, "the gobo light");
         expect_row(c.light_color[0], zero4, "slot 0 empty");
       }},
      {"a light of colour sum 0.005 is pruned and the next bright light moves in",
       [](gather_world_fixture& f) {
         f.prune = 1;
         f.scene_light(vector4(1, 0, 0, 1), 0, 5, vector4(0.002f, 0.002f, 0.001f, 0));
         f.scene_light(vector4(0, 1, 0, 1), 0, 5, white);
       },
       [](gather_world_fixture&, const object_lighting& c) {
         ASSERT_EQ(c.local_light_count, 1u);
         expect_row(c.light_color[0], white, "bright light");
       }},
      {"without pruning the dim light stays",
       [](gather_world_fixture& f) {
         f.scene_light(vector4(1, 0, 0, 1), 0, 5, vector4(0.002f, 0.002f, 0.001f, 0));
         f.scene_light(vector4(0, 1, 0, 1), 0, 5, white);
       },
       [](gather_world_fixture&, const object_lighting& c) { EXPECT_EQ(c.local_light_count, 2u); }},
      {"pruning moves lights but not the gobo or primary slots",
       [](gather_world_fixture& f) {
         f.prune = 1;
         f.directional_light(vector4(0, -1, 0, 0), vector4(0.001f, 0, 0, 0), 4);  // primary, dim
         f.scene_light(vector4(1, 0, 0, 1), 0, 5, white).projected = &f.mesh;    // gobo
         f.scene_light(vector4(0, 1, 0, 1), 0, 5, vector4(0, 1, 0, 0));
       },
       [](gather_world_fixture&, const object_lighting& c) {
         // Placed: primary 0 (dim), gobo 1, green 2. The dim light changes
         // places with the gobo light, then with the green one, and leaves:
         // the primary slot still says 0 though the gobo light is there now,
         // and the gobo slot was dropped when the dim light passed through it.
         ASSERT_EQ(c.local_light_count, 2u);
         expect_row(c.light_color[0], white, "gobo light moved to 0");
         expect_row(c.light_color[1], vector4(0, 1, 0, 0), "green moved to 1");
         EXPECT_EQ(c.gobo_light, -1);
         EXPECT_EQ(c.primary_light, 0);
       }},
      {"a light with flag bit 1 leaves a mesh without the mesh flag unlit",
       [](gather_world_fixture& f) {
         f.scene_light(vector4(1, 0, 0, 1), 0, 5, white, 2);
         f.directional_light(vector4(0, -1, 0, 0), white, 2);
       },
       [](gather_world_fixture&, const object_lighting& c) { EXPECT_EQ(c.local_light_count, 0u); }},
      {"and lights a mesh with it",
       [](gather_world_fixture& f) {
         f.skin_word = 1;
         f.scene_light(vector4(1, 0, 0, 1), 0, 5, white, 2);
         f.directional_light(vector4(0, -1, 0, 0), white, 2);
       },
       [](gather_world_fixture&, const object_lighting& c) { EXPECT_EQ(c.local_light_count, 2u); }},
      {"the caller flag keeps only marked scene lights and reads local list 1",
       [](gather_world_fixture& f) {
         f.caller_flag = 1;
         f.scene_light(vector4(1, 0, 0, 1), 0, 5, vector4(1, 0, 0, 0), 0);
         f.scene_light(vector4(1, 0, 0, 1), 0, 5, vector4(0, 1, 0, 0), 1);
         // This light carries no mark and is still lit: the mark filters the scene's lights, not
         // the environment's own lists. The list index is the caller flag plus twice the mesh
         // flag, 1 + 2 × 0 = 1.
         f.local.push_back(&f.light(vector4(0, 0, 1, 1), 0, 5, vector4(0, 0, 1, 0)));
         f.environment.local_lights[1] = f.local.data();
         f.environment.local_counts[1] = 1;
       },
       [](gather_world_fixture&, const object_lighting& c) {
         ASSERT_EQ(c.local_light_count, 2u);
         expect_row(c.light_color[0], vector4(0, 0, 1, 0), "environment's own list first");
         expect_row(c.light_color[1], vector4(0, 1, 0, 0), "the marked scene light");
       }},
      {"sphere reach: a light 7 away with reach 5 misses a unit mesh, reach 6 touches",
       [](gather_world_fixture& f) {
         // The mesh has radius 1, so a light 7 away must reach at least 6: 5 falls short and 6.5
         // gets there.
         f.scene_light(vector4(7, 0, 0, 1), 0, 5, vector4(1, 0, 0, 0));
         f.scene_light(vector4(7, 0, 0, 1), 0, 6.5f, vector4(0, 1, 0, 0));
       },
       [](gather_world_fixture&, const object_lighting& c) {
         ASSERT_EQ(c.local_light_count, 1u);
         expect_row(c.light_color[0], vector4(0, 1, 0, 0), "the one that reaches");
       }},
      {"box reach: inside the sphere test but past the box's corner it misses",
       [](gather_world_fixture& f) {
         // The bounding sphere (radius 2) is wider than the unit box: a
         // light off the corner passes the sphere test and fails the box's.
         f.mesh.sphere.w = 2.0f;
         // The centre distance is 2.2 × √2 = 3.11, within 1.5 + 2 = 3.5, so the sphere test
         // passes. The nearest box corner is 1.2 × √2 = 1.70 away, past the reach of 1.5. The next
         // light is only 1.2 from a face and hits.
         f.scene_light(vector4(2.2f, 2.2f, 0, 1), 0, 1.5f, vector4(1, 0, 0, 0));
         f.scene_light(vector4(2.2f, 0, 0, 1), 0, 1.5f, vector4(0, 1, 0, 0));
       },
       [](gather_world_fixture&, const object_lighting& c) {
         ASSERT_EQ(c.local_light_count, 1u);
         expect_row(c.light_color[0], vector4(0, 1, 0, 0), "the face light");
       }},
      {"falloff rows: range and cone, an equal pair lit in full, a point record",
       [](gather_world_fixture& f) {
         f.scene_light(vector4(1, 0, 0, 1), 1, 3, white);
         f.scene_light(vector4(1, 0, 0, 1), 2, 2, white);
         // Both cone terms become 2, the same bits as the range, so the cone pair is equal too. An
         // equal pair would divide by zero, and the gather answers (0, 1) for it.
         std::memcpy(&f.lights.back().params[4], &f.lights.back().range[0], 4);
         std::memcpy(&f.lights.back().params[5], &f.lights.back().range[0], 4);
         f.scene_point(vector4(1, 0, 0, 1), 2, white);
       },
       [](gather_world_fixture&, const object_lighting& c) {
         ASSERT_EQ(c.local_light_count, 3u);
         // The range pair works on squared distance: x = 1 / (1 - 9) and y = 9 / 8, so the result
         // is 1 at distance 1 and 0 at distance 3. The cone pair uses its values unsquared: 1 / (1
         // - 0.5) = 2 and -0.5 × 2 = -1.
         expect_row(c.light_falloff[0], vector4(1 / (1.0f - 9.0f), 9.0f / 8.0f, 2.0f, -1.0f), "range 1-3, cone 1-0.5");
         expect_row(c.light_falloff[1], vector4(0, 1, 0, 1), "equal pairs");
         expect_row(c.light_falloff[2], vector4(-0.25f, 1, 0, 1), "point light of radius 2");
         expect_row(c.light_direction[2], vector4(0, -1, 0, 0), "point light direction");
       }},
      {"at most four lights: sun, directional lights, then the scene's",
       [](gather_world_fixture& f) {
         f.with_sun(vector4(0, 1, 0, 0), 0.1f);
         f.directional_light(vector4(0, -1, 0, 0), vector4(0.3f, 0, 0, 0));
         // Flag value 4 marks this light as the primary one.
         f.directional_light(vector4(1, 0, 0, 0), vector4(0, 0.3f, 0, 0), 4);
         // The sun and the two directional lights have taken three slots, so one of these three
         // fits and the other two are left out.
         for (int i = 0; i < 3; ++i) f.scene_light(vector4(1, 0, 0, 1), 0, 5, white);
       },
       [](gather_world_fixture&, const object_lighting& c) {
         ASSERT_EQ(c.local_light_count, 4u);
         // The primary light (directional 2, slot 2) changes places with the sun.
         EXPECT_EQ(c.primary_light, 0);
         expect_row(c.light_color[0], vector4(0, 0.3f, 0, 0), "primary at 0");
         expect_row(c.light_position[0], vector4(-10000, 0, 0, 0), "a far light against its axis");
         expect_row(c.light_direction[0], vector4(1, 0, 0, 0), "its direction");
         expect_row(c.light_color[2], vector4(0.8f, 0.6f, 0.4f, 0), "the sun at 2");
       }},
      {"a directional light of intensity 0 is skipped",
       [](gather_world_fixture& f) {
         f.directional_light(vector4(0, -1, 0, 0), white);
         // The environment holds a pointer to this record, so a change made after adding the light
         // still reaches the gather.
         f.lights.back().intensity = 0.0f;
       },
       [](gather_world_fixture&, const object_lighting& c) { EXPECT_EQ(c.local_light_count, 0u); }},
      {"eye, fog and ambient terms in mesh space",
       [](gather_world_fixture& f) {
         f.place(vector4(1, 2, 3, 1));
         f.scene.camera_position = vector4(5, 5, 5, 1);
         f.environment.ambient_gradient = vector4(0, 1, 0, 0.5f);
         f.environment.fog_normal = vector4(0, 3, 0, 0);
         f.environment.fog_positions[1] = vector4(1, 1, 1, 0);
         f.environment.fog_density = 0.25f;
         f.environment.fog_maximum = 0.75f;
         f.environment.fog_colour = vector4(0.1f, 0.2f, 0.3f, 9.0f);
         // Four different values, so that the reordering to (2, 0, 1, 3) is visible in the result.
         f.environment.fog_values[0] = 156, f.environment.fog_values[1] = 157;
         f.environment.fog_values[2] = 158, f.environment.fog_values[3] = 159;
         f.environment.depthfog_start = 10.0f;
         f.environment.depthfog_end = 30.0f;
         f.environment.depthfog_third = 0.5f;
       },
       [](gather_world_fixture&, const object_lighting& c) {
         expect_row(c.eye_position, vector4(4, 3, 2, 1), "eye");
         // The plane's offset takes in the placement: 0.5 + 1 × 2 = 2.5, so a local position gives
         // the same answer as its world position did.
         expect_row(c.local_to_ambient, vector4(0, 1, 0, 2.5f), "gradient plane");
         expect_row(c.fog_normal, vector4(0, 1, 0, 0), "fog normal");
         expect_row(c.fog_position1, vector4(0, -1, -2, 1), "fog position");
         expect_row(c.fogs_per_meter, vector4(0.25f, 0.75f, 0, 0), "fog density");
         expect_row(c.fog_color, vector4(0.1f, 0.2f, 0.3f, 0), "fog colour");
         expect_row(c.environment_vector, vector4(158, 156, 157, 159), "fog row");
         // The first two terms map depth to 0 at the start and 1 at the end: 1 / (30 - 10) = 0.05
         // and -10 × 0.05 = -0.5. The last equals the first squared.
         expect_row(c.depthfog_control, vector4(0.05f, -0.5f, 0.5f, 0.0025f), "depth fog");
       }},
      {"equal depth-fog start and end at 10: the end raised by 1.52588e-05",
       [](gather_world_fixture& f) { f.environment.depthfog_start = f.environment.depthfog_end = 10.0f; },
       [](gather_world_fixture&, const object_lighting& c) {
         // The sum is rounded to float before the subtraction, as in the gather. The range comes
         // out as 2^-16, so the control's x is 65536.
         const float range = (10.0f + 1.52588e-05f) - 10.0f;
         EXPECT_FLOAT_EQ(c.depthfog_control.x, 1.0f / range);
         EXPECT_FLOAT_EQ(c.depthfog_control.y, -10.0f / range);
       }},
      {"equal depth-fog start and end far out: still a finite control",
       [](gather_world_fixture& f) { f.environment.depthfog_start = f.environment.depthfog_end = 1.0e6f; },
       [](gather_world_fixture&, const object_lighting& c) {
         // At one million the small raise used near 10 would vanish in rounding and leave a range
         // of 0, so the end has to move by a full float step.
         EXPECT_TRUE(std::isfinite(c.depthfog_control.x));
         EXPECT_TRUE(std::isfinite(c.depthfog_control.y));
         EXPECT_FLOAT_EQ(c.depthfog_control.x, 16.0f);  // one step of 1e6 is 1/16
       }},
      {"an instance's own environment wins over the scene's",
       [](gather_world_fixture& f) {
         // Static because the gather reads it after this function has returned.
         static environment_state own{};
         own.fog_maximum = 7.0f;
         const uint32_t slot = mesh_param.lights;
         // The slot number splits into a word and a bit: slot 37, say, would be bit 5 of word 1,
         // with its value at index 39.
         f.instance_data[slot >> 5] = 1u << (slot & 31);
         f.instance_data[2 + slot] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&own));
       },
       [](gather_world_fixture& f, const object_lighting& c) {
         EXPECT_NE(c.environment, &f.environment);
         EXPECT_FLOAT_EQ(c.fogs_per_meter.y, 7.0f);
       }},
  };
  for (const gather_case& row : cases) {
    SCOPED_TRACE(row.name);
    // A new fixture for each row keeps the rows independent, and its destructor restores the
    // current scene before the next row starts.
    gather_world_fixture f;
    row.build(f);
    const object_lighting c = f.gather();
    row.check(f, c);
  }
}

TEST(object_lighting_gather, MarksTheMeshAndSetsTheCurrentLightList) {
  gather_world_fixture f;
  f.mesh.flags = 0x7F000123u;
  f.gather();
  // The gather replaces the top byte of the mesh flags with 1 and leaves the lower 24 bits alone.
  EXPECT_EQ(f.mesh.flags, 0x01000123u);
  EXPECT_EQ(lighting_current_light_list(), static_cast<const void*>(&f.context));
  EXPECT_EQ(f.context.second, static_cast<void*>(&f.context));
}

TEST(object_lighting_gather, WithoutAnyEnvironmentTheDrawIsReportedAndUnlit) {
  gather_world_fixture f;
  // The address is still in its slot, but the cleared mask says the slot is empty, and the mask
  // decides.
  f.params.present = 0;
  debug_capture capture;
  const object_lighting c = f.gather();
  EXPECT_EQ(c.environment, nullptr);
  EXPECT_EQ(c.local_light_count, 0u);
}

// World space, with compressed positions at scale 2: the reach is measured
// in mesh units and the falloff's first terms divided by the scale squared.
TEST(object_lighting_gather, GatherWorldDividesTheFalloffByTheScaleSquared) {
  gather_world_fixture f;
  f.record.flags = ngl_instance_scaled;
  f.record.scale[0] = f.record.scale[1] = f.record.scale[2] = 2.0f;
  // The scale is read through the instance's parameters, so clearing this pointer further down
  // turns the compressed path off.
  f.instance.params = reinterpret_cast<uint32_t*>(&f.record);
  f.instance.scale = 2.0f;
  for (int i = 0; i < 3; ++i) f.instance.local_to_world.m[i][i] = 2.0f;
  f.scene_light(vector4(3, 0, 0, 1), 2, 6, white);
  object_lighting c;
  c.gather_world(&f.instance, &f.section, 0, f.options, 1);
  ASSERT_EQ(c.local_light_count, 1u);
  // k = 1/2: radii 1 and 3 → x = 1 / (1 − 9), then / 4.
  EXPECT_FLOAT_EQ(c.light_falloff[0].x, (1.0f / (1.0f - 9.0f)) / 4.0f);
  EXPECT_FLOAT_EQ(c.light_falloff[0].y, 9.0f / 8.0f);
  expect_row(c.light_position[0], vector4(3, 0, 0, 1), "world-space position");

  object_lighting plain;
  f.instance.params = nullptr;
  plain.gather_world(&f.instance, &f.section, 0, f.options, 1);
  // Both paths agree at -1/32. Halving the radii makes the term four times as large, 1 / (1 - 9) =
  // -1/8, and the division by the scale squared takes that factor out again.
  EXPECT_FLOAT_EQ(plain.light_falloff[0].x, 1.0f / (4.0f - 36.0f));
}

TEST(object_lighting_gather, TheEffectShareIsInWorldSpace) {
  gather_world_fixture f;
  static vector4 layers[2 * 6];
  for (int i = 0; i < 12; ++i) layers[i] = vector4(float(i), 1, 2, 3);
  static const horizon_map map{{0, 0}, nullptr, 6, layers};
  f.with_sun(vector4(0, 1, 0, 0), 0.1f);
  f.options.map = &map;
  f.options.band = 0;
  f.place(vector4(5, 5, 5, 1));
  object_lighting c;
  c.gather_environment(&f.instance, &f.section, f.options);
  ASSERT_EQ(c.direct_light_count, 1u);
  // Here the direction points to the sun, whereas the local light made from the same sun carries
  // the opposite one.
  expect_row(c.direct_lights[0].direction, vector4(0, 1, 0, 0), "sun direction");
  expect_row(c.direct_lights[0].colour, vector4(0.8f, 0.6f, 0.4f, 1.0f), "sun colour");
  // Folding in the placement would have made w = 5 × 8 + 5 × 1 + 5 × 2 + 3 = 58 instead of 3, so
  // this row shows that world space was kept.
  expect_row(c.horizon_map_matrix_u, layers[8], "layer 4 u, unplaced");
  expect_row(c.horizon_map_matrix_v, layers[9], "layer 4 v, unplaced");
}

TEST(object_lighting_gather, HeightBandAndHorizonLayers) {
  // The top is 10 + 2 = 12, and the limit itself still counts as band 0; with 2.01 it is 12.01 and
  // the band becomes 5.
  EXPECT_EQ(height_band_index(vector4(0, 10, 0, 0), vector4(0, 2, 0, 0)), 0);
  EXPECT_EQ(height_band_index(vector4(0, 10, 0, 0), vector4(0, 2.01f, 0, 0)), 5);
  vector4 layers[2 * 6];
  for (int i = 0; i < 12; ++i) layers[i] = vector4(float(i), 0, 0, 0);
  const horizon_map map{{0, 0}, nullptr, 6, layers};
  // The layer is band plus offset. A band of -1 means none even though -1 + 4 = 3 exists, while -3
  // + 4 = 1 is an ordinary layer. 5 + 4 = 9 is past the six layers, and -5 + 4 falls below the
  // first.
  struct {
    const horizon_map* map;
    int32_t band;
    uint32_t offset;
    float u;  // -1: zero rows
  } rows[] = {{&map, 0, 4, 8}, {&map, 1, 4, 10}, {&map, 5, 4, -1}, {&map, -1, 4, -1},
              {&map, -3, 4, 2}, {&map, -5, 4, -1}, {nullptr, 0, 0, -1}};
  for (const auto& r : rows) {
    // Filled with nines so that the zero rows must have been written by the call, not left over
    // from before.
    vector4 out[2] = {vector4(9, 9, 9, 9), vector4(9, 9, 9, 9)};
    horizon_map_layer(r.map, r.band, r.offset, out);
    SCOPED_TRACE(testing::Message() << r.band << " + " << r.offset);
    if (r.u < 0) {
      expect_row(out[0], zero4, "u");
      expect_row(out[1], zero4, "v");
    } else {
      EXPECT_FLOAT_EQ(out[0].x, r.u);
      EXPECT_FLOAT_EQ(out[1].x, r.u + 1);
    }
  }
}

}  // namespace
