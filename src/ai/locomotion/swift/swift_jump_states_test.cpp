#include "ai/locomotion/swift/swift_jump_states.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/data/state_graph.h"
#include "anim/als/als_variable_names.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/anim_graphs/loco_graphs.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"

namespace {

uint32_t h(const char* s) { return mash_name_hash(s); }
constexpr uint32_t height_per_range = 0x14A204E8u;
constexpr double g = 9.8 * 1.5;

// The double-precision arc: rise h against gravity, horizontal speed over
// the flight back down to the start height (or to a lower landing), all
// scaled for drag.
struct arc {
  double up, forward;
};
arc reference_arc(double horizontal, double apex, double dy, double drag) {
  const double up = std::sqrt(2.0 * g * apex);
  double flight = 2.0 * up / g;
  if (dy < 0.0) flight += (std::sqrt(up * up + 2.0 * g * -dy) - up) / g;
  const double k = 1.0 + std::sqrt(0.5 * drag);
  return {up * k, horizontal / flight * k};
}

swift_launch_inputs leap(const vector3d& to) {
  swift_launch_inputs in;
  in.start = vector3d(0.0f, 0.0f, 0.0f);
  in.destination = to;
  return in;
}

}  // namespace

// The speed-based throw: a landing 40 units off at the same height, flown
// at 28 units a second, takes 40 / 28 s and starts 10.5 upward; without a
// speed the throw takes 28 s.
TEST(SwiftLaunch, TheSpeedBasedThrowMatchesTheClosedForm) {
  struct row {
    float speed;
    double time;
  } rows[] = {{28.0f, 40.0 / 28.0}, {0.0f, 28.0}, {-3.0f, 28.0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.speed);
    swift_launch_inputs in = leap(vector3d(0.0f, 0.0f, 40.0f));
    in.superleap_speed = r.speed;
    const vector3d v = swift_launch_velocity(in);
    EXPECT_NEAR(v.z, 40.0 / r.time, 1e-4);
    EXPECT_NEAR(v.y, 0.5 * g * r.time, 1e-3);
    EXPECT_EQ(v.x, 0.0f);
  }
  swift_launch_inputs in = leap(vector3d(0.0f, 0.0f, 40.0f));
  EXPECT_NEAR(swift_launch_velocity(in).y, 10.5f, 1e-3f);
}

// The apex of the height-based arc: 20 without a behaviour, else grown with
// the reach up to 20; lowered by a lower landing; never below 10. A rate
// that is not positive takes the highest apex rather than a negative or
// infinite one.
TEST(SwiftLaunch, TheApexIsBoundedAndLoweredForALowerLanding) {
  struct row {
    const char* what;
    bool behaviour;
    float rate, horizontal, dy, apex;
  } rows[] = {
      {"no behaviour", false, 0.0f, 30.0f, 0.0f, 20.0f},
      {"no behaviour, lower landing", false, 0.0f, 30.0f, -4.0f, 16.0f},
      {"short reach", true, 60.0f, 30.0f, 0.0f, 10.0f},
      {"middle reach", true, 60.0f, 60.0f, 0.0f, 15.0f},
      {"long reach", true, 60.0f, 100.0f, 0.0f, 20.0f},
      {"15 lower: 5, raised to 10", true, 1.0f, 30.0f, -15.0f, 10.0f},
      {"a higher landing keeps the apex", true, 1.0f, 30.0f, 8.0f, 20.0f},
      {"rate 0", true, 0.0f, 30.0f, -3.0f, 17.0f},
      {"rate 0 straight down", true, 0.0f, 0.0f, -3.0f, 17.0f},
      {"negative rate", true, -60.0f, 30.0f, -3.0f, 17.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    swift_launch_inputs in = leap(vector3d(r.horizontal, r.dy, 0.0f));
    in.has_behaviour = r.behaviour;
    in.height_per_range = r.rate;
    EXPECT_FLOAT_EQ(swift_launch_apex(in), r.apex);
  }
}

// Which launch a leap gets: a superleap (or one not forced to the speed
// throw) takes the arc unless it rises to a point off the ground, and a
// speed throw that would point downward becomes the arc.
TEST(SwiftLaunch, TheKindFollowsTheLeapAndADownwardThrowBecomesTheArc) {
  struct row {
    const char* what;
    int32_t superleap, forced, ground;
    vector3d to;
    bool arc;
  } rows[] = {
      {"ordinary leap, forced", 0, 1, 0, {0, -5, 30}, false},
      {"ordinary leap, steep drop", 0, 1, 0, {0, -100, 10}, true},
      {"ordinary leap, not forced, rising", 0, 0, 0, {0, 5, 30}, false},
      {"ordinary leap, not forced, level", 0, 0, 0, {0, 0, 30}, true},
      {"superleap rising", 1, 1, 0, {0, 5, 30}, false},
      {"superleap to the ground", 1, 1, 1, {0, 5, 30}, true},
      {"superleap down", 1, 1, 0, {0, -5, 30}, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    swift_launch_inputs in = leap(r.to);
    in.current_leap_is_superleap = r.superleap;
    in.force_non_height_jump = r.forced;
    in.dest_is_ground = r.ground;
    in.drag = 0.18f;
    const vector3d v = swift_launch_velocity(in);
    const double horizontal = std::sqrt(double(r.to.x) * r.to.x + double(r.to.z) * r.to.z);
    if (r.arc) {
      const arc ref = reference_arc(horizontal, swift_launch_apex(in), r.to.y, in.drag);
      EXPECT_NEAR(v.y, ref.up, 1e-3);
      EXPECT_NEAR(v.z, ref.forward, 1e-3);
    } else {
      const double t = std::sqrt(horizontal * horizontal + double(r.to.y) * r.to.y) / 28.0;
      EXPECT_NEAR(v.y, r.to.y / t + 0.5 * g * t, 1e-3);
      EXPECT_NEAR(v.z, r.to.z / t, 1e-3);
    }
    EXPECT_GE(v.y, 0.0f);
  }
}

namespace {

const char* const graph_text =
    "launch: class=swift_jump_launch_state hash:loco_inode=swift_surface_layer on_success=land\n"
    "fly: class=swift_jump_fly_state hash:loco_inode=swift_surface_layer on_land=land on_fall=land\n"
    "land: class=swift_jump_land_state hash:loco_inode=swift_surface_layer\n";

// A swift actor in the air: its core with the swift layer, an animation
// module on a scripted base machine, physics and standing, and the core's
// own path request.
class SwiftJump : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_actor_ai_services();
    bind_param_mash_classes();
    register_mash_classes();
    resource_handler_table_reset();
    install_ai_resource_handlers();
    pack_writer w;
    w.add("SWIFT_JUMPS.ASG", state_graph_resource_type, state_graph_image_from_text(graph_text));
    // The swift layer's machine, entered at the leap as the swift
    // locomotion state's leap exit enters it.
    std::string leap = loco_swift_surface_layer_graph_text();
    leap.erase(leap.find('>'), 1);
    leap.insert(leap.find("jump_launch:"), ">");
    w.add("SWIFT_LEAP.ASG", state_graph_resource_type, state_graph_image_from_text(leap));
    bind_ai_state_classes();
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      resource_context_scope scope(&pack->slot);
      ASSERT_TRUE(pack->slot.directory != nullptr && !pack->slot.load_step(nullptr));
    }
    const resource_key key(h("SWIFT_JUMPS"), state_graph_resource_type);
    graph = find_state_graph(key, &pack->slot);
    ASSERT_NE(graph, nullptr);

    leaper = std::make_unique<ai_test::ai_actor>("leaper");
    core = leaper->core;
    core->owner = leaper.get();
    core->alive = 1;
    entity_test::add_entity(&place_region, leaper.get());
    als_module = new als_inode();
    ASSERT_EQ(core->add_inode(als_module), als_module);
    als_module->system = &als.system;
    layer = new swift_surface_layer_inode();
    ASSERT_EQ(core->add_inode(layer), layer);
    layer->set_owner(core);
    layer->flags |= swift_flags::crawl_allowed;
    core->locomotion_layer = layer;
    core->path = &path;
    physical = create_physical_interface_on_demand(leaper.get());
    physical->set_physics_enabled(true);
    physical->mass = 1.0f;
    standing = create_standing_interface_on_demand(leaper.get());
    place(start, vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f));
    machine = std::make_unique<state_machine>(core, graph, key);
  }
  void TearDown() override {
    core->locomotion_layer = nullptr;
    core->path = nullptr;
    machine.reset();
    als_module->system = nullptr;
    entity_test::remove_entity(&place_region, leaper.get());
    leaper.reset();
    if (pack) pack->slot.unload_step(nullptr);
    pack.reset();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  template <class S>
  std::unique_ptr<S> enter(const char* node) {
    auto s = std::make_unique<S>();
    s->activate(machine.get(), graph->find_node(h(node)), nullptr, 0);
    return s;
  }
  void place(const vector3d& at, const vector3d& facing, const vector3d& up) {
    matrix4x4 m;
    m.set_from_facing_up(facing, up, at);
    leaper->set_abs_po(m);
  }
  bool requested(const char* name) const {
    for (const als_stand_in::request_record& r : als.base.requests)
      if (r.name == h(name)) return true;
    return false;
  }
  // Layer 0 plays the state, its action moment that far ahead (negative:
  // the state has no such moment).
  void plays(const char* name, float action_in) {
    als.base.current = h(name);
    als.base.event_times.clear();
    if (action_in >= 0.0f) als.base.event_times[event_id::ANIM_ACTION] = action_in;
  }
  void contact(const vector3d& normal, const vector3d& point) {
    physical->set_bit(physical_interface::flag_attached_5, true);
    physical->held_contact_normal = normal;
    physical->held_contact_point = point;
  }
  vector3d param_vector(const char* name) const {
    vector3d out, none(-1.0f, -1.0f, -1.0f);
    layer->params().get_vector3d(&out, h(name), &none, nullptr);
    return out;
  }
  int32_t param_int(const char* name) const { return layer->params().get_int(h(name), -1, nullptr); }
  bool gravity_on() const { return (physical->flags & physical_interface::flag_gravity) != 0; }
  vector3d written_vector(uint32_t index) const {
    vector3d v(NAN, NAN, NAN);
    for (const auto& w : als.base.vector_writes)
      if (w.first == index) v = w.second;
    return v;
  }

  const vector3d start{0.0f, 10.0f, 0.0f};
  test_district place_region;
  std::unique_ptr<pack_test::loaded_pack> pack;
  state_graph* graph = nullptr;
  std::unique_ptr<ai_test::ai_actor> leaper;
  ai_core* core = nullptr;
  als_stand_in::scripted_system als;
  als_inode* als_module = nullptr;
  swift_surface_layer_inode* layer = nullptr;
  ai_path path;
  physical_interface* physical = nullptr;
  standing_interface* standing = nullptr;
  std::unique_ptr<state_machine> machine;
};

}  // namespace

// Activation aims at the path's current point and marks the leap as
// flight-based; the actor waits in "jump" without gravity and leaves at the
// action moment with the stored velocity; leaving "jump" early fails.
TEST_F(SwiftJump, TheLaunchAimsAtThePathPointAndLeavesAtTheActionMoment) {
  path.current_point = vector3d(0.0f, 10.0f, 40.0f);
  layer->params().set_int(h("current_leap_is_superleap"), 1);
  layer->params().set_int(h("superleap_dest_is_ground"), 0);
  layer->params().set_vector3d(h("jump_peak_pos"), vector3d(3.0f, 3.0f, 3.0f));
  physical->set_gravity_enabled(true);
  standing->set_bit(standing_interface::flag_standing, true);
  auto s = enter<swift_jump_launch_state>("launch");
  EXPECT_EQ(s->layer, layer);
  EXPECT_EQ(s->jump_layer, layer);
  EXPECT_TRUE(requested("jump"));
  EXPECT_TRUE(als.system.updated) << "a standing actor sees the take-off at once";
  EXPECT_EQ(param_int("is_state_flight_based"), 1);
  EXPECT_TRUE(layer->flies());
  EXPECT_EQ(param_vector("jump_start_pos").y, 10.0f);
  EXPECT_EQ(param_vector("jump_peak_pos").x, 0.0f);
  // A level superleap off the ground flies the arc; the flags are reset.
  const vector3d launch = param_vector("launch_force_vector");
  swift_launch_inputs in = leap(vector3d(0.0f, 0.0f, 40.0f));
  in.current_leap_is_superleap = 1;
  in.gravity_direction = physical->gravity_direction;
  in.drag = physical->drag_coefficient;
  const vector3d expected = swift_launch_velocity(in);
  EXPECT_FLOAT_EQ(launch.y, expected.y);
  EXPECT_FLOAT_EQ(launch.z, expected.z);
  EXPECT_EQ(param_int("superleap_dest_is_ground"), 1);
  EXPECT_EQ(param_int("current_leap_is_superleap"), 0);
  EXPECT_FALSE(gravity_on());

  physical->pending_velocity_change = vector3d(0.0f, 0.0f, 0.0f);
  plays("jump", 0.5f);
  EXPECT_EQ(s->frame_advance(0.1f), uint32_t{NO_EXIT});
  EXPECT_EQ(physical->pending_velocity_change.y, 0.0f) << "still on the ground";
  plays("jump", 0.05f);
  EXPECT_EQ(s->frame_advance(0.1f), uint32_t{EXIT_WITH_SUCCESS});
  EXPECT_EQ(physical->pending_velocity_change.y, launch.y);
  EXPECT_EQ(physical->pending_velocity_change.z, launch.z);
  EXPECT_FALSE(standing->is_standing());
  s->deactivate(nullptr);
  EXPECT_EQ(param_int("is_state_flight_based"), 0);
  EXPECT_TRUE(gravity_on());

  auto early = enter<swift_jump_launch_state>("launch");
  plays("Idle_Walk_Run", 0.0f);
  EXPECT_EQ(early->frame_advance(0.1f), uint32_t{EXIT_WITH_FAILURE});
  early->deactivate(nullptr);

  // Without a path request the last leap's velocity is not flown again.
  core->path = nullptr;
  physical->pending_velocity_change = vector3d(0.0f, 0.0f, 0.0f);
  auto lost = enter<swift_jump_launch_state>("launch");
  EXPECT_EQ(param_vector("launch_force_vector").length(), 0.0f);
  plays("jump", 0.0f);
  EXPECT_EQ(lost->frame_advance(0.1f), uint32_t{EXIT_WITH_SUCCESS});
  EXPECT_EQ(physical->pending_velocity_change.length(), 0.0f);
  lost->deactivate(nullptr);
}

// The first contact decides the flight's end: a floor or a ceiling lands, a
// wall of exactly 0.7 is a wall, which the actor holds only where crawling
// is allowed and no refused entity was hit.
TEST_F(SwiftJump, TheFirstContactLandsOrFalls) {
  entity_base crate(string_hash("crate"), 0);
  struct row {
    const char* what;
    float normal_y;
    bool crawl;
    bool hit_crate;
    uint32_t exit;
    bool on_wall;
  } rows[] = {
      {"floor 0.71", 0.71f, true, false, EXIT_WITH_LAND, false},
      {"ceiling", -0.71f, true, false, EXIT_WITH_LAND, false},
      {"wall 0.7", 0.7f, true, false, EXIT_WITH_LAND, true},
      {"wall 0.7, crawling not allowed", 0.7f, false, false, EXIT_WITH_FALL, false},
      {"wall of an unlisted entity", 0.0f, true, true, EXIT_WITH_FALL, false},
      {"floor of an unlisted entity", 0.9f, true, true, EXIT_WITH_LAND, false},
  };
  ASSERT_NE(entity_base_from_handle(crate.handle), nullptr);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    layer->flags = r.crawl ? (layer->flags | swift_flags::crawl_allowed) : (layer->flags & ~swift_flags::crawl_allowed);
    physical->last_bounce_entity = r.hit_crate ? crate.handle : 0;
    physical->set_bit(physical_interface::flag_attached_5, false);
    standing->set_bit(standing_interface::flag_standing, false);
    standing->set_bit(standing_interface::flag_allow_manage, true);
    auto s = enter<swift_jump_fly_state>("fly");
    physical->set_velocity(vector3d(0.0f, 3.0f, 5.0f));
    EXPECT_EQ(s->frame_advance(0.033f), uint32_t{NO_EXIT}) << "no contact yet";
    const float side = std::sqrt(1.0f - r.normal_y * r.normal_y);
    contact(vector3d(-side, r.normal_y, 0.0f), vector3d(2.0f, 10.0f, 0.0f));
    EXPECT_EQ(s->frame_advance(0.033f), r.exit);
    EXPECT_EQ(s->landed_on_wall != 0, r.on_wall);
    vector3d v;
    physical->get_velocity(v);
    EXPECT_EQ(v.length(), 0.0f) << "the contact stops the actor";
    s->deactivate(nullptr);
  }
  physical->last_bounce_entity = 0;
}

// Standing on a floor, as the standing manager reports it, lands even
// without a contact of the physics.
TEST_F(SwiftJump, TheStandingManagersFloorLands) {
  auto s = enter<swift_jump_fly_state>("fly");
  EXPECT_TRUE(requested("jump"));
  EXPECT_TRUE(gravity_on());
  EXPECT_EQ(physical->gravity_direction.y, -1.0f);
  standing->set_bit(standing_interface::flag_standing, true);
  EXPECT_EQ(s->frame_advance(0.033f), uint32_t{EXIT_WITH_LAND});
  s->deactivate(nullptr);
  EXPECT_TRUE(gravity_on()) << "a floor landing keeps gravity for the landing";
  EXPECT_EQ(param_int("is_state_flight_based"), 0);
}

// The apex is where the actor is on the first descending frame, and only
// then: the zero peak is the mark that none was recorded.
TEST_F(SwiftJump, ThePeakIsRecordedOnceOnTheFirstFallingFrame) {
  auto s = enter<swift_jump_fly_state>("fly");
  EXPECT_EQ(param_int("is_state_flight_based"), 1);
  const vector3d zero(0.0f, 0.0f, 0.0f);
  struct step {
    float vy, y;
    vector3d peak;
  } steps[] = {
      {4.0f, 12.0f, zero},
      {0.0f, 13.0f, zero},
      {-0.5f, 13.5f, {0.0f, 13.5f, 0.0f}},
      {-3.0f, 12.0f, {0.0f, 13.5f, 0.0f}},
  };
  for (const step& st : steps) {
    SCOPED_TRACE(st.y);
    place(vector3d(0.0f, st.y, 0.0f), vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f));
    physical->set_velocity(vector3d(0.0f, st.vy, 0.0f));
    EXPECT_EQ(s->frame_advance(0.033f), uint32_t{NO_EXIT});
    const vector3d peak = param_vector("jump_peak_pos");
    EXPECT_EQ(peak.y, st.peak.y);
  }
  s->deactivate(nullptr);
}

// The actor flies at 1.5 times gravity, scaled by the playing state's
// filter for its direction of travel; the scale is 1.5 again afterwards.
TEST_F(SwiftJump, GravityIsFilteredByTheAnimationForTheDirectionOfTravel) {
  struct row {
    const char* what;
    float vy;
    bool down, up, either;
    float scale;
  } rows[] = {
      {"falling, down filter", -1.0f, true, true, true, 3.0f},
      {"at rest counts as falling", 0.0f, true, false, false, 3.0f},
      {"rising, up filter", 1.0f, true, true, true, 0.75f},
      {"rising, only the common filter", 1.0f, true, false, true, 6.0f},
      {"no filter", 1.0f, false, false, false, 1.5f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    als.base.floats.clear();
    if (r.down) als.base.floats[h("gravity_filter_down_only")] = 2.0f;
    if (r.up) als.base.floats[h("gravity_filter_up_only")] = 0.5f;
    if (r.either) als.base.floats[h("gravity_filter")] = 4.0f;
    physical->gravity_multiplier = 7.0f;
    auto s = enter<swift_jump_fly_state>("fly");
    physical->set_velocity(vector3d(0.0f, r.vy, 0.0f));
    s->frame_advance(0.033f);
    EXPECT_FLOAT_EQ(physical->gravity_multiplier, r.scale);
    s->deactivate(nullptr);
    EXPECT_FLOAT_EQ(physical->gravity_multiplier, 1.5f);
  }
  als.base.floats.clear();
}

// A wall landing leaves the actor on the wall: up along the normal, head
// toward the sky, at the contact point, in "Idle_Walk_Run", still, without
// gravity and standing on the wall; and the path is planned again.
TEST_F(SwiftJump, AWallLandingAttachesTheActorAtTheContact) {
  auto s = enter<swift_jump_fly_state>("fly");
  layer->repath_requested = 0;
  const vector3d n(-1.0f, 0.0f, 0.0f), p(4.0f, 11.0f, 2.0f);
  physical->set_velocity(vector3d(5.0f, 1.0f, 0.0f));
  contact(n, p);
  ASSERT_EQ(s->frame_advance(0.033f), uint32_t{EXIT_WITH_LAND});
  ASSERT_EQ(s->landed_on_wall, 1);
  EXPECT_EQ(standing->flags & standing_interface::flag_allow_manage, 0u);
  s->deactivate(nullptr);
  const matrix4x4& m = *leaper->world_po;
  EXPECT_NEAR(po_axis(m, 1).x, -1.0f, 1e-6f) << "up along the normal";
  EXPECT_NEAR(po_axis(m, 2).y, 1.0f, 1e-6f) << "facing the sky";
  EXPECT_EQ(po_axis(m, 3).x, p.x);
  EXPECT_EQ(po_axis(m, 3).y, p.y);
  EXPECT_EQ(written_vector(als_var::DESIRED_FORWARD_VECTOR).y, 1.0f);
  EXPECT_EQ(written_vector(als_var::DESIRED_UP_VECTOR).x, -1.0f);
  EXPECT_EQ(written_vector(als_var::DESIRED_DESTINATION).z, p.z);
  EXPECT_TRUE(requested("Idle_Walk_Run"));
  EXPECT_FALSE(gravity_on());
  vector3d v;
  physical->get_velocity(v);
  EXPECT_EQ(v.length(), 0.0f);
  EXPECT_NE(standing->flags & standing_interface::flag_adv_standing, 0u) << "on a wall";
  EXPECT_NE(standing->flags & standing_interface::flag_allow_manage, 0u);
  EXPECT_NE(layer->repath_requested, 0);
  EXPECT_EQ(param_int("is_state_flight_based"), 0);
}

// The landing plays "Jump_Land" at once and ends at its action moment; an
// animation that left it fails.
TEST_F(SwiftJump, TheLandingEndsAtTheActionMomentOfJumpLand) {
  auto s = enter<swift_jump_land_state>("land");
  EXPECT_EQ(s->layer, layer);
  EXPECT_TRUE(requested("Jump_Land"));
  EXPECT_TRUE(als.system.updated);
  struct step {
    const char* state;
    float action_in;
    uint32_t exit;
  } steps[] = {{"Jump_Land", 0.4f, NO_EXIT}, {"Jump_Land", 0.02f, EXIT_WITH_SUCCESS},
               {"Jump_Land", -1.0f, EXIT_WITH_SUCCESS}, {"Idle_Walk_Run", 0.4f, EXIT_WITH_FAILURE}};
  for (const step& st : steps) {
    SCOPED_TRACE(st.state);
    plays(st.state, st.action_in);
    EXPECT_EQ(s->frame_advance(0.033f), st.exit);
  }
  s->deactivate(nullptr);
}

// The swift layer's machine runs the leap through the state factory: the
// take-off hands on to the flight at the action moment, a floor landing to
// the landing, whose end leaves the layer.
TEST_F(SwiftJump, TheLayerMachineRunsTheLeapThroughItsStates) {
  const resource_key key(h("SWIFT_LEAP"), state_graph_resource_type);
  state_graph* swift = find_state_graph(key, &pack->slot);
  ASSERT_NE(swift, nullptr);
  state_machine m(core, swift, key);
  path.current_point = vector3d(0.0f, 10.0f, 20.0f);
  plays("jump", 0.5f);
  m.tick(0.033f);
  ASSERT_NE(m.get_current_state(), nullptr);
  EXPECT_TRUE(m.get_current_state()->is_a(swift_jump_launch_state::mash_class_hash));
  EXPECT_EQ(param_int("is_state_flight_based"), 1);
  plays("jump", 0.0f);
  m.tick(0.033f);
  ASSERT_NE(m.get_current_state(), nullptr);
  EXPECT_TRUE(m.get_current_state()->is_a(swift_jump_fly_state::mash_class_hash));
  standing->set_bit(standing_interface::flag_standing, true);
  m.tick(0.033f);
  ASSERT_NE(m.get_current_state(), nullptr);
  EXPECT_TRUE(m.get_current_state()->is_a(swift_jump_land_state::mash_class_hash));
  plays("Jump_Land", 0.0f);
  m.tick(0.033f);
  EXPECT_TRUE(m.is_finished());
  EXPECT_EQ(m.get_layer_exit_code(), uint32_t{EXIT_WITH_SUCCESS});
}
