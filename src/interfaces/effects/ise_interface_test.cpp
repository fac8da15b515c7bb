/*
 * Runs the effect interface against a fake effect system, so each test can see which effect an
 * entity's request really played, stopped or was refused. An entity's call goes to its interface,
 * which resolves the name and asks the world services for a spawn; the fakes here record that in a
 * test_container. Trails are driven by frame advances that read the fake AI's answers from
 * globals. Those globals are shared by all the tests, so SetUp resets them before it installs the
 * fakes, and TearDown takes the fakes out before it frees the containers.
 */
#include "interfaces/effects/ise_interface.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/packs/mash_writer.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "interfaces/runtime/interface_frames.h"
#include "hwospc/input/rumble_request_table.h"

namespace {

// The tests' container: what was spawned under which id, what was stopped.
// The interface holds it as the world's `Ise::Container*`; a type of its own,
// since a program that links the world's container too would otherwise
// share its members' symbols (the world's destructor run on this one).
struct test_container {
  // The listener given at creation. It turns null when the container is destroyed, though the
  // record itself stays.
  Ise::Listener* callbacks;
  uint32_t capacity;
  std::map<uint32_t, uint32_t> playing;  // id -> effect name
  // Every id asked to stop, in order, whether or not it was playing.
  std::vector<uint32_t> stopped;
  // The listener passed with each accepted spawn, in spawn order; a refused spawn adds nothing.
  std::vector<Ise::Listener*> overrides;
  int stop_all_calls = 0;
  int kill_all_calls = 0;
};
// Undoes the cast made in ise_create_container, so it may only be given pointers that came from
// there.
test_container* fake(Ise::Container* c) { return reinterpret_cast<test_container*>(c); }

// The one name the fake spawn refuses whatever room is left.
const uint32_t unknown_effect = compute_string_hash("no_such_effect");
// Owns the containers until TearDown, so a test may still hold a container pointer after its
// interface has let go of it.
std::vector<std::unique_ptr<test_container>> g_containers;

// What the game answers.
bool g_has_state = false;
bool& g_cut_scene = g_game_state.cut_scene_playing;  // put back by the fixture's scope
// Hashes of the parameters the animation state is said to have, such as that of "TRAIL_1".
std::set<uint32_t> g_state_params;
int32_t g_level = 0;
bool g_black = false;
entity*& g_hero = g_game_state.hero;  // put back by the fixture's scope
std::vector<Ise::cam_shake_params> g_shakes;
std::vector<uint32_t> g_removed_shakes;
rumble_request_table* g_rumble = nullptr;

// Starts from the services now in place and replaces just the container calls; the others stay as
// they were.
interfaces_world_services fake_effects() {
  interfaces_world_services s = interfaces_world();
  s.ise_create_container = [](Ise::Listener* l, uint32_t capacity) {
    g_containers.push_back(std::make_unique<test_container>());
    g_containers.back()->callbacks = l;
    g_containers.back()->capacity = capacity;
    return reinterpret_cast<Ise::Container*>(g_containers.back().get());
  };
  // Clears the listener and frees nothing. A pointer that matches no record is ignored.
  s.ise_destroy_container = [](Ise::Container* c) {
    for (auto& owned : g_containers)
      if (owned.get() == fake(c)) owned->callbacks = nullptr;
  };
  // Killing empties the playing map, so all the capacity is free again at once.
  s.ise_kill_all = [](Ise::Container* c) {
    ++fake(c)->kill_all_calls;
    fake(c)->playing.clear();
  };
  // Stopping all is only counted: the effects stay in the map and go on using up capacity.
  s.ise_stop_all = [](Ise::Container* c) { ++fake(c)->stop_all_calls; };
  s.ise_spawn = [](Ise::Container* c, uint32_t id, uint32_t name, const matrix4x4*, uint32_t, uint32_t,
               Ise::Listener* listener) -> uint32_t {
    test_container* f = fake(c);
    // Refuses with 0 as the container is full: at capacity 8 the ninth spawn finds size 8 and
    // fails, and its id is not recorded.
    if (name == unknown_effect || f->playing.size() >= f->capacity) return 0;
    f->playing[id] = name;
    f->overrides.push_back(listener);
    return id;
  };
  // The slot is free as soon as the stop is asked for; this fake has no fading out.
  s.ise_stop = [](Ise::Container* c, uint32_t id) {
    fake(c)->stopped.push_back(id);
    fake(c)->playing.erase(id);
  };
  return s;
}

// The actor's AI's part: its animation state and upgrade level.
interfaces_ai_services fake_ai() {
  interfaces_ai_services s = interfaces_ai();
  // Decides whether the frame advance looks at the state's parameters at all; while false, a trail
  // outlives a missing parameter.
  s.trail_check_open = [](actor*) { return g_has_state; };
  s.state_has_float_param = [](actor*, uint32_t name) { return g_state_params.count(name) != 0; };
  s.upgrade_level = [](entity_base*) { return g_level; };
  return s;
}

// The hero's part: the camera's shakes, the suit and the rumble table.
player_interface_setup_services fake_game() {
  player_interface_setup_services s = player_interface_setup();
  s.add_camera_shake = [](keld_base*, const Ise::cam_shake_params& p) {
    g_shakes.push_back(p);
    // A fixed handle, the only one is_camera_shake_active below says yes to.
    return 77u;
  };
  s.in_black_suit = [](entity_base*) { return g_black; };
  s.is_camera_shake_active = [](keld_base*, uint32_t handle) { return handle == 77u; };
  s.remove_camera_shake = [](keld_base*, uint32_t handle) { g_removed_shakes.push_back(handle); };
  s.rumble_table = [] { return g_rumble; };
  return s;
}

// A game camera of the tests.
class test_camera : public entity {
 public:
  bool is_game_camera() const override { return true; }
};

uint32_t h(const char* name) { return compute_string_hash(name); }

class IseInterface : public entity_test::world_fixture {
 protected:
  // The world comes first, then the globals, then the fakes, and the interface's own services
  // last. Each fake_ function copies the table in place when it is called, so it must run before
  // its own install.
  void SetUp() override {
    world_fixture::SetUp();
    g_containers.clear();
    g_has_state = g_cut_scene = g_black = false;
    g_state_params.clear();
    g_level = 0;
    g_game_state.current_camera = nullptr;  // no camera renders; put back by the fixture's scope
    g_hero = nullptr;
    g_shakes.clear();
    g_removed_shakes.clear();
    g_rumble = nullptr;
    effects_.emplace(interfaces_world, fake_effects());
    game_.emplace(player_interface_setup, fake_game());
    ai_.emplace(interfaces_ai, fake_ai());
    ise_interface_services_install();
  }
  // Undoes SetUp in reverse order. The world entity pointer is dropped first because it points at
  // a local of a test that has already ended.
  void TearDown() override {
    ise_world_entity = nullptr;
    ise_interface_services_remove();
    ai_.reset();
    game_.reset();
    effects_.reset();
    world_fixture::TearDown();
    g_containers.clear();
  }
  // Null while the entity has no effect interface, which the tests use to show that nothing was
  // made.
  static ise_interface* effects_of(entity_base& e) {
    return static_cast<ise_interface*>(entity_get_interface(&e, interface_type_ise));
  }
  // Needs an entity that already has its interface, since the lookup's result is used unchecked.
  static test_container* container_of(entity_base& e) { return fake(effects_of(e)->container); }
  // An interface of a kind made at run time, with replacements, given to e.
  template <class I = ise_interface>
  static I* give(entity_base& e, std::vector<std::pair<const char*, const char*>> remaps = {}) {
    auto* iface = new I();
    for (auto& [from, to] : remaps) iface->name_remaps.push_back(new ise_interface::effect_entry(h(from), h(to)));
    // Called for the table and not for an interface, so its factory returns null: a new entity's
    // interfaces pointer is null, and the insert below needs a table to put iface in.
    EXPECT_EQ(interface_table_get_or_create(&e, interface_type_ise, [] { return static_cast<generic_interface*>(nullptr); }),
              nullptr);
    iface->set_owner(&e);
    interface_table_insert(e.interfaces, iface);
    return iface;
  }
  std::optional<scoped_install<interfaces_world_services>> effects_;
  std::optional<scoped_install<player_interface_setup_services>> game_;
  std::optional<scoped_install<interfaces_ai_services>> ai_;
  scoped_game_state record_{g_game_state};  // the tests' hero and cut scene flag go with it
};

TEST_F(IseInterface, AnEntitysFirstEffectMakesTheInterfaceWithItsListenerAndContainer) {
  entity e;
  EXPECT_EQ(effects_of(e), nullptr);
  e.stop_ise_effect(5);  // no interface: nothing is made
  EXPECT_EQ(e.interfaces, nullptr);
  // The first request makes the interface, its listener and its container on the way, and gets id
  // 1 because 0 is kept for "nothing played".
  const uint32_t id = e.add_ise_effect_on(h("spark"), string_hash());
  EXPECT_EQ(id, 1u);
  ise_interface* iface = effects_of(e);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->get_type_id(), 20u);
  EXPECT_STREQ(iface->get_name(), "ise");
  EXPECT_EQ(iface->get_owner_level(), 1u);
  // 1 marks an interface made at run time; one that came in a pack image has 0 here.
  EXPECT_EQ(iface->constructed, 1);
  EXPECT_EQ(iface->capacity, 8u);
  ASSERT_NE(iface->listener, nullptr);
  // A plain entity gets the plain listener. The conglomerate's derives from it, so only a failed
  // dynamic_cast tells the two apart.
  EXPECT_EQ(dynamic_cast<ise_interface::IseConglomerateListener*>(iface->listener), nullptr);
  EXPECT_EQ(static_cast<ise_interface::IseEntityBaseListener*>(iface->listener)->owner, &e);
  EXPECT_EQ(fake(iface->container)->callbacks, iface->listener);
  EXPECT_EQ(fake(iface->container)->capacity, 8u);
  EXPECT_EQ(fake(iface->container)->playing[1], h("spark"));
  e.stop_ise_effect(id);
  EXPECT_EQ(fake(iface->container)->stopped, std::vector<uint32_t>{1});
  EXPECT_EQ(ise_trail_list_count(), 0u);  // no trail asked for: never registered
}

TEST_F(IseInterface, NamesAreReplacedByTheEntitysListAndSpecialNamesNeedOne) {
  entity dusty, plain;
  // "spark" is listed twice and the first entry wins: big_spark is played, never "ignored".
  give(dusty, {{"footstepL", "dust_puff"}, {"spark", "big_spark"}, {"spark", "ignored"}});
  struct row {
    entity* e;
    const char* asked;
    uint32_t played;  // 0: nothing played
  };
  const row rows[] = {
      {&dusty, "footstepL", h("dust_puff")}, {&dusty, "spark", h("big_spark")}, {&dusty, "smoke", h("smoke")},
      {&plain, "footstepL", 0},              {&plain, "footstepR", 0},          {&plain, "got_hit_effect", 0},
      {&plain, "death_effect", 0},           {&plain, "smoke", h("smoke")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.asked);
    const uint32_t id = r.e->add_ise_effect_on(h(r.asked), string_hash());
    // Footstep, hit and death names only play through a replacement, so plain gets 0 for them.
    // "smoke" is an ordinary name and plays as itself on both entities.
    if (r.played == 0) {
      EXPECT_EQ(id, 0u);
    } else {
      ASSERT_NE(id, 0u);
      EXPECT_EQ(container_of(*r.e)->playing[id], r.played);
    }
  }
  // This name resolves to itself, but the container refuses it, and that 0 comes back to the
  // caller.
  EXPECT_EQ(plain.add_ise_effect_on(unknown_effect, string_hash()), 0u);
}

TEST_F(IseInterface, AMemberUsesItsConglomeratesList) {
  entity owner, m;
  give(owner, {{"hit", "owner_hit"}});
  give(m, {{"hit", "member_hit"}});
  // Both the flag and the owner pointer are set by hand, as joining a conglomerate would leave
  // them.
  m.flags |= entity_base::flag_member;
  m.conglom_owner = &owner;
  const uint32_t id = m.add_ise_effect_on(h("hit"), string_hash());
  // The owner's list is used although the member has an entry of its own for "hit"; the effect
  // still plays in the member's container.
  EXPECT_EQ(container_of(m)->playing[id], h("owner_hit"));
  // The link is undone by hand before either entity is destroyed.
  m.conglom_owner = nullptr;
  m.flags &= ~entity_base::flag_member;
}

TEST_F(IseInterface, TheNinthEffectIsRefusedAndIdsNeverWrapToZero) {
  entity e;
  // Ids run from 1 to 8 and fill the default capacity, so the next request gets 0.
  for (uint32_t i = 1; i <= 8; ++i) EXPECT_EQ(e.add_ise_effect_on_kind2(h("loop"), string_hash()), i);
  EXPECT_EQ(e.add_ise_effect_on_kind2(h("loop"), string_hash()), 0u);
  ise_interface* iface = effects_of(e);
  iface->kill_all_effects();
  EXPECT_EQ(fake(iface->container)->kill_all_calls, 1);
  // One stop goes through the interface and one through the entity; both reach the same container,
  // hence a count of 2.
  iface->stop_all_effects();
  e.stop_all_effects();
  EXPECT_EQ(fake(iface->container)->stop_all_calls, 2);
  // The counter is raised before it is handed out: 0xFFFFFFFE gives 0xFFFFFFFF, and the next step
  // would give 0, which means failure, so it moves on to 1.
  iface->next_request_id = 0xFFFFFFFEu;
  EXPECT_EQ(iface->next_effect_id(), 0xFFFFFFFFu);
  EXPECT_EQ(iface->next_effect_id(), 1u);
}

TEST_F(IseInterface, WorldEffectsAreRedirectedToTheWorldEntity) {
  entity world_entity, e;
  ise_world_entity = &world_entity;
  // Only the asking entity has this replacement. If the world entity did the resolving, plain
  // "boom" would be played.
  give(e, {{"boom", "big_boom"}});
  vector4 at(1, 2, 3, 1);
  const uint32_t id = e.add_world_ise_effect_at(h("boom"), at, string_hash());
  ASSERT_NE(id, 0u);
  ise_interface* world_effects = effects_of(world_entity);
  ASSERT_NE(world_effects, nullptr);
  EXPECT_EQ(fake(world_effects->container)->playing[id], h("big_boom"));  // resolved by the asking entity
  // The asking entity's own container stays empty, so the effect was moved and not doubled.
  EXPECT_TRUE(container_of(e)->playing.empty());
  ASSERT_EQ(fake(world_effects->container)->overrides.size(), 1u);
  EXPECT_EQ(fake(world_effects->container)->overrides[0], world_effects->listener);
  // Placed in the world but played by the entity: the world's listener.
  const uint32_t own = e.add_ise_effect_at_world_listened(h("boom"), at, string_hash());
  ASSERT_NE(own, 0u);
  EXPECT_EQ(container_of(e)->overrides.back(), world_effects->listener);
}

// An entity whose pack image carries its effect interface and replacements.
TEST_F(IseInterface, ALoadedInterfaceKeepsItsReplacementsAndGetsItsOwnerAtLoad) {
  // The image names its interface by class hash, so the classes must be bound before it is loaded.
  bind_interface_mash_classes();
  entity_image_interface ise;
  ise.class_hash = ise_interface::mash_class_hash;
  ise.size = sizeof(ise_interface);
  ise.words = {{offsetof(ise_interface, name_remaps) + 16, 1},
               {offsetof(ise_interface, capacity), 8},
               {offsetof(ise_interface, trail_ids), 0x55}};  // stale: cleared at load
  const std::pair<const char*, const char*> remaps[] = {{"footstepL", "dust"}, {"hit", "sparks"}};
  ise.tail = [&](mash_writer& w) {
    w.ptr_vector(2);
    for (auto& [from, to] : remaps) {
      // Each entry is a 12-byte object, with the name asked for at byte 4 and its replacement at
      // byte 8.
      const size_t at = w.object(ise_interface::effect_entry::mash_class_hash, 12);
      w.m.patch_u32(at + 4, h(from));
      w.m.patch_u32(at + 8, h(to));
    }
  };
  entity_image_contents c;
  c.id = 0x15E;
  c.interface_table = true;
  c.interfaces = {ise};
  fixture_buffer image(entity_image_write(c));
  entity_base* e = create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0);
  ASSERT_NE(e, nullptr);
  ise_interface* iface = effects_of(*e);
  ASSERT_NE(iface, nullptr);
  // 0, as the interface came from the image; compare the 1 of an interface made on demand.
  EXPECT_EQ(iface->constructed, 0);
  EXPECT_EQ(iface->owner, e);
  EXPECT_EQ(iface->trail_ids[0], 0u);
  ASSERT_EQ(iface->name_remaps.count, 2u);
  // The image carries no container, so this one was made while the entity came alive.
  ASSERT_NE(iface->container, nullptr);
  EXPECT_EQ(iface->resolve_effect_name(h("hit")), h("sparks"));
  const uint32_t id = e->add_ise_effect_on(h("footstepL"), string_hash());
  EXPECT_EQ(fake(iface->container)->playing[id], h("dust"));
  // Lets go of the listener and container made at load while the image buffer and the fake
  // services are still there.
  e->release_members();
}

// Whatever an image's table says of owning its interfaces, they are its
// entity's: the listener and container made when the entity came alive go
// with it.
TEST_F(IseInterface, ALoadedTablesInterfacesAreReleasedWithTheirEntity) {
  bind_interface_mash_classes();
  entity_image_interface ise;
  ise.class_hash = ise_interface::mash_class_hash;
  ise.size = sizeof(ise_interface);
  ise.words = {{offsetof(ise_interface, capacity), 8}};
  // An empty list, so the release has only the listener and container to deal with.
  ise.tail = [](mash_writer& w) { w.ptr_vector(0); };
  entity_image_contents c;
  c.id = 0x15F;
  c.interface_table = true;
  c.table_owns_elements = false;
  c.interfaces = {ise};
  fixture_buffer image(entity_image_write(c));
  entity_base* e = create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0);
  ASSERT_NE(e, nullptr);
  ise_interface* iface = effects_of(*e);
  ASSERT_NE(iface, nullptr);
  ASSERT_NE(iface->listener, nullptr);
  // The interface is read after the release: its memory is still there, and the two pointers must
  // have been set to null, not left dangling.
  e->release_members();
  EXPECT_EQ(iface->listener, nullptr);
  EXPECT_EQ(iface->container, nullptr);
}

// Adds a visible actor with an effect interface and an open parameter check. With no parameters
// named, a trail ends on the second frame after it starts unless a test changes that.
class IseTrails : public IseInterface {
 protected:
  void SetUp() override {
    IseInterface::SetUp();
    // Made after the base SetUp, because creating the interface needs the fake services in place.
    a = std::make_unique<actor>(string_hash("trailer"), 0);
    a->flags |= entity_base::flag_visible;
    iface = create_ise_interface_on_demand(a.get());
    g_has_state = true;
  }
  void TearDown() override {
    // The actor goes before the services, since destroying its interface calls them to give up the
    // container.
    a.reset();
    IseInterface::TearDown();
  }
  // Advances every interface in the trail list, not just the fixture's own.
  void frame() { ise_interfaces_frame_advance(1.0f / 30.0f); }
  std::unique_ptr<actor> a;
  ise_interface* iface = nullptr;
};

TEST_F(IseTrails, ATrailLastsWhileTheStateNamesItsParameterAndIsKeptTheFrameItStarts) {
  iface->set_trail_effect(h("sword_trail"), 0);
  iface->set_trail_effect(h("foot_trail"), 2);
  // Two trails but one entry: an interface joins the list once, with its first trail.
  EXPECT_EQ(ise_trail_list_count(), 1u);
  const uint32_t sword = iface->trail_ids[0], foot = iface->trail_ids[2];
  ASSERT_NE(sword, 0u);
  ASSERT_NE(foot, 0u);
  // Set when the trail starts and used up by the next frame, which spares the trail whatever the
  // parameters say.
  EXPECT_EQ(iface->trail_keep[0], 1);
  frame();  // no parameters, but both started this frame
  EXPECT_EQ(iface->trail_ids[0], sword);
  EXPECT_EQ(iface->trail_ids[2], foot);
  EXPECT_EQ(iface->trail_keep[0], 0);
  // Slot k is kept by the parameter TRAIL_(k+1): slot 0 by TRAIL_1, slot 2 by TRAIL_3.
  g_state_params = {h("TRAIL_1")};
  frame();  // TRAIL_3 is not named: the foot trail goes
  EXPECT_EQ(iface->trail_ids[0], sword);
  EXPECT_EQ(iface->trail_ids[2], 0u);
  EXPECT_EQ(fake(iface->container)->stopped, std::vector<uint32_t>{foot});
  // While a cut scene plays the parameters are not consulted.
  g_state_params.clear();
  g_cut_scene = true;
  frame();
  EXPECT_EQ(iface->trail_ids[0], sword);
  g_cut_scene = false;
  // The cut scene is over, so the missing TRAIL_1 counts again and the trail ends.
  frame();
  EXPECT_EQ(iface->trail_ids[0], 0u);
}

TEST_F(IseTrails, AHiddenOwnerLosesEveryTrailAndAnOwnerInLimboIsSkipped) {
  // All four parameters are named, so nothing but hiding the owner can end a trail here.
  g_state_params = {h("TRAIL_1"), h("TRAIL_2"), h("TRAIL_3"), h("TRAIL_4")};
  for (uint32_t k = 0; k < 4; ++k) iface->set_trail_effect(h("t"), k);
  // Uses up the started-this-frame marks, which could otherwise be what keeps the trails alive
  // below.
  frame();
  a->flags |= entity_base::flag_in_limbo;
  a->flags &= ~entity_base::flag_visible;
  frame();  // in limbo: not updated
  for (uint32_t k = 0; k < 4; ++k) EXPECT_NE(iface->trail_ids[k], 0u);
  a->flags &= ~entity_base::flag_in_limbo;
  frame();
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(iface->trail_ids[k], 0u);
  // Exactly one stop for each trail: the frame in limbo sent none.
  EXPECT_EQ(fake(iface->container)->stopped.size(), 4u);
}

TEST_F(IseTrails, TheParametersAreTestedOnlyWhileTheCheckIsOpenAndOnlyActorsLoseTrailsWhenHidden) {
  g_has_state = false;  // layer 0 stays in its state
  iface->set_trail_effect(h("sword_trail"), 0);
  const uint32_t sword = iface->trail_ids[0];
  // The first frame only uses up the mark; the second is the one that would end the trail if the
  // parameters were tested.
  frame();
  frame();
  EXPECT_EQ(iface->trail_ids[0], sword);
  g_has_state = true;  // a new state without TRAIL_1
  frame();
  EXPECT_EQ(iface->trail_ids[0], 0u);
  // An owner that is not an actor keeps its trails hidden or not; only the
  // started-this-frame marks are cleared.
  entity prop;
  ise_interface* prop_effects = create_ise_interface_on_demand(&prop);
  prop_effects->set_trail_effect(h("glow"), 3);
  const uint32_t glow = prop_effects->trail_ids[3];
  prop.flags &= ~entity_base::flag_visible;
  frame();
  frame();
  // The check is open and no parameter is named, as when the actor lost its trail, yet the prop
  // keeps its own.
  EXPECT_EQ(prop_effects->trail_ids[3], glow);
  EXPECT_EQ(prop_effects->trail_keep[3], 0);
}

TEST_F(IseTrails, StopAllTrailsAndTheListIsLeftWhenTheInterfaceGoes) {
  iface->set_trail_effect(h("t"), 1);
  iface->set_trail_effect(h("u"), 1);  // restarting stops the old one
  EXPECT_EQ(fake(iface->container)->stopped.size(), 1u);
  iface->stop_all_trails();
  EXPECT_EQ(iface->trail_ids[1], 0u);
  EXPECT_EQ(iface->trail_keep[1], 0);
  // Stopping the trails does not take the interface off the list; only its destruction does, as
  // the last check shows.
  EXPECT_EQ(ise_trail_list_count(), 1u);
  a.reset();
  EXPECT_EQ(ise_trail_list_count(), 0u);
}

TEST_F(IseInterface, AVariantSwapsInItsOwnList) {
  entity e;
  auto* v = give<ise_variant_interface>(e, {{"a", "base_a"}});
  mash_ptr_vector<ise_interface::effect_entry> lists[8] = {};
  // Makes each list own its entries, so the clear() at the end deletes what is pushed here.
  for (auto& l : lists) l.owns_elements = 1;
  uint32_t ids[8] = {h("red"), h("blue"), h("green")};
  lists[1].push_back(new ise_interface::effect_entry(h("a"), h("blue_a")));
  lists[2].push_back(new ise_interface::effect_entry(h("a"), h("green_a")));
  v->variant_lists = lists;
  v->variant_ids = ids;
  // Leaves green, at index 2, out of use.
  v->variant_count = 2;
  struct row {
    const char* variant;
    const char* asked;
    const char* played;
  };
  // Blue has no "b", and neither has the base list, so the name stands. Red is a valid variant
  // with an empty list, so "a" falls through to the base list.
  const row rows[] = {{"blue", "a", "blue_a"}, {"blue", "b", "b"},  {"red", "a", "base_a"},
                      {"green", "a", "base_a"},  // beyond the lists in use
                      {"", "a", "base_a"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.variant);
    v->set_variant(*r.variant ? h(r.variant) : 0);
    EXPECT_EQ(v->resolve_effect_name(h(r.asked)), h(r.played));
  }
  EXPECT_EQ(v->get_size(), 88u);
  // The arrays are locals declared after the entity, so they are gone before its interface is
  // destroyed. The entries are deleted and the pointers cleared here to leave that interface
  // nothing to reach.
  for (auto& l : lists) l.clear();
  v->variant_lists = nullptr;
  v->variant_ids = nullptr;
}

TEST_F(IseInterface, TheHerosLevelListsComeBeforeHisSuitLists) {
  entity hero, other;
  auto* rb = give<red_and_black_ise_interface>(hero, {{"c", "base_c"}});
  using rbi = red_and_black_ise_interface;
  // Level 3: the lists start at level 1, so the index is upgrade_level_1 + 2.
  rb->lists[rbi::upgrade_level_1 + 2].push_back(new ise_interface::effect_entry(h("a"), h("level3_a")));
  rb->lists[rbi::black_suit].push_back(new ise_interface::effect_entry(h("a"), h("black_a")));
  rb->lists[rbi::black_suit].push_back(new ise_interface::effect_entry(h("b"), h("black_b")));
  rb->lists[rbi::red_suit].push_back(new ise_interface::effect_entry(h("b"), h("red_b")));
  // No player interface: the suit lists are never read.
  g_black = true;
  // The black list does have "b", but it is not consulted, and the name resolves to itself.
  EXPECT_EQ(rb->resolve_effect_name(h("b")), h("b"));
  interface_table_insert(hero.interfaces, new entity_test::test_interface(interface_type_player));
  struct row {
    int32_t level;
    bool black;
    const char* asked;
    const char* played;
  };
  // The order is level, suit, base. At level 3 in black, "a" stops at the level list, "b" is
  // missing there and comes from the black list, and "c" reaches the base. Level 6 has an empty
  // list, so "b" comes from the red one.
  const row rows[] = {{3, true, "a", "level3_a"}, {3, true, "b", "black_b"}, {3, true, "c", "base_c"},
                      {0, true, "a", "black_a"},  {6, false, "b", "red_b"},  {3, false, "a", "level3_a"}};
  for (const row& r : rows) {
    g_level = r.level;
    g_black = r.black;
    EXPECT_EQ(rb->resolve_effect_name(h(r.asked)), h(r.played)) << r.level << r.asked;
  }
  EXPECT_EQ(rb->get_size(), 212u);
}

}  // namespace
