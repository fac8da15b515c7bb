// The gun's trigger and hits: the scatter cone, the clip, automatic fire,
// the trace's reach, pending hits summed per victim with strong hits, and
// who shoots and is pushed where.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <memory>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/teams/ai_team_relations.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/damage/damage_frame.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/script_data_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/frame/moved_entity_list.h"
#include "world/objects/beam.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/scripts/script_test_natives.h"
#include "script/calls/script_calls.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"
#include "world/weapons/guns/gun_weapon_test_support.h"
#include "world/weapons/weapon_interface.h"

namespace {

// Angle in radians between two vectors, 0 to pi. The cosine is clamped because rounding can push
// the quotient of near-parallel vectors just past 1, where acos gives NaN. The inner fmax also
// drops a NaN, so a zero-length argument comes out as pi, not 0, and fails the closeness checks
// here.
float angle_between(const vector3d& a, const vector3d& b) {
  const float c = vector3d_dot(a, b) / (a.length() * b.length());
  return std::acos(std::fmin(1.0f, std::fmax(-1.0f, c)));
}

// Samples the cone statistically: each direction must be of unit length, the widest must almost
// touch the half angle, and the spin about the aim must fill eight equal sectors alike. The fixed
// seed makes a run repeatable on one platform, though rand() sequences differ between C libraries,
// so the bounds leave some slack.
TEST(GunScatter, EveryShotStaysInsideTheHalfAngleAndSpinsEvenly) {
  const vector3d aim = vector3d_unit(vector3d(0.3f, -0.2f, 1.0f));
  // Aim, side and up form an orthonormal frame for measuring the spin. This works while the aim is
  // not parallel to the y axis, where the cross product would shrink to zero.
  const vector3d side = vector3d_unit(vector3d_cross(vector3d(0, 1, 0), aim));
  const vector3d up = vector3d_cross(aim, side);
  const float spread = 0.2f;
  constexpr int shots = 100000;
  constexpr int bins = 8;
  int per_bin[bins] = {};
  float widest = 0.0f;
  std::srand(77);
  for (int i = 0; i < shots; ++i) {
    // The scatter takes two draws from 0 to 32767. RAND_MAX is at least 32767, so the modulo
    // leaves the full range reachable.
    const vector3d d = gun_scatter_direction(aim, side, spread, std::rand() % 32768, std::rand() % 32768);
    ASSERT_NEAR(d.length(), 1.0f, 1e-4f);
    widest = std::fmax(widest, angle_between(d, aim));
    // atan2 gives -pi to pi, and adding pi shifts that to 0 to 2 pi. An angle of 3.2 then lands in
    // sector 4, since 3.2 / 6.283 x 8 = 4.07.
    const float around = std::atan2(vector3d_dot(d, up), vector3d_dot(d, side)) + 3.14159265f;
    // An angle of exactly 2 pi would compute sector 8, one past the array, so it is folded into
    // the last one.
    ++per_bin[std::min(bins - 1, static_cast<int>(around / 6.2831853f * bins))];
  }
  // With a spread of 0.2 no shot may stand more than 0.1 rad off the aim, plus a little for
  // rounding; the next check wants at least one beyond 0.099.
  EXPECT_LE(widest, spread * 0.5f + 1e-4f);
  EXPECT_GT(widest, spread * 0.5f * 0.99f) << "the cone's edge is reached";
  // An even spin puts 100000 / 8 = 12500 shots in each sector, and 5 percent allows 625 either
  // way.
  for (int n : per_bin) EXPECT_NEAR(n, shots / bins, shots / bins * 0.05) << "spin is even";
}

// Pins the first draw to its ends and its middle with the second draw held at 0. For a spread of
// 0.4, draw 0 tilts by -0.2, 32767 by +0.2 and 16384 by almost nothing; a spread of 0 keeps the
// aim whatever the draw.
TEST(GunScatter, TheTiltRunsFromMinusToPlusHalfTheSpread) {
  const vector3d aim(0, 0, 1);
  const vector3d side(1, 0, 0);
  struct row {
    float spread;
    int32_t r1;
    float angle;
  };
  for (const row& r : {row{0.0f, 32767, 0.0f}, row{0.4f, 32767, 0.2f}, row{0.4f, 0, 0.2f}, row{0.4f, 16384, 0.0f}}) {
    const vector3d d = gun_scatter_direction(aim, side, r.spread, r.r1, 0);
    EXPECT_NEAR(angle_between(d, aim), r.angle, 1e-4f) << r.spread << " " << r.r1;
  }
  // Tilted about the side axis: the two extremes mirror each other.
  const vector3d lo = gun_scatter_direction(aim, side, 0.4f, 0, 0);
  // angle_between carries no sign, so the rows above cannot tell -0.2 from +0.2. The opposite y
  // components do, and x near 0 shows that the tilt stays in the plane across the side axis.
  const vector3d hi = gun_scatter_direction(aim, side, 0.4f, 32767, 0);
  EXPECT_NEAR(lo.y, -hi.y, 1e-5f);
  EXPECT_NEAR(lo.x, 0.0f, 1e-5f);
}

// Adds nothing to actor but a constructor from a plain name, so a victim's behaviour comes from
// actor itself and from the interfaces a test attaches.
class the_victim : public actor {
 public:
  explicit the_victim(const char* name) : actor(string_hash(name), 0) {}
};

// Holds one weapon entity carrying both a weapon interface and a gun interface, with no holder
// set. Tests drive the gun directly and hand victims to its hit methods, so most of them need
// nothing placed for a trace to find.
class Gun : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    body = std::make_unique<entity>(string_hash("GUN"), 0);
    weapon = create_weapon_interface_on_demand(body.get());
    gun = new gun_weapon_interface();
    // The gun goes into the entity's interface table, and the fixture keeps a plain pointer it
    // does not delete. That pointer must not be used once body has been reset.
    interface_table_insert(body->interfaces, gun);
    gun->set_owner(body.get());
    gun->aim_point = vector3d(0, 0, 10);
  }
  void TearDown() override {
    // Victims and the weapon go first, while the world that world_fixture set up is still there
    // for their destructors.
    victims.clear();
    body.reset();
    world_fixture::TearDown();
  }
  // Makes a visible victim with a damage interface holding hp hit points. The fixture owns it
  // through a unique_ptr, so the returned pointer stays valid when the vector grows, and victims
  // from earlier rows of a test live on until TearDown.
  the_victim* victim_at(const vector3d& at, int32_t hp) {
    victims.push_back(std::make_unique<the_victim>("VICTIM"));
    the_victim* v = victims.back().get();
    v->flags |= entity_base::flag_visible;
    v->set_abs_position(at);
    damage_interface* d = create_damage_interface_on_demand(v);
    d->set_owner(v);
    d->hit_points.reset(hp, 0, 1000);
    return v;
  }
  static damage_interface* damage_of(entity_base* e) { return damage_interface_of(e); }

  std::unique_ptr<entity> body;
  weapon_interface* weapon = nullptr;
  gun_weapon_interface* gun = nullptr;
  std::vector<std::unique_ptr<the_victim>> victims;
};

// Pins the values a new gun has before a description changes them. Several act as switches
// elsewhere in these tests: clip size -1 means no clip, strong hit count -1 means no hit is
// strong, and a blast radius of -1 means a plain hit instead of a blast.
TEST_F(Gun, ADescriptionStartsFromItsDefaults) {
  EXPECT_EQ(gun->damage, 10);
  EXPECT_EQ(gun->clip_size, -1);
  EXPECT_EQ(gun->pellets, 1);
  EXPECT_EQ(gun->strong_hit_count, -1);
  EXPECT_FLOAT_EQ(gun->blast_radius, -1.0f);
  EXPECT_FLOAT_EQ(gun->direct_blast_scale, 1.0f);
  EXPECT_FLOAT_EQ(gun->bolt_tail_length, 8.0f);
  EXPECT_FLOAT_EQ(gun->impulse, 20.0f);
  EXPECT_EQ(gun->reaction_pair_a[0], -4);
  EXPECT_EQ(gun->reaction_pair_b[1], -2);
  EXPECT_EQ(gun->reaction_pair_c[0], 0);
  EXPECT_EQ(gun->max_penetrations, 1);
  EXPECT_EQ(gun->max_hits_per_victim, 1);
  EXPECT_EQ(gun->fire_fx.sound_event, string_hash("fire").value);
  EXPECT_EQ(gun->ricochet_fx.sound_event, string_hash("ricochet").value);
  EXPECT_EQ(gun->impact_fx.sound_event, 0u);
  EXPECT_EQ(gun->bodyhit_fx.sound_event, string_hash("bodyhit").value);
}

TEST_F(Gun, AClipRunsEmptyAfterItsRoundsAndNoClipNeverDoes) {
  struct row {
    int32_t clip;
    int triggers;
    uint32_t shots;
    bool clicked;
  };
  // The first two rows separate the last round from the empty click: six triggers on a clip of six
  // use it up silently, and it is the seventh that clicks. A clip of 0 counts as no clip, just as
  // -1 does, so all twenty triggers fire.
  for (const row& r : {row{6, 7, 6, true}, row{6, 6, 6, false}, row{0, 20, 20, false}, row{-1, 20, 20, false}}) {
    gun->clip_size = r.clip;
    gun->reload();
    gun->shots_fired = 0;
    gun->refire_interval = 0.5f;
    for (int i = 0; i < r.triggers; ++i) {
      // Cleared before each trigger so that the wait left by the previous one cannot hold this one
      // back; the loop tests the clip, not the timing.
      gun->cooldown = 0.0f;
      gun->use(nullptr);
    }
    EXPECT_EQ(gun->shots_fired, r.shots) << "clip " << r.clip;
    EXPECT_EQ(gun->empty_clicked != 0, r.clicked) << "clip " << r.clip;
    EXPECT_FLOAT_EQ(gun->cooldown, 0.5f) << "an empty click waits as a shot does";
  }
  gun->reload();
  // The last row left clip_size at -1, so the expected count here is -1: a gun without a clip
  // reloads to its clip size too.
  EXPECT_EQ(gun->rounds, 6 == gun->clip_size ? 6 : gun->clip_size);
  EXPECT_EQ(gun->empty_clicked, 0);
  EXPECT_EQ(gun->needs_cock, 1);
  gun->cock();
  EXPECT_EQ(gun->needs_cock, 0);
}

// The first trigger fires at once and sets the firing flag; after that frame_advance alone fires.
// Two seconds at one shot per 0.25 s add 8 to the first, giving 9. Both 0.125 and 0.25 are exact
// in binary, so no rounding drift can move a shot into another frame.
TEST_F(Gun, AnAutomaticGunFiresAtItsRefireIntervalUntilASecondTrigger) {
  weapon->flags |= gun_weapon_interface::flag_automatic;
  gun->refire_interval = 0.25f;
  gun->use(nullptr);
  EXPECT_NE(weapon->flags & gun_weapon_interface::flag_firing, 0u);
  EXPECT_EQ(gun->shots_fired, 1u);
  for (int frame = 0; frame < 16; ++frame) gun->frame_advance(0.125f);  // 2 s
  EXPECT_EQ(gun->shots_fired, 9u);
  // While the flag is set a trigger only stops the fire: the count stays at 9, with no shot for
  // the trigger itself.
  gun->use(nullptr);
  EXPECT_EQ(weapon->flags & gun_weapon_interface::flag_firing, 0u);
  for (int frame = 0; frame < 16; ++frame) gun->frame_advance(0.125f);
  EXPECT_EQ(gun->shots_fired, 9u) << "stopped by the second trigger";
  EXPECT_FLOAT_EQ(gun->cooldown, 0.0f);
}

TEST_F(Gun, ATraceWithoutARangeReaches300) {
  struct row {
    float range;
    float reach;
  };
  for (const row& r : {row{0.0f, 300.0f}, row{-1.0f, 300.0f}, row{25.0f, 25.0f}}) {
    gun->range = r.range;
    // A leftover target that the trace must overwrite: a miss has to report 0, not keep what an
    // earlier shot found.
    gun->aim_target = 99;
    EXPECT_FALSE(gun->trace_shot(body.get(), 0.0f, true, vector3d(0, 0, 1), true));
    // The trace writes its end into aim_point, here the reach straight along z. Callers that want
    // to keep their aim have to restore it themselves.
    EXPECT_FLOAT_EQ(gun->aim_point.z, r.reach) << r.range;
    EXPECT_EQ(gun->aim_target, 0u);
  }
}

// A gun in an AI actor's hands scatters by its spread times the holder's
// "spread_factor": a factor 0 shoots straight down the aim however wide the
// gun's spread, the default 1 scatters.
TEST_F(Gun, AHeldGunsScatterFollowsItsHoldersSpreadFactor) {
  ai_test::ai_actor holder("HOLDER");
  holder.core->owner = &holder;
  auto* basic = static_cast<ai_basic_inode*>(holder.core->add_inode(new ai_basic_inode()));
  // The weapon is tied to the holder twice, as a child entity and by the handle in weapon->holder.
  body->set_parent(&holder);
  weapon->holder = holder.handle;
  struct row {
    float factor;
    bool straight;
  };
  for (const row& r : {row{0.0f, true}, row{1.0f, false}}) {
    // The factor is kept in the parameters of the holder's basic inode. The same trace_shot spread
    // of 0.5 thus becomes 0 in the first row and stays 0.5 in the second.
    basic->params().set_float(compute_string_hash("spread_factor"), r.factor);
    bool all_straight = true;
    std::srand(5);
    // One stray shot among the eight is enough to clear all_straight, so the scattering row does
    // not fail because a single draw happened to fall near the middle. aim_point has to be read
    // right after each shot, since the next one overwrites it.
    for (int shot = 0; shot < 8; ++shot) {
      gun->trace_shot(&holder, 0.5f, true, vector3d(0, 0, 1), false);
      const vector3d at = gun->aim_point;
      if (std::fabs(at.x) > 0.01f || std::fabs(at.y) > 0.01f) all_straight = false;
    }
    EXPECT_EQ(all_straight, r.straight) << "factor " << r.factor;
  }
  // The holder is a local that dies at the end of this test, while body lives until TearDown, so
  // the link has to be cut first.
  body->unlink_from_parent();
}

// The gun's script function, called as a global function (the weapon is
// no actor) for every pellet with (direction, end point, entity hit, weapon).
const char* const pellet_script = R"asm(
executable pellets
native record 0 2
object world global size=4
function world(uint) args=4 ctor
  return
function on_pellet(vector3d,vector3d,entity,entity) args=32
  push.1 local -24
  call_native native record
  push.1 local -12
  call_native native record
  push.1 local -8
  call_native native record
  push.1 local -4
  call_native native record
  return
globals world
)asm";

// Fires two pellets and compares the words the script recorded with those expected. The 32 bytes
// of arguments start at local -32: the direction fills -32 to -21, the end point -20 to -9, then
// come the entity hit at -8 and the weapon at -4. Offsets -24 and -12 are therefore the two z
// components.
TEST_F(Gun, EveryPelletCallsTheGunsScriptFunction) {
  // The test starts and ends without a script library. The inner block makes sure the machine is
  // gone before the second call tears the library down.
  destroy_script_library();
  {
    script_machine machine;
    ASSERT_TRUE(register_script_test_natives());
    machine.load_master_vars();
    std::string error;
    ASSERT_NE(machine.load_source(pellet_script, &error), nullptr) << error;
    script_object* world = script_find_object(compute_string_hash("world"), "pellets");
    ASSERT_NE(world, nullptr);
    // on_pellet is called as a global function, so the world object that defines it must be the
    // global object before the gun fires.
    script_set_global_object(world, world->global_instance);
    script_test_native_calls().clear();
    gun->script_function = "on_pellet";
    gun->pellets = 2;
    gun->range = 10.0f;
    gun->fire(body.get());
    // The recorded calls are read only after the scripts have had a frame.
    script_machine::frames(1);
    std::vector<uint32_t> words;
    for (const script_test_native_call& c : script_test_native_calls()) words.push_back(c.argument);
    const float one = 1.0f, ten = 10.0f;
    uint32_t one_w, ten_w;
    // The script records raw 32-bit words, so the expected floats are compared by their bits.
    std::memcpy(&one_w, &one, 4);
    std::memcpy(&ten_w, &ten, 4);
    // One pellet's record: direction z 1, end point z 10 from the range, 0 because nothing was
    // hit, and the weapon's own handle. Two pellets must give this twice over, in order.
    const std::vector<uint32_t> one_pellet = {one_w, ten_w, 0u, body->handle};
    std::vector<uint32_t> both = one_pellet;
    both.insert(both.end(), one_pellet.begin(), one_pellet.end());
    EXPECT_EQ(words, both);
    // The gun lives until TearDown, beyond this block, so it lets go of its script function while
    // the machine still exists.
    gun->script_function = mString();
    script_clear_global_object();
  }
  destroy_script_library();
}

TEST_F(Gun, AFiringGunWithoutAHolderShootsFromTheWeaponItself) {
  // Its holder gone while it fires: the weapon entity is the shooter, and
  // the shot leaves from where the weapon is.
  body->set_abs_position(vector3d(5, 0, 0));
  weapon->holder = 0;
  // Sets by hand the state that a trigger pull on an automatic gun leaves behind. The cooldown is
  // still 0, so the first frame_advance fires without any use().
  weapon->flags |= gun_weapon_interface::flag_automatic | gun_weapon_interface::flag_firing;
  gun->range = 10.0f;
  gun->aim_point = vector3d(5, 0, 10);
  gun->frame_advance(0.1f);
  EXPECT_EQ(gun->shots_fired, 1u);
  EXPECT_EQ(weapon->flags & gun_weapon_interface::flag_firing, gun_weapon_interface::flag_firing);
}

TEST_F(Gun, AShotgunSumsItsPelletsOnOneVictimWithStrongHits) {
  struct row {
    int32_t strong_from;
    int32_t kind;
  };
  // Eight hits are strong (kind 4) once the threshold is reached: 8 and 1 qualify, 9 is one short,
  // and -1 turns strong hits off. Each row gets a fresh victim, so the hit points always start
  // from 500.
  for (const row& r : {row{8, 4}, row{1, 4}, row{9, 5}, row{-1, 5}}) {
    gun->pellets = 8;
    gun->strong_hit_count = r.strong_from;
    the_victim* v = victim_at(vector3d(0, 0, 10), 500);
    // With more than one pellet apply_hit only queues. Hits on the same victim merge into one
    // record whose count and damage grow, which is why eight calls leave a single entry.
    for (int i = 0; i < 8; ++i) gun->apply_hit(body.get(), v, vector3d(0, 0, 10), vector3d(0, 0, 1), 10);
    ASSERT_EQ(gun->pending_hits->size(), 1u);
    EXPECT_EQ((*gun->pending_hits)[0].count, 8);
    EXPECT_EQ(damage_of(v)->hit_points.current, 500) << "nothing dealt before the shot ends";
    gun->deal_pending_hits(body.get());
    EXPECT_TRUE(gun->pending_hits->empty());
    // last_damage keeps the full 80, while the hit points lose half of it: 500 - 40 = 460.
    EXPECT_EQ(damage_of(v)->last_damage.damage, 80) << "one hit of 8 x 10, strong from " << r.strong_from;
    EXPECT_EQ(damage_of(v)->hit_points.current, 460) << "halved between two who are not the hero";
    EXPECT_EQ(damage_of(v)->last_damage.damage_kind, r.kind) << "strong from " << r.strong_from;
  }
}

TEST_F(Gun, ADodgedPelletStillHurtsAndATeamGunInHandSkipsItsPendingHits) {
  the_victim* v = victim_at(vector3d(0, 0, 10), 100);
  // What a dodge queues: no damage of its own, but the first record carries
  // the gun's.
  gun->queue_hit(v, vector3d(0, 0, 10), vector3d(0, 0, -1), 0, 10);
  gun->queue_hit(v, vector3d(0, 0, 10), vector3d(0, 0, -1), 0, 10);
  ASSERT_EQ(gun->pending_hits->size(), 1u);
  EXPECT_EQ((*gun->pending_hits)[0].damage, 10);
  EXPECT_EQ((*gun->pending_hits)[0].count, 2);
  gun->deal_pending_hits(body.get());
  EXPECT_EQ(damage_of(v)->last_damage.damage, 10);
  EXPECT_EQ(damage_of(v)->hit_points.current, 95);

  entity holder(string_hash("HOLDER"), 0);
  weapon->holder = holder.handle;
  // The holder here is a plain entity, not an AI actor. The flag together with a holder makes
  // deal_pending_hits drop the queue instead of dealing it.
  weapon->flags |= gun_weapon_interface::flag_team_gun;
  gun->queue_hit(v, vector3d(0, 0, 10), vector3d(0, 0, -1), 10, 10);
  gun->deal_pending_hits(body.get());
  EXPECT_EQ(damage_of(v)->hit_points.current, 95) << "a team gun with a holder deals no pending hit";
  // The list is emptied even when nothing is dealt, so records cannot leak into the next shot.
  EXPECT_TRUE(gun->pending_hits->empty());
}

// With the default single pellet apply_hit deals at once and leaves the queue empty. Victim and
// attacker stand on the same point, so the push between them has no length; the direction must
// come out as exact zeros, not as the NaN that normalizing a zero vector would give.
TEST_F(Gun, ASingleShotHitsAtOnceAndAVictimAtTheAttackerIsPushedNowhere) {
  the_victim* v = victim_at(vector3d(0, 0, 0), 100);
  gun->apply_hit(body.get(), v, vector3d(0, 0, 0), vector3d(0, 0, 1), 10);
  EXPECT_TRUE(gun->pending_hits->empty());
  EXPECT_EQ(damage_of(v)->last_damage.damage, 10);
  EXPECT_EQ(damage_of(v)->last_damage.damage_kind, 5);
  EXPECT_EQ(damage_of(v)->hit_points.current, 95);
  const vector3d pushed = damage_of(v)->last_damage.direction;
  EXPECT_EQ(pushed.x, 0.0f);
  EXPECT_EQ(pushed.y, 0.0f);
  EXPECT_EQ(pushed.z, 0.0f);
}

// Looks up a suitable pair in the relation table instead of naming teams. The hater must not hate
// its own team, or the second row, a victim from the holder's team, would be hurt as well.
TEST_F(Gun, ATeamGunInAnActorsHandsOnlyHurtsTheTeamsItsHolderHates) {
  ai_team_relations_init();
  uint32_t hater = 0, hated = 0;
  bool found = false;
  for (uint32_t a = 0; a < ai_team_count && !found; ++a)
    for (uint32_t b = 0; b < ai_team_count && !found; ++b)
      if (ai_team_hates(a, b) && !ai_team_hates(a, a)) {
        hater = a;
        hated = b;
        found = true;
      }
  ASSERT_TRUE(found);
  ai_test::ai_actor holder("HOLDER", hater);
  weapon->holder = holder.handle;
  weapon->flags |= gun_weapon_interface::flag_team_gun;
  struct row {
    uint32_t team;
    int32_t hp_after;
  };
  // The hated team's victim loses half of 10 and ends at 95; the holder's own team keeps all 100.
  for (const row& r : {row{hated, 95}, row{hater, 100}}) {
    ai_test::ai_actor v("VICTIM", r.team);
    damage_interface* d = create_damage_interface_on_demand(&v);
    d->set_owner(&v);
    d->hit_points.reset(100, 0, 1000);
    gun->apply_hit(&holder, &v, vector3d(0, 0, 10), vector3d(0, 0, 1), 10);
    EXPECT_EQ(d->hit_points.current, r.hp_after) << "team " << r.team;
  }
}

// Tries both ways a hit can arrive: dealt at once with one pellet, and through the queue with
// eight. The holder has a damage interface and 100 hit points, so it is being the holder that
// spares him.
TEST_F(Gun, TheHolderIsNeverHitByItsOwnGun) {
  the_victim* holder = victim_at(vector3d(0, 0, 0), 100);
  weapon->holder = holder->handle;
  gun->apply_hit(holder, holder, vector3d(0, 0, 0), vector3d(0, 0, 1), 10);
  gun->pellets = 8;
  gun->queue_hit(holder, vector3d(0, 0, 0), vector3d(0, 0, 1), 10, 10);
  gun->deal_pending_hits(holder);
  EXPECT_EQ(damage_of(holder)->hit_points.current, 100);
}

TEST_F(Gun, AHitTakesItsReactionFromTheListsByCombatIdThenGroupThenTheEntryForAll) {
  // The group's entry stands before the id's: the id still wins.
  hit_reaction_entry thugs{string_hash("THUGS"), 6, 0.5f, 0.25f};
  hit_reaction_entry all{string_hash(""), 5, 1.5f, 2.5f};
  hit_reaction_entry goon{string_hash("GOON"), 7, 3.0f, 4.0f};
  hit_reaction_entry thugs_again{string_hash("THUGS"), 9, 0.0f, 0.0f};
  hit_reaction_entry second{string_hash("THUGS"), 3, 8.0f, 0.0f};
  // A list holds pointers to entries that live in this test's own frame. The first matching entry
  // of a list wins, so THUGS gives level 6 and the later 9 is not reached.
  hit_reaction_entry* list_a[] = {&thugs, &all, &goon, &thugs_again};
  hit_reaction_entry* list_b[] = {&second};
  weapon->list_a.count = 4;
  weapon->list_a.data = list_a;
  weapon->list_b.count = 1;
  weapon->list_b.data = list_b;
  struct row {
    const char* id;     // null: no script data at all
    const char* group;
    int32_t level_a;
    float value_1, value_2;
    int32_t level_b;
  };
  // Each list is searched on its own. In the first row GOON is found by id in list a (level 7),
  // while list b has no GOON and answers by group with 3. Where list b has neither, the gun's own
  // level remains, here 0.
  for (const row& r : {row{"GOON", "THUGS", 7, 3.0f, 4.0f, 3}, row{"GOON", "", 7, 3.0f, 4.0f, 0},
                       row{"NOBODY", "THUGS", 6, 0.5f, 0.25f, 3}, row{"NOBODY", "ELSE", 5, 1.5f, 2.5f, 0},
                       row{nullptr, nullptr, 5, 1.5f, 2.5f, 0}}) {
    the_victim* v = victim_at(vector3d(0, 0, 10), 100);
    // The row with a null id attaches no script data at all, which has to end at the entry for all
    // just as unknown names do.
    if (r.id != nullptr) {
      script_data_interface* data = create_script_data_interface_on_demand(v);
      data->set_string(string_hash("Combat_ID"), r.id, 0);
      data->set_string(string_hash("hit_react_group"), r.group, 0);
    }
    gun->apply_hit(body.get(), v, vector3d(0, 0, 10), vector3d(0, 0, 1), 10);
    const damage_summary& got = damage_of(v)->last_damage;
    const char* name = r.id != nullptr ? r.id : "(no data)";
    EXPECT_EQ(got.reaction_a, r.level_a) << name;
    // The entry's two values land in the first column of the first two reaction rows: for GOON 3
    // in [0][0] and 4 in [1][0], with [0][1] left at 0.
    EXPECT_FLOAT_EQ(got.reaction_a_entries[0][0], r.value_1) << name;
    EXPECT_FLOAT_EQ(got.reaction_a_entries[0][1], 0.0f) << name;
    EXPECT_FLOAT_EQ(got.reaction_a_entries[1][0], r.value_2) << name;
    EXPECT_EQ(got.reaction_b, r.level_b) << name << ": the second list, else the gun's second level";
  }
  // With empty lists the gun's own levels, in a block of the plain entries.
  weapon->list_a.count = 0;
  weapon->list_b.count = 0;
  the_victim* v = victim_at(vector3d(0, 0, 10), 100);
  gun->reaction_pair_c[0] = 2;
  gun->apply_hit(body.get(), v, vector3d(0, 0, 10), vector3d(0, 0, 1), 10);
  EXPECT_EQ(damage_of(v)->last_damage.reaction_a, 2);
  EXPECT_FLOAT_EQ(damage_of(v)->last_damage.reaction_a_entries[0][0], 1.0f);
  // The arrays go out of scope here but the weapon lives until TearDown, so it must not keep
  // pointers to them.
  weapon->list_a.data = nullptr;
  weapon->list_b.data = nullptr;
}

// ---- bolts ----

world_entity_list* g_list = nullptr;

// A bolt gun whose pool makes its beams in a world list.
class GunBolts : public Gun {
 protected:
  void SetUp() override {
    Gun::SetUp();
    g_list = &list;
    scene_entity_world_services s = answering_nothing<scene_entity_world_services>();
    // The lambda captures nothing and finds the list through g_list, so g_list has to be set for
    // as long as a beam can be destroyed.
    s.destroy_entity = [](entity_base* e) { world_destroy_entity(g_list, e); };
    installed = std::make_unique<scoped_install<scene_entity_world_services>>(scene_entity_world, s);
    world_record_.emplace(game_state_record{.world_entities = g_list});
    // Throws away the plain gun of the base fixture and builds a new weapon with the beam and bolt
    // flags in place before the gun gets its owner. bolt_world keeps the same order, flags first
    // and then set_owner.
    gun->release_members();
    body.reset();
    body = std::make_unique<entity>(string_hash("BOLTER"), 0);
    weapon = create_weapon_interface_on_demand(body.get());
    weapon->description_id = 0xB017u;
    weapon->flags = gun_weapon_interface::flag_beams | gun_weapon_interface::flag_bolts;
    gun = new gun_weapon_interface();
    interface_table_insert(body->interfaces, gun);
    gun->set_owner(body.get());
    // At 10 units a second a bolt covers 1 unit in the 0.1 s frames used below, which makes the
    // distances easy to count.
    gun->shot_beam.bolt_speed = 10.0f;
    gun->shot_beam.bolt_max_length = 1.0f;
    gun->aim_point = vector3d(0, 0, 10);
  }
  void TearDown() override {
    // The order matters: the gun gives up its beams while the list, the service and the game state
    // are still in place, and g_list is cleared only after destroy_all. The base TearDown resets
    // body once more, which does nothing to an empty pointer.
    gun->release_members();
    body.reset();
    world_record_.reset();
    installed.reset();
    list.destroy_all();
    g_list = nullptr;
    Gun::TearDown();
  }
  // Where the bolt's beam entity stands, which is the bolt's front. The handle is resolved without
  // a check, so the bolt must still have its beam.
  vector3d head(const blaster_beam* bolt) const {
    vector3d p(0, 0, 0);
    entity_base_from_handle(bolt->beam)->get_abs_position(p);
    return p;
  }
  // A frame of the guns' pass for this gun, which sweeps its bolts.
  void frame(float dt) {
    // Advancing uses up the top priority, so it is given again before every frame; a bolt sweeps
    // only in a frame that has it.
    gun->top_priority = 1;
    gun->frame_advance(dt);
  }

  world_entity_list list;
  std::unique_ptr<scoped_install<scene_entity_world_services>> installed;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
};

TEST_F(GunBolts, ABoltWaitsTwoFramesThenTurnsAtMostItsHomingRateTimesDt) {
  entity aside(string_hash("ASIDE"), 0);
  aside.set_abs_position(vector3d(10, 0, 0));
  struct row {
    float rate;
    float turned;
  };
  // The target stands at a right angle to the flight. In one 0.1 s step a rate of 1 turns 0.1 rad,
  // and a rate of 100 would allow 10 rad but stops at the target's direction, pi / 2.
  for (const row& r : {row{0.0f, 0.0f}, row{1.0f, 0.1f}, row{100.0f, 1.5707963f}}) {
    gun->homing_rate = r.rate;
    gun->use(nullptr);
    ASSERT_EQ(gun->bolts->size(), 1u);
    blaster_beam* bolt = gun->bolts->back();
    // Set by hand because the shot itself met nothing that could be chased.
    bolt->target = aside.handle;
    frame(0.1f);
    frame(0.1f);
    EXPECT_FLOAT_EQ(head(bolt).z, 0.0f) << "still waiting";
    frame(0.1f);
    const vector3d flown = head(bolt);
    EXPECT_NEAR(flown.length(), 1.0f, 1e-4f) << "speed x dt";
    EXPECT_NEAR(angle_between(bolt->direction, vector3d(0, 0, 1)), r.turned, 1e-3f) << "rate " << r.rate;
    EXPECT_NEAR(angle_between(flown, vector3d(0, 0, 1)), r.turned, 1e-3f) << "rate " << r.rate;
    // The angles above have no sign, so this is what rules out a turn away from the target.
    EXPECT_GE(bolt->direction.x, 0.0f) << "towards the target";
    // Takes the bolt off the gun's list and returns it to the pool, so the next row again finds
    // exactly one bolt.
    gun->bolts->clear();
    gun->shot_beam.pool->release_bolt(bolt);
  }
}

// Neither sighted nor firing, a bolt gun stays in the guns' job while its
// newest bolt has its beam: the bolt flies and sweeps, which uses up the
// gun's top priority.
TEST_F(GunBolts, TheGunJobAdvancesABoltGunWhileItsNewestBoltHasItsBeam) {
  gun->use(nullptr);
  ASSERT_EQ(gun->bolts->size(), 1u);
  ASSERT_EQ(weapon->flags & (gun_weapon_interface::flag_sight_on | gun_weapon_interface::flag_firing), 0u);
  blaster_beam* bolt = gun->bolts->back();
  // Runs the pass over all guns instead of frame(), so the top priority is not set by hand here:
  // the job has to pick this gun up by itself.
  for (int i = 0; i < 3; ++i) gun_weapon_interfaces_frame_advance(0.1f);
  EXPECT_NEAR(head(bolt).length(), 1.0f, 1e-4f) << "two waits, then one step of speed x dt";
  EXPECT_EQ(gun->top_priority, 0);
  EXPECT_EQ(gun->active_frames, 0.0f);
}

// Range 2 at 1 unit a frame: frames 1 and 2 wait, frames 3 and 4 fly the 2 units and the bolt
// dies. The tail is then 2 behind and closes by 1 in frame 5 and 1 in frame 6, and only then do
// the gun and the pool let go of it.
TEST_F(GunBolts, ABoltOutOfRangeHidesAndGoesBackToThePoolOnceItsTailCatchesUp) {
  gun->range = 2.0f;
  gun->use(nullptr);
  ASSERT_EQ(gun->bolts->size(), 1u);
  blaster_beam* bolt = gun->bolts->back();
  // Kept apart so that the pool's live list can still be checked after the gun has dropped the
  // bolt.
  gun_beam_pool* pool = gun->shot_beam.pool;
  for (int i = 0; i < 4; ++i) frame(0.1f);  // two waits, two steps of 1
  EXPECT_FALSE(bolt->alive);
  ASSERT_EQ(gun->bolts->size(), 1u) << "the tail is still 2 behind";
  frame(0.1f);
  EXPECT_EQ((entity_base_from_handle(bolt->beam)->flags & entity_base::flag_visible), 0u) << "hidden once dead";
  EXPECT_EQ(gun->bolts->size(), 1u) << "the tail closes at speed x dt";
  frame(0.1f);
  EXPECT_TRUE(gun->bolts->empty());
  EXPECT_TRUE(pool->live_bolts.empty());
}

TEST_F(GunBolts, ASightedGunAlongItsBarrelLaysItsSightBeamOutToWhatTheSightSees) {
  entity holder(string_hash("HOLDER"), 0);
  weapon->holder = holder.handle;
  // A plain assignment, so the beam and bolt flags from SetUp are gone and this gun only has its
  // sight.
  weapon->flags = gun_weapon_interface::flag_sight | gun_weapon_interface::flag_along_barrel;
  gun->range = 6.0f;
  gun->start_aim_beam();
  beam* sight = static_cast<beam*>(entity_base_from_handle(gun->sight_beam.current_beam));
  ASSERT_NE(sight, nullptr);
  // Placed by hand before (a pooled beam's last owner): the beam follows
  // the aim, so the regions that file it must follow too.
  sight->flags |= entity_base::flag_manual_regions;
  // Empties the list of moved entities so that the count below comes from this one frame.
  moved_entity_list_discard();
  gun->frame_advance(0.1f);
  EXPECT_FLOAT_EQ(sight->max_length, 6.0f) << "along the holder's z axis (the weapon hangs from nothing), out to its range";
  // The sight trace met nothing, so the aim ends at the full range, 6 along z. Sighting moves the
  // aim without firing.
  EXPECT_FLOAT_EQ(gun->aim_point.z, 6.0f);
  EXPECT_EQ(gun->shots_fired, 0u);
  EXPECT_EQ(sight->flags & entity_base::flag_manual_regions, 0u);
  EXPECT_GE(moved_entity_list_count(), 1u) << "queued for its region update";
}

// ---- shots traced through the test city's stand-ins ----

int g_dodges_asked = 0;
// The one entity that the dodge stub of the sweep test lets dodge; null means that nobody does. It
// is a global because the stub captures nothing.
entity_base* g_dodger = nullptr;

TEST_F(GunShot, AShotgunsPelletsOnOneVictimAreDealtAsOneStrongHit) {
  gun->pellets = 8;
  // A narrow cone, so that all eight pellets land on the victim and meet the strong threshold of 8
  // exactly.
  gun->spread = 0.02f;
  gun->strong_hit_count = 8;
  const vector3d aimed = gun->aim_point;
  gun->use(shooter);
  EXPECT_EQ(victim_damage->last_damage.damage, 80);
  EXPECT_EQ(victim_damage->last_damage.damage_kind, 4);
  EXPECT_EQ(victim_damage->hit_points.current, 460);
  EXPECT_EQ(gun->shots_fired, 1u);
  // Each pellet's trace writes its end into aim_point, so use() has to put the old aim back or the
  // next shot would start from a scattered one.
  EXPECT_FLOAT_EQ(gun->aim_point.x, aimed.x) << "the aim is kept for the next shot";
  EXPECT_NE(shooter->flags & entity_base::flag_collisions, 0u);
}

TEST_F(GunShot, ADodgedPelletFliesOnAndStillHurtsTheDodger) {
  // Copies the services in force and swaps only the dodge, so every other AI query answers as
  // before.
  interfaces_ai_services s = interfaces_ai();
  s.try_dodge = [](entity_base*, entity_base*, int32_t, const combo_move_data*, int32_t, int32_t, int32_t) {
    ++g_dodges_asked;
    return true;
  };
  scoped_install<interfaces_ai_services> dodging(interfaces_ai, s);
  g_dodges_asked = 0;
  // Behind the dodger, something that stops shots.
  actor* wall = ents->mesh_actor;
  ents->move(wall, vector3d(at.x + 5, at.y, at.z - 0.5f));
  // Without this flag the line check would let the wall by, and nothing would show where the
  // pellet went after the dodge.
  wall->flags |= blocks_beams;
  damage_interface* wall_damage = with_damage(wall, 100);
  gun->use(shooter);
  EXPECT_EQ(g_dodges_asked, 1);
  EXPECT_EQ(victim_damage->last_damage.damage, 10) << "the dodge is queued with the gun's damage";
  EXPECT_EQ(wall_damage->last_damage.damage, 10) << "the pellet went on past the dodger";
  EXPECT_EQ(gun->aim_target, 0u) << "the shot's target is put back after the shot";
}

// One thread shoots while this one casts lines through the shooter and the victim. Any moment in
// which a shot switched an entity's shared collision flag off to keep it out of its own trace
// would show up as a miss.
TEST_F(GunShot, AnotherThreadsChecksSeeTheShooterAndTheVictimWhileShotsAreCast) {
  // Across the shooter and across the victim, from outside them, asking for
  // their collisions to be on.
  const auto across = [](const vector3d& p) {
    line_info line(vector3d(p.x + 0.5f, p.y + 0.5f, p.z - 5), vector3d(p.x + 0.5f, p.y + 0.5f, p.z + 5));
    line.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_entity_lineseg),
                         local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
    return line.hit_entity;
  };
  vector3d shooter_at;
  shooter->get_abs_position(shooter_at);
  // Both lines must hit before the thread starts; otherwise a badly placed line would count as a
  // miss caused by the shots.
  ASSERT_EQ(across(shooter_at), shooter->handle);
  ASSERT_EQ(across(at), victim->handle);
  std::atomic<bool> done{false};
  std::thread shots([&] {
    for (int i = 0; i < 2000; ++i) {
      gun->use(shooter);
      // A shot costs 5 hit points, so without this refill the victim's 500 would be used up after
      // 100 of the 2000 shots.
      victim_damage->hit_points.reset(500, 0, 1000);
    }
    done = true;
  });
  int checks = 0;
  int misses = 0;
  // Goes on for as long as the shots do, and makes at least 100 checks even if the thread finishes
  // early.
  while (!done.load() || checks < 100) {
    if (across(shooter_at) != shooter->handle) ++misses;
    if (across(at) != victim->handle) ++misses;
    ++checks;
  }
  // The join comes before shots_fired is read, since the other thread writes it without a lock.
  shots.join();
  EXPECT_EQ(misses, 0) << "of " << checks << " checks";
  EXPECT_EQ(gun->shots_fired, 2000u);
}

TEST_F(GunShot, ABoltsSweepPassesADodgerAndClearsItAsTheTargetThenReportsWhatIsBehind) {
  actor* wall = ents->mesh_actor;
  ents->move(wall, vector3d(at.x + 5, at.y, at.z - 0.5f));
  wall->flags |= blocks_beams;
  with_damage(wall, 100);
  const vector3d from(at.x - 3, at.y + 0.75f, at.z);
  const vector3d to(at.x + 8, at.y + 0.75f, at.z);
  struct row {
    bool dodges;
    entity_base* reported;
    size_t passed;
  };
  // Without a dodge the sweep stops at the victim and passes nobody. With one, the victim is noted
  // in the bolt's hit list and the sweep goes on to the wall 5 units behind.
  for (const row& r : {row{false, victim, 0}, row{true, wall, 1}}) {
    interfaces_ai_services s = interfaces_ai();
    g_dodger = r.dodges ? victim : nullptr;
    s.try_dodge = [](entity_base* v, entity_base*, int32_t, const combo_move_data*, int32_t, int32_t, int32_t) {
      ++g_dodges_asked;
      return v == g_dodger;
    };
    scoped_install<interfaces_ai_services> dodging(interfaces_ai, s);
    // A bare bolt with no beam will do: trace_bolt works from the two end points and uses the bolt
    // for its target and the list of those it has passed.
    blaster_beam bolt;
    bolt.target = victim->handle;
    entity_base* hit = nullptr;
    vector3d point(0, 0, 0);
    uint32_t part = 0;
    g_dodges_asked = 0;
    EXPECT_TRUE(gun->trace_bolt(&bolt, from, to, &point, nullptr, &hit, &part));
    EXPECT_EQ(hit, r.reported) << "dodges " << r.dodges;
    EXPECT_EQ(part, 10u);
    ASSERT_EQ(bolt.hit_list.size(), r.passed);
    if (r.dodges) {
      EXPECT_EQ(bolt.hit_list[0].victim, victim->handle);
      EXPECT_EQ(bolt.target, 0u) << "a target that dodged is no longer chased";
      // The victim stands at at.x and the wall at at.x + 5, so a point beyond at.x + 3 can belong
      // only to the wall.
      EXPECT_GT(point.x, at.x + 3) << "the wall's side, not the dodger's";
      EXPECT_EQ(g_dodges_asked, 2) << "the dodger, then the wall, which stays";
    }
    EXPECT_NE(victim->flags & entity_base::flag_collisions, 0u) << "nobody's collisions are switched";
  }
}

TEST_F(GunShot, AShotPassesThroughAsManyThinPropsAsTheGunPenetrates) {
  // A thin prop halfway to the victim.
  actor* prop = ents->mesh_actor;
  ents->move(prop, vector3d(at.x - 5, at.y, at.z - 0.5f));
  prop->flags |= blocks_beams;
  damage_interface* prop_damage = with_damage(prop, 100);
  struct row {
    const char* name;
    bool lets_through;
    int32_t penetrations;
    bool invulnerable;
    float blast;
    bool victim_hurt;
  };
  // The first row meets every condition for going through: the prop's pass flag, a penetration
  // left, a prop that can be hurt, and no blast. Each later row breaks exactly one of them, and
  // the victim behind stays at 500.
  for (const row& r : {row{"passed", true, 1, false, -1.0f, true}, row{"no pass bit", false, 1, false, -1.0f, false},
                       row{"no penetrations", true, 0, false, -1.0f, false},
                       row{"invulnerable prop", true, 1, true, -1.0f, false},
                       row{"blasting gun", true, 1, false, 0.5f, false}}) {
    // Refilled for every row, so a loss of 5 always belongs to the shot of that row.
    prop_damage->hit_points.reset(100, 0, 1000);
    victim_damage->hit_points.reset(500, 0, 1000);
    prop_damage->set_flags(damage_interface::flag_bullets_pass_through, r.lets_through);
    if (r.invulnerable)
      prop->flags2 |= entity_base::flags2_invulnerable;
    else
      prop->flags2 &= ~entity_base::flags2_invulnerable;
    gun->max_penetrations = r.penetrations;
    gun->blast_radius = r.blast;
    gun->use(shooter);
    EXPECT_EQ(victim_damage->hit_points.current, r.victim_hurt ? 495 : 500) << r.name;
    // The prop's own loss is checked only for plain hits on a prop that can be hurt, which leaves
    // out the invulnerable and the blasting row.
    if (!r.invulnerable && r.blast <= 0.0f) {
      EXPECT_EQ(prop_damage->hit_points.current, 95) << r.name << ": the prop is hurt whether passed or not";
    }
    EXPECT_TRUE(gun->pending_hits->empty()) << r.name;
  }
}

TEST_F(GunShot, AGunWithRepeatedHitsGoesOnThroughBodiesUntilItsHitsAreSpent) {
  // A second body right behind the victim, and a third behind that.
  actor* second = ents->actor_at(vector3d(at.x + 3, at.y, at.z), ents->capsule_geometry(0.5f));
  actor* third = ents->actor_at(vector3d(at.x + 6, at.y, at.z), ents->capsule_geometry(0.5f));
  // The new bodies are filed in the entity grid before the shots look for them.
  entity_grid_update(second);
  entity_grid_update(third);
  damage_interface* second_damage = with_damage(second, 500);
  damage_interface* third_damage = with_damage(third, 500);
  struct row {
    int32_t hits_per_victim;
    int32_t hurt;  // of the three, front to back
  };
  // Although named per victim, the limit decides here how many bodies in a row one shot hurts: 1
  // stops at the first, 2 reaches the second, and 9 still hurts three because no more stand there.
  for (const row& r : {row{1, 1}, row{2, 2}, row{3, 3}, row{9, 3}}) {
    damage_interface* all[3] = {victim_damage, second_damage, third_damage};
    for (damage_interface* d : all) d->hit_points.reset(500, 0, 1000);
    gun->max_hits_per_victim = r.hits_per_victim;
    gun->use(shooter);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(all[i]->hit_points.current, i < r.hurt ? 495 : 500) << "body " << i << ", hits " << r.hits_per_victim;
    EXPECT_TRUE(gun->pending_hits->empty());
  }
}

// While it lasts, the gun fires bolts of 100 u/s whose beams live in a
// world list of their own.
class bolt_world {
 public:
  // record_ keeps the address of beams_, so beams_ must be declared before it and so outlive it.
  // The weapon's flags are replaced before the gun gets its owner anew, and they are not put back
  // when the object goes.
  bolt_world(gun_weapon_interface* gun, weapon_interface* weapon, entity* body, uint32_t description)
      : gun_(gun), world_(scene_entity_world, services()), record_({.world_entities = &beams_}) {
    g_list = &beams_;
    weapon->description_id = description;
    weapon->flags = gun_weapon_interface::flag_beams | gun_weapon_interface::flag_bolts;
    gun->set_owner(body);
    gun->shot_beam.bolt_speed = 100.0f;
    gun->shot_beam.bolt_max_length = 1.0f;
  }
  // The body runs before the members are destroyed, so the service and the world list are still
  // installed while the gun's beams are released. g_list is cleared last because destroying a beam
  // goes through it.
  ~bolt_world() {
    gun_->release_members();
    beams_.destroy_all();
    g_list = nullptr;
  }

 private:
  static scene_entity_world_services services() {
    scene_entity_world_services w = answering_nothing<scene_entity_world_services>();
    w.destroy_entity = [](entity_base* e) { world_destroy_entity(g_list, e); };
    return w;
  }
  gun_weapon_interface* gun_;
  world_entity_list beams_;
  scoped_install<scene_entity_world_services> world_;
  scoped_game_state record_;  // the bolts' world list
};

TEST_F(GunShot, ABoltFliesOnThroughAThinPropThatLetsShotsThrough) {
  actor* prop = ents->mesh_actor;
  ents->move(prop, vector3d(at.x - 5, at.y, at.z - 0.5f));
  prop->flags |= blocks_beams;
  damage_interface* prop_damage = with_damage(prop, 100);
  {
    // Lives in a block of its own so that the gun's bolts are gone before prop_damage and the
    // fixture are.
    bolt_world bolts(gun, weapon, body.get(), 0xB0176u);
    struct row {
      bool lets_through;
      int32_t penetrations;
      int32_t victim_hp;
    };
    // The bolt needs both the prop's pass flag and a penetration left. Either one missing ends the
    // flight at the prop, with the victim still at 500.
    for (const row& r : {row{true, 1, 495}, row{false, 1, 500}, row{true, 0, 500}}) {
      prop_damage->hit_points.reset(100, 0, 1000);
      victim_damage->hit_points.reset(500, 0, 1000);
      prop_damage->set_flags(damage_interface::flag_bullets_pass_through, r.lets_through);
      gun->max_penetrations = r.penetrations;
      gun->use(shooter);
      ASSERT_EQ(gun->bolts->size(), 1u);
      blaster_beam* bolt = gun->bolts->back();
      // A step is 100 x 0.05 = 5 units, so after two waiting frames the first brings the bolt to
      // the prop and the second to the victim. The limit of 20 keeps a bolt that fails to die from
      // hanging the test.
      for (int frames = 0; bolt->alive && frames < 20; ++frames) {
        gun->top_priority = 1;
        gun->frame_advance(0.05f);
      }
      EXPECT_FALSE(bolt->alive);
      EXPECT_EQ(prop_damage->hit_points.current, 95) << "pass " << r.lets_through;
      EXPECT_EQ(victim_damage->hit_points.current, r.victim_hp) << "pass " << r.lets_through << " pens " << r.penetrations;
      // Only a prop flown through counts as a penetration; the hit on which the bolt ends does
      // not.
      EXPECT_EQ(bolt->penetration_count, r.victim_hp == 495 ? 1 : 0);
      if (r.victim_hp == 495) {
        ASSERT_FALSE(bolt->hit_list.empty());
        EXPECT_EQ(bolt->hit_list[0].victim, prop->handle) << "the prop is passed once, not hit again";
      }
      gun->bolts->clear();
      gun->shot_beam.pool->release_bolt(bolt);
    }
  }
}

TEST_F(GunShot, ABoltsSweepReportsASmallPropBeforeWhatItsLineCheckMet) {
  // A prop the line check's filter lets by (it blocks no beams), before
  // the victim; its damage interface is found round the segment.
  actor* prop = ents->mesh_actor;
  ents->move(prop, vector3d(at.x - 4, at.y, at.z - 0.5f));
  with_damage(prop, 100);
  // Gives the actors shapes for the search round the segment, which finds the prop that the line
  // check passes over.
  scoped_install<actor_physics_services> shaped(actor_physics, query_test::shaped_actor_physics());
  struct row {
    const char* name;
    uint32_t set;    // on the prop's first flag word
    uint32_t clear;
    entity_base* reported;
  };
  // The prop is reported only when it is visible, has its collisions on and lacks the bit that
  // takes it out as a target. Each other row breaks one of these, and the sweep then reports the
  // victim behind it.
  for (const row& r : {row{"a shown prop", entity_base::flag_visible, 0, prop},
                       row{"its collisions off", entity_base::flag_visible, entity_base::flag_collisions, victim},
                       row{"not a target", entity_base::flag_visible | 0x20000u, 0, victim},
                       row{"hidden", 0, entity_base::flag_visible, victim}}) {
    // Brings the prop back to one starting state, because the flags of the previous row would
    // otherwise carry over. The row's clear mask is applied after its set mask and wins where they
    // overlap.
    prop->flags |= entity_base::flag_collisions;
    prop->flags &= ~(entity_base::flag_visible | 0x20000u);
    prop->flags = (prop->flags | r.set) & ~r.clear;
    blaster_beam bolt;
    entity_base* hit = nullptr;
    vector3d point(0, 0, 0);
    EXPECT_TRUE(gun->trace_bolt(&bolt, vector3d(at.x - 8, at.y + 0.5f, at.z), vector3d(at.x + 3, at.y + 0.5f, at.z),
                                &point, nullptr, &hit, nullptr));
    EXPECT_EQ(hit, r.reported) << r.name;
    if (r.reported == prop) {
      EXPECT_LT(point.x, at.x - 2) << "the prop's face, not the victim's";
    }
  }
}

// A player who cannot be hurt by gunfire at the moment.
class immune_player : public player_interface {
 public:
  bool is_immune_to_gunfire() const override { return true; }
};

TEST_F(GunShot, ABoltPassesAPlayerImmuneToGunfireWithoutAskingHimToDodge) {
  interfaces_ai_services s = interfaces_ai();
  s.try_dodge = [](entity_base*, entity_base*, int32_t, const combo_move_data*, int32_t, int32_t, int32_t) {
    ++g_dodges_asked;
    return false;
  };
  scoped_install<interfaces_ai_services> asking(interfaces_ai, s);
  g_dodges_asked = 0;
  auto* immune = new immune_player();
  immune->set_owner(victim);
  // The victim becomes a player by carrying this interface; the sweep finds the immunity there,
  // not in the entity's type.
  interface_table_insert(victim->interfaces, immune);
  blaster_beam bolt;
  entity_base* hit = nullptr;
  // The segment ends 3 units past the victim with nothing else on it, so passing him means no hit
  // at all: false, and hit stays null. He is still put on the hit list, as a dodger is.
  EXPECT_FALSE(gun->trace_bolt(&bolt, vector3d(at.x - 3, at.y + 0.75f, at.z), vector3d(at.x + 3, at.y + 0.75f, at.z),
                               nullptr, nullptr, &hit, nullptr));
  EXPECT_EQ(hit, nullptr);
  ASSERT_EQ(bolt.hit_list.size(), 1u);
  EXPECT_EQ(bolt.hit_list[0].victim, victim->handle);
  EXPECT_EQ(g_dodges_asked, 0);
}

TEST_F(GunShot, ABoltNeverHitsTheOneHoldingTheGun) {
  // Gives the holder something to hurt, so that he is passed because he holds the gun and not
  // because he has no damage interface.
  with_damage(shooter, 100);
  weapon->holder = shooter->handle;
  blaster_beam bolt;
  entity_base* hit = nullptr;
  // From behind the holder, through him, to the victim.
  EXPECT_TRUE(gun->trace_bolt(&bolt, vector3d(at.x - 14, at.y + 0.5f, at.z), vector3d(at.x + 0.2f, at.y + 0.5f, at.z),
                              nullptr, nullptr, &hit, nullptr));
  EXPECT_EQ(hit, victim);
}

TEST_F(GunShot, AFlyingBoltHurtsWhatItsSweepMeetsAndDiesOnIt) {
  {
    bolt_world bolts(gun, weapon, body.get(), 0xB0175u);
    gun->use(shooter);
    ASSERT_EQ(gun->bolts->size(), 1u);
    blaster_beam* bolt = gun->bolts->back();
    EXPECT_EQ(victim_damage->hit_points.current, 500) << "a bolt hits only when it gets there";
    int frames = 0;
    // The limit of 10 frames ends the loop even if the bolt never dies. Each frame needs the top
    // priority set again for the bolt to sweep.
    while (bolt->alive && frames < 10) {
      gun->top_priority = 1;
      gun->frame_advance(0.05f);
      ++frames;
    }
    EXPECT_EQ(frames, 4) << "two waits, then 5 a frame over the 10 to the victim";
    EXPECT_FALSE(bolt->alive);
    EXPECT_EQ(victim_damage->last_damage.damage, 10);
  }
}

// The entity hit directly takes 10 x 1.55 = 15.5, cut to 15, while the bystander about 4.5 units
// off takes the plain 10, not lessened by distance. The holder also stands within the radius of 15
// and keeps all his hit points.
TEST_F(GunShot, ABlastDealsTheDirectScaleTruncatedToTheEntityHitAndNeverHurtsTheHolder) {
  gun->blast_radius = 15.0f;
  gun->direct_blast_scale = 1.55f;
  actor* near = ents->mesh_actor;
  ents->move(near, vector3d(at.x + 2, at.y, at.z + 4));
  damage_interface* near_damage = with_damage(near, 100);
  damage_interface* holder_damage = with_damage(shooter, 100);
  // All three are made visible, the holder too, so that he is not left out merely for being
  // hidden.
  for (entity_base* e : {static_cast<entity_base*>(victim), static_cast<entity_base*>(near),
                         static_cast<entity_base*>(shooter)})
    e->flags |= entity_base::flag_visible;
  weapon->holder = shooter->handle;
  // Capsules as the physics gives them: the blast measures its reach to them.
  scoped_install<actor_physics_services> shaped(actor_physics, query_test::shaped_actor_physics());
  gun->apply_hit(shooter, victim, vector3d(at.x, at.y + 0.5f, at.z), vector3d(1, 0, 0), 10);
  EXPECT_EQ(victim_damage->last_damage.damage, 15) << "10 x 1.55 truncated";
  EXPECT_EQ(victim_damage->last_damage.damage_kind, 4);
  EXPECT_EQ(near_damage->last_damage.damage, 10);
  EXPECT_EQ(holder_damage->hit_points.current, 100);
  EXPECT_EQ(gun->shot_hit, 0);
}

}  // namespace
