/*
 * Checks how a thrown grenade reacts to what it meets: walls, characters, targets that dodge,
 * deflections and buildings. A fixture builds a small world with one weapon and its thrower, and
 * recording subclasses keep what the grenade code calls on them. Most cases are rows of one table:
 * a row prepares a scene, runs one update or a direct call such as `redirect`, and a shared loop
 * compares detonation, effects and velocity with what the row expects. The loop resets the weapon,
 * the entity grid and the dodge globals around each row, so that one row does not leak into the
 * next. Smaller tests then cover event order, the guidance lock, the target filter and real city
 * walls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/queries/query_test_support.h"
#include "resources/classes/register_mash_classes.h"
#include "interfaces/base/interfaces_world.h"
#include "world/interfaces_world_link.h"
#include "world/weapons/grenades/grenade.h"
#include "world/weapons/grenades/grenade_pool.h"
#include "world/weapons/grenades/guidance_system.h"
#include "world/weapons/weapon_interface.h"

namespace {

using namespace grenade_weapon_flag;

// The weapon's owner: the impact effects it starts are kept.
class effect_owner : public entity {
 public:
  effect_owner() : entity(string_hash("thrower_item"), 0u) {}
  // Nothing is played here. The frame is copied by value, so the record does not depend on how
  // long the caller's matrix lives, and a null offset is kept as a default matrix. The caller gets
  // 0 back as the effect's id.
  uint32_t add_ise_effect(string_hash name, const matrix4x4* offset_po, string_hash, string_hash, bool, bool,
                          bool) override {
    started.push_back({name.value, offset_po != nullptr ? *offset_po : matrix4x4()});
    return 0;
  }
  struct effect {
    uint32_t name;
    matrix4x4 frame;
  };
  // One entry per started effect, in call order. The owner lives for the whole test, so the table
  // loop has to empty this before each row.
  std::vector<effect> started;
};

// A grenade that keeps what it went off with, and where.
class watched_grenade : public grenade {
 public:
  watched_grenade() : grenade(string_hash("grenade"), 0x6060u) {}
  // Records before calling the base, while the position and `is_detonated` are still as the caller
  // left them. A call on a grenade already marked as detonated goes to the base unrecorded, so a
  // second entry in `reasons` means that a live grenade was set off twice.
  void detonate(int32_t reason, entity_base* other) override {
    if (!is_detonated) {
      reasons.push_back(reason);
      hit = other;
      get_abs_position(detonated_at);
    }
    grenade::detonate(reason, other);
  }
  // The base is not called, so the made-up id 77 of the table loop never reaches real effect code.
  // Id 0 is dropped, which keeps the list empty when a grenade with no effect running is told to
  // stop it.
  void stop_ise_effect(uint32_t id) override {
    if (id != 0) stopped.push_back(id);
  }
  std::vector<int32_t> reasons;
  entity_base* hit = nullptr;
  vector3d detonated_at{0.0f, 0.0f, 0.0f};
  std::vector<uint32_t> stopped;
};

// A character with a damage interface, filed in the entity grid.
class character : public actor {
 public:
  // Sets position and visibility only. The damage interface and the grid entry come from
  // `GrenadeContact::add`; a character built directly has neither from this constructor.
  explicit character(const vector3d& at) : actor(string_hash("character"), 0u) {
    set_abs_position(at);
    flags |= flag_visible;
  }
};

// `data` carries the address of an int, which is the `redirects` counter in the table loop. The
// counter must still be in scope whenever the event can fire.
void count_event(event*, uint32_t, uint32_t data) { ++*reinterpret_cast<int*>(data); }

// The tolerance holds for each component on its own. Two checks widen it to 1e-3: the facing of a
// redirected grenade and the detonation point at a city wall.
void expect_near(const vector3d& got, const vector3d& want, const std::string& what, float eps = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, eps) << what;
  EXPECT_NEAR(got.y, want.y, eps) << what;
  EXPECT_NEAR(got.z, want.z, eps) << what;
}

// Row 1 is the up axis, row 2 the facing axis and row 3 the position, which is how the checks
// below read a frame.
vector3d row_of(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

// Who dodges: the one character the defence answers for, and what it asked.
entity_base* g_dodger = nullptr;
struct dodge_offer {
  int32_t weapon_word, grenade_word, kind;
};
std::vector<dodge_offer> g_offers;

// Takes the place of the AI's dodge decision. It accepts for `g_dodger` and refuses for other
// victims, and it notes each offer, including refused ones. The checks are EXPECT and not ASSERT
// because the function returns a value, and a fatal assertion needs a void function.
bool dodge_if_dodger(entity_base* victim, entity_base*, int32_t chain, const combo_move_data* move, int32_t a,
                     int32_t b, int32_t c) {
  EXPECT_EQ(chain, 1);
  EXPECT_EQ(move, nullptr);
  g_offers.push_back({a, b, c});
  return victim == g_dodger;
}

// The rows of the contact table reach into the fixture: its members are open.
class GrenadeContact : public entity_test::world_fixture {
 public:
  // The interface classes and services go in before the first character is made, since `add`
  // creates a damage interface at once. The weapon has its owner before the grenade setup runs,
  // and the thrower is added last, 20 behind the origin and away from the x axis the grenades fly
  // along.
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    damage_interface_services_install();
    interfaces_world_install();
    // A copy of the current table with one entry replaced, so the other AI services answer as they
    // did before.
    interfaces_ai_services d = interfaces_ai();
    d.try_dodge = dodge_if_dodger;
    dodges = std::make_unique<scoped_install<interfaces_ai_services>>(interfaces_ai, d);
    owner = std::make_unique<effect_owner>();
    weapon.set_owner(owner.get());
    // Allocates the weapon's `grenades_in_flight` array, which `thrown` appends to; without this
    // call that pointer would not be usable.
    thrown_weapon_grenade_setup(&weapon);
    holder = add(vector3d(0.0f, 0.0f, -20.0f));
    weapon.weapon->holder = holder->handle;
  }
  // The weapon's state, the live grenade list, the grid and the characters go while the interface
  // services are still installed. The services follow, and the world fixture that everything rests
  // on goes last.
  void TearDown() override {
    grenades.clear();
    thrown_weapon_grenade_teardown(&weapon);
    live_grenades().clear();
    the_entity_grid().clear();
    characters.clear();
    damage_victim_list_free();
    dodges.reset();
    // These globals outlive the fixture object. A test that stopped early at a failed ASSERT would
    // otherwise hand its dodger and its offers to the next one.
    g_dodger = nullptr;
    g_offers.clear();
    interfaces_world_reset();
    damage_interface_services_remove();
    owner.reset();
    world_fixture::TearDown();
  }

  // Makes a character that can be hit: owned by `characters`, given a damage interface, and filed
  // in the grid with a box reaching 0.5 each way from `at`. The vector holds unique pointers, so a
  // returned pointer stays valid when later calls grow it, until the table loop or TearDown drops
  // the character.
  character* add(const vector3d& at) {
    characters.push_back(std::make_unique<character>(at));
    character* c = characters.back().get();
    create_damage_interface_on_demand(c)->set_owner(c);
    the_entity_grid().place(c, vector3d(at.x - 0.5f, at.y - 0.5f, at.z - 0.5f),
                            vector3d(at.x + 0.5f, at.y + 0.5f, at.z + 0.5f));
    return c;
  }
  // The position and the grid box are separate records, so both must change together. Setting the
  // position alone would leave the path search working with the old box.
  void move(character* c, const vector3d& at) {
    c->set_abs_position(at);
    the_entity_grid().place(c, vector3d(at.x - 0.5f, at.y - 0.5f, at.z - 0.5f),
                            vector3d(at.x + 0.5f, at.y + 0.5f, at.z + 0.5f));
  }

  // A grenade of the weapon as the throw leaves it, in the test region, at
  // `at` after this update's physics, having been at `from` last update.
  watched_grenade* thrown(const vector3d& from, const vector3d& at) {
    // The test owns the object, while the region, the weapon's in-flight array and the live
    // grenade list are each given a plain pointer. Weapon flags must be set before this call,
    // because attaching happens here and the guidance that `rocket` fetches is expected to exist
    // afterwards.
    grenades.push_back(std::make_unique<watched_grenade>());
    watched_grenade* g = grenades.back().get();
    entity_test::add_entity(&world_region, g);
    g->attach_to_weapon(&weapon);
    weapon.grenades_in_flight->push_back(g);
    live_grenades().push_back(g);
    // Cleared so that the first-update handling does not apply; the wall test sets it again on
    // purpose. The next update then sees a path from `from` to `at`.
    g->is_first_frame = false;
    g->previous_position = from;
    g->set_abs_position(at);
    return g;
  }
  static physical_interface* physics(grenade* g) { return find_physical_interface(g); }
  // Writes by hand what physics would report after a bounce: the flag, the point, the normal and
  // the entity touched. A null `with` stands for plain world geometry and is stored as handle 0.
  static void contact(grenade* g, entity_base* with, const vector3d& point, const vector3d& normal) {
    physical_interface* pi = physics(g);
    pi->flags |= physical_interface::flag_has_bounced;
    pi->bounce_position = point;
    pi->bounce_normal = normal;
    pi->last_bounce_entity = with != nullptr ? with->handle : 0;
  }
  static vector3d velocity(grenade* g) {
    vector3d v;
    physics(g)->get_velocity(v);
    return v;
  }
  // The guidance may sit in slot 0 or slot 1, so both are tried. The cast is unchecked and the
  // result is null if both are empty; the callers here use it on grenades of a `propelled` weapon.
  rocket_guidance_sys* rocket(grenade* g) {
    guidance_system* made = physics(g)->get_guidance(0);
    if (made == nullptr) made = physics(g)->get_guidance(1);
    return static_cast<rocket_guidance_sys*>(made);
  }

  // Declared first and therefore destroyed last, after the grenades that were added to it.
  test_district world_region;
  std::unique_ptr<effect_owner> owner;
  thrown_weapon_interface weapon;
  std::vector<std::unique_ptr<character>> characters;
  std::vector<std::unique_ptr<watched_grenade>> grenades;
  std::unique_ptr<scoped_install<interfaces_ai_services>> dodges;
  character* holder = nullptr;
};

// ---- contacts and deflections ----

// Who a detonation passed: nobody, the thrower, or one of the row's two
// characters.
enum class who { none, holder, a, b };

struct scene {
  GrenadeContact* f;
  watched_grenade* g;
  character* a;
  character* b;
};

// One row of the table. An unset `at` or `velocity` is simply not compared, while a set `velocity`
// also demands exactly one REDIRECT event. `bounced` is looked at only in rows without a
// detonation.
struct contact_case {
  const char* what;
  uint32_t flags;
  std::function<void(scene&)> setup;
  // Runs the update unless set.
  std::function<void(scene&)> act;
  int32_t reason;  // -1: no detonation
  who hit;
  std::optional<vector3d> at;  // where it went off
  bool impact_effect;
  bool bounced;
  std::optional<vector3d> velocity;
  std::function<void(scene&)> more;
};

const vector3d origin(0.0f, 0.0f, 0.0f);
// Off the flight path, which runs along x from 0 to 4, so a character left here plays no part
// until a row moves it in.
const vector3d far_away(0.0f, 0.0f, 200.0f);

TEST_F(GrenadeContact, ContactsDetonateBounceAndDeflectByTheWeaponsFlags) {
  const uint32_t wall_puff = string_hash("wall_puff").value;
  const contact_case cases[] = {
      {"off the thrower before it is clear of him: no contact", contact_detonation,
       [](scene& s) {
         s.f->move(s.f->holder, origin);
         // The contact is real, but the grenade is only 0.5 from the thrower's centre. Without the
         // clearance rule a grenade would go off in the hand that throws it.
         s.g->set_abs_position(vector3d(0.5f, 0.0f, 0.0f));
         GrenadeContact::contact(s.g, s.f->holder, vector3d(0.5f, 0.0f, 0.0f), vector3d(1.0f, 0.0f, 0.0f));
       },
       nullptr, -1, who::none, std::nullopt, false, false, std::nullopt, nullptr},
      {"clear of the thrower, touching him counts", contact_detonation,
       [](scene& s) {
         s.f->move(s.f->holder, origin);
         // At 3 from the thrower it counts as clear. This kind of detonation is a touch, and it
         // happens at the contact point 2.5 itself, without the 0.01 step back that the impact
         // rows show.
         s.g->set_abs_position(vector3d(3.0f, 0.0f, 0.0f));
         GrenadeContact::contact(s.g, s.f->holder, vector3d(2.5f, 0.0f, 0.0f), vector3d(1.0f, 0.0f, 0.0f));
       },
       nullptr, grenade_reason_touch, who::holder, vector3d(2.5f, 0.0f, 0.0f), false, false, std::nullopt, nullptr},
      {"a proximity mine at rest goes off for a passer-by and names nobody", proximity | contact_detonation,
       [](scene& s) {
         // The passer-by stands 2 from the mine, inside the radius of 3. Both the rest flag and
         // the physics stuck bit are set, and the path has no length, so it is nearness and not a
         // crossing that sets it off.
         s.f->weapon.proximity_radius = 3.0f;
         s.f->weapon.blast_radius = 4.0f;
         s.g->is_at_rest = true;
         physics(s.g)->set_bit(physical_interface::flag_is_stuck, true);
         s.g->previous_position = origin;
         s.g->set_abs_position(origin);
         s.f->move(s.a, vector3d(2.0f, 0.0f, 0.0f));
       },
       nullptr, grenade_reason_touch, who::none, origin, false, false, std::nullopt, nullptr},
      {"an impact on a wall goes off 0.01 in front of it and the owner starts the impact effect", 0,
       [wall_puff](scene& s) {
         // The point of detonation is the contact plus 0.01 along the normal: 5 + 0.01 * -1 =
         // 4.99. That keeps it on the open side of the surface.
         s.f->weapon.impact_effect_name = wall_puff;
         s.g->set_abs_position(vector3d(5.0f, 0.0f, 0.0f));
         GrenadeContact::contact(s.g, nullptr, vector3d(5.0f, 0.0f, 0.0f), vector3d(-1.0f, 0.0f, 0.0f));
       },
       nullptr, grenade_reason_impact, who::none, vector3d(4.99f, 0.0f, 0.0f), true, false, std::nullopt,
       [wall_puff](scene& s) {
         ASSERT_EQ(s.f->owner->started.size(), 1u);
         EXPECT_EQ(s.f->owner->started[0].name, wall_puff);
         const matrix4x4& m = s.f->owner->started[0].frame;
         expect_near(row_of(m, 2), vector3d(-1.0f, 0.0f, 0.0f), "the effect faces along the normal");
         expect_near(row_of(m, 1), vector3d(0.0f, 1.0f, 0.0f), "with the world up");
         // The effect's frame is placed on the surface at 5, not at the 4.99 where the grenade
         // itself goes off.
         expect_near(row_of(m, 3), vector3d(5.0f, 0.0f, 0.0f), "at the contact point");
       }},
      {"an impact on a damageable character passes him and starts no impact effect", 0,
       [wall_puff](scene& s) {
         // The effect is named here as well, so its absence comes from the damageable character
         // and not from an empty name. The step back still applies: 4.5 becomes 4.49.
         s.f->weapon.impact_effect_name = wall_puff;
         s.f->move(s.a, vector3d(5.0f, 0.0f, 0.0f));
         s.g->set_abs_position(vector3d(4.5f, 0.0f, 0.0f));
         GrenadeContact::contact(s.g, s.a, vector3d(4.5f, 0.0f, 0.0f), vector3d(-1.0f, 0.0f, 0.0f));
       },
       nullptr, grenade_reason_impact, who::a, vector3d(4.49f, 0.0f, 0.0f), false, false, std::nullopt, nullptr},
      {"a bouncing grenade slower than |v|^2 2 is no bounce", bouncing,
       [](scene& s) {
         GrenadeContact::contact(s.g, nullptr, origin, vector3d(0.0f, 1.0f, 0.0f));
         // 1.4 squared is 1.96, just under the limit.
         physics(s.g)->set_velocity(vector3d(1.4f, 0.0f, 0.0f));
       },
       nullptr, -1, who::none, std::nullopt, false, false, std::nullopt, nullptr},
      {"at |v|^2 2 it bounces", bouncing,
       [](scene& s) {
         GrenadeContact::contact(s.g, nullptr, origin, vector3d(0.0f, 1.0f, 0.0f));
         // 1 + 1 = 2 exactly, which shows that the limit itself counts as a bounce.
         physics(s.g)->set_velocity(vector3d(1.0f, 1.0f, 0.0f));
       },
       nullptr, -1, who::none, std::nullopt, false, true, std::nullopt, nullptr},
      {"slow but come to rest, it bounces", rest_fuse,
       [](scene& s) {
         GrenadeContact::contact(s.g, nullptr, origin, vector3d(0.0f, 1.0f, 0.0f));
         // The velocity is left unset, so it is the stuck bit that lets this contact count in
         // spite of the speed limit.
         physics(s.g)->set_bit(physical_interface::flag_is_stuck, true);
       },
       nullptr, -1, who::none, std::nullopt, false, true, std::nullopt, nullptr},
      {"a dodged homing rocket spares the dodger for 2 s and searches a new target", propelled | guided | contact_detonation,
       [](scene& s) {
         // With this set, a dodge sends the rocket looking for another target; the next row leaves
         // it at 0 and gets a fixed point ahead instead.
         s.f->weapon.guided_redirect = 1;
         s.f->move(s.a, vector3d(2.0f, 0.0f, 0.0f));
         g_dodger = s.a;
         rocket_guidance_sys* r = s.f->rocket(s.g);
         // The rocket homes on `b` while `a`, the dodger, stands on its path at x = 2. The delay
         // of 3 is there so that the drop to 0.5 can be seen.
         r->flags = rocket_guidance_sys::flag_home_on_target;
         r->target = s.b->handle;
         r->steer_delay = 3.0f;
       },
       nullptr, -1, who::none, std::nullopt, false, false, std::nullopt,
       [](scene& s) {
         ASSERT_EQ(s.g->ignore_list.size(), 1u);
         EXPECT_EQ(s.g->ignore_list[0].entity_handle, s.a->handle);
         // Still the full 2 although the update lasted 0.1 s, so the entry does not count down
         // during the update that adds it.
         EXPECT_FLOAT_EQ(s.g->ignore_list[0].seconds_left, 2.0f);
         EXPECT_EQ(s.g->ignore_list[0].extra_radius, 0.0f);
         rocket_guidance_sys* r = s.f->rocket(s.g);
         EXPECT_EQ(r->flags, rocket_guidance_sys::flag_home_on_target) << "it still homes";
         EXPECT_EQ(r->target, s.b->handle) << "never on the dodger";
         EXPECT_FLOAT_EQ(r->steer_delay, 0.5f);
         ASSERT_FALSE(g_offers.empty());
         // The dodge service takes the weapon and the grenade as 32-bit words, so the addresses
         // are narrowed the same way before they are compared.
         EXPECT_EQ(g_offers[0].weapon_word, static_cast<int32_t>(reinterpret_cast<intptr_t>(&s.f->weapon)));
         EXPECT_EQ(g_offers[0].grenade_word, static_cast<int32_t>(reinterpret_cast<intptr_t>(s.g)));
         EXPECT_EQ(g_offers[0].kind, 3);
         // The dodger stays out of reach of the next updates while ignored.
         s.g->frame_update(0.1f);
         EXPECT_TRUE(s.g->reasons.empty());
       }},
      {"a dodged rocket whose weapon does not redirect guided steers 100 ahead", propelled | guided | contact_detonation,
       [](scene& s) {
         s.f->move(s.a, vector3d(2.0f, 0.0f, 0.0f));
         g_dodger = s.a;
         s.f->rocket(s.g)->flags = rocket_guidance_sys::flag_home_on_target;
       },
       nullptr, -1, who::none, std::nullopt, false, false, std::nullopt,
       [](scene& s) {
         rocket_guidance_sys* r = s.f->rocket(s.g);
         EXPECT_EQ(r->flags, rocket_guidance_sys::flag_steer_to_point);
         // The grenade is at (4, 0, 0) and its z axis is the world's, so 100 ahead gives (4, 0,
         // 100).
         expect_near(r->aim_point, vector3d(4.0f, 0.0f, 100.0f), "along its z axis");
       }},
      {"of two characters on the path the one nearer its start is hit", contact_detonation,
       [](scene& s) {
         // Both characters lie on the path from 0 to 4. `b` at 1.5 comes before `a` at 3, and the
         // grenade goes off at 0.5, short of `b`'s centre.
         s.f->move(s.a, vector3d(3.0f, 0.0f, 0.0f));
         s.f->move(s.b, vector3d(1.5f, 0.0f, 0.0f));
       },
       nullptr, grenade_reason_impact, who::b, vector3d(0.5f, 0.0f, 0.0f), false, false, std::nullopt, nullptr},
      {"the same the other way round", contact_detonation,
       [](scene& s) {
         // The roles are swapped so that the result cannot come from the order in which the
         // characters were added.
         s.f->move(s.b, vector3d(3.0f, 0.0f, 0.0f));
         s.f->move(s.a, vector3d(1.5f, 0.0f, 0.0f));
       },
       nullptr, grenade_reason_impact, who::a, vector3d(0.5f, 0.0f, 0.0f), false, false, std::nullopt, nullptr},
      {"an ignored character on the path is passed", contact_detonation,
       [](scene& s) {
         s.f->move(s.a, vector3d(2.0f, 0.0f, 0.0f));
         // The character stands at x = 2, squarely on the path, so the absence of a detonation is
         // due to this entry.
         s.g->ignore_list.push_back({s.a->handle, 5.0f, 10.0f});
       },
       nullptr, -1, who::none, std::nullopt, false, false, std::nullopt, nullptr},
      {"a sticky grenade carried out of the loaded world is stuck: reason 6", 0,
       [](scene& s) {
         s.f->weapon.blast_radius = 4.0f;
         s.g->is_at_rest = true;
         physics(s.g)->set_bit(physical_interface::flag_is_stuck, true);
         // The grenade is carried by `a` and then taken out of its regions, which leaves it in no
         // loaded part of the world. No position is expected, as `at` is unset.
         s.g->set_parent(s.a);
         s.g->remove_from_all_regions(false);
       },
       nullptr, grenade_reason_stuck_in_geometry, who::none, std::nullopt, false, false, std::nullopt, nullptr},
      {"redirected at a target it keeps its speed", 0,
       [](scene& s) {
         // From (4, 0, 0) the target is (0, 3, 4) away, a distance of 5. The unit direction (0,
         // 0.6, 0.8) times the speed 10 gives (0, 6, 8).
         s.f->move(s.a, vector3d(4.0f, 3.0f, 4.0f));
         physics(s.g)->set_velocity(vector3d(0.0f, 0.0f, 10.0f));
       },
       [](scene& s) { s.g->redirect(s.a->handle, nullptr); }, -1, who::none, std::nullopt, false, false,
       vector3d(0.0f, 6.0f, 8.0f),
       [](scene& s) {
         EXPECT_TRUE(s.g->is_deflected);
         expect_near(row_of(*s.g->world_po, 2), vector3d(0.0f, 0.6f, 0.8f), "it faces its flight", 1e-3f);
       }},
      {"redirected at a stale handle it goes back the way it came", 0,
       [](scene& s) { physics(s.g)->set_velocity(vector3d(3.0f, 0.0f, 4.0f)); },
       [](scene& s) { s.g->redirect(0x7fff1234u, nullptr); }, -1, who::none, std::nullopt, false, false,
       vector3d(-3.0f, 0.0f, -4.0f), nullptr},
      {"redirected at something where it is, it goes back the way it came", 0,
       [](scene& s) {
         // The target is exactly where the grenade is, so the offset has no length to normalise.
         // Reversing the velocity covers this case too.
         s.f->move(s.a, vector3d(4.0f, 0.0f, 0.0f));
         physics(s.g)->set_velocity(vector3d(3.0f, 0.0f, 4.0f));
       },
       [](scene& s) { s.g->redirect(s.a->handle, nullptr); }, -1, who::none, std::nullopt, false, false,
       vector3d(-3.0f, 0.0f, -4.0f), nullptr},
      {"a redirected guided rocket homes on the target at 20 and spares the deflector", propelled | guided,
       [](scene& s) {
         s.f->move(s.a, vector3d(4.0f, 0.0f, 10.0f));
         s.f->move(s.b, vector3d(4.0f, 0.0f, -3.0f));
         // Flying at 5 away from the target; the result is 20 toward it, so a rocket does not keep
         // its old speed as a plain grenade does. The odd turn and delay values below are there to
         // show that both are overwritten.
         physics(s.g)->set_velocity(vector3d(0.0f, 0.0f, -5.0f));
         rocket_guidance_sys* r = s.f->rocket(s.g);
         r->turn_mode = 0.5f;
         r->steer_delay = 2.0f;
       },
       [](scene& s) { s.g->redirect(s.a->handle, s.b); }, -1, who::none, std::nullopt, false, false,
       vector3d(0.0f, 0.0f, 20.0f),
       [](scene& s) {
         rocket_guidance_sys* r = s.f->rocket(s.g);
         EXPECT_EQ(r->target, s.a->handle);
         expect_near(r->aim_point, vector3d(4.0f, 0.0f, 10.0f), "aims at the target");
         EXPECT_EQ(r->turn_mode, 1.0f);
         EXPECT_EQ(r->steer_delay, 0.0f);
         ASSERT_EQ(s.g->ignore_list.size(), 1u);
         EXPECT_EQ(s.g->ignore_list[0].entity_handle, s.b->handle);
         // The extra radius of 3 belongs to the deflector here; the dodger's entry above has none.
         EXPECT_FLOAT_EQ(s.g->ignore_list[0].extra_radius, 3.0f);
       }},
      {"a redirected straight rocket steers 1000 along its new way", propelled | straight_redirect,
       [](scene& s) {
         s.f->move(s.a, vector3d(4.0f, 0.0f, 10.0f));
         physics(s.g)->set_velocity(vector3d(0.0f, 0.0f, -5.0f));
         s.f->rocket(s.g);
       },
       [](scene& s) { s.g->redirect(s.a->handle, nullptr); }, -1, who::none, std::nullopt, false, false,
       vector3d(0.0f, 0.0f, 20.0f),
       [](scene& s) { expect_near(s.f->rocket(s.g)->aim_point, vector3d(4.0f, 0.0f, 1000.0f), "the far end"); }},
      {"deflected from rest it flies at 10", 0, nullptr,
       [](scene& s) { s.g->deflect(vector3d(0.0f, 2.0f, 0.0f), nullptr); }, -1, who::none, std::nullopt, false,
       false, vector3d(0.0f, 10.0f, 0.0f),
       [](scene& s) {
         EXPECT_TRUE(s.g->is_deflected);
         EXPECT_TRUE(s.g->is_clear_of_holder);
         EXPECT_TRUE(s.g->ignore_list.empty()) << "the deflector is not ignored";
       }},
      {"deflected along no direction it flies along its z axis at its speed", 0,
       [](scene& s) { physics(s.g)->set_velocity(vector3d(5.0f, 0.0f, 0.0f)); },
       [](scene& s) { s.g->deflect(origin, nullptr); }, -1, who::none, std::nullopt, false, false,
       vector3d(0.0f, 0.0f, 5.0f), nullptr},
      {"deflected toward a point", 0, [](scene& s) { physics(s.g)->set_velocity(vector3d(5.0f, 0.0f, 0.0f)); },
       [](scene& s) { s.g->deflect_toward(vector3d(4.0f, -3.0f, 0.0f), nullptr); }, -1, who::none, std::nullopt,
       false, false, vector3d(0.0f, -5.0f, 0.0f), nullptr},
      {"a deflected straight rocket stops homing and steers ahead", propelled | straight_redirect,
       [](scene& s) {
         physics(s.g)->set_velocity(vector3d(5.0f, 0.0f, 0.0f));
         s.f->rocket(s.g)->flags = rocket_guidance_sys::flag_home_on_target;
       },
       [](scene& s) { s.g->deflect(vector3d(0.0f, 1.0f, 0.0f), nullptr); }, -1, who::none, std::nullopt, false,
       false, vector3d(0.0f, 5.0f, 0.0f),
       [](scene& s) {
         rocket_guidance_sys* r = s.f->rocket(s.g);
         EXPECT_EQ(r->flags, rocket_guidance_sys::flag_steer_to_point);
         expect_near(r->aim_point, vector3d(4.0f, 1000.0f, 0.0f), "the far end");
       }},
  };
  // The flags are set before `thrown` runs, and the weapon's other tunables return to 0 so that a
  // row names only those it needs. A failed ASSERT in this loop ends the whole test, and the rows
  // after it do not run.
  for (const contact_case& c : cases) {
    SCOPED_TRACE(c.what);
    weapon.weapon->flags = c.flags;
    weapon.blast_radius = 0.0f;
    weapon.proximity_radius = 0.0f;
    weapon.impact_effect_name = 0;
    weapon.guided_redirect = 0;
    owner->started.clear();
    move(holder, vector3d(0.0f, 0.0f, -20.0f));
    scene s{this, thrown(origin, vector3d(4.0f, 0.0f, 0.0f)), add(far_away), add(far_away)};
    // A marker id: if the grenade ends its flight effect, 77 turns up in `stopped` and the field
    // goes to 0. Otherwise it stays.
    s.g->flight_effect = 77;
    int redirects = 0;
    add_event_callback(event_id::REDIRECT, s.g->handle, count_event, reinterpret_cast<uint32_t>(&redirects), false);
    if (c.setup) c.setup(s);
    if (c.act)
      c.act(s);
    else
      s.g->frame_update(0.1f);

    if (c.reason < 0) {
      EXPECT_TRUE(s.g->reasons.empty());
      EXPECT_FALSE(s.g->is_free);
    } else {
      ASSERT_EQ(s.g->reasons.size(), 1u);
      EXPECT_EQ(s.g->reasons[0], c.reason);
      entity_base* const expected[] = {nullptr, holder, s.a, s.b};
      EXPECT_EQ(s.g->hit, expected[static_cast<int>(c.hit)]);
      if (c.at) expect_near(s.g->detonated_at, *c.at, "where it went off");
    }
    EXPECT_EQ(owner->started.size(), c.impact_effect ? 1u : 0u);
    if (c.reason < 0) {
      EXPECT_EQ(s.g->flight_effect, c.bounced ? 0u : 77u) << "a bounce ends the flight effect";
      EXPECT_EQ(s.g->stopped, c.bounced ? std::vector<uint32_t>{77u} : std::vector<uint32_t>{});
    }
    if (c.velocity) {
      expect_near(velocity(s.g), *c.velocity, "the new velocity");
      EXPECT_EQ(redirects, 1);
    }
    if (c.more) c.more(s);
    s.g->clear();
    // The dodger is about to be destroyed and the offers are read from index 0, so neither may
    // carry over.
    g_dodger = nullptr;
    g_offers.clear();
    the_entity_grid().clear();
    // Keeps the thrower, whom SetUp added first, and destroys `a` and `b`. The grid is emptied
    // before this because it refers to them, and so the thrower has to be filed again afterwards.
    characters.resize(1);
    move(holder, vector3d(0.0f, 0.0f, -20.0f));
  }
}

TEST_F(GrenadeContact, AWebbedGrenadeClearsThenRaisesBeingWebbed) {
  // Start and end are the same, and no update is run; `intercept` alone does the work.
  watched_grenade* g = thrown(origin, origin);
  std::vector<uint32_t> order;
  // A callback receives a single 32-bit word, so each registration passes the address of its own
  // record. Both records point to the same list, which is what makes the order of the two events
  // visible.
  struct note_of {
    std::vector<uint32_t>* order;
    uint32_t id;
  };
  note_of faded{&order, event_id::FADED_OUT}, webbed{&order, event_id::BEING_WEBBED};
  auto note = [](event*, uint32_t, uint32_t data) {
    auto* n = reinterpret_cast<note_of*>(data);
    n->order->push_back(n->id);
  };
  for (note_of* n : {&faded, &webbed}) add_event_callback(n->id, g->handle, note, reinterpret_cast<uint32_t>(n), false);
  g->intercept();
  EXPECT_TRUE(g->is_free);
  // Intercepting frees the grenade without a detonation.
  EXPECT_TRUE(g->reasons.empty());
  EXPECT_EQ(order, (std::vector<uint32_t>{event_id::FADED_OUT, event_id::BEING_WEBBED}));
}

TEST_F(GrenadeContact, DroppingTheLockSteersAGuidedRocketToItsAimPoint) {
  weapon.weapon->flags = propelled | guided;
  watched_grenade* g = thrown(origin, origin);
  // The extra bit 0x4 is there to show that only the mode is exchanged and the rest of the flags
  // survive.
  rocket(g)->flags = rocket_guidance_sys::flag_home_on_target | 0x4u;
  g->drop_guidance_lock();
  EXPECT_EQ(rocket(g)->flags, rocket_guidance_sys::flag_steer_to_point | 0x4u);
}

TEST_F(GrenadeContact, TheTargetFilterFollowsTheWeaponFlags) {
  // `plain` has no mark, `marked` has the special-target flag, and `hero` has that flag as well as
  // his own. He can thus match two rules at once, which the rows need to show which one wins.
  character* plain = add(far_away);
  character* hero = add(far_away);
  hero->flags2 |= entity_base::flags2_hero;
  hero->flags |= entity_base::flag_special_target;
  character* marked = add(far_away);
  marked->flags |= entity_base::flag_special_target;
  character* untargetable = add(far_away);
  untargetable->flags |= 0x20000u;
  constexpr uint32_t ai_only = 1u << 30, special_targets_too = 1u << 28, no_hero = 1u << 27;
  struct row {
    const char* what;
    uint32_t flags;
    entity_base* e;
    bool deflected, allowed;
  };
  // Two orders of rules are pinned down here. Refusing the hero wins over accepting marked
  // targets, and sparing the thrower ends once the grenade has been deflected.
  const row rows[] = {
      {"nothing", 0, nullptr, false, false},
      {"an untargetable entity", 0, untargetable, false, false},
      {"a plain character", 0, plain, false, true},
      {"the thrower", 0, holder, false, true},
      {"the spared thrower", spare_holder, holder, false, false},
      {"the spared thrower, deflected", spare_holder, holder, true, true},
      {"characters without AI, to a weapon for AI actors", ai_only, plain, false, false},
      {"the hero, to a weapon for AI actors", ai_only, hero, false, true},
      {"the hero, to a weapon that refuses him", no_hero, hero, false, false},
      {"the hero, to a weapon that takes the marked", no_hero | special_targets_too, hero, false, false},
      {"a marked entity, to a weapon for AI actors that takes the marked", ai_only | special_targets_too, marked, false, true},
  };
  for (const row& r : rows) {
    weapon.weapon->flags = r.flags;
    EXPECT_EQ(thrown_weapon_allows_target(&weapon, r.e, r.deflected), r.allowed) << r.what;
  }
}

// ---- against the test city's buildings ----

class GrenadeContactInTheCity : public GrenadeContact {
 public:
  // The building is read once and kept as a centre and half extents, so the wall that faces -x
  // lies at `centre.x - half.x`. The tests place things relative to it and need no fixed
  // coordinates.
  void SetUp() override {
    GrenadeContact::SetUp();
    city = std::make_unique<query_test::city_world>();
    const city_building& b = city->building(city->centre_region(), 0);
    centre = vector3d(b.centre[0], b.centre[1], b.centre[2]);
    half = vector3d(b.half_extents[0], b.half_extents[1], b.half_extents[2]);
  }
  void TearDown() override {
    city.reset();
    GrenadeContact::TearDown();
  }
  std::unique_ptr<query_test::city_world> city;
  vector3d centre, half;
};

TEST_F(GrenadeContactInTheCity, ThrownThroughAWallOnItsFirstUpdateItHitsTheWall) {
  // The throw leaves the hand 5 in front of the wall facing -x and the
  // first physics step ends inside the building.
  const vector3d hand(centre.x - half.x - 5.0f, 1.0f, centre.z);
  // 1 behind the wall's face, so the step from the hand is 6 long and crosses the face after 5.
  const vector3d inside(centre.x - half.x + 1.0f, 1.0f, centre.z);
  // The path starts at the thrower: he is spared, or it would start in him.
  weapon.weapon->flags = spare_holder;
  for (const bool launched : {true, false}) {
    SCOPED_TRACE(launched ? "bouncy: checked" : "neither bouncy nor sticky: not checked");
    move(holder, hand);
    watched_grenade* g = thrown(hand, inside);
    // `thrown` clears this, but here the first update is the subject of the test.
    g->is_first_frame = true;
    // At 20 for 0.05 s the grenade would cover 1. The crossing therefore comes from the positions
    // given to `thrown`, not from this speed.
    physics(g)->set_velocity(vector3d(20.0f, 0.0f, 0.0f));
    physics(g)->set_bouncy(launched);
    g->frame_update(0.05f);
    if (launched) {
      ASSERT_EQ(g->reasons.size(), 1u);
      EXPECT_EQ(g->reasons[0], grenade_reason_impact);
      expect_near(g->detonated_at, vector3d(centre.x - half.x - 0.01f, 1.0f, centre.z), "0.01 before the wall", 1e-3f);
    } else {
      EXPECT_TRUE(g->reasons.empty());
      // The update ran and used up the first frame, yet ending inside the building did not set the
      // grenade off.
      EXPECT_FALSE(g->is_first_frame);
      g->clear();
    }
  }
}

TEST_F(GrenadeContactInTheCity, AStickyGrenadeCarriedIntoAWallGoesOffStuck) {
  weapon.blast_radius = 4.0f;
  character* carrier = add(far_away);
  struct row {
    const char* what;
    vector3d at;
    bool stuck;
  };
  for (const row& r : {row{"in the street", vector3d(centre.x - half.x - 3.0f, 1.0f, centre.z), false},
                       row{"inside the building", vector3d(centre.x, 1.0f, centre.z), true}}) {
    SCOPED_TRACE(r.what);
    // The path has no length, so no wall is crossed; what decides is whether the place itself is
    // inside the building.
    watched_grenade* g = thrown(r.at, r.at);
    g->set_parent(carrier);
    // Set again after parenting, because the carrier is far away and the world position must be
    // `r.at` whatever attaching does to it.
    g->set_abs_position(r.at);
    g->is_at_rest = true;
    physics(g)->set_bit(physical_interface::flag_is_stuck, true);
    g->frame_update(0.05f);
    if (r.stuck) {
      ASSERT_EQ(g->reasons.size(), 1u);
      EXPECT_EQ(g->reasons[0], grenade_reason_stuck_in_geometry);
    } else {
      EXPECT_TRUE(g->reasons.empty());
      g->clear();
    }
  }
}

}  // namespace
