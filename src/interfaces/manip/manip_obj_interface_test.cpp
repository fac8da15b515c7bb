/*
 * Exercises the manipulable-object interface, from its named values and disarming to set
 * membership, impacts and the automatic list. The first tests use bare objects, while the later
 * ones attach the interface to an entity through its interface table. There a set join or the
 * frame pass files the object, an impact deals damage according to that set, and victims report
 * the damage through a callback into one shared vector. That vector outlives a test, so it is
 * emptied during set-up and again between the phases of a test. Fixture actors are destroyed
 * before the world they live in.
 */
#include "interfaces/manip/manip_obj_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "entity/actor/actor_test_support.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/damage/hits/damage_event.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/player/player_interface.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "physics/collision_geometry.h"
#include "resources/classes/register_mash_classes.h"

namespace {

class ManipObjInterface : public actor_test::actor_fixture {};

// Copies the ignored handles out in list order, so comparisons also check that removals keep the
// order of the rest. An actor without an extension or without a list ignores nobody and gives an
// empty vector.
std::vector<uint32_t> ignored(const actor& a) {
  if (a.extension == nullptr || a.extension->ignore_list == nullptr) return {};
  const actor_ignore_list* l = a.extension->ignore_list;
  return std::vector<uint32_t>(l->items, l->items + l->count);
}

TEST_F(ManipObjInterface, AnswersOnlyItsTwoNamedValues) {
  manip_obj_interface m;
  // The -7 is a marker that no answer below returns, so a call that reports success without
  // writing would show up.
  float v = -7.0f;
  EXPECT_TRUE(m.get_num(string_hash("MANIP_THROW_VELOCITY"), v, 0));
  EXPECT_EQ(v, 15.0f);
  EXPECT_TRUE(m.get_num(string_hash("manip_damage"), v, 0));  // names fold case
  EXPECT_EQ(v, 1.0f);

  EXPECT_TRUE(m.set_num(string_hash("MANIP_DAMAGE"), 7.9f, 0));
  EXPECT_EQ(m.damage, 7);  // truncated
  // Truncation is toward zero: -2.7 becomes -2, where rounding down would give -3. Negative damage
  // is accepted as it is.
  EXPECT_TRUE(m.set_num(string_hash("MANIP_DAMAGE"), -2.7f, 0));
  EXPECT_EQ(m.damage, -2);
  EXPECT_TRUE(m.set_num(string_hash("MANIP_THROW_VELOCITY"), 22.5f, 0));
  EXPECT_EQ(m.throw_velocity, 22.5f);

  v = -7.0f;
  // An unknown name must fail and leave the output alone, which the marker value shows.
  EXPECT_FALSE(m.get_num(string_hash("MANIP_MASS"), v, 0));
  EXPECT_EQ(v, -7.0f);
  EXPECT_FALSE(m.set_num(string_hash("TIME_DILATION"), 3.0f, 0));
  EXPECT_EQ(m.damage, -2);
  EXPECT_EQ(m.throw_velocity, 22.5f);
}

// Disarm clears its handles in every case, but it lifts collision ignorance only for handles that
// still resolve to an actor. The participants cover each case: a live actor, an entity that is no
// actor, a touched actor, a destroyed one and one the interface never held.
TEST_F(ManipObjInterface, DisarmStopsIgnoringOnlyLiveActors) {
  actor owner(string_hash("OWNER"), 0);
  actor thrower(string_hash("THROWER"), 0);
  entity throwee(string_hash("THROWEE"), 0);  // not an actor: only cleared
  actor touched(string_hash("TOUCHED"), 0);
  actor bystander(string_hash("BYSTANDER"), 0);
  // Held by pointer so it can be destroyed in mid-test while its handle value is kept.
  auto gone = std::make_unique<actor>(string_hash("GONE"), 0);
  const uint32_t gone_handle = gone->handle;

  owner.add_collision_ignorance(thrower.handle);
  owner.add_collision_ignorance(throwee.handle);
  owner.add_collision_ignorance(touched.handle);
  owner.add_collision_ignorance(bystander.handle);
  gone.reset();  // its handle no longer resolves

  manip_obj_interface m;
  m.set_owner(&owner);
  m.thrower_handle = thrower.handle;
  m.throwee_handle = throwee.handle;
  m.ignore_timer = 5;
  m.target = 6;
  // The interface takes this heap list over: disarm leaves the pointer null and the test never
  // deletes it. The dead handle comes last, so the walk over the contacts has to cope with one
  // that resolves to nothing.
  m.contacts = new manip_contact_list{{0.0f, touched.handle}, {1.5f, gone_handle}};

  m.disarm();
  EXPECT_EQ(m.thrower_handle, 0u);
  EXPECT_EQ(m.throwee_handle, 0u);
  EXPECT_EQ(m.ignore_timer, 0.0f);
  EXPECT_EQ(m.target, 0u);
  EXPECT_EQ(m.contacts, nullptr);
  // The throwee (no actor) and the bystander (never held) stay in the list;
  // the thrower and the touched actor are gone from it.
  EXPECT_EQ(ignored(owner), (std::vector<uint32_t>{throwee.handle, bystander.handle}));

  // A second disarm finds nothing to undo.
  m.disarm();
  EXPECT_EQ(ignored(owner).size(), 2u);
  // The interface was attached by hand rather than through the owner's table, so it is detached by
  // hand before both go out of scope.
  m.set_owner(nullptr);
}

TEST_F(ManipObjInterface, DisarmWithDeadHandlesOnlyClearsThem) {
  actor owner(string_hash("OWNER"), 0);
  auto gone = std::make_unique<actor>(string_hash("GONE"), 0);
  const uint32_t gone_handle = gone->handle;
  // Added while the actor still lives, so its later destruction leaves a stale entry in the
  // owner's list. Disarm does not remove that entry, because the handle no longer leads to an
  // actor.
  owner.add_collision_ignorance(gone_handle);
  gone.reset();

  manip_obj_interface m;
  m.set_owner(&owner);
  m.thrower_handle = gone_handle;
  m.disarm();
  EXPECT_EQ(m.thrower_handle, 0u);
  EXPECT_EQ(ignored(owner), (std::vector<uint32_t>{gone_handle}));
  m.set_owner(nullptr);
}

}  // namespace

// ---- sets, start and impacts ----

namespace {

// Creates the interface only when the entity has none, so asking twice for one entity gives the
// same object. The static cast relies on this type's slot holding nothing but this class.
manip_obj_interface* manip_on(entity_base* e) {
  return static_cast<manip_obj_interface*>(interface_table_get_or_create(
      e, interface_type_manip_obj, []() -> generic_interface* { return new manip_obj_interface(); }));
}

// Membership is judged by address, so a null or foreign pointer is just not found.
bool in_set(manip_set_id set, const manip_obj_interface* m) {
  const auto& s = manip_set(set);
  return std::find(s.begin(), s.end(), m) != s.end();
}

// One damage event as its victim received it. The values are copied out, so tests can read them
// after the event is over; the push is what the event carries as its third vector.
struct hit_seen {
  uint32_t victim;
  int32_t damage;
  int32_t kind;
  vector3d direction;
  vector3d push;
  uint32_t attacker;
};
std::vector<hit_seen> g_hits;

void note_hit(event* ev, uint32_t recipient, uint32_t) {
  const damage_info* info = damage_event_info(ev);
  // A failed assertion returns from this callback only. The hit is then not recorded, and the test
  // that caused it runs on.
  ASSERT_NE(info, nullptr);
  g_hits.push_back({recipient, info->damage, info->damage_kind, info->direction, info->third_vector, info->attacker});
}

class ManipObjects : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    g_hits.clear();
  }
  void TearDown() override {
    // The actors take their interfaces out of the sets and lists as they are destroyed, so this
    // comes before the world is torn down.
    actors_.clear();
    world_fixture::TearDown();
  }
  actor* make(const char* name, const vector3d& at = vector3d(0, 0, 0), bool visible = true) {
    // The vector owns the actors through pointers, so the raw pointers handed out stay valid when
    // it grows. They all die when it is cleared.
    actors_.push_back(std::make_unique<actor>(string_hash(name), 0));
    actor* a = actors_.back().get();
    if (visible) a->flags |= entity_base::flag_visible;
    a->set_abs_position(at);
    return a;
  }
  // A victim whose "DAMAGED" events the test sees.
  actor* victim(const char* name, const vector3d& at) {
    actor* a = make(name, at);
    damage_interface* d = create_damage_interface_on_demand(a);
    // Full health is 100, the figure the self-destruct tests compare against.
    d->hit_points.reset(100, 0, 100);
    a->add_callback(string_hash("DAMAGED").value, note_hit, 0, false);
    return a;
  }
  std::vector<std::unique_ptr<actor>> actors_;
};

// A visible living owner puts its object in set A and a hidden one in set B. Set C is the thrown
// state, and set D is a waiting place from which the frame pass files the object again.
TEST_F(ManipObjects, OwnersAreSortedIntoTheSetsByWhetherTheyLiveAndShow) {
  actor* living = make("LIVING");
  actor* hidden = make("HIDDEN", vector3d(0, 0, 0), false);
  manip_obj_interface* a = manip_on(living);
  manip_obj_interface* b = manip_on(hidden);
  EXPECT_TRUE(in_set(manip_set_a, a));
  EXPECT_TRUE(in_set(manip_set_b, b));
  EXPECT_FALSE(a->is_thrown());
  // The answer depends on the set and not on the type alone: it is false while the object rests in
  // set A and turns true after the join to set C below. Null is accepted and gives false.
  EXPECT_FALSE(is_manip_obj_interface(a));
  EXPECT_FALSE(is_manip_obj_interface(nullptr));
  EXPECT_NE(living->flags2 & 0x8000u, 0u);

  // Hidden by the entity model: set D until the frame pass sorts it again.
  manip_owner_hidden(living);
  EXPECT_TRUE(in_set(manip_set_d, a));
  EXPECT_FALSE(in_set(manip_set_a, a));
  manip_objects_frame_update(0.016f);
  EXPECT_TRUE(in_set(manip_set_a, a));
  hidden->flags |= entity_base::flag_visible;
  manip_owner_hidden(hidden);
  // The visible flag is on by now, so it is the suspended flag alone that sends the object back to
  // set B.
  hidden->flags2 |= entity_base::flags2_suspended;  // still hidden when sorted
  manip_objects_frame_update(0.016f);
  EXPECT_TRUE(in_set(manip_set_b, b));

  manip_set_join(a, manip_set_c);
  EXPECT_TRUE(a->is_thrown());
  EXPECT_TRUE(is_manip_obj_interface(a));

  // Gone with its entity: in no set and no list.
  actors_.clear();
  for (uint32_t s = 0; s < manip_set_count; ++s) EXPECT_TRUE(manip_set(static_cast<manip_set_id>(s)).empty());
  EXPECT_TRUE(manip_all_list().empty());
}

// A conglomerate shown or hidden files its object anew, as any entity does,
// through the visibility answer the game installs.
TEST_F(ManipObjects, AConglomerateShownOrHiddenFilesItsObjectAnew) {
  // Starts from the services already in place and replaces one answer, so the rest behave as
  // before.
  entity_interface_services answers = entity_interfaces();
  answers.visibility_changed = manip_owner_hidden;
  scoped_install<entity_interface_services> installed(entity_interfaces, answers);
  conglomerate_image_contents contents;
  contents.base.id = string_hash("crate_stack").value;
  contents.base.flags = entity_base::flag_visible;
  conglomerate_image_add_flat_members(contents, {{string_hash("lid").value, 0.0f}});
  fixture_buffer image(conglomerate_image_write(contents));
  conglomerate* stack =
      as_conglomerate(create_entity_from_image(0, &image[0], static_cast<uint32_t>(image.size()), nullptr, nullptr, 0));
  ASSERT_NE(stack, nullptr);
  manip_obj_interface* m = manip_on(stack);
  // The starting set is recorded and not assumed, because the last check only asks that hiding and
  // showing again ends where it began.
  const bool started_in_b = in_set(manip_set_b, m);

  stack->set_visible(false, false);
  EXPECT_TRUE(in_set(manip_set_d, m)) << "waiting for the frame pass";
  manip_objects_frame_update(0.016f);
  EXPECT_TRUE(in_set(manip_set_b, m)) << "sorted as hidden";
  stack->set_visible(true, false);
  EXPECT_TRUE(in_set(manip_set_d, m));
  manip_objects_frame_update(0.016f);
  EXPECT_EQ(in_set(manip_set_b, m), started_in_b) << "sorted back as it started";
  // The fixture's actor vector does not own this entity, so it has to be released here, while the
  // buffer it was created from still exists.
  stack->release_members();  // its interface table goes with it
}

// The argument of start decides about the flags: true keeps the ones present, as for a loaded
// object, and adjusts throwable to them, while false puts the defaults back. The fields of an
// object in use are reset by the call with true as well.
TEST_F(ManipObjects, StartSetsThrowableExactlyWithoutPickUpAndLoadedFlaggedObjectsAreListed) {
  manip_obj_interface fresh;
  EXPECT_EQ(fresh.manip_flags, 0x63u | manip_obj_interface::flag_throwable);
  // Both pick-up and throwable are set at this point; start(true) has to drop throwable because
  // pick-up is allowed.
  fresh.manip_flags |= manip_obj_interface::flag_allow_pickup;
  fresh.holder = 5;
  fresh.target = 6;
  fresh.target_point = vector3d(1, 2, 3);
  fresh.indicator_id = 4;
  fresh.mass = 30.0f;
  fresh.start(true);
  EXPECT_EQ(fresh.manip_flags & manip_obj_interface::flag_throwable, 0u);
  EXPECT_EQ(fresh.holder, 0u);
  EXPECT_EQ(fresh.target, 0u);
  EXPECT_EQ(fresh.target_point.y, 0.0f);
  EXPECT_EQ(fresh.indicator_id, -1);
  EXPECT_EQ(fresh.mass, 1.0f);
  EXPECT_TRUE(manip_flagged_list().empty());

  fresh.manip_flags |= manip_obj_interface::flag_listed;
  fresh.start(true);
  ASSERT_EQ(manip_flagged_list().size(), 1u);
  fresh.start(false);  // a fresh start takes the defaults again
  EXPECT_EQ(fresh.manip_flags, 0x63u | manip_obj_interface::flag_throwable);
}

// Runs each case with a thrown object and hits the same target twice. The second hit must add
// neither damage nor a second contact entry.
TEST_F(ManipObjects, AnImpactDamagesEachEntityOncePerContactAndKindFourPushesUp) {
  struct row {
    int32_t kind;
    float speed;
    bool damages;
    vector3d push;
  };
  // The default threshold is 5 and the speed must exceed it, so exactly 5.0 deals nothing. The
  // impact direction (3, 0, 0) is normalised to (1, 0, 0): kind 3 at speed 8 pushes by (8, 0, 0),
  // while kind 4 ignores the speed and gives 10 along x plus 10 upward from the default scale and
  // vertical push.
  const row rows[] = {
      {3, 8.0f, true, vector3d(8, 0, 0)},    // the push: direction x speed
      {4, 4.9f, false, vector3d(0, 0, 0)},   // kind 4 below the threshold deals nothing
      {4, 6.0f, true, vector3d(10, 10, 0)},  // kind 4: direction x push scale, vertical push added
      {3, 5.0f, false, vector3d(0, 0, 0)},   // at the threshold: no damage
  };
  actor* thrower = make("THROWER", vector3d(-5, 0, 0));
  for (const row& r : rows) {
    // Kind and speed are folded into one number for failure messages: kind 4 at speed 6 reads 406.
    SCOPED_TRACE(r.kind * 100 + r.speed);
    g_hits.clear();
    // Every row gets a new rock and target, so no contact entry from an earlier row can suppress
    // its hit.
    actor* rock = make("ROCK");
    actor* target = victim("TARGET", vector3d(2, 0, 0));
    manip_obj_interface* m = manip_on(rock);
    m->damage = 12;
    m->damage_kind = r.kind;
    m->holder = thrower->handle;
    // Joining set C makes the object count as thrown. In set A the same impact, whose last
    // argument is false, would be dismissed as a graze.
    manip_set_join(m, manip_set_c);
    m->on_impact(target, nullptr, vector3d(3, 0, 0), r.speed, false);
    m->on_impact(target, nullptr, vector3d(3, 0, 0), r.speed, false);  // the same contact
    ASSERT_EQ(g_hits.size(), r.damages ? 1u : 0u);
    if (r.damages) {
      EXPECT_EQ(g_hits[0].damage, 12);
      EXPECT_EQ(g_hits[0].kind, r.kind);
      EXPECT_EQ(g_hits[0].attacker, thrower->handle);
      EXPECT_FLOAT_EQ(g_hits[0].direction.x, 1.0f);
      EXPECT_FLOAT_EQ(g_hits[0].push.x, r.push.x);
      EXPECT_FLOAT_EQ(g_hits[0].push.y, r.push.y);
    }
    // Listed either way: a second contact within the time hurts no more.
    ASSERT_NE(m->contacts, nullptr);
    EXPECT_EQ(m->contacts->size(), 1u);
  }
}

// In set A speed is not enough: the last argument must be true as well. The hero, and the entity
// held in the object's thrower handle, are spared even then.
TEST_F(ManipObjects, RestingObjectsHurtOnlyOnAHardFastHitAndNeverTheHeroOrTheirSpawns) {
  actor* rock = make("ROCK");
  actor* target = victim("TARGET", vector3d(0, 0, 4));
  actor* hero = victim("HERO", vector3d(0, 0, -4));
  hero->set_hero(true);
  actor* spawn = victim("SPAWN", vector3d(4, 0, 0));
  manip_obj_interface* m = manip_on(rock);
  m->thrower_handle = spawn->handle;
  ASSERT_TRUE(in_set(manip_set_a, m));

  m->on_impact(target, nullptr, vector3d(0, 0, 1), 9.0f, false);  // grazing
  EXPECT_TRUE(g_hits.empty());
  EXPECT_EQ(m->contacts, nullptr);  // not even listed
  m->on_impact(hero, nullptr, vector3d(0, 0, -1), 9.0f, true);
  m->on_impact(spawn, nullptr, vector3d(1, 0, 0), 9.0f, true);
  EXPECT_TRUE(g_hits.empty());
  // A zero direction points from the object to what it hit.
  m->on_impact(target, nullptr, vector3d(0, 0, 0), 9.0f, true);
  ASSERT_EQ(g_hits.size(), 1u);
  EXPECT_EQ(g_hits[0].victim, target->handle);
  EXPECT_FLOAT_EQ(g_hits[0].direction.z, 1.0f);
  EXPECT_EQ(g_hits[0].attacker, rock->handle);  // nobody threw it
  // The spawn belongs to the fixture and was not made by this interface, so the link is dropped
  // before teardown.
  m->thrower_handle = 0;
}

TEST_F(ManipObjects, ASelfDestructingObjectDamagesItselfWithItsOwnKind) {
  actor* rock = victim("ROCK", vector3d(0, 0, 0));
  actor* target = victim("TARGET", vector3d(0, 0, 3));
  manip_obj_interface* m = manip_on(rock);
  m->manip_flags |= manip_obj_interface::flag_self_destruct;
  manip_set_join(m, manip_set_c);
  m->on_impact(target, nullptr, vector3d(0, 0, 1), 7.0f, false);
  ASSERT_EQ(g_hits.size(), 1u) << "no self-damage kind: only the target";
  g_hits.clear();
  m->self_damage_kind = 5;
  // A new victim is needed, since the first target is already in the contact list and would not be
  // hurt again.
  actor* other = victim("OTHER", vector3d(0, 0, 3));
  m->on_impact(other, nullptr, vector3d(0, 0, 1), 7.0f, false);
  ASSERT_EQ(g_hits.size(), 2u);
  EXPECT_EQ(g_hits[0].victim, other->handle);
  EXPECT_EQ(g_hits[1].victim, rock->handle);
  EXPECT_EQ(g_hits[1].kind, 5);
  // The rock has 100 hit points, so damage of at least 100 uses them up in one hit.
  EXPECT_GE(g_hits[1].damage, 100) << "enough to destroy it";
}

// The player whose thrown props blow up on a solid hit.
class exploding_props_player : public player_interface {
 public:
  bool get_thrown_props_explode() const override { return true; }
};

TEST_F(ManipObjects, APropThrownByAPlayerWhosePropsExplodeDiesOnACharacter) {
  actor* player = make("PLAYER", vector3d(-3, 0, 0));
  // The subclass goes into the table directly, so a lookup that starts from the holder's handle
  // finds the overriding answer.
  player->interfaces = new entity_interface_table();
  interface_table_insert(player->interfaces, new exploding_props_player());
  actor* rock = victim("ROCK", vector3d(0, 0, 0));
  actor* wall = victim("WALL", vector3d(0, 0, 3));
  actor* person = victim("PERSON", vector3d(3, 0, 0));
  collision_capsule capsule(nullptr);
  const float shape[7] = {0, 0.5f, 0, 0, 1.5f, 0, 0.5f};
  capsule.set_shape(shape);
  person->colgeom = &capsule;
  manip_obj_interface* m = manip_on(rock);
  m->manip_flags |= manip_obj_interface::flag_self_destruct;
  m->holder = player->handle;
  manip_set_join(m, manip_set_c);
  damage_interface* own = damage_interface_of(rock);

  // Against something that is no character it lives on (no self-damage kind).
  m->on_impact(wall, nullptr, vector3d(0, 0, 1), 8.0f, false);
  EXPECT_EQ(own->hit_points.current, 100);
  // A character's capsule: its hit points go to 0 first, then kind 2.
  g_hits.clear();
  m->on_impact(person, nullptr, vector3d(1, 0, 0), 8.0f, false);
  EXPECT_EQ(own->hit_points.current, 0);
  ASSERT_FALSE(g_hits.empty());
  EXPECT_EQ(g_hits[0].victim, person->handle);
  // A hit on the rock itself may or may not be reported once its hit points are 0. The loop does
  // not demand one, but any that arrives must be of kind 2.
  for (const hit_seen& h : g_hits) {
    if (h.victim == rock->handle) {
      EXPECT_EQ(h.kind, 2);
    }
  }
  // The capsule is a local that the actor only borrows. It is unhooked here because the actor
  // lives until teardown, after the capsule is gone.
  person->colgeom = nullptr;
}

TEST_F(ManipObjects, TheFramePassKeepsTheAutoList) {
  actor* crate = make("CRATE");
  manip_obj_interface* m = manip_on(crate);
  m->manip_flags |= manip_obj_interface::flag_allow_pickup | manip_obj_interface::flag_allow_auto_pickup;
  manip_objects_frame_update(0.016f);
  ASSERT_EQ(manip_auto_list().size(), 1u);
  EXPECT_EQ(manip_auto_list()[0], m);
  manip_objects_frame_update(0.016f);
  EXPECT_EQ(manip_auto_list().size(), 1u);  // once
  m->manip_flags &= ~manip_obj_interface::flag_allow_auto_pickup;
  // Pick-up itself is still allowed, but its automatic flag is gone, so the put-down pair is what
  // keeps the object listed.
  m->manip_flags |= manip_obj_interface::flag_allow_putdown | manip_obj_interface::flag_allow_auto_putdown;
  manip_objects_frame_update(0.016f);
  EXPECT_EQ(manip_auto_list().size(), 1u);  // put-down qualifies as well
  manip_set_join(m, manip_set_b);
  manip_objects_frame_update(0.016f);
  EXPECT_TRUE(manip_auto_list().empty());  // no longer resting in set A

  // An object that goes leaves the list at once, not a frame later.
  manip_set_join(m, manip_set_a);
  manip_objects_frame_update(0.016f);
  ASSERT_EQ(manip_auto_list().size(), 1u);
  actors_.clear();
  EXPECT_TRUE(manip_auto_list().empty());
  // One more pass with no objects left: a pointer remaining in a set or list would be followed
  // here.
  manip_objects_frame_update(0.016f);
}

}  // namespace
