#include "interfaces/water_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "entity/events/event_registry.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/standing_interface.h"
#include "script/events/script_event_raise.h"

namespace {

// A swimmer of the tests: an actor alive or not (the hero when its flag is
// set).
class swimmer : public actor {
 public:
  explicit swimmer(bool alive) : actor(string_hash("swimmer"), 0), alive_(alive) {}
  bool is_alive() const override { return alive_; }
  bool alive_;
};

// One event heard at the swimmer: its name and, for the script events, the
// parameters.
struct heard {
  std::string name;
  script_event_args_entity_num_water_box args;
};
std::vector<heard> g_heard;

// The AI of the tests: whether a swimmer has one, its "allow_swimming" and
// its two lists.
struct fake_ai {
  int32_t allow_swimming = 0;
  std::vector<uint32_t> volumes, surfaces;
};
std::map<entity_base*, fake_ai> g_ai;

interfaces_ai_services fake_ai_services() {
  interfaces_ai_services s = interfaces_ai();
  s.has_ai_core = [](const entity_base* e) { return g_ai.count(const_cast<entity_base*>(e)) != 0; };
  s.allow_swimming = [](entity_base* e) { return g_ai[e].allow_swimming; };
  s.remove_water_volume = [](entity_base* e, uint32_t box) {
    auto& v = g_ai[e].volumes;
    auto it = std::find(v.begin(), v.end(), box);
    if (it != v.end()) v.erase(it);
    return static_cast<uint32_t>(v.size());
  };
  s.add_water_volume = [](entity_base* e, uint32_t box) { g_ai[e].volumes.push_back(box); };
  s.add_water_surface = [](entity_base* e, uint32_t box) { g_ai[e].surfaces.push_back(box); };
  s.remove_water_surface = [](entity_base* e, uint32_t box) {
    auto& v = g_ai[e].surfaces;
    auto it = std::find(v.begin(), v.end(), box);
    if (it != v.end()) v.erase(it);
  };
  return s;
}

constexpr uint32_t box = 0xB0B;  // no such entity: heights are the swimmer's own

class WaterEvents : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_heard.clear();
    g_ai.clear();
  }
  void TearDown() override {
    g_ai.clear();
    world_fixture::TearDown();
  }

  // Listens to the five events at the swimmer.
  void listen(entity_base& e) {
    struct named {
      const char* name;
      bool script;
    };
    static const named kinds[] = {{"WATER_ENTER", false},
                                  {"WATER_LEAVE", false},
                                  {"HERO_DIED_WATER_LEAVE", false},
                                  {"EXTENDED_WATER_LEAVE", true},
                                  {"EXTENDED_WATER_SURFACE_ENTER", true},
                                  {"EXTENDED_WATER_SURFACE_LEAVE", true}};
    for (uint32_t i = 0; i < std::size(kinds); ++i) {
      add_event_callback(
          compute_string_hash(kinds[i].name), e.handle,
          [](event* ev, uint32_t, uint32_t index) {
            heard h{kinds[index].name, {}};
            if (kinds[index].script)
              h.args = *static_cast<const script_event_args_entity_num_water_box*>(
                  static_cast<brisc_library_parameter_event*>(ev)->get_parameters());
            g_heard.push_back(h);
          },
          i, false);
    }
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const heard& h : g_heard) out.push_back(h.name);
    return out;
  }
  standing_interface* give_standing(entity_base& e, uint32_t flags) {
    auto* s = static_cast<standing_interface*>(interface_table_get_or_create(
        &e, interface_type_standing, []() -> generic_interface* { return new standing_interface(); }));
    s->flags = flags;
    return s;
  }

  scoped_install<interfaces_ai_services> ai_{interfaces_ai, fake_ai_services()};
};

TEST_F(WaterEvents, ADeadHeroLeavingTheWaterRaisesThreeEventsInOrder) {
  swimmer hero(false);
  hero.flags2 |= entity_base::flags2_hero;
  hero.set_rel_position(vector3d(1, -3, 2));
  listen(hero);
  brisc_sle_EXTENDED_LEAVE_t ev;  // the trigger's event about the crossing
  ev.parameters.entity = hero.handle;
  water_volume_leave(&ev, 0, box);
  EXPECT_EQ(names(), (std::vector<std::string>{"WATER_LEAVE", "EXTENDED_WATER_LEAVE", "HERO_DIED_WATER_LEAVE"}));
  ASSERT_EQ(g_heard.size(), 3u);
  EXPECT_EQ(g_heard[1].args.entity, hero.handle);
  EXPECT_FLOAT_EQ(g_heard[1].args.number, -3.0f);
  EXPECT_EQ(g_heard[1].args.water_box, box);
}

// Who leaving the water changes: the AI's list only for the hero and for
// swimmers allowed to swim; the swimming flag only for non-heroes whose last
// volume went.
TEST_F(WaterEvents, LeavingTheWaterKeepsTheAiListAndTheSwimmingFlag) {
  struct row {
    bool hero;
    int32_t allow;
    std::vector<uint32_t> volumes;
    std::vector<uint32_t> left;
    bool swimming_after;
  };
  const row rows[] = {
      {false, 0, {box}, {box}, true},           // not allowed, not the hero: nothing changes
      {false, 1, {box}, {}, false},             // the last volume: the flag goes
      {false, 1, {7, box}, {7}, true},          // still in another volume
      {true, 0, {box}, {}, true},               // the hero keeps its flag
      {false, 1, {7}, {7}, true},               // not in this one: the list stays, not empty
  };
  for (const row& r : rows) {
    swimmer a(true);
    if (r.hero) a.flags2 |= entity_base::flags2_hero;
    standing_interface* s = give_standing(a, standing_interface::flag_allow_swimming | standing_interface::flag_standing);
    g_ai[&a].allow_swimming = r.allow;
    g_ai[&a].volumes = r.volumes;
    listen(a);
    g_heard.clear();
    brisc_sle_EXTENDED_LEAVE_t ev;  // the trigger's event about the crossing
    ev.parameters.entity = a.handle;
    water_volume_leave(&ev, 0, box);
    EXPECT_EQ(g_ai[&a].volumes, r.left) << r.hero << r.allow;
    EXPECT_EQ((s->flags & standing_interface::flag_allow_swimming) != 0, r.swimming_after) << r.hero << r.allow;
    EXPECT_NE(s->flags & standing_interface::flag_standing, 0u);
    EXPECT_EQ(names(), (std::vector<std::string>{"WATER_LEAVE", "EXTENDED_WATER_LEAVE"}));
    g_ai.erase(&a);
  }
}

// Entering the water: who swims (the hero, an AI allowed to) is added to
// the AI's volumes and, unless the hero, marked swimming; anyone else with a
// damage interface drowns. The extended event reaches the global listeners
// only, after the plain one at the entity.
TEST_F(WaterEvents, EnteringTheWaterSwimsOrDrowns) {
  static std::vector<script_event_args_entity_num_water_box> global;
  global.clear();
  const uint32_t extended = compute_string_hash("EXTENDED_WATER_ENTER");
  const uint32_t id = add_global_event_callback(
      extended,
      [](event* ev, uint32_t, uint32_t) {
        global.push_back(*static_cast<const script_event_args_entity_num_water_box*>(
            static_cast<brisc_library_parameter_event*>(ev)->get_parameters()));
      },
      0, false);
  struct row {
    bool hero;
    bool ai;
    int32_t allow;
    std::vector<uint32_t> volumes;  // the AI's list after
    bool swimming_after;
    int32_t hit_points_after;
  };
  const row rows[] = {
      {false, false, 0, {}, false, 0},    // no AI, not the hero: drowns
      {false, true, 0, {}, false, 0},     // an AI not allowed to swim drowns
      {false, true, 1, {box}, true, 40},  // allowed: swims
      {true, true, 0, {box}, false, 40},  // the hero swims, its flag untouched
      {true, false, 0, {}, false, 40},    // the hero without AI: nothing kept
  };
  for (const row& r : rows) {
    swimmer a(true);
    a.set_rel_position(vector3d(0, 2, 0));
    if (r.hero) a.flags2 |= entity_base::flags2_hero;
    standing_interface* s = give_standing(a, standing_interface::flag_standing);
    damage_interface* d = create_damage_interface_on_demand(&a);
    ASSERT_NE(d, nullptr);
    d->hit_points.maximum = 100;
    d->set_hit_points(40, false, nullptr, nullptr);
    if (r.ai) g_ai[&a].allow_swimming = r.allow;
    listen(a);
    g_heard.clear();
    global.clear();
    brisc_sle_EXTENDED_ENTER_t ev;  // the trigger's event about the crossing
    ev.parameters.entity = a.handle;
    water_volume_enter(&ev, 0, box);
    const std::string at = std::to_string(r.hero) + std::to_string(r.ai) + std::to_string(r.allow);
    EXPECT_EQ(names(), std::vector<std::string>{"WATER_ENTER"}) << at;
    ASSERT_EQ(global.size(), 1u) << at;
    EXPECT_EQ(global[0].entity, a.handle);
    EXPECT_FLOAT_EQ(global[0].number, 2.0f);
    EXPECT_EQ(global[0].water_box, box);
    EXPECT_EQ(g_ai.count(&a) ? g_ai[&a].volumes : std::vector<uint32_t>{}, r.volumes) << at;
    EXPECT_EQ((s->flags & standing_interface::flag_allow_swimming) != 0, r.swimming_after) << at;
    EXPECT_EQ(d->hit_points.current, r.hit_points_after) << at;
    g_ai.erase(&a);
  }
  // A non-actor only hears the events.
  entity plain(string_hash("plain"), 0);
  global.clear();
  brisc_sle_EXTENDED_ENTER_t ev;  // the trigger's event about the crossing
  ev.parameters.entity = plain.handle;
  water_volume_enter(&ev, 0, box);
  EXPECT_EQ(global.size(), 1u);
  remove_event_callbacks(id, extended, 0);
}

TEST_F(WaterEvents, TheSurfaceBandKeepsTheAiSurfaceList) {
  swimmer a(true);
  g_ai[&a];
  entity plain(string_hash("plain"), 0);  // no actor: events only
  listen(a);
  listen(plain);
  brisc_sle_EXTENDED_ENTER_t enter;  // the trigger's event about the crossing
  enter.parameters.entity = a.handle;
  water_surface_enter(&enter, 0, box);
  water_surface_enter(&enter, 0, 9);
  EXPECT_EQ(g_ai[&a].surfaces, (std::vector<uint32_t>{box, 9}));
  brisc_sle_EXTENDED_LEAVE_t leave;  // the trigger's event about the crossing
  leave.parameters.entity = a.handle;
  water_surface_leave(&leave, 0, box);
  EXPECT_EQ(g_ai[&a].surfaces, (std::vector<uint32_t>{9}));
  brisc_sle_EXTENDED_ENTER_t plain_enter;  // the trigger's event about the crossing
  plain_enter.parameters.entity = plain.handle;
  water_surface_enter(&plain_enter, 0, box);
  EXPECT_EQ(g_ai.count(&plain), 0u);
  EXPECT_EQ(names(), (std::vector<std::string>{"EXTENDED_WATER_SURFACE_ENTER", "EXTENDED_WATER_SURFACE_ENTER",
                                               "EXTENDED_WATER_SURFACE_LEAVE", "EXTENDED_WATER_SURFACE_ENTER"}));
  // A dead hero leaving the band tells its death handling too.
  swimmer hero(false);
  hero.flags2 |= entity_base::flags2_hero;
  listen(hero);
  g_heard.clear();
  brisc_sle_EXTENDED_LEAVE_t hero_leave;  // the trigger's event about the crossing
  hero_leave.parameters.entity = hero.handle;
  water_surface_leave(&hero_leave, 0, box);
  EXPECT_EQ(names(), (std::vector<std::string>{"EXTENDED_WATER_SURFACE_LEAVE", "HERO_DIED_WATER_LEAVE"}));
}

TEST_F(WaterEvents, AStaleEntityOrAForeignEventDoesNothing) {
  auto gone = std::make_unique<swimmer>(false);
  gone->flags2 |= entity_base::flags2_hero;
  brisc_sle_EXTENDED_LEAVE_t ev;  // the trigger's event about the crossing
  ev.parameters.entity = gone->handle;
  gone.reset();
  water_volume_leave(&ev, 0, box);
  water_surface_leave(&ev, 0, box);
  water_volume_leave(nullptr, 0, box);
  swimmer a(true);
  listen(a);
  brisc_sle_EXTENDED_DAMAGED_t other;
  other.parameters.entity = a.handle;
  water_surface_enter(&other, 0, box);
  EXPECT_TRUE(g_heard.empty());
}

// The callbacks hear the water box's triggers: the volume's enter and leave,
// the band's enter and leave, each with the box's handle.
TEST_F(WaterEvents, TheTriggersCallbacksAreFiled) {
  entity volume_trigger(string_hash("vt"), 0), band_trigger(string_hash("bt"), 0);  // the two handles
  water_register_trigger_callbacks(volume_trigger.handle, box, false);
  water_register_trigger_callbacks(band_trigger.handle, box, true);
  swimmer a(true);
  g_ai[&a].allow_swimming = 1;
  listen(a);
  raise_script_library_event<brisc_sle_EXTENDED_ENTER_t>(volume_trigger.handle, {a.handle});
  EXPECT_EQ(g_ai[&a].volumes, std::vector<uint32_t>{box});
  raise_script_library_event<brisc_sle_EXTENDED_ENTER_t>(band_trigger.handle, {a.handle});
  raise_script_library_event<brisc_sle_EXTENDED_LEAVE_t>(band_trigger.handle, {a.handle});
  raise_script_library_event<brisc_sle_EXTENDED_LEAVE_t>(volume_trigger.handle, {a.handle});
  EXPECT_EQ(names(), (std::vector<std::string>{"WATER_ENTER", "EXTENDED_WATER_SURFACE_ENTER",
                                               "EXTENDED_WATER_SURFACE_LEAVE", "WATER_LEAVE", "EXTENDED_WATER_LEAVE"}));
  EXPECT_TRUE(g_ai[&a].volumes.empty());
  ASSERT_EQ(g_heard.size(), 5u);
  EXPECT_EQ(g_heard[4].args.water_box, box);
}

}  // namespace
