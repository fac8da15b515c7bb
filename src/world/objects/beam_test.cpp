#include "entity/model/services/game_state.h"
#include "world/objects/beam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "entity/events/event.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_math.h"
#include "core/base/service_table.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "interfaces/time_interface.h"
#include "render/city/world_clock.h"
#include "render/entity_draw/camera_render_globals.h"
#include "render/entity_draw/props/arena_mesh.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/meshes/ngl_mesh_test_support.h"
#include "render/ngl/meshes/ngl_pcuv_material.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"

namespace {

// What the stand-in world answers: a wall at a distance along the line
// (none below 0), and whether the hero's geometry is crossed, and where.
struct stand_in {
  float wall = -1.0f;
  // Distance of the beam blocker along the line, again none below 0. It answers the check that
  // rejects static geometry, so a wall and a blocker can be set independently.
  float blocker = -1.0f;
  bool hero_hit = false;
  vector3d hero_point{0, 0, 0};
};
stand_in g_world;
std::vector<std::string> g_events;

// Walks the distance at from s towards e and reports that point, with a normal facing back along
// the line. From (0, 0, 0) to (0, 0, 30) with at = 10 it gives (0, 0, 10) and (0, 0, -1).
bool check_at(const vector3d& s, const vector3d& e, float at, vector3d& point, vector3d& normal) {
  const vector3d d(e.x - s.x, e.y - s.y, e.z - s.z);
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // A line without length has to leave here, before the divisions by len. A wall beyond the end of
  // the line is a miss, one exactly at its end a hit.
  if (at < 0.0f || len <= 0.0f || at > len) return false;
  point = vector3d(s.x + d.x / len * at, s.y + d.y / len * at, s.z + d.z / len * at);
  normal = vector3d(-d.x / len, -d.y / len, -d.z / len);
  return true;
}

bool stand_in_line(const vector3d& s, const vector3d& e, const local_collision::entfilter_base*,
                   const local_collision::static_colgeom_filter_base* static_filter, vector3d& point,
                   vector3d& normal) {
  // The world check asks for static geometry, the blocker check rejects it.
  const bool world = static_filter != local_collision::static_filter_reject_all();
  return check_at(s, e, world ? g_world.wall : g_world.blocker, point, normal);
}

// Ignores the line it is given: the hit is wherever hero_point says, so a test has to put that
// point on the beam itself.
bool stand_in_hero(const vector3d&, const vector3d&, entity_base*, vector3d& point, vector3d& normal) {
  if (!g_world.hero_hit) return false;
  point = g_world.hero_point;
  normal = vector3d(0, 0, -1);
  return true;
}

// Turns the event's hashed name back into text, so the expectations can compare readable names in
// the order the events were raised.
void log_event(event* e, uint32_t, uint32_t) {
  for (const char* name : {"WORLD_ENTER", "WORLD_LEAVE", "ENTER", "LEAVE"})
    if (e != nullptr && e->name == string_hash(name).value) g_events.push_back(name);
}

class Beam : public ::testing::Test {
 protected:
  // As a member it is built before SetUp and destroyed after TearDown, so it spans each test's
  // changes to g_game_state.
  scoped_game_state record_{g_game_state};
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    g_world = stand_in{};
    g_events.clear();
    // Both services are reset first, then the table is copied, changed in two entries and
    // installed whole; its other entries go back in as they were read.
    world_game.reset(&world_game_services::line_check);
    world_game.reset(&world_game_services::hero_test);
    world_game_services h = world_game();
    h.line_check = stand_in_line;
    h.hero_test = stand_in_hero;
    world_game.install(h);
  }
  // The beams and the hero are locals of the test body, so they are already destroyed here. Their
  // destructors therefore ran while the handle table and the event registry still existed; those
  // two go last.
  void TearDown() override {
    g_game_state.hero = nullptr;  // the tests' hero goes with them
    world_game.reset(&world_game_services::line_check);
    world_game.reset(&world_game_services::hero_test);
    moved_entity_list_process();
    event_registry_shutdown();
    entity_handle_table_free();
  }
  // A beam at the origin along world z (or placed as given).
  static void place(beam& b, const vector3d& at = vector3d(0, 0, 0)) {
    // An identity rotation keeps the beam's z axis on world z; row 3 of the matrix is the
    // position.
    matrix4x4 po;
    po.set_identity();
    po.m[3][0] = at.x;
    po.m[3][1] = at.y;
    po.m[3][2] = at.z;
    b.set_abs_po(po);
  }
  static void listen(beam& b) {
    for (const char* name : {"WORLD_ENTER", "WORLD_LEAVE", "ENTER", "LEAVE"})
      add_event_callback(string_hash(name).value, b.handle, log_event, 0, false);
  }
};

TEST_F(Beam, ANewBeamIsInitialisedAndFiledByItsVisibility) {
  beam b(string_hash("laser"), 0);
  EXPECT_FLOAT_EQ(b.thickness, 0.05f);
  EXPECT_EQ(b.max_length, 30.0f);
  EXPECT_EQ(b.texture_end[1], 1.0f);
  EXPECT_EQ(b.tiles_per_metre, -1.0f);
  ASSERT_NE(b.material, nullptr) << "the default material is made at once";
  EXPECT_EQ(b.flags & (entity_base::flag_shown | entity_base::flag_visible),
            entity_base::flag_shown | entity_base::flag_visible);
  EXPECT_EQ(beam_visible_list(), &b);
  {
    // The inner scope ends this beam's life before the last checks, which then show that the
    // destructor took it out of the list.
    beam other(string_hash("laser2"), 0);
    EXPECT_EQ(beam_visible_list(), &other);
    EXPECT_EQ(other.next, &b);
    // The visible list is other, then b. Hiding b has to clear other.next as well as file b as the
    // hidden list's head.
    b.set_visible(false, false);
    EXPECT_EQ(beam_visible_list(), &other);
    EXPECT_EQ(other.next, nullptr);
    EXPECT_EQ(beam_hidden_list(), &b);
    // Shown again, b goes in at the head and not back to its old place, so the list is now b, then
    // other.
    b.set_visible(true, false);
    EXPECT_EQ(beam_hidden_list(), nullptr);
    EXPECT_EQ(beam_visible_list(), &b);
  }
  // The one that went away left the list.
  EXPECT_EQ(beam_visible_list(), &b);
  EXPECT_EQ(b.next, nullptr);
  EXPECT_EQ(b.previous, nullptr);
}

TEST_F(Beam, MidpointIsHalfwayAlongTheZAxis) {
  beam b(string_hash("laser"), 0);
  EXPECT_TRUE(b.is_beam());
  // Set by hand, since no frame runs here to work the length out.
  b.visible_length = 10.0f;
  EXPECT_FLOAT_EQ(b.get_half_length(), 5.0f);
  EXPECT_FLOAT_EQ(b.get_visual_radius(), 5.0f);
  // Facing along world x from (1, 2, 3): the z axis row is (1, 0, 0).
  matrix4x4 po;
  matrix4x4_from_vectors(po, vector3d(0, 0, -1), vector3d(0, 1, 0), vector3d(1, 0, 0), vector3d(1, 2, 3));
  b.set_abs_po(po);
  const vector3d mid = b.get_midpoint();
  // The start's x of 1 plus the z axis (1, 0, 0) times the half length 5.
  EXPECT_FLOAT_EQ(mid.x, 6.0f);
  EXPECT_FLOAT_EQ(mid.y, 2.0f);
  EXPECT_FLOAT_EQ(mid.z, 3.0f);
}

// Each step sets the wall and the hero, runs a frame, and expects the
// events and the length.
struct frame_step {
  float wall;
  bool hero_hit;
  std::vector<std::string> events;
  float length;
};

TEST_F(Beam, TouchingTheWorldAndTheHeroRaisesOneEventPerChange) {
  beam b(string_hash("laser"), 0);
  place(b);
  listen(b);
  entity hero(string_hash("hero"), 0);
  g_game_state.hero = &hero;
  g_world.hero_point = vector3d(0, 0, 4);
  // One beam goes through all the rows, and each row's events depend on the touching bits the row
  // before left, so the order matters. With the wall at 10 and the hero at 4 the nearer cut wins.
  // When the wall goes, WORLD_LEAVE is raised while the hero still holds the length at 4. The 30
  // is a new beam's max length.
  const frame_step steps[] = {
      {-1.0f, false, {}, 30.0f},
      {10.0f, false, {"WORLD_ENTER"}, 10.0f},
      {10.0f, false, {}, 10.0f},  // still touching: nothing again
      {10.0f, true, {"ENTER"}, 4.0f},
      {10.0f, true, {}, 4.0f},
      {-1.0f, true, {"WORLD_LEAVE"}, 4.0f},
      {-1.0f, false, {"LEAVE"}, 30.0f},
      {-1.0f, false, {}, 30.0f},
  };
  int frame = 0;
  for (const frame_step& s : steps) {
    g_world.wall = s.wall;
    g_world.hero_hit = s.hero_hit;
    g_events.clear();
    b.frame_advance(1.0f / 30.0f);
    EXPECT_EQ(g_events, s.events) << "frame " << frame;
    EXPECT_FLOAT_EQ(b.get_length(), s.length) << "frame " << frame;
    ++frame;
  }
}

TEST_F(Beam, EventsAndClippingAreSwitchedApart) {
  struct row {
    uint32_t flags;
    float length;  // with a wall at 10
    bool event;
  } rows[] = {
      {0, 10.0f, true},
      {beam::flag_no_world_events, 10.0f, false},   // still stops at the wall
      {beam::flag_no_clip_at_world, 10.0f, true},   // the check that raises also clips
      {beam::flag_no_world_events | beam::flag_no_clip_at_world, 30.0f, false},
  };
  // Either world flag alone still leaves the ray cut at 10. It takes both to let it run its full
  // 30, because one check serves the event and the cut.
  for (const row& r : rows) {
    beam b(string_hash("laser"), 0);
    place(b);
    listen(b);
    b.beam_flags = r.flags;
    g_world.wall = 10.0f;
    g_events.clear();
    // A frame time of 0 is enough: the line checks do not depend on time passing.
    b.frame_advance(0.0f);
    EXPECT_FLOAT_EQ(b.get_length(), r.length) << r.flags;
    EXPECT_EQ(g_events.size(), r.event ? 1u : 0u) << r.flags;
  }
  // A beam blocker only shortens the ray.
  beam b(string_hash("laser"), 0);
  place(b);
  listen(b);
  // The loop left the wall at 10, which would raise an event here.
  g_world.wall = -1.0f;
  g_world.blocker = 6.0f;
  g_events.clear();
  b.frame_advance(0.0f);
  EXPECT_FLOAT_EQ(b.get_length(), 6.0f);
  EXPECT_TRUE(g_events.empty());
  // The blocker cuts the length to 6, but the impact record stays at the far end of the full
  // 30-unit ray.
  EXPECT_EQ(b.impact_point.z, 30.0f);
}

TEST_F(Beam, TheHeroSwitchesDecideTheCutTheEventAndTheImpactRecord) {
  struct row {
    uint32_t flags;
    float length;
    bool event;
    float impact_z;  // the hero at 4 of a 30-unit ray
  } rows[] = {
      {0, 4.0f, true, 4.0f},
      {beam::flag_no_clip_at_hero, 30.0f, true, 4.0f},
      {beam::flag_no_hero_events, 4.0f, false, 30.0f},  // put back to the last drawn end
  };
  entity hero(string_hash("hero"), 0);
  g_game_state.hero = &hero;
  g_world.hero_point = vector3d(0, 0, 4);
  for (const row& r : rows) {
    beam b(string_hash("laser"), 0);
    place(b);
    listen(b);
    b.beam_flags = r.flags;
    // Stands for the length drawn by an earlier frame. The row without hero events expects the
    // impact point back at that end, 0 + 30 along z, though the ray itself is cut at 4.
    b.visible_length = 30.0f;
    g_world.hero_hit = true;
    g_events.clear();
    b.frame_advance(0.0f);
    EXPECT_FLOAT_EQ(b.get_length(), r.length) << r.flags;
    EXPECT_EQ(g_events, r.event ? std::vector<std::string>{"ENTER"} : std::vector<std::string>{}) << r.flags;
    EXPECT_FLOAT_EQ(b.impact_point.z, r.impact_z) << r.flags;
    if (r.flags & beam::flag_no_hero_events) {
      EXPECT_EQ(b.impact_normal.z, -1.0f);
    }
  }
}

TEST_F(Beam, ScrollingKeepsTheStartInOneTurnAndSurvivesBadNumbers) {
  const float inf = INFINITY;
  struct row {
    float speed, dt;
    int frames;
    float start, end;
  } rows[] = {
      {0.5f, 1.0f, 3, 0.5f, 1.5f},
      {-0.25f, 1.0f, 1, 0.75f, 1.75f},
      {1e9f, 1.0f, 1, 0.0f, 1.0f},  // far out: still a whole-number shift
      {inf, 1.0f, 1, 0.0f, 1.0f},
      {0.5f, NAN, 1, 0.0f, 1.0f},
  };
  // Start and end move together and are brought back by the same whole number. Three frames at 0.5
  // put the start at 1.5, drawn as 0.5 with the end at 1.5; one at -0.25 gives 0.75 and 1.75. At
  // 1e9 neighbouring floats are 64 apart, so the distance of 1 between start and end would be lost
  // in a plain sum, yet it has to survive. An infinite speed or a NaN time leaves 0 and 1.
  for (const row& r : rows) {
    beam b(string_hash("laser"), 0);
    place(b);
    // Scrolling does not need a ray: the coordinates advance even at length 0.
    b.max_length = 0.0f;
    b.texture_speed[0] = b.texture_speed[1] = r.speed;
    b.texture_scrolls = 1;
    for (int i = 0; i < r.frames; ++i) b.frame_advance(r.dt);
    EXPECT_FLOAT_EQ(b.texture_start[0], r.start) << r.speed;
    EXPECT_FLOAT_EQ(b.texture_end[0], r.end) << r.speed;
    EXPECT_FLOAT_EQ(b.texture_start[1], r.start) << r.speed;
    EXPECT_TRUE(std::isfinite(b.texture_end[1])) << r.speed;
  }
}

// Static, because the game state holds a pointer to it; each case rewrites the factors it uses.
world_clock& slow_clock() {
  static world_clock clock;
  return clock;
}

// The list's update hands each beam the frame time times its own factor: a
// beam with a time interface runs at that interface's rate, one without at
// the world's (at least 0.01), so two beams side by side scroll apart.
TEST_F(Beam, EachBeamScrollsByItsOwnTimeFactor) {
  const struct {
    const char* what;
    float world;    // each of three world factors; 0: no clock
    float own;      // the own interface's dilation (mode 1); 0: none
    float scrolled; // the start after one 0.2 s frame at speed 1
  } cases[] = {
      {"no clock", 0.0f, 0.0f, 0.2f},
      {"world at 0.5^3", 0.5f, 0.0f, 0.025f},
      {"world at 0.001 floored", 0.1f, 0.0f, 0.002f},
      {"own time at 0.25", 0.5f, 0.25f, 0.05f},
  };
  // The world's three factors multiply: 0.5 gives 0.125, and 0.2 s of that scrolls 0.025. A factor
  // of 0.1 gives 0.001, raised to 0.01, hence 0.002. The beam's own 0.25 replaces the world's
  // 0.125 instead of multiplying it, hence 0.05.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    slow_clock().factor_a = slow_clock().factor_c = slow_clock().factor_d = c.world;
    game_state_record context = g_game_state;
    context.clock = c.world > 0.0f ? &slow_clock() : nullptr;
    scoped_game_state clock{context};
    beam b(string_hash("laser"), 0);
    place(b);
    b.max_length = 0.0f;
    b.texture_speed[0] = 1.0f;
    b.texture_scrolls = 1;
    // A beam without its own factor must not be given an interface at all, since having one is
    // what turns it away from the world's factors.
    if (c.own > 0.0f) {
      auto* own = static_cast<time_interface*>(interface_table_get_or_create(
          &b, interface_type_time, []() -> generic_interface* { return new time_interface(); }));
      ASSERT_NE(own, nullptr);
      own->set_num(string_hash("TIME_MODE"), 1.0f, 0);
      own->dilation = c.own;
    }
    // The list update takes no beam, so this one has to be on the visible list to be reached.
    ASSERT_EQ(beam_visible_list(), &b);
    beam_list_frame_advance(0.2f);
    EXPECT_NEAR(b.texture_start[0], c.scrolled, 1e-6f);
  }
}

TEST_F(Beam, PointToPointTurnsTheZAxisOntoTheLine) {
  struct row {
    vector3d d;
  } rows[] = {
      {vector3d(0, 0, 5)},
      {vector3d(0, 0, -5)},
      {vector3d(3, 0, 4)},
      {vector3d(0, -2, 0)},
      {vector3d(1e-25f, 0, -1)},  // within 1e-6 of −z: the exact half turn, no axis to normalise
      {vector3d(0, 1e-25f, 1)},
      {vector3d(3e-7f, 0, -1)},
  };
  for (const row& r : rows) {
    beam b(string_hash("laser"), 0);
    place(b);
    // Set beforehand so that the check below can see the call clear it.
    b.beam_flags = beam::flag_evaluated;
    const vector3d a(1, 2, 3);
    const vector3d to(a.x + r.d.x, a.y + r.d.y, a.z + r.d.z);
    b.set_point_to_point(a, to);
    // Brings world_po up to date with the new placement before its axes are read.
    b.update_world_transform();
    // For the offset (3, 0, 4) this is 5, and the z axis has to come out as (0.6, 0, 0.8).
    const float len = std::sqrt(r.d.x * r.d.x + r.d.y * r.d.y + r.d.z * r.d.z);
    EXPECT_FLOAT_EQ(b.max_length, len);
    EXPECT_EQ(b.beam_flags & beam::flag_evaluated, 0u);
    const vector3d z = po_axis(*b.world_po, 2);
    EXPECT_NEAR(z.x, r.d.x / len, 1e-5f) << r.d.x << " " << r.d.y << " " << r.d.z;
    EXPECT_NEAR(z.y, r.d.y / len, 1e-5f) << r.d.x << " " << r.d.y << " " << r.d.z;
    EXPECT_NEAR(z.z, r.d.z / len, 1e-5f) << r.d.x << " " << r.d.y << " " << r.d.z;
    // A rotation, not a mirror: x × y is z.
    const vector3d x = po_axis(*b.world_po, 0), y = po_axis(*b.world_po, 1);
    EXPECT_NEAR(x.y * y.z - x.z * y.y, z.x, 1e-5f) << r.d.x << " " << r.d.z;
    EXPECT_NEAR(x.z * y.x - x.x * y.z, z.y, 1e-5f) << r.d.x << " " << r.d.z;
    EXPECT_NEAR(x.x * y.y - x.y * y.x, z.z, 1e-5f) << r.d.x << " " << r.d.z;
    const vector3d at = po_position(*b.world_po);
    EXPECT_FLOAT_EQ(at.x, 1.0f);
    EXPECT_FLOAT_EQ(at.z, 3.0f);
  }
}

TEST_F(Beam, PointToPointOfEqualPointsOnlySetsTheLengthAndAsksForNewChecks) {
  beam b(string_hash("laser"), 0);
  matrix4x4 po;
  matrix4x4_from_vectors(po, vector3d(0, 0, -1), vector3d(0, 1, 0), vector3d(1, 0, 0), vector3d(4, 5, 6));
  b.set_abs_po(po);
  // The 1 is flag_evaluated, which the call must clear; the clipping switch beside it must
  // survive.
  b.beam_flags = 1u | beam::flag_no_clip_at_world;
  b.near_distance = 2.0f;
  b.set_point_to_point(vector3d(1, 1, 1), vector3d(1, 1, 1));
  EXPECT_EQ(b.max_length, 0.0f);
  EXPECT_EQ(b.near_distance, 0.0f);
  EXPECT_EQ(b.beam_flags, beam::flag_no_clip_at_world);
  // Where and how it lay before: no direction to turn onto.
  vector3d at;
  b.get_abs_position(at);
  EXPECT_EQ(at.x, 4.0f);
  // The x part of the z axis row, still facing along world x as placed above.
  EXPECT_EQ(b.world_po->m[2][0], 1.0f);
}

class BeamDraw : public Beam {
 protected:
  void SetUp() override {
    Beam::SetUp();
    buffers_.make();
    ngl_reset_frame();
    camera_globals_reset();
  }
  // Undoes SetUp in reverse: the frame is emptied before its buffers are released, and the base
  // fixture goes last.
  void TearDown() override {
    ngl_reset_frame();
    buffers_.release();
    Beam::TearDown();
  }
  // render takes no camera argument but reads this global, so it has to be set before each draw.
  static void camera_at(const vector3d& p) {
    g_world_view.camera.set_identity();
    g_world_view.camera.m[3][0] = p.x;
    g_world_view.camera.m[3][1] = p.y;
    g_world_view.camera.m[3][2] = p.z;
  }
  const std::vector<ngl_mesh_add>& meshes() const { return ngl_current_frame().meshes; }
  ngl_dynamic_buffers buffers_;
};

TEST_F(BeamDraw, TheStripIsSixVerticesInHundredthsJoinedByRepeatedIndices) {
  beam b(string_hash("laser"), 0);
  place(b, vector3d(7, 8, 9));
  b.thickness = 0.2f;
  b.visible_length = 10.0f;
  b.start_colour = color32(255, 0, 0, 128);
  b.end_colour = color32(0, 0, 255, 64);
  b.texture_start[0] = 0.25f;
  b.texture_end[0] = 0.75f;
  b.additive = 1;
  // The side is at right angles to both the ray and the direction to the camera. Half of the
  // thickness 0.2 is 0.1, which makes the -10 and 10 below.
  camera_at(vector3d(12, 8, 9));  // along the beam's x: the strip's side runs along y
  b.render(1.0f);
  ASSERT_EQ(meshes().size(), 1u);
  const ngl_mesh_add& add = meshes()[0];
  nglMeshSection* s = add.mesh->sections[0].section;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->primitive_type, 5u);
  uint32_t red, blue;
  std::memcpy(&red, &b.start_colour, 4);
  std::memcpy(&blue, &b.end_colour, 4);
  // Positions are relative to the beam, in hundredths, so the far end at 10 units is 1000. Texture
  // coordinates are in 1024ths: 0.25 is 256 and 0.75 is 768. The near end carries the start
  // colour, the far end the end colour.
  const ngl_vertex16 n_minus{0, -10, 0, 0, red, 256, 0}, n_plus{0, 10, 0, 0, red, 768, 0};
  const ngl_vertex16 f_plus{0, 10, 1000, 0, blue, 768, 1024}, f_minus{0, -10, 1000, 0, blue, 256, 1024};
  const ngl_vertex16 want[6] = {n_minus, n_plus, f_plus, n_minus, f_minus, f_plus};
  const std::vector<ngl_vertex16> got = ngl_section_vertices<ngl_vertex16>(s);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(std::memcmp(got.data(), want, sizeof want), 0);
  // The byte comparison above covers the whole vertex; this loop names the one that differs.
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(got[i].x == want[i].x && got[i].y == want[i].y && got[i].z == want[i].z && got[i].u == want[i].u &&
                got[i].v == want[i].v)
        << "vertex " << i << ": " << got[i].x << " " << got[i].y << " " << got[i].z << " " << got[i].u << " "
        << got[i].v;
  // Repeating 2 and 3 joins two separate triangles in one strip. The four triangles in between,
  // such as 1 2 2 and 2 3 3, have no area, which leaves 0 1 2 and 3 4 5.
  EXPECT_EQ(ngl_section_indices(s), (std::vector<uint16_t>{0, 1, 2, 2, 3, 3, 4, 5}));
  const auto* drawn = reinterpret_cast<const pcuv_material*>(add.mesh->sections[0].section->material);
  ASSERT_NE(drawn, nullptr);
  EXPECT_NE(drawn, b.material) << "a copy for the frame";
  EXPECT_EQ(drawn->words[0], 0x2c10000u);
  EXPECT_EQ(drawn->words[1], 5u);
  // The beam's world position travels in the transform, which is why the vertices can stay small.
  EXPECT_EQ(add.transform.m[3][0], 7.0f);
  EXPECT_EQ(add.transform.m[3][3], 1.0f);
}

TEST_F(BeamDraw, AFarEndBeyondSixteenBitsIsClampedAndVIsShiftedIntoRange) {
  beam b(string_hash("laser"), 0);
  place(b);
  // 400 units would be 40000 hundredths, more than the 32767 a signed 16-bit coordinate holds.
  b.max_length = b.visible_length = 400.0f;
  b.texture_start[1] = 40.0f;  // a whole 40 turns off: drawn as 0 to 1
  b.texture_end[1] = 41.0f;
  camera_at(vector3d(5, 0, 0));
  b.render(1.0f);
  ASSERT_EQ(meshes().size(), 1u);
  const std::vector<ngl_vertex16> got = ngl_section_vertices<ngl_vertex16>(meshes()[0].mesh->sections[0].section);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[2].z, 32767) << "327.67 units in hundredths";
  EXPECT_EQ(got[4].z, 32767);
  // Unshifted, 40 turns would be 40 × 1024 = 40960. Taking the whole 40 off both ends gives 0 and
  // 1024 and keeps the span of one turn.
  EXPECT_EQ(got[0].v, 0);
  EXPECT_EQ(got[2].v, 1024);
}

TEST_F(BeamDraw, NothingIsDrawnEndOnOrWithoutLength) {
  struct row {
    vector3d camera;
    float visible;
    float near;
  } rows[] = {
      {vector3d(0, 0, -5), 10.0f, 0.0f},  // on the axis
      {vector3d(5, 0, 0), 0.0f, 0.0f},
      {vector3d(5, 0, 0), 3.0f, 3.0f},
  };
  // Seen from its own axis the ray has no sideways direction to widen along. In the last row the
  // near distance equals the visible length, so nothing is left between them.
  for (const row& r : rows) {
    beam b(string_hash("laser"), 0);
    place(b);
    b.visible_length = r.visible;
    b.near_distance = r.near;
    camera_at(r.camera);
    b.render(1.0f);
    EXPECT_TRUE(meshes().empty()) << r.visible;
  }
}

TEST_F(Beam, MarkRegionsWalksOnlyIntoConnectedRegionsTheBeamReaches) {
  std::vector<uint8_t> bytes = district_grid(3, 1, 100, 40, "m").build();
  district_graph g;
  ASSERT_TRUE(district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), g, "test"));
  region_table table(g);
  set_world_region_table(&table);
  beam b(string_hash("laser"), 0);
  place(b, vector3d(95, 10, 50));
  // The centre lies at (95, 10, 60), so the sphere spans x from 85 to 105: past the first cell's
  // edge at 100, well short of the third cell at 200.
  b.visible_length = 20.0f;  // a sphere of radius 10: into the middle cell, not the far one
  // Has to come before the walk, which takes a region already carrying the current stamp as
  // visited.
  ++region_query_stamp;
  b.mark_regions(table.regions[0], 1);
  EXPECT_EQ(table.regions[0]->query_stamp, region_query_stamp);
  EXPECT_EQ(table.regions[1]->query_stamp, region_query_stamp);
  EXPECT_NE(table.regions[2]->query_stamp, region_query_stamp);
  // The table is a local of this test, so the global pointer to it must be dropped before it goes.
  set_world_region_table(nullptr);
}

}  // namespace
