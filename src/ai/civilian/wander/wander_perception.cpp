// What a wandering ped notices: look-at points every frame, and on search
// frames (three a second) violent scenes, the hero's menace and shows to
// watch. The module changes no state itself: it hands flights to the fear
// module, writes its watch parameters and raises "AI_PUPPET_THREAT".

#include "ai/aiming/aim_util_inode.h"
#include "ai/behaviours/fear_inode.h"
#include "ai/civilian/attraction_points.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/targets/ai_simple_target.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/player/player_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t aim_util_kind = 1;
constexpr float search_interval = 0.333f;
constexpr uint32_t look_at_flag = wander_look_at_flag;
// The update sets and clears this bit in the aim module's own flags, so the wander header's copy
// must stay equal to the aim module's constant.
static_assert(wander_look_at_flag == aim_util_flag::eyes_head);

// These hashes are the lookup keys. Renaming a string here cuts off whoever reads or writes the
// parameter by name, as the test does with "watching_disabled".
constexpr uint32_t p_manual_cat = mash_name_hash("manual_cat");
constexpr uint32_t p_watching_disabled = mash_name_hash("watching_disabled");
constexpr uint32_t p_watching_forced = mash_name_hash("watching_forced");
constexpr uint32_t p_watch_location = mash_name_hash("watch_location");
constexpr uint32_t p_watch_cheering = mash_name_hash("watch_cheering");
constexpr uint32_t p_watch_destination = mash_name_hash("watch_destination");

void raise_threat(actor* a) {
  if (a != nullptr) a->raise_event(string_hash("AI_PUPPET_THREAT").value);
}

}  // namespace

// The slot's module is cast only once its class hash matches or derives from the aim class.
// Otherwise the answer is null, which callers must check.
aim_util_inode* wander_aim_module(ai_core* core) {
  info_node* m = core != nullptr ? core->get_inode(aim_util_kind) : nullptr;
  const bool aim = m != nullptr && (m->get_class_hash() == aim_util_inode::mash_class_hash ||
                                    m->derives_from(aim_util_inode::mash_class_hash));
  return aim ? static_cast<aim_util_inode*>(m) : nullptr;
}

// Resolved afresh on each call and null when the handle leads to no entity, so the callers here
// test the result before using it.
entity_base* wander_hero() { return entity_base_from_handle(get_hero_target()->handle); }

bool hero_alignment_is_negative() { return player_interface_setup().alignment_negative(); }

bool hero_in_black_suit() {
  entity_base* hero = wander_hero();
  const player_interface* pi = hero != nullptr ? player_interface_of(hero) : nullptr;
  return pi != nullptr && pi->is_in_black_mode();
}

float hero_threat_scale() {
  const bool black = hero_in_black_suit();
  float m = black ? 1.33f : 1.0f;
  if (hero_alignment_is_negative()) {
    m *= 2.0f;
    // Added after the doubling, so black and negative give 1.33 x 2 + 0.33 = 2.99; adding it
    // before would give 3.32.
    if (black) m += 0.33f;
  }
  return m;
}

// ---- parameters ----

string_hash ai_wander_inode::get_manual_cat() const {
  uint32_t v = 0;
  params().get_hash(&v, p_manual_cat, 0, nullptr);
  return string_hash(v);
}
void ai_wander_inode::set_manual_cat(string_hash name) { params().set_hash(p_manual_cat, name.value); }
bool ai_wander_inode::is_watching_disabled() const { return params().get_int(p_watching_disabled, 0, nullptr) != 0; }
bool ai_wander_inode::is_watching_forced() const { return params().get_int(p_watching_forced, 0, nullptr) != 0; }
// Switching this off leaves the location, cheering and destination parameters at their last
// values, so they mean something only while watching is forced.
void ai_wander_inode::set_watching_forced(bool on) { params().set_int(p_watching_forced, on ? 1 : 0); }
void ai_wander_inode::set_watch_location(int32_t v) { params().set_int(p_watch_location, v); }
void ai_wander_inode::set_watch_cheering(bool on) { params().set_int(p_watch_cheering, on ? 1 : 0); }
bool ai_wander_inode::is_watch_cheering() const { return params().get_int(p_watch_cheering, 0, nullptr) != 0; }
vector3d ai_wander_inode::get_watch_destination() const {
  const vector3d zero(0, 0, 0);
  vector3d out(0, 0, 0);
  params().get_vector3d(&out, p_watch_destination, &zero, nullptr);
  return out;
}
void ai_wander_inode::set_watch_destination(const vector3d& p) { params().set_vector3d(p_watch_destination, p); }

// ---- the update ----

void ai_wander_inode::update_perception(float dt) {
  using namespace wander_flag;
  actor* a = get_actor();
  vector3d p(0, 0, 0);
  if (a != nullptr) a->get_abs_position(p);

  look_timer -= dt;
  bool search = false;
  // The timer must drop below zero, not just reach it. It keeps falling while PERCEPTION_OFF is
  // set, so a search can follow at once when that bit is cleared.
  if (look_timer < 0.0f && !has(PERCEPTION_OFF)) {
    // Restarted at the full interval rather than topped up: a one-second frame causes one search,
    // not three.
    look_timer = search_interval;
    look_entity = 0;
    search = true;
    vector3d at(0, 0, 0);
    uint32_t entity = 0;
    look_at_found = spectacle_find_nearest_kind_6(p, perception_factor, &at, &entity) ? 1 : 0;
    if (look_at_found != 0) {
      look_point = at;
      look_entity = entity;
    }
  }

  aim_util_inode* aim = wander_aim_module(get_owner());
  const bool looking = look_at_found != 0 && has(LOOK_AT_ALLOWED);
  if (looking) {
    if (aim != nullptr) {
      vector3d at = look_point;
      // A destroyed look-at entity leaves the stored point.
      if (entity_base* e = look_entity != 0 ? entity_base_from_handle(look_entity) : nullptr) {
        e->get_abs_position(at);
        at.y += 0.5f;
      }
      aim->target_a = at;
      // LOOKING still holds the previous update's state here, so the aim bit is raised when
      // looking begins and dropped when it ends. Updating LOOKING before this block would hide
      // both changes.
      if (!has(LOOKING)) aim->flags |= look_at_flag;
    }
  } else if (has(LOOKING) && aim != nullptr) {
    aim->flags &= ~look_at_flag;
  }
  set_bits_to(LOOKING, looking);

  if (!search) return;
  std_fear_inode* fear = find_fear_module(get_owner());
  if (fear == nullptr) return;

  const bool reacting = fear->flee_requested != 0 || fear->cower_requested != 0;
  float r = perception_factor;
  // An already frightened ped searches with a factor a fifth larger, so a scene it reacted to at
  // the edge is not lost by a small step away.
  if (reacting || fear->scared != 0) r *= 1.2f;

  vector3d mean(0, 0, 0);
  uint32_t kind = 0, count = 0, entity = 0;
  // A scene found here outranks the hero: both paths below return before his distance is looked
  // at.
  if (spectacle_average_watchable(p, r, &mean, &kind, &count, &entity)) {
    fear->set_flee_check_los(false);
    clear_bits(HERO_NOTICED);
    set_watching_forced(false);
    if (fear->fleeing_enabled()) {
      if (entity_base* source = entity != 0 ? entity_base_from_handle(entity) : nullptr) {
        fear->set_flee_nonpathed(true);
        fear->force_flee_from(source, -1.0f);
        raise_threat(a);
        return;
      }
      // Reached when the scene has no entity or its handle no longer resolves. On a navmesh the
      // parameter keeps its earlier value.
      if (!has(ON_NAVMESH)) fear->set_flee_nonpathed(true);
    }
    // The point passed is where the threat is, the scene's mean position, not a refuge to run to.
    fear->force_flee_to(mean, -1.0f);
    raise_threat(a);
    return;
  }

  if (fear->scared != 0) fear->reset_morale();
  // Without a hero he is as good as far away.
  entity_base* hero = wander_hero();
  vector3d hp(0, 0, 0);
  if (hero != nullptr) hero->get_abs_position(hp);
  // The huge distance fails both ring tests below, so without a hero control falls through to the
  // watch search.
  const float d = hero != nullptr ? vector3d_distance(p, hp) : 3.4e38f;
  const float m = hero_threat_scale();
  const bool negative = hero_alignment_is_negative();
  // Read again after reset_morale, so the hero rules use what the reset left, not the value that
  // widened the radius.
  const bool scared = fear->scared != 0;

  // The inner ring grows with the threat scale: 3 units at 1.0, 3.99 at 1.33, 8.97 at 2.99. It
  // returns even when nothing new happens, so a close hero keeps the ped from searching for shows.
  if (d < 3.0f * m) {
    if (negative) {
      if (!scared) {
        fear->set_flee_nonpathed(true);
        clear_bits(HERO_NOTICED);
        set_watching_forced(false);
        fear->force_flee_to(hp, -1.0f);
        raise_threat(a);
      }
    } else if (!has(HERO_NOTICED)) {
      set_bits(HERO_NOTICED);
      raise_threat(a);
    }
    return;
  }
  // At 5 units a red-suited hero of scale 1.0 is outside 3 but inside 10, so he is watched; in
  // black the rings are 3.99 and 13.3 and the ped flees.
  if (d < 10.0f * m) {
    if (hero_in_black_suit()) {
      if (!scared) {
        clear_bits(HERO_NOTICED);
        set_watching_forced(false);
        fear->set_flee_nonpathed(true);
        fear->force_flee_to(hp, -1.0f);
        raise_threat(a);
      }
    } else if (!scared && !has(HERO_NOTICED) && !is_watching_forced()) {
      set_watching_forced(true);
      set_watch_location(1);
      set_watch_destination(hp);
      set_watch_cheering(!negative);
    }
    return;
  }

  float r2 = perception_factor;
  // A ped already watching keeps its show a little longer: with perception 0.9 a 10-unit radius
  // becomes 10 x 0.9 x 1.2 x 0.9 = 9.72 instead of 8.1.
  if (is_watching_forced()) r2 *= 1.2f;
  if (is_watching_disabled()) {
    set_watching_forced(false);
    return;
  }
  // The factor is applied a second time here, as the game has always done:
  // a ped's watch radius goes with the square of its perception.
  vector3d at(0, 0, 0);
  uint32_t watch_kind = 0;
  if (spectacle_find_kind_4_5(p, r2 * perception_factor, &at, &watch_kind)) {
    set_watching_forced(true);
    set_watch_location(1);
    set_watch_cheering(watch_kind == spectacle_cheer);
    set_watch_destination(at);
  } else {
    // Finding nothing also ends a watch that began with the hero, once he has left the outer ring.
    set_watching_forced(false);
  }
}
