/*
 * Checks the rope and its module through a real actor in a test world: slack length, pivot,
 * anchor, the fire and hook paths, climbing, letting go, tube making and loading from a pack. The
 * main fixture gives the actor a module that already holds a rope which has never shown, so the
 * first module frame frees that rope. Tests drive time by calling `frame_advance` with chosen
 * steps and read lengths, engines and colours back from the tentacles and tubes. Plain threads
 * stand in for AI jobs, and the last test builds a module block to check ropes that lie in loaded
 * memory.
 */
#include "ai/behaviours/rappel/rappel_rope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "ai/tentacle/engines/ai_tentacle_engine.h"
#include "ai/tentacle/tentacle_state.h"
#include "ai/combat/brain/cpu_combat_script.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/module_block_test_support.h"
#include "ai/framework/actor_core/module_kinds.h"
#include "ai/framework/ai_frame.h"
#include "ai/framework/ai_frame_test_support.h"
#include "ai/states/reactions/stun_state.h"
#include "anim/mocomp/movement/biped_rig_test_support.h"
#include "core/base/service_table.h"
#include "core/math/records/color32.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "entity/polytube/polytube.h"
#include "fixtures/ai_data/ai_resource_layouts.h"
#include "fixtures/anim_graphs/biped_rig.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/ai_data/core_ai_resource_builder.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"
#include "resources/params/param_values.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

// The whole placement is replaced, not only the position, so an entity that was turned before
// faces +z again afterwards.
void place(entity_base* e, float x, float y, float z) {
  matrix4x4 po;
  po.set_from_facing_up_v4(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector4(x, y, z, 1.0f));
  e->set_abs_po(po);
}

// The actor's core holds the module and the module holds the ropes, so `module` and `rope` are
// borrowed pointers. `rope` goes stale once a module frame frees it; a test that runs frames
// should work with the rope it made itself.
class RappelRope : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    body = std::make_unique<ai_test::ai_actor>("roper");
    // The rope finds its actor through the module's core, so the core needs its owner before the
    // first rope is set up.
    body->core->owner = body.get();
    module = static_cast<ai_rappel_inode*>(body->core->add_inode(new ai_rappel_inode()));
    ASSERT_NE(module, nullptr);
    rope = module->make_held_rope();
  }
  void TearDown() override {
    // The actor goes before the world because his module's ropes own tubes, and those are entities
    // of that world.
    body.reset();
    rig.release();
    world_fixture::TearDown();
  }

  // Shown: a hidden actor lets go of an attached rope.
  void show_actor() { body->flags |= entity_base::flag_visible; }
  entity_interface_table* table() {
    if (body->interfaces == nullptr) body->interfaces = new entity_interface_table();
    return body->interfaces;
  }
  // The actor hanging at `length` below a fixed anchor over the origin.
  rappel_rope* hang(float length) {
    // With the actor at the origin the rope measures exactly `length`. A fresh rope has a
    // `max_length` of 10, so hang(5) leaves 5 of slack and does not grow it.
    place(body.get(), 0.0f, 0.0f, 0.0f);
    rappel_rope* r = module->hook_rope(vector3d(0.0f, length, 0.0f), nullptr, 0);
    module->attach_held_rope(0);
    return r;
  }
  // Only the engine on top of the slack side is looked at. -1 means it is not a dangle, and cannot
  // be mistaken for a hanging length, which is above 0.01.
  static float slack_length(const rappel_rope& r) {
    const tentacle_state& slack = *r.slack_tentacle;
    if (slack.engines.empty() || slack.engines.back().engine->get_kind() != ai_tentacle_dangle::kind) return -1.0f;
    return slack.engines.back().engine->length_setting;
  }
  // The render colour is a packed word; copying its bytes gives the channels without reading the
  // word through another type.
  static color32 colour_of(const polytube* tube) {
    const uint32_t word = tube->get_render_color();
    color32 c;
    std::memcpy(&c, &word, sizeof c);
    return c;
  }

  std::unique_ptr<ai_test::ai_actor> body;
  ai_rappel_inode* module = nullptr;
  rappel_rope* rope = nullptr;
  biped_rig_test::biped rig;
};

vector3d position_of(const entity_base* e) {
  vector3d at;
  e->get_abs_position(at);
  return at;
}

TEST(RappelModule, IsTheRopeModuleKind) {
  EXPECT_EQ(ai_rappel_inode::mash_class_hash, mash_name_hash("ai_rappel_inode"));
  // The number must stay in step with the kind `as_rappel_module` accepts, since code outside the
  // module finds it by kind.
  EXPECT_EQ(kind_from_class_hash(ai_rappel_inode::mash_class_hash), 25u);
}

// The slack side: bounded unless forced, taken away at 0.01 or less (after
// the bound is applied), else hung on a dangle of the length used.
TEST_F(RappelRope, TheSlackLengthIsBoundedAndDetachesAtOneHundredthOrLess) {
  // `used` is both the value returned and the length the dangle gets. The last two rows fix the
  // order of the steps: 3.0 under a bound of 0 becomes 0 and detaches, and 0.02, which alone would
  // hang, is first cut to 0.005 and so detaches as well.
  struct row {
    const char* what;
    float max_slack;
    float asked;
    bool forced;
    float used;
    bool hangs;
  } rows[] = {
      {"0.005 detaches", -1.0f, 0.005f, false, 0.005f, false},
      {"exactly 0.01 detaches", -1.0f, 0.01f, false, 0.01f, false},
      {"0.02 hangs", -1.0f, 0.02f, false, 0.02f, true},
      {"no bound", -1.0f, 150.0f, false, 150.0f, true},
      {"cut to the bound", 10.0f, 15.0f, false, 10.0f, true},
      {"forced past the bound", 10.0f, 15.0f, true, 15.0f, true},
      {"a bound of 0 is a bound", 0.0f, 3.0f, false, 0.0f, false},
      {"cut below the detach length", 0.005f, 0.02f, false, 0.005f, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row gets a fresh rope, so no engine or bound carries over from the row before; the
    // earlier ropes pile up in `released_ropes`.
    rope = module->make_held_rope();
    tentacle_state& slack = *rope->slack_tentacle;
    // The side is given an anchor entity first, so that a detach has something to clear and a hang
    // has something to keep.
    slack.attach_to_entity(body.get());
    rope->max_slack = r.max_slack;
    EXPECT_FLOAT_EQ(rope->set_length(r.asked, r.forced), r.used);
    EXPECT_EQ(slack.is_visible(), r.hangs);
    if (!r.hangs) {
      EXPECT_EQ(slack.owner, 0u) << "anchor entity cleared";
      EXPECT_EQ(slack.engine_count(), 0u);
      EXPECT_EQ(slack.code_blend, 0.0f) << "stopped at once";
      // A detached side has no engine, so the checks below, which read the top one, must not run.
      continue;
    }
    ASSERT_EQ(slack.engine_count(), 1u);
    ai_tentacle_engine* e = slack.engines.back().engine;
    ASSERT_EQ(e->get_kind(), ai_tentacle_dangle::kind);
    auto* d = static_cast<ai_tentacle_dangle*>(e);
    EXPECT_FLOAT_EQ(d->length_setting, r.used);
    EXPECT_EQ(d->gravity.y, -25.0f);
    EXPECT_EQ(d->point_gravity.y, -120.0f);
    EXPECT_EQ(d->flag_byte, 0);
    EXPECT_EQ(d->first_point_pinned, 1);
    EXPECT_EQ(slack.code_blend, 1.0f);
    EXPECT_EQ(slack.owner, body->handle) << "a hanging slack keeps its anchor entity";
  }
}

// A dangle already running takes the new length; anything else gets a
// dangle over it; a detach stops whatever runs.
TEST_F(RappelRope, ARunningDangleIsReusedAndOtherEnginesAreCovered) {
  tentacle_state& slack = *rope->slack_tentacle;
  rope->set_length(4.0f, false);
  auto* first = static_cast<ai_tentacle_dangle*>(slack.engines.back().engine);
  // Both bytes are set to the opposite of what `set_length` writes, so the checks below show that
  // it writes them on a reused engine too and not only on a new one.
  first->flag_byte = 1;
  first->first_point_pinned = 0;
  rope->set_length(6.0f, false);
  // The count and the pointer together show that 6.0 went into the running dangle; a second dangle
  // would have been stacked on top of it.
  ASSERT_EQ(slack.engine_count(), 1u);
  EXPECT_EQ(slack.engines.back().engine, first);
  EXPECT_EQ(first->length_setting, 6.0f);
  EXPECT_EQ(first->flag_byte, 0) << "cleared again on each length";
  EXPECT_EQ(first->first_point_pinned, 1);
  EXPECT_EQ(first->gravity.y, -25.0f) << "the engine's own pull kept";

  rope->set_length(0.0f, false);
  EXPECT_EQ(slack.engine_count(), 0u);

  // A strike under a partial blend of 0.3 stands for an engine of another kind. It must stay in
  // place below the new dangle, hence two engines, while the blend goes to a full 1.0.
  slack.add_engine(new ai_tentacle_swirl_strike());
  slack.set_code_blend(0.3f, 0.0f);
  rope->set_length(2.0f, false);
  ASSERT_EQ(slack.engine_count(), 2u);
  EXPECT_EQ(slack.engines.back().engine->get_kind(), ai_tentacle_dangle::kind);
  EXPECT_EQ(slack.code_blend, 1.0f);
}

TEST_F(RappelRope, APlainActorTakesNoPivotAndAnEmptyNameKeepsOne) {
  // `set_pivot` stores a name only when the actor turns out to have that member; a plain actor has
  // none, so the result is 0 and the rope leaves from the actor.
  rope->set_pivot(h("ROOT"));
  EXPECT_EQ(rope->pivot, 0u) << "not a conglomerate";
  EXPECT_EQ(rope->get_attach_entity(), body.get());

  // Written directly, because `set_pivot` would refuse the name on this actor. The empty name must
  // then return without touching it, while the next real name is checked and resets it to 0.
  rope->pivot = h("somewhere");
  rope->set_pivot(0);
  EXPECT_EQ(rope->pivot, h("somewhere"));
  EXPECT_EQ(rope->get_attach_entity(), body.get()) << "a plain actor is its own attach entity";
  rope->set_pivot(h("other"));
  EXPECT_EQ(rope->pivot, 0u) << "a non-empty name is checked again";
}

TEST_F(RappelRope, AConglomeratePivotIsAMemberItHasAndTheRopeLeavesFromIt) {
  // The rig has a HAND but no TAIL, which gives one name that resolves and one that falls back to
  // the actor.
  conglomerate* g = rig.load_image(skeleton_conglomerate({"ROOT", "HAND"}, {-1, 0},
                                                         {image_matrix_at(0, 0, 0), image_matrix_at(0.3f, 1.4f, 0)},
                                                         0xA1A1, {0, 0, 0}));
  ASSERT_NE(g, nullptr);
  // A second core makes the conglomerate the module's actor without rebuilding the fixture; the
  // rope follows because it looks its owner up through the module each time.
  ai_core core;
  core.owner = g;
  module->set_owner(&core);

  rope->set_pivot(h("HAND"));
  EXPECT_EQ(rope->pivot, h("HAND"));
  entity_base* hand = g->get_member_entity_by_name(h("HAND"));
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(rope->get_attach_entity(), hand);
  rope->set_pivot(0);
  EXPECT_EQ(rope->pivot, h("HAND"));
  rope->set_pivot(h("TAIL"));
  EXPECT_EQ(rope->pivot, 0u);
  EXPECT_EQ(rope->get_attach_entity(), g);

  rope->pivot = h("TAIL");  // a pivot whose member went
  EXPECT_EQ(rope->get_attach_entity(), g);
  // The module outlives the local core, so it is handed back to the body's core before that core
  // goes out of scope.
  module->set_owner(body->core);
}

// The anchor is held in the anchor entity's frame and measured to the
// actor; only a rope longer than ever grows the longest length.
TEST_F(RappelRope, TheAnchorMeasuresTheRopeAndFollowsItsEntity) {
  place(body.get(), 1.0f, 0.0f, 0.0f);
  // The anchor lies 12 above the actor. That is longer than the starting `max_length` of 10, so it
  // grows to 12 + 1 = 13; the 5 measured next is shorter and leaves 13 alone.
  const vector3d at = rope->set_anchor(vector3d(1.0f, 12.0f, 0.0f), nullptr);
  EXPECT_EQ(at.x, 1.0f);
  EXPECT_FLOAT_EQ(rope->get_length(), 12.0f);
  EXPECT_FLOAT_EQ(rope->max_length, 13.0f);
  EXPECT_EQ(rope->pendulum_.anchor_handle, 0u);

  rope->set_anchor(vector3d(1.0f, 5.0f, 0.0f), nullptr);
  EXPECT_FLOAT_EQ(rope->get_length(), 5.0f);
  EXPECT_FLOAT_EQ(rope->max_length, 13.0f) << "a shorter rope keeps the longest";

  ai_test::ai_actor post("post");
  matrix4x4 turned;
  // The post is turned to face +x so that a world offset and an offset in its own frame differ;
  // with an unturned post, mixing up the two would go unnoticed.
  turned.set_from_facing_up_v4(vector3d(1.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), vector4(10.0f, 0.0f, 0.0f, 1.0f));
  post.set_abs_po(turned);
  rope->set_anchor(vector3d(10.0f, 3.0f, 2.0f), &post);
  EXPECT_EQ(rope->pendulum_.anchor_handle, post.handle);
  const vector3d back = po_transform_point(*post.world_po, rope->pendulum_.anchor_offset);
  EXPECT_NEAR(back.x, 10.0f, 1e-5f);
  EXPECT_NEAR(back.y, 3.0f, 1e-5f);
  EXPECT_NEAR(back.z, 2.0f, 1e-5f);
  // This moves the post and also undoes its turn. The anchor was 3 up and 2 to the side of the
  // post, so it must now be 2 to the side of x = 20. The sum of the two distances accepts either
  // side; a stored world point would still be at (10, 3, 2) and give 10 + 2 = 12.
  place(&post, 20.0f, 0.0f, 0.0f);
  const vector3d moved = rope->pendulum_.get_anchor_position();
  EXPECT_NEAR(moved.y, 3.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(moved.x - 20.0f) + std::fabs(moved.z), 2.0f, 1e-5f) << "carried with the entity";
}

// Letting go keeps the rope showing (3 s, then a 1 s fade); the module
// wants its first-pass frame while any rope is left.
TEST_F(RappelRope, LettingGoKeepsTheRopeForItsFadeAndTheModuleWantsFrames) {
  EXPECT_TRUE(module->wants_frame(0));
  EXPECT_FALSE(module->wants_frame(1));
  if (body->interfaces == nullptr) body->interfaces = new entity_interface_table();
  auto* pi = new physical_interface();
  interface_table_insert(body->interfaces, pi);
  rope->set_attached(true, 0);
  // Turned on by hand so that letting go has a flag to clear; otherwise the actor would keep
  // taking his orientation from a pendulum he no longer hangs on.
  pi->set_use_pendulum_orientation(true);
  EXPECT_TRUE(module->has_engaged_rope());
  module->rappel_speed = 2.0f;

  module->drop_rope(3.0f, 1.0f);
  EXPECT_EQ(module->held_rope, nullptr);
  EXPECT_EQ(module->rappel_speed, 0.0f);
  EXPECT_FALSE(module->has_engaged_rope());
  ASSERT_EQ(module->released_ropes.size(), 1u);
  EXPECT_EQ(module->released_ropes[0], rope);
  EXPECT_EQ(rope->attached, 0);
  EXPECT_EQ(rope->release_delay, 3.0f);
  EXPECT_EQ(rope->fade_time, 1.0f);
  EXPECT_EQ(rope->fade_left, 1.0f);
  EXPECT_EQ(pi->flags & physical_interface::flag_use_pendulum_orientation, 0u);
  EXPECT_TRUE(module->wants_frame(0)) << "a let-go rope still shows";

  // The speed is raised again to show that dropping with nothing held still zeroes it, without
  // adding a null or a second entry to the list.
  module->rappel_speed = 1.0f;
  module->drop_rope(3.0f, 1.0f);
  EXPECT_EQ(module->released_ropes.size(), 1u) << "nothing held, nothing moved";
  EXPECT_EQ(module->rappel_speed, 0.0f);

  ai_rappel_inode empty;
  EXPECT_FALSE(empty.wants_frame(0));
}

// The reaction states and the combat brain read the rope through the
// module: a reaction lets go, the brain counts an engaged or flying rope.
TEST_F(RappelRope, ReactionsLetGoAndTheBrainSeesAnEngagedOrFlyingRope) {
  // The brain counts a rope that is attached or has a fire engine id other than 0. This is wider
  // than `has_engaged_rope`, which stays false while the tip is flying.
  struct row {
    const char* what;
    bool held;
    bool attached;
    uint32_t fire_engine;
    bool engaged;
  } rows[] = {{"no rope", false, false, 0, false},
              {"held, idle", true, false, 0, false},
              {"engaged", true, true, 0, true},
              {"tip flying", true, false, 7, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.held) {
      rope = module->make_held_rope();
      // Only the fields the brain's answer depends on are set; no pendulum is handed to physics
      // and no engine with the id 7 is started.
      rope->attached = r.attached ? 1 : 0;
      rope->fire_engine = r.fire_engine;
    } else {
      module->drop_rope(3.0f, 1.0f);
    }
    EXPECT_EQ(cpu_combat_rope_engaged(body->core), r.engaged);
  }
  EXPECT_FALSE(cpu_combat_rope_engaged(nullptr));
  rope = module->make_held_rope();
  rope->attached = 1;
  // The earlier rows have left ropes in the list, so the rope dropped here is looked for at its
  // end.
  reaction_drop_rope(body->core);
  EXPECT_EQ(module->held_rope, nullptr);
  EXPECT_EQ(module->released_ropes[module->released_ropes.size() - 1], rope);
}

// Both tubes take the module's rope look (colour clamped to [0, 1]) at the
// actor's place; both sides start switched off, code-driven at once.
TEST_F(RappelRope, SetUpStylesBothTubesAndSwitchesBothSidesOff) {
  // The look is read when a rope is set up, so the parameters go in before the new rope is made;
  // the fixture's own rope was styled earlier without them.
  param_list& p = module->params();
  p.set_float(h("rope_tiles_per_meter"), 2.0f);
  p.set_float(h("rope_radius"), 0.05f);
  p.set_vector3d(h("rope_color"), vector3d(2.0f, 0.5f, -1.0f));
  p.set_float(h("rope_alpha"), 0.5f);
  place(body.get(), 3.0f, 4.0f, 5.0f);
  rappel_rope* r = module->make_held_rope();
  struct side {
    polytube* tube;
    tentacle_state* tentacle;
    uint32_t points;
  } sides[] = {{r->taut_tube, r->taut_tentacle, 10}, {r->slack_tube, r->slack_tentacle, 20}};
  for (const side& s : sides) {
    SCOPED_TRACE(s.points);
    ASSERT_NE(s.tube, nullptr);
    ASSERT_NE(s.tentacle, nullptr);
    EXPECT_EQ(s.tube->point_count(), s.points);
    EXPECT_EQ(s.tube->geometry.mode, 2u);
    EXPECT_FALSE(s.tube->is_visible_now());
    EXPECT_EQ(s.tube->tiles_per_meter, 2.0f);
    EXPECT_FLOAT_EQ(s.tube->tube_radius, 0.05f);
    // Each channel is clamped to [0, 1], scaled by 255 and cut to a whole number: 2.0 gives 255,
    // 0.5 gives 127 (from 127.5) and -1.0 gives 0.
    const color32 c = colour_of(s.tube);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 127);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(c.a, 127);
    EXPECT_FLOAT_EQ(position_of(s.tube).y, 4.0f);
    EXPECT_EQ(s.tentacle->tube, s.tube);
    EXPECT_EQ(s.tube->tentacle, s.tentacle);
    EXPECT_FALSE(s.tentacle->is_visible());
    EXPECT_EQ(s.tentacle->code_blend, 1.0f);
    EXPECT_EQ(s.tentacle->flags & 0x204u, 0x200u);
  }
  EXPECT_FALSE(r->is_showing());
  module->frame_advance(0.1f);
  // The frame frees a held rope just as it does a let-go one when neither side shows, and clears
  // `held_rope`; `r` must not be used after it.
  EXPECT_EQ(module->held_rope, nullptr) << "a rope that never showed is freed";
}

// Fire -> tip flying (the slack pays out what the taut side has not) ->
// hooked -> attached (the actor's physics swings him on the pendulum) ->
// let go (the whole rope hangs from the anchor).
TEST_F(RappelRope, FireHookAttachAndDropFollowTheRopesLife) {
  // Without this the module's frame would take the rope from a hidden actor as soon as he is
  // attached.
  show_actor();
  place(body.get(), 0.0f, 0.0f, 0.0f);
  rappel_rope* r = module->fire_rope(vector3d(0.0f, 12.0f, 0.0f), nullptr, 0, 20.0f, 10.0f, 1.0f);
  ASSERT_EQ(module->held_rope, r);
  tentacle_state& taut = *r->taut_tentacle;
  ASSERT_NE(r->fire_engine, 0u);
  ai_tentacle_engine* e = taut.find_engine(r->fire_engine);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->get_kind(), ai_tentacle_swirl_strike::kind);
  const auto* strike = static_cast<ai_tentacle_swirl_strike*>(e);
  // The strike takes the target and then speed, acceleration and curve radius in the order
  // `fire_rope` receives them.
  EXPECT_EQ(strike->target.y, 12.0f);
  EXPECT_EQ(strike->values[0], 20.0f);
  EXPECT_EQ(strike->values[1], 10.0f);
  EXPECT_EQ(strike->values[2], 1.0f);
  EXPECT_FLOAT_EQ(r->get_length(), 12.0f);
  EXPECT_FLOAT_EQ(r->max_length, 13.0f);
  EXPECT_TRUE(r->taut_tube->is_visible_now());
  EXPECT_TRUE(r->slack_tube->is_visible_now());
  // At the moment of firing nothing has been paid out on the taut side, so the slack holds the
  // entire 13.
  EXPECT_FLOAT_EQ(slack_length(*r), 13.0f);
  EXPECT_FALSE(r->hooked);

  module->frame_advance(0.1f);
  EXPECT_TRUE(r->is_firing());
  // The taut side swirls, so its length is summed along its points rather than taken as the
  // straight distance to the tip. The slack must be 13 less that sum, which keeps the two sides
  // together at the rope's total length.
  float taut_side = 0.0f;
  for (size_t i = 1; i < taut.points.size(); ++i) taut_side += vector3d_sub(taut.points[i], taut.points[i - 1]).length();
  EXPECT_LT(taut_side, 12.0f) << "the tip is still on its way";
  EXPECT_NEAR(slack_length(*r), 13.0f - taut_side, 1e-4f) << "max_length less the taut side";
  EXPECT_FALSE(module->has_engaged_rope());

  // The rope notices the arrival by no longer finding the strike under `fire_engine`, so removing
  // the engine is enough to play the end of the flight. The next frame then clears the id and
  // marks the rope hooked and swinging.
  taut.kill_engine(r->fire_engine);  // the strike took itself off: the tip arrived
  module->frame_advance(0.1f);
  EXPECT_FALSE(r->is_firing());
  EXPECT_TRUE(r->hooked);
  EXPECT_TRUE(r->swinging);
  EXPECT_FALSE(r->attached);

  module->rappel_speed = 1.0f;
  module->attach_held_rope(0);
  EXPECT_EQ(module->rappel_speed, 0.0f);
  physical_interface* pi = find_physical_interface(body.get());
  ASSERT_NE(pi, nullptr) << "made on demand";
  // Physics holds the address of the pendulum inside the rope, not a copy. Letting go must
  // therefore take it back before the rope can be freed.
  EXPECT_EQ(pi->get_pendulum(1), &r->pendulum_);
  EXPECT_EQ(r->pendulum_.active, 1);
  EXPECT_TRUE(module->has_engaged_rope());
  module->frame_advance(0.1f);
  EXPECT_EQ(taut.end_position.y, 12.0f);
  EXPECT_EQ(taut.last_point().y, 12.0f);
  EXPECT_EQ(taut.owner, body->handle);

  module->drop_rope(3.0f, 1.0f);
  EXPECT_EQ(pi->get_pendulum(1), nullptr);
  // Only `r` is listed: the fixture's rope was let go by `fire_rope` and freed in the first frame,
  // as it had never shown.
  ASSERT_EQ(module->released_ropes.size(), 1u);
  module->frame_advance(0.1f);
  tentacle_state& slack = *r->slack_tentacle;
  // After letting go the slack side alone draws the rope. Its start moves from the actor to the
  // anchor, a fixed world point here, hence owner 0, and its length becomes the full 13.
  EXPECT_FALSE(r->taut_tube->is_visible_now());
  EXPECT_TRUE(r->slack_tube->is_visible_now());
  EXPECT_EQ(slack.owner, 0u);
  EXPECT_EQ(slack.anchor.y, 12.0f) << "a hooked rope hangs from its anchor";
  EXPECT_FLOAT_EQ(slack_length(*r), 13.0f) << "the whole rope";
}

// Hooking lays the rope at once; the slack is what the rope has beyond the
// distance to the anchor, which may lie on a moving entity's frame.
TEST_F(RappelRope, HookingLaysTheRopeAtOnceFromAnAnchorOnAnEntity) {
  ai_test::ai_actor post("post");
  place(&post, 0.0f, 4.0f, 0.0f);
  place(body.get(), 0.0f, 0.0f, 0.0f);
  // Hooking takes the point in the entity's frame, unlike `set_anchor`, which takes a world point.
  // Here 4 + 2 puts the anchor at a height of 6, so the rope measures 6 and the slack is 10 - 6 =
  // 4; a world reading would give 2 and 8.
  rappel_rope* r = module->hook_rope(vector3d(0.0f, 2.0f, 0.0f), &post, 0);
  EXPECT_FALSE(r->is_firing());
  EXPECT_TRUE(r->hooked);
  EXPECT_TRUE(r->swinging);
  EXPECT_FLOAT_EQ(r->get_length(), 6.0f) << "the point is in the entity's frame";
  EXPECT_FLOAT_EQ(slack_length(*r), 4.0f);
  EXPECT_TRUE(r->is_showing());
}

// Firing again lets the held rope go: it stays 3 s at full colour, then
// fades over 1 s and is freed.
TEST_F(RappelRope, FiringWhileHoldingLetsTheOldRopeGoForThreeSecondsThenAFade) {
  show_actor();
  module->frame_advance(0.0f);  // the fixture's rope never showed: freed
  ASSERT_EQ(module->held_rope, nullptr);
  rappel_rope* old = hang(5.0f);
  module->rappel_speed = 2.0f;
  rappel_rope* fresh = module->fire_rope(vector3d(4.0f, 5.0f, 0.0f), nullptr, 0, 20.0f, 10.0f, 1.0f);
  EXPECT_NE(fresh, old);
  EXPECT_EQ(module->held_rope, fresh);
  EXPECT_EQ(module->rappel_speed, 0.0f);
  ASSERT_EQ(module->released_ropes.size(), 1u);
  EXPECT_EQ(module->released_ropes[0], old);
  EXPECT_FALSE(old->attached);
  EXPECT_EQ(old->release_delay, 3.0f);
  EXPECT_EQ(old->fade_left, 1.0f);
  // The tube dies with its rope, so its colour is read below only in the rows where the rope is
  // still listed.
  polytube* tube = old->slack_tube;

  struct row {
    float at;
    bool listed;
    // In steps of 0.5 the sixth step uses up the 3 s delay and already takes 0.5 from the 1 s
    // fade, so at 3.0 the alpha is 255 * 0.5, cut to 127. The seventh step ends the fade, and the
    // rope is freed in the same frame.
    int alpha;
  } rows[] = {{0.5f, true, 255}, {2.5f, true, 255}, {3.0f, true, 127}, {3.5f, false, -1}};
  float t = 0.0f;
  for (const row& r : rows) {
    SCOPED_TRACE(r.at);
    // The small margin keeps rounding in the summed time from adding a step.
    while (t < r.at - 0.001f) {
      module->frame_advance(0.5f);
      t += 0.5f;
    }
    EXPECT_EQ(module->released_ropes.size(), r.listed ? 1u : 0u);
    if (r.listed) {
      EXPECT_EQ(colour_of(tube).a, r.alpha);
    }
  }
  EXPECT_EQ(module->held_rope, fresh) << "the new rope is untouched";
}

// Climbing shortens the rope (never below 1.0), descending pays it out
// (growing max_length past it); descending onto a floor lets go.
TEST_F(RappelRope, ClimbingAndDescendingMoveTheActorAlongTheRope) {
  show_actor();
  auto* standing = new standing_interface();
  interface_table_insert(table(), standing);
  // One frame of 1 s changes the length of 5 by minus the speed: 5 - 2 = 3, 5 + 2 = 7, and 5 - 9 =
  // -4 is held at 1. Paying out to 5 + 8 = 13 passes the `max_length` of 10 and grows it to 14.
  // Landing still leaves 7 on the rope that is let go.
  struct row {
    const char* what;
    float speed;
    bool on_floor;
    float length;
    bool held;
    float max_length;
  } rows[] = {
      {"climbs", 2.0f, false, 3.0f, true, 10.0f},
      {"never below 1.0", 9.0f, false, 1.0f, true, 10.0f},
      {"climbing while standing keeps the rope", 2.0f, true, 3.0f, true, 10.0f},
      {"descends", -2.0f, false, 7.0f, true, 10.0f},
      {"descending onto a floor lets go", -2.0f, true, 7.0f, false, 10.0f},
      {"paying out past max_length grows it", -8.0f, false, 13.0f, true, 14.0f},
      {"too slow to move", 0.0001f, false, 5.0f, true, 10.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    rappel_rope* held = hang(5.0f);
    standing->flags = r.on_floor ? standing_interface::flag_standing : 0u;
    // Set after `hang`, because attaching zeroes the climbing speed.
    module->rappel_speed = r.speed;
    module->frame_advance(1.0f);
    // `held` can still be read when it was let go in this frame, since its delay keeps it in
    // `released_ropes`.
    EXPECT_FLOAT_EQ(held->get_length(), r.length);
    EXPECT_FLOAT_EQ(held->max_length, r.max_length);
    EXPECT_EQ(module->held_rope == held, r.held);
    if (!r.held) {
      EXPECT_EQ(module->rappel_speed, 0.0f);
    }
  }
}

// An attached actor lets go when he is hidden or dead; a dead one stops
// climbing whatever he holds.
TEST_F(RappelRope, AHiddenOrDeadActorLetsGo) {
  actor_ai_services ai = actor_ai();
  ai.is_alive = [](const ai_core* c) { return c->alive != 0; };
  // Life is read from the core's own byte for the length of this test, so a row can kill the actor
  // by writing it.
  scoped_install<actor_ai_services> rule(actor_ai, ai);
  struct row {
    const char* what;
    bool shown;
    bool alive;
  } rows[] = {{"hidden", false, true}, {"dead", true, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    body->flags = r.shown ? (body->flags | entity_base::flag_visible) : (body->flags & ~entity_base::flag_visible);
    body->core->alive = r.alive ? 1 : 0;
    rappel_rope* held = hang(5.0f);
    module->rappel_speed = 2.0f;
    module->frame_advance(0.1f);
    EXPECT_EQ(module->held_rope, nullptr);
    EXPECT_EQ(module->released_ropes[module->released_ropes.size() - 1], held);
    // The letting go comes before the climb within a frame; the other way round the rope would
    // have shortened by 2.0 * 0.1 to 4.8.
    EXPECT_FLOAT_EQ(held->get_length(), 5.0f) << "no climb after letting go";
  }
  // A tip still flying is no attached rope: the death check keeps it.
  rappel_rope* flying = module->fire_rope(vector3d(0.0f, 8.0f, 0.0f), nullptr, 0, 20.0f, 10.0f, 1.0f);
  // The last row left the actor shown and dead, so this frame runs the death check against a rope
  // that is held but not attached.
  module->frame_advance(0.1f);
  EXPECT_EQ(module->held_rope, flying);
}

// A rope made inside a job leaves its tubes to the main thread; meanwhile
// its sides show by their own bytes. Tubes of a rope freed inside a job are
// destroyed there too, and a rope freed first takes its waiting tubes along.
TEST_F(RappelRope, TubesOfRopesMadeOrFreedInJobsWaitForTheMainThread) {
  show_actor();
  place(body.get(), 0.0f, 0.0f, 0.0f);
  rappel_rope* r = nullptr;
  // Being off the main thread is what makes the rope queue its tubes. The join comes before
  // anything is read, so the two threads never touch the module at the same time.
  std::thread make([&] { r = module->fire_rope(vector3d(0.0f, 8.0f, 0.0f), nullptr, 0, 20.0f, 10.0f, 1.0f); });
  make.join();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->taut_tube, nullptr);
  EXPECT_EQ(r->slack_tube, nullptr);
  // Making is queued once per rope and covers both tubes, while freeing queues each tube by
  // itself, hence the 2 further down.
  EXPECT_EQ(rappel_tubes_queued_count(), 1u);
  module->frame_advance(0.1f);
  EXPECT_EQ(module->held_rope, r) << "its sides show meanwhile";

  rappel_tubes_run_queued();
  EXPECT_EQ(rappel_tubes_queued_count(), 0u);
  ASSERT_NE(r->taut_tube, nullptr);
  ASSERT_NE(r->slack_tube, nullptr);
  EXPECT_EQ(r->taut_tentacle->tube, r->taut_tube);
  EXPECT_EQ(r->slack_tube->tentacle, r->slack_tentacle);
  EXPECT_TRUE(r->taut_tube->is_visible_now()) << "shown as its side is";
  EXPECT_TRUE(r->slack_tube->is_visible_now());

  // With both sides hidden the next frame frees the rope, and that frame runs on another thread so
  // that the destruction has to wait too.
  r->reset_visuals();
  std::thread free_it([&] { module->frame_advance(0.1f); });
  free_it.join();
  EXPECT_EQ(module->held_rope, nullptr);
  EXPECT_EQ(rappel_tubes_queued_count(), 2u);
  rappel_tubes_run_queued();
  EXPECT_EQ(rappel_tubes_queued_count(), 0u);

  std::thread make_again([&] { module->make_held_rope(); });
  make_again.join();
  EXPECT_EQ(rappel_tubes_queued_count(), 1u);
  module->frame_advance(0.1f);  // never shown: freed here
  EXPECT_EQ(module->held_rope, nullptr);
  // The waiting request refers to the rope, so it must leave the queue when the rope is freed;
  // otherwise the next run would make tubes for a rope that is gone.
  EXPECT_EQ(rappel_tubes_queued_count(), 0u);
}

class RappelFrame : public ai_frame_test::frame_fixture {};

// The AI frame makes the tubes its jobs asked for before it closes.
TEST_F(RappelFrame, TheAiFrameMakesWaitingRopeTubesAtItsEnd) {
  ai_test::ai_actor body("roper");
  body.core->owner = &body;
  auto* module = static_cast<ai_rappel_inode*>(body.core->add_inode(new ai_rappel_inode()));
  ASSERT_NE(module, nullptr);
  std::thread job([&] { module->fire_rope(vector3d(0.0f, 8.0f, 0.0f), nullptr, 0, 20.0f, 10.0f, 1.0f); });
  job.join();
  ASSERT_NE(module->held_rope, nullptr);
  EXPECT_EQ(rappel_tubes_queued_count(), 1u);
  ai_frame_advance(0.1f);
  EXPECT_EQ(rappel_tubes_queued_count(), 0u);
  // The rope has to outlive the frame although its tubes are made only at the end, so until then
  // it must count as showing without them.
  ASSERT_NE(module->held_rope, nullptr);
  EXPECT_NE(module->held_rope->taut_tube, nullptr);
  EXPECT_NE(module->held_rope->slack_tube, nullptr);
}

// The pack fixtures write ropes and modules from these layout numbers and the loader uses the
// bytes in place, so a field added or moved in either struct needs the numbers changed with it.
static_assert(sizeof(rappel_rope) == ai_layout::rappel_rope);
static_assert(offsetof(rappel_rope, max_length) == ai_layout::rappel_rope_max_length);
static_assert(sizeof(ai_rappel_inode) == ai_layout::ai_rappel_inode);

// Let-go ropes read with the module lie in its block; the load starts each
// again (its written length replaced, no owner, fresh tubes), and with no
// owner they stop showing and are destroyed where they lie.
TEST_F(RappelRope, LetGoRopesLoadInPlaceStartAgainAndAreDestroyedThere) {
  bind_param_mash_classes();
  bind_ai_core_mash_classes();
  bind_rappel_mash_classes();
  register_mash_classes();
  ai_module_desc d = ai_rappel_inode_desc(2);
  // 55 differs from the starting value of 10, so reading 10 after the load proves that `init` ran
  // over the written bytes.
  d.rope_max_length = 55.0f;
  const ai_module_block block = ai_module_block_image({d});
  ai_test::loaded_module_block image(block);
  ASSERT_TRUE(image.ok);
  info_node* node = image.node;
  ai_rappel_inode* loaded = as_rappel_module(node);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->get_kind(), 25u);
  EXPECT_EQ(loaded->held_rope, nullptr);
  ASSERT_EQ(loaded->released_ropes.size(), 2u);
  for (rappel_rope* r : loaded->released_ropes) {
    ASSERT_NE(r, nullptr);
    // These ropes are part of the loaded block, not heap objects, so freeing one may only run its
    // destructor and must not delete its memory.
    EXPECT_TRUE(loaded->released_ropes.lies_in_place(r));
    EXPECT_EQ(r->max_length, 10.0f);
    EXPECT_EQ(r->owner, nullptr);
    EXPECT_NE(r->taut_tube, nullptr);
    EXPECT_NE(r->slack_tube, nullptr);
  }
  EXPECT_TRUE(loaded->wants_frame(0));
  // With no owner there is no actor or anchor to hang from: one frame hides both sides, destroys
  // the ropes and empties the list.
  loaded->frame_advance(0.1f);
  EXPECT_TRUE(loaded->released_ropes.empty());
  node->release_members();
}

}  // namespace
