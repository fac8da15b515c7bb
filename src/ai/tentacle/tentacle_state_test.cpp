/*
 * Exercises a tentacle from construction or loading through blending, engines, line shapes,
 * dangling, collision and render settings. Tests about loaded records go through loaded_tentacle,
 * which builds a live tentacle inside a written image; others make a tentacle_state directly and
 * set its public fields. Time moves by hand-picked steps given to frame_advance() or the frame
 * pass, so expected blends and frame counts can be worked out on paper. Tentacles join one shared
 * list, which listed() walks, and counting_engine shows which engine ran in a frame.
 */
#include "ai/tentacle/tentacle_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>

#include "ai/tentacle/engines/ai_tentacle_engine.h"
#include "entity/model/entity_test_support.h"
#include "entity/polytube/polytube.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/physics_data/tentacle_writer.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

// The tolerance applies to each component on its own, not to the distance between the points. The
// collision tests pass a wider one because their results add up several rounded steps.
void expect_near(const vector3d& got, const vector3d& want, float tolerance = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

// Compares addresses and never reads through t, so a test may ask about a tentacle that has
// already been destroyed.
bool listed(const tentacle_state* t) {
  for (const tentacle_state* q = tentacles().head; q != nullptr; q = q->list_next)
    if (q == t) return true;
  return false;
}

// An engine that counts its frames and finishes when told to.
class counting_engine : public ai_tentacle_engine {
 public:
  int32_t get_kind() const override { return 1; }
  // The return value decides the engine's life: true makes the tentacle drop it during that
  // advance, false keeps it for the next one.
  bool update(float, bool) override {
    ++frames;
    return finish;
  }
  int frames = 0;
  bool finish = false;
};

// A loaded tentacle: the writer's image in a 16-aligned block, fixed up in
// place. clear() is the teardown of such a record.
struct loaded_tentacle {
  explicit loaded_tentacle(const tentacle_image& image) : block(write_tentacle_image(image)) {
    // The tentacle lives at the start of the block, and its stream begins straight after the
    // struct, which is why mash_info gets the address and size less sizeof(tentacle_state). The
    // block owns this memory, so t must never be deleted.
    t = new (block.data()) tentacle_state(tentacle_state::in_place_t{});
    mash_info info(2, block.data() + sizeof(tentacle_state), block.size() - sizeof(tentacle_state), false);
    t->unmash(info, nullptr, 0);
    // Taken before post_unmash(), so it reports on reading the stream alone. A test has to check
    // it before trusting the fields.
    ok = info.ok();
    t->post_unmash();
  }
  // The body runs before the members are destroyed, so clear() still finds the block in place. The
  // tentacle's own destructor is not called.
  ~loaded_tentacle() { t->clear(); }
  fixture_buffer block;
  tentacle_state* t;
  bool ok = false;
};

class TentacleState : public entity_test::world_fixture {};

TEST_F(TentacleState, AFreshTentacleHasItsDefaultsAndIsListedUntilDestroyed) {
  // An older tentacle gives the second one a known neighbour, so both linking in and unlinking at
  // the tail can be checked by address.
  auto first = std::make_unique<tentacle_state>();
  auto t = std::make_unique<tentacle_state>();
  EXPECT_EQ(t->flags, 0x80000424u);
  ASSERT_NE(t->style, nullptr);
  EXPECT_FLOAT_EQ(t->style->radius, 0.05f);
  EXPECT_EQ(t->style->segments, 5u);
  EXPECT_FLOAT_EQ(t->blend_rate, 1.0f);
  EXPECT_FLOAT_EQ(t->transition_duration, -1.0f);
  EXPECT_FLOAT_EQ(t->rest_length, 1.0f);
  EXPECT_FLOAT_EQ(t->end_orientation.w, 1.0f);
  EXPECT_EQ(t->strand_style_a, 4u);
  EXPECT_EQ(tentacles().tail, t.get()) << "appended at the tail";
  EXPECT_EQ(t->list_prev, first.get());
  // The address is kept because t is null after reset(), and the list must be searched for the old
  // tentacle.
  tentacle_state* raw = t.get();
  t.reset();
  EXPECT_FALSE(listed(raw));
  EXPECT_EQ(tentacles().tail, first.get());
}

TEST_F(TentacleState, LoadedImagesReadTheirStreamAndStyleMarker) {
  const struct {
    bool with_style;
    const char* material;
  } cases[] = {{false, ""}, {true, "web_mat"}, {true, ""}};
  for (const auto& c : cases) {
    tentacle_image image;
    // Both bits of 0x80000001 are set in the image, so the check after loading would notice if
    // either one survived.
    image.flags = 0x80000425u | tentacle_state::flag_write_bones;
    image.saved_points = {{1, 2, 3}, {4, 5, 6}};
    image.member_indices = {3, 4};
    image.points = {{0, 1, 0}, {0, 2, 0}};
    // Two members need 2 + 2 = 4 matrices, so this is just enough for bones_writable() to hold
    // below.
    image.bone_matrix_count = 4;
    image.strand_count = 2;
    image.with_style = c.with_style;
    image.material = c.material;
    loaded_tentacle l(image);
    tentacle_state& t = *l.t;
    ASSERT_TRUE(l.ok) << c.material;
    EXPECT_EQ(t.flags & 0x80000001u, 0u) << "dangling and run-time bits cleared on load";
    EXPECT_NE(t.flags & tentacle_state::flag_write_bones, 0u);
    // Stops the test here on a wrong count, since the next lines index into the lists.
    ASSERT_EQ(t.points.count, 2u);
    expect_near(t.points[1], vector3d(0, 2, 0));
    EXPECT_EQ(t.member_indices[1], 4u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t.bone_matrices.data) % 16, 0u);
    EXPECT_FLOAT_EQ(t.bone_matrices[3].m[3][3], 1.0f);
    ASSERT_EQ(t.strands.count, 2u);
    EXPECT_EQ(t.strands.data[1]->bytes[171], 1u);
    EXPECT_TRUE(t.bones_writable());
    EXPECT_TRUE(listed(&t));
    if (!c.with_style) {
      EXPECT_EQ(t.style, nullptr);
    } else {
      ASSERT_NE(t.style, nullptr);
      EXPECT_STREQ(t.style->material.c_str(), c.material);
      EXPECT_FLOAT_EQ(t.style->tiles_stretched, 2.0f);
    }
  }
}

// Loaded counts that disagree are reported once; everything then runs over
// what they agree on, and bone writes stay off without members + 2 matrices.
TEST_F(TentacleState, DisagreeingLoadedCountsAreReportedAndBounded) {
  // Each row runs over the smaller of members and points, and needs members + 2 matrices for bone
  // writes. For 3/2/5 that is 2 used points with enough matrices, but one report for the mismatch.
  // For 3/3/4 the lists agree on 3, yet 3 + 2 = 5 matrices are wanted and 4 are there, so writing
  // is off.
  const struct {
    uint32_t members, points, bones;
    uint32_t used;
    bool writable;
    size_t reports;
  } cases[] = {
      {3, 3, 5, 3, true, 0}, {3, 2, 5, 2, true, 1}, {3, 3, 4, 3, false, 1}, {2, 4, 4, 2, true, 1},
  };
  for (const auto& c : cases) {
    tentacle_image image;
    image.flags = 0x4 | tentacle_state::flag_write_bones;
    for (uint32_t i = 0; i < c.members; ++i) image.member_indices.push_back(static_cast<uint16_t>(i));
    for (uint32_t i = 0; i < c.points; ++i) {
      image.points.push_back({0.0f, static_cast<float>(i), 0.0f});
      // There are as many saved points as points, so a report can only come from the counts in the
      // table.
      image.saved_points.push_back({0.0f, 0.0f, 0.0f});
    }
    image.bone_matrix_count = c.bones;
    // Must exist before the tentacle is loaded, because the reports counted below are made during
    // the load.
    debug_capture capture;
    loaded_tentacle l(image);
    EXPECT_EQ(capture.messages(), c.reports) << c.members << "/" << c.points << "/" << c.bones;
    EXPECT_EQ(l.t->member_count(), c.used);
    EXPECT_EQ(l.t->bones_writable(), c.writable);
    l.t->code_blend = 1.0f;
    l.t->render_update(true);  // no tube, no owner: reads and writes stay in bounds
  }
}

TEST_F(TentacleState, ClearGivesBackOnlyWhatGrewOutOfTheLoadedBlock) {
  tentacle_image image;
  image.points = {{0, 1, 0}};
  image.saved_points = {{0, 1, 0}};
  image.with_style = true;
  image.material = "rope";
  loaded_tentacle l(image);
  tentacle_state& t = *l.t;
  EXPECT_TRUE(t.points.lies_in_place(t.points.data));
  // One loaded point has to become ten, which no longer fits the block, so the list moves to
  // memory of its own. The point that was there moves along with it, and capacity goes to 16, the
  // next multiple of 8 above 10.
  t.setup_points(10, nullptr, nullptr);
  EXPECT_EQ(t.points.count, 10u);
  EXPECT_EQ(t.points.capacity, 16u) << "grown in steps of 8";
  EXPECT_FALSE(t.points.lies_in_place(t.points.data));
  expect_near(t.points[0], vector3d(0, 1, 0));
  t.setup_points(4, nullptr, nullptr);
  EXPECT_EQ(t.points.count, 10u) << "never shrinks";
  // After this the list pointers are null and the counts zero, which is what lets clear() run
  // again: once more below, and a third time when l is destroyed.
  t.clear();
  EXPECT_EQ(t.points.data, nullptr);
  EXPECT_EQ(t.saved_points.count, 0u);
  EXPECT_EQ(t.style, nullptr);
  EXPECT_FALSE(listed(&t));
  t.clear();  // a second teardown finds nothing to give back
}

TEST_F(TentacleState, CodeBlendJumpsOrMovesAndStartsTransitions) {
  tentacle_state t;
  t.setup_points(2, nullptr, nullptr);
  // Time 0 sets the blend at once and leaves a rate of 0. The transition it starts is already
  // complete, with fraction 1 and duration 0, and lasts until the next advance puts the duration
  // back to -1, the value for no transition.
  t.set_code_blend(0.6f, 0.0f);
  EXPECT_FLOAT_EQ(t.code_blend, 0.6f);
  EXPECT_FLOAT_EQ(t.blend_rate, 0.0f);
  EXPECT_FLOAT_EQ(t.transition_fraction, 1.0f) << "a transition of time 0";
  EXPECT_FLOAT_EQ(t.transition_duration, 0.0f);
  t.frame_advance(0.016f);
  EXPECT_FLOAT_EQ(t.transition_duration, -1.0f) << "ended at the next advance";

  // Moved just before the call, so finding this value in saved_points proves that the snapshot is
  // taken when the transition starts.
  t.points[0] = vector3d(1, 0, 0);
  // From 0.6 to 1.0 in 0.5 gives a rate of 0.4 / 0.5 = 0.8. After 0.25 the blend is 0.6 + 0.8 *
  // 0.25 = 0.8 and the transition is at 0.25 / 0.5 = 0.5. A further 0.5 would reach 0.8 + 0.4 =
  // 1.2, so the blend stops at the target 1.0.
  t.set_code_blend(1.0f, 0.5f);
  EXPECT_FLOAT_EQ(t.blend_rate, 0.8f);
  EXPECT_FLOAT_EQ(t.transition_fraction, 0.0f);
  expect_near(t.saved_points[0], vector3d(1, 0, 0));
  t.frame_advance(0.25f);
  EXPECT_FLOAT_EQ(t.code_blend, 0.8f);
  EXPECT_FLOAT_EQ(t.transition_fraction, 0.5f);
  t.frame_advance(0.5f);
  EXPECT_FLOAT_EQ(t.code_blend, 1.0f) << "never past the target";

  tentacle_state zero;
  zero.set_code_blend(2.0f, 0.5f);
  EXPECT_FLOAT_EQ(zero.blend_target, 1.0f) << "clamped";
  EXPECT_FLOAT_EQ(zero.transition_duration, -1.0f) << "no transition from blend 0";
}

TEST_F(TentacleState, CurvedLinesDipSymmetricallyAndFallBackToTheStraightLine) {
  tentacle_state straight, curved;
  for (tentacle_state* t : {&straight, &curved}) {
    t->setup_points(4, nullptr, nullptr);
    t->set_anchor_point(vector3d(0, 5, 0));
  }
  const vector3d target(10, 5, 0);
  straight.create_line(target);
  // The length asked for equals the distance between the ends, so there is no slack to hang and
  // the points must match the straight line exactly. Four points split the 10 units into five
  // steps of 2, which puts the first at x = 2.
  curved.create_curved_line(target, 10.0f);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(curved.points[i].y, straight.points[i].y) << i;
  expect_near(straight.points[0], vector3d(2, 5, 0));
  expect_near(straight.end_position, target);

  curved.create_curved_line(target, 12.0f);
  // depth = sqrt(36 - 25); half = 2.5 keeps an even count symmetric.
  const float depth = std::sqrt(11.0f);
  EXPECT_FLOAT_EQ(curved.points[0].y, curved.points[3].y);
  EXPECT_FLOAT_EQ(curved.points[1].y, curved.points[2].y);
  // The points sit at x = 2, 4, 6 and 8, or -0.6, -0.2, 0.2 and 0.6 of the half distance from the
  // middle. The dip is (1 - u * u) * depth with depth about 3.317, so the outer points hang 2.123
  // below the ends, at y = 2.877, and the inner ones 3.184, at y = 1.816.
  EXPECT_NEAR(curved.points[0].y, 5.0f - (1.0f - 0.6f * 0.6f) * depth, 1e-5f);
  EXPECT_NEAR(curved.points[1].y, 5.0f - (1.0f - 0.2f * 0.2f) * depth, 1e-5f);
  EXPECT_FLOAT_EQ(curved.points[2].x, 6.0f);
}

TEST_F(TentacleState, OnlyTheNewestEngineRunsAndTheOneBelowResumes) {
  tentacle_state t;
  auto* first = new counting_engine();
  auto* second = new counting_engine();
  // The tentacle takes the engines over with add_engine(); the test never deletes them. The ids
  // returned here are what find_engine() and kill_engine() take.
  const uint32_t a = t.add_engine(first);
  const uint32_t b = t.add_engine(second);
  EXPECT_NE(a, b);
  EXPECT_EQ(first->tentacle, &t);
  t.frame_advance(0.1f);
  EXPECT_EQ(first->frames, 0);
  EXPECT_EQ(second->frames, 1);
  // The second engine ends within the next advance. The first one then has a count of 1 after two
  // more advances, so it does not also run in the frame in which the engine above it finishes.
  second->finish = true;
  t.frame_advance(0.1f);
  EXPECT_EQ(t.find_engine(b), nullptr);
  EXPECT_EQ(t.engine_count(), 1u);
  t.frame_advance(0.1f);
  EXPECT_EQ(first->frames, 1);
  // An id whose engine has already gone is refused, not treated as an error.
  EXPECT_FALSE(t.kill_engine(b));
  EXPECT_TRUE(t.kill_engine(a));
  EXPECT_EQ(t.engines.head, nullptr);
  EXPECT_EQ(t.engines.tail, nullptr);
}

TEST_F(TentacleState, DanglingTakesRestLengthPlusOneAndStopsByItsEngine) {
  tentacle_state t;
  t.setup_points(3, nullptr, nullptr);
  t.rest_length = 2.0f;
  // Stopping a tentacle that does not dangle changes nothing and says so by returning false.
  EXPECT_FALSE(t.stop_dangle(0.0f));
  // Length 0 asks for the tentacle's own length, 2 + 1 = 3. The later start with 5 is taken as
  // given and goes to the engine already running, so d stays valid and no second engine is stacked
  // on it.
  t.start_dangle(0.0f, vector3d(0, -9.8f, 0));
  ASSERT_TRUE(t.is_dangling());
  ai_tentacle_dangle* d = t.get_dangle_engine();
  ASSERT_NE(d, nullptr);
  EXPECT_NEAR(d->get_length(), 3.0f, 1e-5f);
  EXPECT_NE(t.flags & tentacle_state::flag_dangling, 0u);
  EXPECT_FLOAT_EQ(t.code_blend, 1.0f);
  t.start_dangle(5.0f, vector3d(0, -9.8f, 0));
  EXPECT_EQ(t.engine_count(), 1u) << "only the length changes";
  EXPECT_NEAR(d->get_length(), 5.0f, 1e-5f);
  // The engine and the flag go at once, while the blend is released over the time given: 1 / 0.5 =
  // 2 per unit of time.
  EXPECT_TRUE(t.stop_dangle(0.5f));
  EXPECT_FALSE(t.is_dangling());
  EXPECT_EQ(t.engine_count(), 0u);
  EXPECT_EQ(t.flags & tentacle_state::flag_dangling, 0u);
  EXPECT_FLOAT_EQ(t.blend_rate, 2.0f);
}

TEST_F(TentacleState, ATentacleWhoseTubeHasNoRegionIsNotAdvanced) {
  // Declared before the tentacle, so it is destroyed after it and the attached pointer stays good
  // for the tentacle's whole life.
  polytube tube(string_hash("tube"), 0u);
  for (int i = 0; i < 4; ++i) tube.add_control_pt(vector3d(0.0f, static_cast<float>(i), 0.0f));
  tentacle_state t;
  t.attach_polytube(&tube);
  // The tube's first and last control points are the ends, so four of them leave 4 - 2 = 2 points,
  // and points[1] is the control point at y = 2.
  EXPECT_EQ(t.points.count, 2u);
  EXPECT_NE(t.flags & tentacle_state::flag_external_tube, 0u);
  expect_near(t.points[1], vector3d(0, 2, 0));
  auto* e = new counting_engine();
  t.add_engine(e);
  t.frame_advance(0.1f);
  EXPECT_EQ(e->frames, 0);
  test_district r;
  // Putting the tube into a district gives it the region it lacked; the same advance now reaches
  // the engine.
  entity_test::add_entity(&r, &tube);
  t.frame_advance(0.1f);
  EXPECT_EQ(e->frames, 1);
  // The district is destroyed before the tube, so the two are separated while both still exist.
  entity_test::remove_entity(&r, &tube);
}

// With an end entity the end follows it at blend 0 and the coded end at 1;
// a running transition starts the coded end from its snapshot.
TEST_F(TentacleState, TheEndBlendsBetweenItsEntityAndTheCodedEnd) {
  entity end(string_hash("end"), 0u);
  end.set_abs_position(vector3d(0, 10, 0));
  tentacle_state t;
  t.end_entity = &end;
  t.set_end_position(vector3d(0, 0, 0));
  const struct {
    float blend;
    float y;
  } cases[] = {{0.0f, 10.0f}, {0.25f, 7.5f}, {1.0f, 0.0f}};
  // The entity is at y = 10 and the coded end at 0, so blend 0.25 gives 10 * 0.75 = 7.5. Row 3 of
  // the matrix holds the position, so both calls must agree at every blend.
  for (const auto& c : cases) {
    t.code_blend = c.blend;
    EXPECT_FLOAT_EQ(t.get_end_target().y, c.y) << c.blend;
    EXPECT_FLOAT_EQ(t.compute_end_matrix().m[3][1], c.y) << c.blend;
  }
  // Halfway through the transition the coded end is 4 + (0 - 4) * 0.5 = 2, and blend 1 shows it
  // without any share of the entity.
  t.saved_end_position = vector3d(0, 4, 0);
  t.transition_duration = 1.0f;
  t.transition_fraction = 0.5f;
  t.code_blend = 1.0f;
  EXPECT_FLOAT_EQ(t.get_end_target().y, 2.0f);
  t.end_entity = nullptr;
}

TEST_F(TentacleState, ReverseSwapsTheEndsAndTheLists) {
  tentacle_state t;
  t.setup_points(3, nullptr, nullptr);
  t.set_anchor_point(vector3d(0, 0, 0));
  t.set_end_position(vector3d(0, 4, 0));
  // Heights 1, 2, 3 between ends at 0 and 4 become 3, 2, 1, so the list still runs from the
  // anchor, now at 4, to the end, now at 0. The middle point keeps its place.
  for (uint32_t i = 0; i < 3; ++i) t.points[i] = vector3d(0.0f, static_cast<float>(i + 1), 0.0f);
  t.reverse();
  expect_near(t.anchor, vector3d(0, 4, 0));
  expect_near(t.end_position, vector3d(0, 0, 0));
  expect_near(t.points[0], vector3d(0, 3, 0));
  expect_near(t.points[2], vector3d(0, 1, 0));
  expect_near(t.saved_end_position, vector3d(0, 0, 0));
}

TEST_F(TentacleState, TheFramePassSkipsTentaclesTheirOwnersAdvance) {
  tentacle_state own, tied;
  tied.flags |= tentacle_state::flag_no_frame_pass;
  auto* a = new counting_engine();
  auto* b = new counting_engine();
  own.add_engine(a);
  tied.add_engine(b);
  // Neither tentacle is handed to the pass; it has to find both by itself and leave out the
  // flagged one.
  tentacle_frame_pass(0.1f);
  EXPECT_EQ(a->frames, 1);
  EXPECT_EQ(b->frames, 0);
}

TEST_F(TentacleState, ACollidingPointRestsOnTheSurfaceAndSlidesOn) {
  // The grid outlives a single test, so it is emptied to leave the floor built here as the thing
  // to hit.
  the_entity_grid().clear();
  // A floor whose top is y = 0.
  static_world_test::loaded_world world({static_world_test::box_leaf(vector3d(-20, -1, -20), vector3d(20, 0, 20))},
                                        60.0f);
  ASSERT_TRUE(world.ok());
  tentacle_state t;
  // The segment falls 2 over a run of 2, so it meets the floor halfway. It is 2.828 long, which
  // leaves 1.414 to slide along x and ends at x = 2.414, beyond the x = 2 of the point asked for.
  const vector3d from(0, 1, 0), to(2, -1, 0);
  // Hit at (1, 0, 0), pushed up by 0.1 (the radius 0.05 raised), then the
  // rest of the segment (its length less the part before the hit) slides.
  expect_near(t.collide_point(from, to), vector3d(1.0f + std::sqrt(2.0f), 0.1f, 0.0f), 1e-3f);
  // No hit, and collide off: the point as given.
  expect_near(t.collide_point(from, vector3d(2, 0.5f, 0)), vector3d(2, 0.5f, 0));
  // Colliding is on in a new tentacle, as the calls above rely on. Without the flag the segment
  // that hit before goes straight through the floor.
  t.flags &= ~tentacle_state::flag_collide;
  expect_near(t.collide_point(from, to), to);
}

TEST_F(TentacleState, ASecondHitOnTheSameSurfaceKeepsThePreviousCourse) {
  the_entity_grid().clear();
  static_world_test::loaded_world world({static_world_test::box_leaf(vector3d(-20, -1, -20), vector3d(20, 0, 20))},
                                        60.0f);
  ASSERT_TRUE(world.ok());
  tentacle_state t;
  // The first segment lands on the floor heading +x; the second comes down
  // heading +z. Walked on, it keeps sliding +x; on its own, it slides +z.
  const vector3d a(0, 1, 0);
  // Carries the last hit from one segment to the next: collide_segment() reads it as the previous
  // contact and overwrites it with its own.
  tentacle_state::segment_contact walk;
  // The end point is passed by reference and moved by the collision, so after the call this is the
  // resting point, about (2.414, 0.1, 0), and the second segment starts there.
  vector3d first(2, -1, 0);
  t.collide_segment(a, first, walk);
  ASSERT_TRUE(walk.hit);
  expect_near(walk.normal, vector3d(0, 1, 0), 1e-4f);
  const vector3d end(first.x, -1.0f, 2.0f);
  // The second segment drops from 0.1 to -1, 1.1 in all, and crosses y = 0 after 0.1 / 1.1 of its
  // way, at z = 0.182. Its length is 2.282, so 2.075 is left to slide: walked on it ends at x =
  // 4.489, on its own at z = 2.257.
  const vector3d h(first.x, 0.0f, 0.1f / 1.1f * 2.0f);  // where the second segment meets the floor
  const float rest = vector3d_distance(first, end) - vector3d_distance(first, h);

  vector3d walked = end;
  t.collide_segment(first, walked, walk);
  EXPECT_TRUE(walk.hit);
  expect_near(walked, vector3d(h.x + rest, 0.1f, h.z), 1e-3f);

  // An empty contact means there is no earlier course to keep, so the slide follows this segment's
  // own heading.
  tentacle_state::segment_contact fresh;
  vector3d alone = end;
  t.collide_segment(first, alone, fresh);
  expect_near(alone, vector3d(h.x, 0.1f, h.z + rest), 1e-3f);

  // A wall after the floor disagrees with it: its own slide.
  tentacle_state::segment_contact floor_hit;
  floor_hit.hit = true;
  floor_hit.normal = vector3d(1, 0, 0);
  floor_hit.direction = vector3d(0, 0, 1);
  vector3d disagreeing = end;
  t.collide_segment(first, disagreeing, floor_hit);
  expect_near(disagreeing, alone, 1e-4f);

  // A miss clears the flag and leaves the end where it was.
  vector3d above(5, 0.5f, 0);
  // walk still holds the hit from above, so a false flag afterwards can only come from this miss.
  t.collide_segment(first, above, walk);
  EXPECT_FALSE(walk.hit);
  expect_near(above, vector3d(5, 0.5f, 0));
}

// A segment frame turns its z axis onto the target by the smallest turn
// from the reference, keeps its position, and copies the reference when
// the target is on it or straight ahead; straight behind looks back.
TEST(TentacleFacePoint, TurnsTheSegmentFrameOntoTheTarget) {
  matrix4x4 reference;
  reference.set_identity();
  // About 0.7071, the components of a unit vector halfway between two axes.
  const float r = std::sqrt(0.5f);
  const struct {
    vector3d target;
    vector3d z, y;
  } cases[] = {
      {{1, 0, 1}, {r, 0, r}, {0, 1, 0}},           // a quarter turn about y: y stays
      {{0, 1, 1}, {0, r, r}, {0, r, -r}},          // up and ahead: y tips back
      {{0, 0, -5}, {0, 0, -1}, {0, 1, 0}},         // straight behind: looks back, y up
      {{0.001f, 0, 10}, {0, 0, 1}, {0, 1, 0}},     // straight ahead: the reference
      {{0.005f, 0.002f, 0}, {0, 0, 1}, {0, 1, 0}}, // on the frame's own point
  };
  // The rows of a matrix are its x, y and z axes and its position. The straight-ahead row is a
  // real test of the copy: an actual turn would give z an x part of 0.0001, ten times the
  // tolerance. The last target is only 0.0054 from the frame, which counts as being on it.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target.x << " " << c.target.y << " " << c.target.z);
    matrix4x4 frame;
    frame.set_identity();
    frame.m[0][0] = 0.0f;  // a frame whose own rotation is nothing the answer keeps
    frame.m[3][0] = 0.0f;
    frame.m[3][1] = 0.0f;
    frame.m[3][2] = 0.0f;
    tentacle_frame_face_point(frame, reference, c.target);
    expect_near(vector3d(frame.m[2][0], frame.m[2][1], frame.m[2][2]), c.z, 1e-5f);
    expect_near(vector3d(frame.m[1][0], frame.m[1][1], frame.m[1][2]), c.y, 1e-5f);
    const vector3d x(frame.m[0][0], frame.m[0][1], frame.m[0][2]);
    EXPECT_NEAR(x.length(), 1.0f, 1e-5f);
    EXPECT_NEAR(vector3d_dot(x, c.z), 0.0f, 1e-5f);
    expect_near(vector3d(frame.m[3][0], frame.m[3][1], frame.m[3][2]), vector3d(0, 0, 0));
  }
  // Away from the origin the frame keeps its own position.
  matrix4x4 placed = reference;
  placed.m[3][0] = 5.0f;
  // The target is (1, 0, 1) from the frame's own position, so the answer is that of the first row
  // above. Measured from the reference, which is at the origin, the direction would be (6, 0, 1).
  tentacle_frame_face_point(placed, reference, vector3d(6, 0, 1));
  EXPECT_FLOAT_EQ(placed.m[3][0], 5.0f);
  expect_near(vector3d(placed.m[2][0], placed.m[2][1], placed.m[2][2]), vector3d(r, 0, r), 1e-5f);
}

TEST_F(TentacleState, RenderSettingsDressTheTubeFromTheTentacle) {
  tentacle_image image;
  image.flags = 0x80000425u;  // the tube flag among them
  image.points = {{0, 1, 0}, {0, 2, 0}};
  image.strand_count = 2;
  image.with_style = true;
  loaded_tentacle l(image);
  ASSERT_TRUE(l.ok);
  tentacle_state& t = *l.t;
  ASSERT_NE(t.style, nullptr);
  // Changed after loading, so the values found on the tube must come from the tentacle as it is
  // now.
  t.style->radius = 0.25f;
  t.strand_style_a = 3;
  t.strand_style_b = 5;
  polytube tube(string_hash("dressed"), 0u);
  for (int i = 0; i < 4; ++i) tube.add_control_pt(vector3d(0, static_cast<float>(i), 0));

  // A negative radius asks for the style's own, 0.25 here.
  t.apply_render_settings(&tube, -1.0f);
  EXPECT_FLOAT_EQ(tube.tube_radius, 0.25f);
  EXPECT_EQ(tube.collide, 1);
  EXPECT_EQ(tube.render_kind_a, 3u);
  EXPECT_EQ(tube.render_kind_b, 5u);
  EXPECT_EQ(tube.strands_used, 2) << "one strand per layer description";
  ASSERT_NE(tube.strand_ptrs[1], nullptr);
  // The strand holds one width per control point of the tube, four in this test.
  EXPECT_EQ(tube.strand_ptrs[1]->widths.size(), 4u);

  t.apply_render_settings(&tube, 0.7f);
  EXPECT_FLOAT_EQ(tube.tube_radius, 0.7f) << "a radius given wins over the style's";

  // A run-time tentacle: no descriptions make one plain strand, and the
  // tube flag off leaves the tube out of collision.
  tentacle_state plain;
  plain.flags &= ~tentacle_state::flag_tube_flag;
  // The same tube is dressed again, so its two strands and its collide value of 1 have to be
  // replaced and not just left from before.
  plain.apply_render_settings(&tube, 0.5f);
  EXPECT_EQ(tube.strands_used, 1);
  EXPECT_EQ(tube.collide, 0);
  ASSERT_NE(tube.strand_ptrs[0], nullptr);
  EXPECT_FLOAT_EQ(tube.strand_ptrs[0]->widths[0].a, 0.5f) << "the plain strand is reset to the radius";
}

}  // namespace
