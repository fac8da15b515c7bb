/*
 * Calls the script natives by their listed names with raw stack words as arguments, then checks
 * the words they leave and what they changed: destroyed vehicles, a meter's value, permission
 * flags, event registrations. Game services are swapped for small lambdas while a test runs, and
 * globals that were pointed at a test's locals are put back before it ends. The callback tests
 * share a fixture that takes a script instance from its pool and ends it again, because the member
 * natives find a callback only through the calling instance's owned list.
 */
#include "natives/missions/script/script_support_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/ai_world_services.h"
#include "ai/pathfinding/graphs/path_graph_test_support.h"
#include "ai/pathfinding/search/path_graph_ref.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/events/event_callback.h"
#include "entity/events/event_registry.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_data_file.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "natives/native_call_test_support.h"
#include "script/library/script_native_support.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/vm_pools.h"

namespace {

// Arguments are 32-bit slot words in script order, so numbers go through float_word and strings
// through text_word. The native runs on a thread that has no script instance.
std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
  return call_listed_native(script_support_natives(), name, args);
}
// For natives that must leave exactly one number. An empty result is recorded as a failure and
// read as 0, so the test goes on without indexing an empty vector.
float call_num(const char* name, std::initializer_list<uint32_t> args) {
  const std::vector<uint32_t> out = call(name, args);
  EXPECT_EQ(out.size(), 1u) << name;
  return out.empty() ? 0.0f : word_float(out[0]);
}

class ScriptSupportNatives : public entity_test::world_fixture {};

// ---- traffic ----

std::vector<entity_base*> destroyed;
// The service lambdas capture nothing, so the entity they compare with has to live at namespace
// scope, as does the list they record into.
entity_base* held = nullptr;

TEST_F(ScriptSupportNatives, ClearingTheTrafficSparesWhatScriptsHoldUnlessForced) {
  scoped_install<ai_world_services> hooks{ai_world, [] {
    ai_world_services s = ai_world();
    s.destroy_entity = [](entity_base* v) { destroyed.push_back(v); };
    return s;
  }()};
  // This starts from a copy of the services already in force, so the recording destroy_entity
  // installed just above stays in place beside the new script_holds.
  scoped_install<ai_world_services> holds{ai_world, [] {
    ai_world_services s = ai_world();
    s.script_holds = [](entity_base* v) { return v == held; };
    return s;
  }()};
  actor kept(string_hash("kept_car"), 0), other(string_hash("other_car"), 0);
  live_vehicle_list_add(kept.handle);
  live_vehicle_list_add(other.handle);
  held = &kept;
  destroyed.clear();

  // The replacement destroy_entity only records the vehicle and leaves it listed. The forced call
  // below therefore meets both cars again and reports the other car a second time.
  EXPECT_TRUE(call("slf__clear_traffic__t", {}).empty());
  EXPECT_EQ(destroyed, std::vector<entity_base*>{&other});
  destroyed.clear();
  EXPECT_TRUE(call("slf__force_clear_traffic__t", {}).empty());
  EXPECT_EQ(destroyed, (std::vector<entity_base*>{&kept, &other}));

  // The list outlives this test while the two actors are locals, so their handles must not stay in
  // it.
  g_live_vehicle_list.clear();
  held = nullptr;
}

// ---- alignment ----

TEST_F(ScriptSupportNatives, AlignmentAwardsMoveTheMeterByTheDeedsPointsWithinItsLimits) {
  bind_meter_mash_classes();
  dvx_meter meter;
  meter.value = 50.0f;
  meter.min_value = 0.0f;
  meter.max_value = 100.0f;
  meter_data_file file{};
  // The meter is a local, so the list that points at it is marked as not owning its elements.
  file.meters.owns_elements = 0;
  file.meters.push_back(&meter);
  meter_manager manager;
  manager.register_meters(&file);
  meter_manager* previous = g_meter_manager;
  g_meter_manager = &manager;

  // The rows share one meter and build on each other, so their order matters: 50 + 5 = 55, + 2 =
  // 57, - 10 = 47, + 0 = 47, then - 200 stops at 0 and + 200 stops at 100.
  const struct {
    const char* native;
    float type, after;
  } rows[] = {
      {"slf__award_red_alignment_points_by_type__num__t", 1.0f, 55.0f},
      {"slf__award_red_alignment_points_by_type__num__t", 0.9f, 57.0f},  // truncated to type 0
      {"slf__award_black_alignment_points_by_type__num__t", 2.0f, 47.0f},
      {"slf__award_red_alignment_points_by_type__num__t", 7.0f, 47.0f},  // no such deed
      {"slf__award_black_alignment_points_by_type__num__t", 4.0f, 0.0f},  // 200, held at the minimum
      {"slf__award_red_alignment_points_by_type__num__t", 4.0f, 100.0f},  // held at the maximum
  };
  for (const auto& r : rows) {
    EXPECT_TRUE(call(r.native, {float_word(r.type)}).empty());
    EXPECT_FLOAT_EQ(meter.value, r.after) << r.native << " type " << r.type;
  }

  // Without a meter manager nothing is awarded.
  g_meter_manager = nullptr;
  EXPECT_TRUE(call("slf__award_red_alignment_points_by_type__num__t", {float_word(1.0f)}).empty());
  EXPECT_FLOAT_EQ(meter.value, 100.0f);
  // The manager is a local, so the global must stop pointing at it before the test returns. The
  // checks above are EXPECTs, which do not leave the function, so this line is reached even when
  // one fails.
  g_meter_manager = previous;
  manager.clear_meters();
}

// ---- manipulable objects ----

TEST_F(ScriptSupportNatives, AutomaticPermissionsSetAndClearThePlainOneWithThem) {
  actor rock(string_hash("rock"), 0);
  auto* m = static_cast<manip_obj_interface*>(interface_table_get_or_create(
      &rock, interface_type_manip_obj, []() -> generic_interface* { return new manip_obj_interface(); }));
  const struct {
    const char* native;
    // The plain and the automatic flag of one action together, since the native sets or clears
    // both at once.
    uint32_t bits;
  } rows[] = {{"slf__entity__set_manip_allow_auto_pickup__num__t", 0x1400},
              {"slf__entity__set_manip_allow_auto_putdown__num__t", 0x2800}};
  for (const auto& r : rows) {
    // The bits of 0x63 belong to neither pair and must survive. Setting the pickup pair gives
    // 0x1463; clearing it from 0x3C63, where both pairs are set, gives 0x2863, so the putdown pair
    // is left alone.
    m->manip_flags = 0x63;
    call(r.native, {rock.handle, float_word(1.0f)});
    EXPECT_EQ(m->manip_flags, 0x63u | r.bits) << r.native;
    m->manip_flags = 0x3C63;
    call(r.native, {rock.handle, float_word(0.0f)});
    EXPECT_EQ(m->manip_flags, 0x3C63u & ~r.bits) << r.native;
  }
  // An entity without the interface, and a gone one, change nothing.
  actor bare(string_hash("bare"), 0);
  EXPECT_TRUE(call(rows[0].native, {bare.handle, float_word(1.0f)}).empty());
  // This handle resolves to no entity, so the native returns before it asks for the interface.
  EXPECT_TRUE(call(rows[0].native, {0xDEAD0001u, float_word(1.0f)}).empty());
}

// ---- path graphs ----

path_graph_ref graphs;

TEST_F(ScriptSupportNatives, ANodesNeighbourAcrossAnEdgeOrMinusOne) {
  // An edge number is a place in the node's own edge list, not an edge id. Node a lists edges 0
  // and 2, so its number 1 means edge 2 and leads to c, which is node 2; node b lists only edge 1.
  path_graph_writer w;
  const int16_t a = w.add_node(0, 0, 0);
  const int16_t b = w.add_node(5, 0, 0);
  const int16_t c = w.add_node(0, 0, 5);
  w.connect(a, b, 0xFF);  // edges 0 (a to b) and 1 (b to a)
  w.add_edge(a, c, 0xFF);  // edge 2
  loaded_graph g(w);
  ASSERT_NE(g.graph, nullptr);
  resource_key::from_file_name(g.graph->identity.key, "yard", path_graph_resource_type);
  graphs = path_graph_ref{};
  graphs.add(g.graph);
  ai_world_services s = ai_world();
  s.world_path_graphs = []() -> path_graph_ref* { return &graphs; };
  scoped_install<ai_world_services> world{ai_world, s};

  const char* name = "slf__get_path_graph_node_other_node__str__num__num__t";
  const struct {
    const char* graph;
    float node, edge, other;
  } rows[] = {
      {"yard", 0, 0, 1},      {"YARD", 0, 1, 2},  // names are case-blind
      {"yard", 1, 0, 0},      // b's edge leads back to a, whichever end b is
      {"yard", 0, 1.7f, 2},   // the edge number is truncated
      {"yard", 0, 2, -1},     // as many edges as the node has: no such edge
      {"yard", 0, -1, -1},    {"yard", 3, 0, -1},  // no such node
      {"cellar", 0, 0, -1},   // no such graph
  };
  for (const auto& r : rows)
    EXPECT_FLOAT_EQ(call_num(name, {text_word(r.graph), float_word(r.node), float_word(r.edge)}), r.other)
        << r.graph << " node " << r.node << " edge " << r.edge;
  // A zero word in place of the name finds no graph, and the native still pushes its one result.
  EXPECT_FLOAT_EQ(call_num(name, {0, float_word(0), float_word(0)}), -1.0f);
  // Emptied while the loaded graph is still alive, so the namespace-scope list does not keep
  // pointing at it afterwards.
  graphs = path_graph_ref{};
}

// ---- generic event callbacks ----

class GenericEventCallbacks : public ScriptSupportNatives {
 protected:
  // The pools must exist before an instance can be taken from one. The release hook has to be in
  // place before the instance ends, since it is what detaches and frees the callbacks.
  void SetUp() override {
    ScriptSupportNatives::SetUp();
    vm_pools_setup();
    install_script_support_release_hooks();
    instance = static_cast<script_instance*>(script_instance_pool.take());
    instance->construct(0xC0FFEEu, 0, 0);
  }
  // A test may already have ended the instance, which leaves null here. Otherwise it ends before
  // the hook is removed, because its callbacks are released through that hook.
  void TearDown() override {
    if (instance != nullptr) end_instance();
    set_script_owned_release_hook(script_owned_kind_generic_event_callbacks, nullptr);
    ScriptSupportNatives::TearDown();
  }
  // Owned objects are released first, while the instance is still whole, and only then does its
  // storage go back to the pool. Clearing the pointer keeps TearDown from ending it twice.
  void end_instance() {
    instance->release_owned();
    instance->teardown();
    script_instance_pool.give_back(instance);
    instance = nullptr;
  }
  // Builds the native from its table entry and runs it on a thread given the fixture's instance.
  // The native adds the new callback to the instance of the thread that runs it, and without one
  // it would return null.
  generic_event_callback* create(uint32_t owner_word) {
    std::unique_ptr<script_library_function> native;
    for (const script_core_native& e : script_support_natives())
      if (std::string(e.name) == "slf__create_generic_event_callback__keld_base__t") native.reset(e.make(nullptr));
    native_test_thread t;
    t.thread.instance = instance;
    t.word(owner_word);
    EXPECT_TRUE(t.call(native.get()));
    const std::vector<uint32_t> out = t.words();
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? nullptr : reinterpret_cast<generic_event_callback*>(static_cast<uintptr_t>(out[0]));
  }
  script_instance* instance = nullptr;
};

TEST_F(GenericEventCallbacks, TheInstanceOwnsItsCallbacksAndItsEndDetachesThem) {
  entity door(string_hash("door"), 0);
  generic_event_callback* callback = create(door.handle);
  ASSERT_NE(callback, nullptr);
  EXPECT_EQ(callback->owner, door.handle);
  // Words 0 and 1 are the registration holder, with the raise count in word 1, and word 2 is the
  // event id. A zero id means not attached, so detaching such a callback does nothing.
  EXPECT_EQ(callback->words[0], 0u);
  EXPECT_EQ(callback->words[1], 0u);
  EXPECT_EQ(callback->words[2], 0u);
  ASSERT_NE(instance->owned, nullptr);
  EXPECT_EQ(instance->owned->kinds[script_owned_kind_generic_event_callbacks].count, 1);
  EXPECT_NE(create(0), nullptr) << "a callback with no object is made all the same";

  // Registered as the add native registers it: the holder counts the raises.
  const uint32_t opened = compute_string_hash("OPENED");
  auto* registration = reinterpret_cast<event_callback_ref*>(callback->words);
  registration->add(door.handle, opened, event_count_callback, 0);
  // The id has to be stored by hand here: the release hook reads it to know which event to detach
  // from, and with zero it would skip the removal and leave the registration behind.
  callback->words[2] = opened;
  raise_event(opened, door.handle);
  EXPECT_EQ(callback->words[1], 1u);
  ASSERT_TRUE(event_has_callbacks(door.handle, opened));

  // The instance's end leaves no registration writing into freed memory.
  end_instance();
  EXPECT_FALSE(event_has_callbacks(door.handle, opened));
  raise_event(opened, door.handle);
}

// The member natives: add counts the event's raises from zero, raised
// holds until clear, remove detaches; each finds the callback among its
// instance's own, so another instance's callback, or one kept past its
// instance's end, is left alone and reads as not raised.
TEST_F(GenericEventCallbacks, AddRaisedClearRemoveOnTheInstancesOwnCallbacks) {
  entity door(string_hash("door"), 0);
  generic_event_callback* callback = create(door.handle);
  ASSERT_NE(callback, nullptr);
  const uint32_t word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(callback));
  const uint32_t opened = compute_string_hash("OPENED"), closed = compute_string_hash("CLOSED");
  // The calling instance is a parameter because the natives search that instance's owned list for
  // the word; the same word gives different results for different callers.
  auto member = [&](const char* name, std::vector<uint32_t> args, script_instance* by) {
    return call_listed_native(script_support_natives(), name, std::span<const uint32_t>(args), by);
  };
  auto raised = [&](script_instance* by) {
    return word_float(member("slf__generic_event_callback__raised__t", {word}, by).at(0));
  };

  member("slf__generic_event_callback__add__uint__t", {word, opened}, instance);
  EXPECT_EQ(raised(instance), 0.0f);
  raise_event(opened, door.handle);
  raise_event(opened, door.handle);
  // Two raises still read as 1.0, since the native reports whether the count is above zero and not
  // the count itself.
  EXPECT_EQ(raised(instance), 1.0f);
  member("slf__generic_event_callback__clear__t", {word}, instance);
  EXPECT_EQ(raised(instance), 0.0f);
  // Leaves a count of 1 on the old event, so the zero read after the next add can only come from
  // the reset that add makes.
  raise_event(opened, door.handle);
  member("slf__generic_event_callback__add__uint__t", {word, closed}, instance);
  EXPECT_EQ(raised(instance), 0.0f) << "a new event counts from zero";
  EXPECT_FALSE(event_has_callbacks(door.handle, opened)) << "the old event is detached";
  raise_event(closed, door.handle);
  EXPECT_EQ(raised(instance), 1.0f);

  // Another instance's word names nothing for this one.
  auto* other = static_cast<script_instance*>(script_instance_pool.take());
  other->construct(0xBEEFu, 0, 0);
  EXPECT_EQ(raised(other), 0.0f);
  // The other instance does not own the word, so the lookup gives null and the registration for
  // the closed event stays.
  member("slf__generic_event_callback__remove__t", {word}, other);
  EXPECT_TRUE(event_has_callbacks(door.handle, closed));
  other->release_owned();
  other->teardown();
  script_instance_pool.give_back(other);

  member("slf__generic_event_callback__remove__t", {word}, instance);
  EXPECT_FALSE(event_has_callbacks(door.handle, closed));
  // The zeroed id also makes the release hook's later detach of this callback do nothing.
  EXPECT_EQ(callback->words[2], 0u);

  // Kept past the end of its instance: freed, and never touched again.
  end_instance();
  // The new instance is built with the same arguments, but its owned list does not hold the old
  // word. The lookup compares the word only as a number, so the freed callback is not read.
  instance = static_cast<script_instance*>(script_instance_pool.take());
  instance->construct(0xC0FFEEu, 0, 0);
  EXPECT_EQ(raised(instance), 0.0f);
  member("slf__generic_event_callback__add__uint__t", {word, opened}, instance);
  EXPECT_FALSE(event_has_callbacks(door.handle, opened));
}

// The native still pushes one word, a zero, so the script's stack stays balanced. The object word
// is not used, as no callback is made.
TEST_F(GenericEventCallbacks, AThreadWithoutAnInstanceGetsNone) {
  const std::vector<uint32_t> out = call("slf__create_generic_event_callback__keld_base__t", {0x1234u});
  EXPECT_EQ(out, std::vector<uint32_t>{0u});
}

}  // namespace
