/*
 * Drives the idle states frame by frame on a test rig and checks what they return, what they ask
 * of the animation and what they do to the actor's body. The tables reuse one actor and one set of
 * recorders for all their rows, so each row sets its inputs afresh, binds a new state, advances it
 * and deactivates it. The destination arithmetic is checked directly, without an actor. The synced
 * tests add a second actor as master, linked through animation controller handles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ai/behaviours/rappel/rappel_rope.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/locomotion/walking/walking_layers.h"
#include "ai/names/exit_records.h"
#include "ai/pathfinding/target_point.h"
#include "ai/states/reactions/reaction_test_support.h"
#include "ai/locomotion/loco_layer_test_support.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/als_variable_names.h"
#include "anim/controller/animation_controller.h"
#include "anim/scene/scene_anim_player.h"
#include "core/math/matrix4x4.h"
#include "physics/game/ragdoll/ragdoll.h"

namespace {

using loco_test::flying_layer;

using namespace reaction_test;

// Adds to the shared rig what the idle reads from the actor: a node that can route the fall,
// standing flags and a tilted pose.
class BipedIdle : public rig {
 protected:
  void TearDown() override {
    // The tests point the core at layers that are locals of the test body and are gone by now, so
    // the pointer is dropped before the rig is taken down.
    body->core->locomotion_layer = nullptr;
    rig::TearDown();
  }
  // A node that routes EXIT_WITH_FALL when asked to.
  state_graph_node& fall_node(bool routed) {
    // The route is only ever added: passing false returns the rig's node as it is and does not
    // undo an earlier true.
    if (routed) node.params.set_int(exit_layer_on_names[EXIT_WITH_FALL], 1);
    return node;
  }
  standing_interface* stand(bool on_ground) {
    if (standing == nullptr) standing = give_standing();
    // The flags are overwritten as a whole. flag_allow_manage stays set in both cases, because the
    // idle ignores a missing floor without it; the argument then decides alone whether the actor
    // is off the ground.
    standing->flags = standing_interface::flag_allow_manage | (on_ground ? standing_interface::flag_standing : 0u);
    return standing;
  }
  // The actor's up axis tilted toward +z until its y part is `up_y`.
  void tilt(float up_y) {
    // Chosen so that both axes are unit length and at right angles: for up_y 0.6 the side is 0.8,
    // facing is (0, -0.8, 0.6) and up is (0, 0.6, 0.8), whose dot is 0.
    const float side = std::sqrt(1.0f - up_y * up_y);
    matrix4x4 po;
    po.set_from_facing_up_v4(vector3d(0.0f, -side, up_y), vector3d(0.0f, up_y, side), vector4(4.0f, 2.0f, -3.0f, 1.0f));
    body->set_abs_po(po);
  }
  standing_interface* standing = nullptr;
};

// The first frame asks for the idle category once, unforced, with one
// immediate update; later frames ask nothing more.
TEST_F(BipedIdle, the_first_frame_requests_the_idle_once_with_an_immediate_update) {
  // The hook's lambda captures nothing, so it reaches its record through a static. That outlives
  // the test body, hence the clear before use.
  struct watch {
    static std::vector<float>& asked() {
      static std::vector<float> a;
      return a;
    }
  };
  watch::asked().clear();
  als_ai_source_services w = als_ai_source();
  // The sign carries the force argument: a forced update would be stored as -0.0001, so one
  // positive entry proves both the step and that it was unforced.
  w.force_update_asked = [](als::animation_logic_system*, float dt, bool force) {
    watch::asked().push_back(force ? -dt : dt);
  };
  // Starts from a copy of the current services, so the others keep working, and replaces them for
  // the length of this test.
  scoped_install<als_ai_source_services> hook(als_ai_source, w);

  biped_idle_state s;
  bind(s);
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  ASSERT_EQ(als.base.requests.size(), 1u);
  EXPECT_EQ(als.base.requests[0].name, h("Idle_Walk_Run"));
  EXPECT_FALSE(als.base.requests[0].forced);
  EXPECT_EQ(watch::asked(), std::vector<float>{0.0001f}) << "one update, not forced";
  // Two more frames must add neither a request nor an update to the first frame's single entries.
  s.frame_advance(0.1f);
  s.frame_advance(0.1f);
  EXPECT_EQ(als.base.requests.size(), 1u);
  EXPECT_EQ(watch::asked().size(), 1u);
  s.deactivate(nullptr);
}

// A layer already playing a state of the idle category is left in it: the
// unforced request would send the category back to its entry state.
TEST_F(BipedIdle, a_layer_already_in_the_idle_category_is_not_asked_again) {
  // The state's name differs from the category on purpose: a comparison by state name would send
  // the request and fail the test.
  als.base.current = h("Idle_Fidget");
  als.base.current_category = h("Idle_Walk_Run");
  biped_idle_state s;
  bind(s);
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  EXPECT_TRUE(als.base.requests.empty());
  // The idle counts as requested although nothing was sent, which stops later frames from looking
  // again.
  EXPECT_TRUE(s.idle_requested());
  s.deactivate(nullptr);
}

// The idle category: the node's "als_category", else the active layer's
// locomotion state, else "Idle_Walk_Run".
TEST_F(BipedIdle, the_category_comes_from_the_node_then_the_layer) {
  loco_inode layer;
  layer.locomotion_state_name = string_hash("Crouch_Walk");
  // The rows climb the order of precedence: nothing set, the layer alone, then node and layer
  // together, where the node must win.
  struct row {
    const char* node_category;
    bool with_layer;
    const char* expected;
  } rows[] = {{nullptr, false, "Idle_Walk_Run"}, {nullptr, true, "Crouch_Walk"}, {"Sit", true, "Sit"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.expected);
    state_graph_node n;
    // The parameter is left out altogether for a null category, so the lookup has to use its
    // fallback.
    if (r.node_category != nullptr) n.params.set_hash(h("als_category"), h(r.node_category));
    body->core->locomotion_layer = r.with_layer ? &layer : nullptr;
    biped_idle_state s;
    bind(s, &n);
    string_hash got;
    EXPECT_EQ(s.get_als_category(&got)->value, h(r.expected));
    s.deactivate(nullptr);
  }
}

// "DESIRED_SPEED" is held at 0 only while no goto runs.
TEST_F(BipedIdle, desired_speed_is_zeroed_only_while_no_goto_runs) {
  for (uint32_t result : {1u, 2u, 106u}) {
    SCOPED_TRACE(result);
    // The recorder is shared by the rows, so a write left from the previous result would be
    // counted again.
    als.base.float_writes.clear();
    body->core->locomotion_result = result;
    biped_idle_state s;
    bind(s);
    s.frame_advance(0.1f);
    // Exactly one write of 0 is expected from the single frame, so a doubled write would count as
    // not zeroed.
    const bool zeroed = std::count(als.base.float_writes.begin(), als.base.float_writes.end(),
                                   std::make_pair(static_cast<uint32_t>(als_var::DESIRED_SPEED), 0.0f)) == 1;
    EXPECT_EQ(zeroed, result != NO_EXIT);
    s.deactivate(nullptr);
  }
}

// The fall: an actor standing on nothing (or a ragdoll on the first frame)
// falls where the graph routes EXIT_WITH_FALL, unless something holds him.
// A mission-tracked actor is checked on the first frame only.
TEST_F(BipedIdle, the_fall_is_taken_only_where_routed_and_nothing_holds_the_actor) {
  // The second result is looked at only when the first frame gives NO_EXIT. In rows that fall at
  // once, the last column is never compared.
  struct row {
    const char* name;
    bool routed;
    bool ground_first;   // standing on the first frame
    bool ground_second;  // standing on the second
    bool ragdoll;        // ragdolling from the first frame
    bool tracked;
    uint32_t flags2;
    int layer;  // 0 none, 1 stationary ignoring gravity, 2 flying, 3 stationary with gravity
    uint32_t first;
    uint32_t second;
  } rows[] = {
      {"ungrounded", true, false, false, false, false, 0, 0, EXIT_WITH_FALL, NO_EXIT},
      {"not routed", false, false, false, false, false, 0, 0, NO_EXIT, NO_EXIT},
      {"loses ground later", true, true, false, false, false, 0, 0, NO_EXIT, EXIT_WITH_FALL},
      {"tracked loses ground later", true, true, false, false, true, 0, 0, NO_EXIT, NO_EXIT},
      {"tracked ungrounded at once", true, false, false, false, true, 0, 0, EXIT_WITH_FALL, NO_EXIT},
      {"ragdoll on ground", true, true, true, true, false, 0, 0, EXIT_WITH_FALL, NO_EXIT},
      {"sync linked", true, false, false, false, false, entity_base::flags2_animation_driven, 0, NO_EXIT, NO_EXIT},
      {"scene held", true, false, false, false, false, scene_member_flags2_bit, 0, NO_EXIT, NO_EXIT},
      {"stationary ignoring gravity", true, false, false, false, false, 0, 1, NO_EXIT, NO_EXIT},
      {"flying layer", true, false, false, false, false, 0, 2, NO_EXIT, NO_EXIT},
      {"stationary with gravity", true, false, false, false, false, 0, 3, EXIT_WITH_FALL, NO_EXIT},
  };
  physical_interface* ph = give_physical();
  auto doll = std::make_unique<ragdoll>();
  ragdoll_physics_init(doll->physics);
  // Unsettled, so that the idle sees a ragdoll still in motion; a settled one would not start the
  // fall.
  doll->physics.settled = 0;
  loco_inode stationary;
  flying_layer flier;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    state_graph_node n;
    // A fresh node for each row keeps the route of one row from leaking into the next.
    if (r.routed) n.params.set_int(exit_layer_on_names[EXIT_WITH_FALL], 1);
    // Clears the three bits the idle looks at before setting the row's own, and leaves the actor's
    // other bits as they were.
    body->flags2 = (body->flags2 & ~(entity_base::flags2_hero | entity_base::flags2_animation_driven |
                                     scene_member_flags2_bit)) |
                   (r.tracked ? entity_base::flags2_hero : 0u) | r.flags2;
    ph->ragdoll_ = r.ragdoll ? doll.get() : nullptr;
    ph->flags = (ph->flags & ~physical_interface::flag_biped_running) |
                (r.ragdoll ? physical_interface::flag_biped_running : 0u);
    // Type 6 is the value the idle compares with its stationary layer type. Layers 1 and 3 share
    // this object and differ in ignore_gravity alone, which is what separates hanging from
    // falling.
    stationary.params().set_int(h("loco_inode_type"), 6);
    stationary.params().set_int(h("ignore_gravity"), r.layer == 1 ? 1 : 0);
    body->core->locomotion_layer = r.layer == 2 ? static_cast<loco_inode*>(&flier)
                                   : r.layer != 0 ? &stationary
                                                  : nullptr;
    stand(r.ground_first);
    biped_idle_state s;
    bind(s, &n);
    EXPECT_EQ(s.frame_advance(0.1f), r.first);
    // A state that has returned an exit code is finished, so it is not advanced a second time.
    if (r.first == NO_EXIT) {
      stand(r.ground_second);
      EXPECT_EQ(s.frame_advance(0.1f), r.second);
    }
    s.deactivate(nullptr);
  }
  // The physical interface holds a bare pointer to the doll, which is freed when this test body
  // ends.
  ph->ragdoll_ = nullptr;
}

// An actor on an engaged rope hangs in the air without falling; a rope that
// is only held leaves the fall to run.
TEST_F(BipedIdle, an_engaged_rope_keeps_the_actor_from_falling) {
  auto* rappel = static_cast<ai_rappel_inode*>(body->core->add_inode(new ai_rappel_inode()));
  ASSERT_NE(rappel, nullptr);
  rappel_rope* rope = rappel->make_held_rope();
  for (const bool engaged : {true, false}) {
    SCOPED_TRACE(engaged ? "engaged" : "held only");
    // The same rope serves both rounds and only this field changes, so the different results come
    // from the rope being engaged and not from its mere presence.
    rope->attached = engaged ? 1 : 0;
    // The fall must be routed; otherwise the engaged round would return NO_EXIT whether or not the
    // rope was considered.
    state_graph_node& n = fall_node(true);
    stand(false);
    biped_idle_state s;
    bind(s, &n);
    EXPECT_EQ(s.frame_advance(0.1f), engaged ? uint32_t{NO_EXIT} : uint32_t{EXIT_WITH_FALL});
    s.deactivate(nullptr);
  }
}

// An idle civilian whose gravity was switched off gets it back; tilted
// below 0.8 of upright he is stood up facing +z where he is.
TEST_F(BipedIdle, a_civilian_gets_gravity_back_and_is_stood_up_below_a_dot_of_0_8) {
  struct row {
    const char* name;
    bool civilian;
    float up_y;
    uint32_t layer_flags;
    uint32_t flags2;
    bool puppet;
    bool gravity_back;
    bool stood_up;
  } rows[] = {
      {"tilted 0.79", true, 0.79f, 0, 0, false, true, true},
      {"tilted 0.81", true, 0.81f, 0, 0, false, true, false},
      {"not a civilian", false, 0.5f, 0, 0, false, false, false},
      {"layer keeps gravity", true, 0.5f, 0x2, 0, false, false, false},
      {"sync linked", true, 0.5f, 0, entity_base::flags2_animation_driven, false, false, false},
      {"puppet in service", true, 0.5f, 0, 0, true, false, false},
  };
  physical_interface* ph = give_physical();
  // On the ground, so that the fall does not take the frame and the civilian branch is reached.
  stand(true);
  loco_inode layer;
  body->core->locomotion_layer = &layer;
  auto* puppet = new std_puppet_inode();
  // The puppet module is present in all rows; its parameter, set per row, decides whether it
  // counts as in service.
  ASSERT_EQ(body->core->add_inode(puppet), puppet);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    body->core->flags = r.civilian ? ai_core_flags::civilian : 0u;
    layer.flags = r.layer_flags;
    body->flags2 = (body->flags2 & ~entity_base::flags2_animation_driven) | r.flags2;
    puppet->params().set_int(h("puppet_generic_in_service"), r.puppet ? 1 : 0);
    // Switched off again for each row, since an earlier row may have given gravity back and that
    // branch needs it off.
    ph->set_gravity_enabled(false);
    tilt(r.up_y);
    ASSERT_NE(body->world_po, nullptr);
    // Read back from the matrix and not taken from the row, so rounding while the pose was built
    // cannot fail the comparison.
    const float before_y = body->world_po->m[1][1];

    biped_idle_state s;
    bind(s);
    EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
    EXPECT_EQ((ph->flags & physical_interface::flag_gravity) != 0, r.gravity_back);
    const matrix4x4& po = *body->world_po;
    if (r.stood_up) {
      EXPECT_FLOAT_EQ(po.m[1][1], 1.0f);
      EXPECT_FLOAT_EQ(po.m[2][2], 1.0f) << "facing +z";
    } else {
      EXPECT_FLOAT_EQ(po.m[1][1], before_y);
    }
    // The position is checked whether or not he was stood up: standing up may change the axes but
    // not the place.
    EXPECT_FLOAT_EQ(po.m[3][0], 4.0f) << "he stays where he is";
    EXPECT_FLOAT_EQ(po.m[3][2], -3.0f);
    s.deactivate(nullptr);
  }
}

// ---- the synced idle ----

// Where the synced idle puts the actor next to his master's target point.
TEST(SyncedIdleDestination, offsets_by_length_vector_and_frame) {
  const vector3d p(10.0f, 1.0f, 5.0f);
  // A master turned so that his x axis points along -z and his z axis along +x. An offset to his
  // side at length 2 then takes z from 5 to 3.
  const vector3d rows[3] = {vector3d(0.0f, 0.0f, -1.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(1.0f, 0.0f, 0.0f)};
  const vector3d along_x(1.0f, 0.0f, 0.0f);
  const vector3d straight_up(0.0f, 1.0f, 0.0f);
  const vector3d side(1.0f, 0.0f, 0.0f);
  // Two units long on purpose: with length 2 the result must lie 2 away, not 4, which shows that
  // the vector is reduced to a direction.
  const vector3d ahead(0.0f, 0.0f, 2.0f);
  struct row {
    const char* name;
    vector3d dir;
    float length;
    const vector3d* offset;
    bool global;
    vector3d expected;
  } cases[] = {
      {"length 0: the point itself", along_x, 0.0f, &side, true, p},
      {"length 0.0001 still the point", along_x, 0.0001f, nullptr, false, p},
      {"no vector: back toward the actor", along_x, 1.5f, nullptr, false, vector3d(8.5f, 1.0f, 5.0f)},
      // dir along +x: forward +x, right = up x forward = -z.
      {"global, horizontal", along_x, 2.0f, &ahead, true, vector3d(12.0f, 1.0f, 5.0f)},
      {"global, right of a horizontal dir", along_x, 2.0f, &side, true, vector3d(10.0f, 1.0f, 3.0f)},
      {"global, master straight above: world axes", straight_up, 2.0f, &side, true, vector3d(12.0f, 1.0f, 5.0f)},
      {"master's own frame", along_x, 2.0f, &side, false, vector3d(10.0f, 1.0f, 3.0f)},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.name);
    const vector3d got = synced_idle_destination(p, c.dir, c.length, c.offset, c.global, rows);
    EXPECT_NEAR(got.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(got.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(got.z, c.expected.z, 1e-5f);
  }
}

// Gives the rig's actor a second actor as a possible master. The link between the controllers is
// left open here, so a test can run the unlinked case first.
class SyncedBipedIdle : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    master = std::make_unique<ai_test::ai_actor>("master");
    master_controller = std::make_unique<animation_controller>(master.get(), nullptr, 0);
    own_controller = std::make_unique<animation_controller>(body.get(), nullptr, 0);
    master_handle.controller = master_controller.get();
    own_handle.controller = own_controller.get();
    body->anim_controller = &own_handle;
    // Three units ahead along +z, so the unit direction to the master is (0, 0, 1).
    master->set_abs_position(vector3d(0.0f, 0.0f, 3.0f));
    body->set_abs_position(vector3d(0.0f, 0.0f, 0.0f));
  }
  void TearDown() override {
    // Taken apart in reverse: the actor lets go of his handle first, then the controllers go while
    // the actors they were built on still exist, and the rig comes last.
    body->anim_controller = nullptr;
    own_controller.reset();
    master_controller.reset();
    master.reset();
    rig::TearDown();
  }
  const vector3d* last_vector(uint32_t index) const {
    const vector3d* v = nullptr;
    // Runs to the end without stopping, so the latest write for the index wins. The pointer leads
    // into the record and must be read before that is cleared; null means the index was not
    // written.
    for (const auto& w : als.base.vector_writes)
      if (w.first == index) v = &w.second;
    return v;
  }
  std::unique_ptr<ai_test::ai_actor> master;
  std::unique_ptr<animation_controller> master_controller;
  std::unique_ptr<animation_controller> own_controller;
  animation_controller_handle master_handle{};
  animation_controller_handle own_handle{};
};

// Under a master the synced idle faces him and, when the animation asks,
// publishes the destination; without one it writes neither.
TEST_F(SyncedBipedIdle, faces_the_master_and_publishes_the_destination_the_animation_asks_for) {
  synced_biped_idle_state s;
  bind(s);
  s.frame_advance(0.1f);
  EXPECT_EQ(last_vector(als_var::DESIRED_FORWARD_VECTOR), nullptr) << "no master: the plain idle";

  // Linking is all it takes for the same state to pass from the plain idle to the synced one on
  // its next frame.
  own_controller->sync_master = &master_handle;
  als.base.ints[h("sync_set_pos_to_master")] = 1;
  s.frame_advance(0.1f);
  const vector3d* facing = last_vector(als_var::DESIRED_FORWARD_VECTOR);
  ASSERT_NE(facing, nullptr);
  EXPECT_FLOAT_EQ(facing->z, 1.0f);
  vector3d point;
  compute_target_point(point, master.get(), body.get());
  const vector3d* at = last_vector(als_var::DESIRED_DESTINATION);
  ASSERT_NE(at, nullptr);
  // No offset length was set, so it reads as 0 and the destination is the target point itself.
  EXPECT_FLOAT_EQ(at->z, point.z) << "length 0: the master's target point";

  // Without this the null checks below would find the writes of the previous frame.
  als.base.vector_writes.clear();
  als.base.ints[h("sync_set_pos_to_master")] = 0;
  auto* biped = new biped_layer_inode();
  ASSERT_EQ(body->core->add_inode(biped), biped);
  biped->params().set_int(h("ignore_sync_biped_idle_facing"), 1);
  s.frame_advance(0.1f);
  EXPECT_EQ(last_vector(als_var::DESIRED_FORWARD_VECTOR), nullptr);
  EXPECT_EQ(last_vector(als_var::DESIRED_DESTINATION), nullptr);
  // Unlinked while both controllers still exist, so none is left pointing at the other's handle
  // during teardown.
  own_controller->sync_master = nullptr;
  s.deactivate(nullptr);
}

}  // namespace
