#pragma once
// The grenade: the live projectile a thrown weapon lets fly. Grenades are
// pooled actors. A thrown weapon takes a free one, attaches it to itself and
// throws it; the grenade flies, rests, arms and fuses by its weapon's
// settings and goes back to the pool by clearing itself once it has
// detonated, fizzled, been intercepted or left the loaded world.
//
// Every grenade stands in one of two lists (idle or active) guarded by one
// lock; the grenades in flight also stand in the live-grenade array and in
// their weapon's own in-flight array, both guarded by the thrown-weapon lock.

#include <cstdint>
#include <vector>

#include "audio/sound_response.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor.h"
#include "script/calls/script_callback_ref.h"

class thrown_weapon_interface;

// The causes a grenade passes to detonate itself (3 is left to callers).
enum grenade_detonation_reason : int32_t {
  grenade_reason_touch = 0,
  grenade_reason_impact = 1,
  grenade_reason_fuse = 2,
  grenade_reason_remote = 4,
  grenade_reason_countdown = 5,
  grenade_reason_stuck_in_geometry = 6,
};

// The game-script callbacks, in the order attach_to_weapon binds them.
enum grenade_callback : uint32_t {
  grenade_callback_launch = 0,
  grenade_callback_frame_advance,
  grenade_callback_detonate,
  grenade_callback_allow_target,
  grenade_callback_apply_damage,
  grenade_callback_clear,
  grenade_callback_bounce,
  grenade_callback_count,
};
extern const char* const grenade_callback_signatures[grenade_callback_count];

// An entity the grenade must not touch for a while.
struct grenade_ignore_record {
  uint32_t entity_handle;
  float seconds_left;
  float extra_radius;
};
static_assert(sizeof(grenade_ignore_record) == 12);

// The thrown weapon's flag bits (weapon_interface::flags) that grenades read.
namespace grenade_weapon_flag {
inline constexpr uint32_t hostile_only = 1u << 2;
inline constexpr uint32_t push_in_damage = 1u << 3;
inline constexpr uint32_t submunitions_follow_flight = 1u << 11;
inline constexpr uint32_t detonate_at_rest = 1u << 12;
inline constexpr uint32_t bouncing = 1u << 13;
inline constexpr uint32_t life_timer = 1u << 14;
inline constexpr uint32_t contact_detonation = 1u << 15;
inline constexpr uint32_t propelled = 1u << 16;
inline constexpr uint32_t guided = 1u << 17;
inline constexpr uint32_t stop_loop_at_rest = 1u << 18;
inline constexpr uint32_t rest_fuse = 1u << 19;
inline constexpr uint32_t remote = 1u << 21;
inline constexpr uint32_t proximity = 1u << 24;
inline constexpr uint32_t chain_detonatable = 1u << 25;
inline constexpr uint32_t spare_holder = 1u << 26;
inline constexpr uint32_t hero_only = 1u << 29;
inline constexpr uint32_t straight_redirect = 1u << 31;
}  // namespace grenade_weapon_flag

class rocket_guidance_sys;

class grenade : public actor {
 public:
  // Filed in the idle list (it starts free); the physical interface is made
  // when the entity has none.
  grenade(string_hash id, uint32_t initial_flags);
  ~grenade() override;
  grenade(const grenade&) = delete;
  grenade& operator=(const grenade&) = delete;

  bool is_grenade() const override { return true; }
  uint32_t get_object_size() const override { return sizeof(grenade); }
  uint32_t get_size() const override { return sizeof(grenade); }
  void frame_advance(float dt) override { frame_update(dt); }
  // A grenade with a visual entity never draws its own model, also when
  // that entity has gone.
  void render(float fade) override;

  // True while the grenade has a weapon whose propelled bit is set.
  virtual bool is_propelled() const;

  virtual void attach_to_weapon(thrown_weapon_interface* w);
  // Back to the pool (the argument is ignored).
  virtual void clear(uint32_t ignored = 0);
  virtual void detonate(int32_t reason, entity_base* other);
  // A countdown of `frames` (negative counts as 0) to a detonation with
  // reason 5; a pending one is never shortened or replaced.
  virtual void request_detonation(uint32_t ignored, int32_t frames);

  void frame_update(float dt);

  // The visual entity, or null when there is none or it has gone.
  entity* get_visual_entity() const;
  void stop_loop_sound();
  // The owner of the weapon's interface: receives "ARMED" and "DETONATE".
  entity_base* weapon_owner() const;
  // Runs one callback with its argument records; false when the bound
  // object does not define it or nothing is bound.
  bool run_callback(grenade_callback which, const script_argument_record* records);
  // Every record ages by dt (to 0 at least); one goes when its time is up,
  // its entity has gone or the entity is out of reach (its radius, the
  // proximity base, 0.5 and the record's extra radius). Order is kept.
  void age_ignore_list(float dt);
  // The orientation rebuilt to face the velocity, the position kept; nothing
  // at 0.01 u/s or slower.
  void face_velocity();

  grenade* next_grenade = nullptr;
  grenade* prev_grenade = nullptr;
  bool is_free = true;
  bool is_armed = false;
  bool is_detonated = false;
  bool is_at_rest = false;
  bool is_clear_of_holder = false;
  bool is_first_frame = true;
  bool spare_flag = true;
  bool is_deflected = false;
  std::vector<grenade_ignore_record> ignore_list;
  thrown_weapon_interface* weapon = nullptr;
  float life_timer = 0.0f;
  float arming_timer = 0.0f;
  float scale = 1.0f;
  float spare_timer = 0.0f;
  float time_at_rest = 0.0f;
  uint32_t frames_outside_region = 0;
  int32_t detonation_countdown = -1;
  sound_response loop_sound;
  sound_response second_sound;
  uint32_t radio_callback_id = 0;
  script_callback_table callbacks;
  uint32_t visual_handle = 0;
  entity_base* attached_entity = nullptr;
  float spare_value = -1.0f;
  vector3d previous_position{0.0f, 0.0f, 0.0f};
  vector3d spin_axis{0.0f, 0.0f, 0.0f};
  float spin_rate = 0.0f;
  // A script thread attached to the grenade: its instance's shadow handle
  // and the thread's id, both of which go stale safely. Killed on clear.
  uint32_t script_thread[2] = {0, 0};
  uint32_t flight_effect = 0;
  uint32_t lifetime_effect = 0;
  // The reason of the last detonation, for the blast's choice of effects;
  // -1 before the first.
  int32_t last_detonation_reason = -1;

 private:
  void bind_callbacks();
  // The update of a resting grenade: false when it detonated or cleared.
  bool update_at_rest(float dt);
  void update_holder_radius();
  void update_arming(float dt);
  // The life and rest fuses: true when one fired (detonated or cleared).
  bool update_fuse();
  void spin(float dt);
  void follow_with_visual();

 public:
  // ---- contacts, interception and deflection (grenade_contact.cpp) ----
  // The nearest entity the segment start -> end touches that the weapon may
  // hit: the touch point nearest the start wins, the first found among
  // equals. An entity that dodges or blocks a propelled grenade is ignored
  // for 2 s, the grenade re-aims and the answer is null. kind is written
  // only when an entity is found.
  virtual entity_base* find_touched_entity(const vector3d& start, const vector3d& end, vector3d& point,
                                           uint32_t& kind);
  // In flight: the path through an actor's body (kind 1), else with the
  // proximity flag the entity within the proximity radius of the grenade
  // (kind 0). At rest: within the proximity radius, else the entity's
  // visual radius, else 1.0 (kind 0). Never an ignored entity.
  virtual bool touches_entity(entity_base* e, const vector3d& start, const vector3d& end, vector3d& point,
                              uint32_t& kind);
  bool is_ignored(uint32_t handle) const;
  // The hero's web catches the grenade: the intercept effect, the clear,
  // then "BEING_WEBBED" on the grenade.
  virtual void intercept();
  // deflect along the direction from the grenade to the point.
  virtual void deflect_toward(const vector3d& point, entity_base* deflector);
  // At the target, or back the way it came when the handle no longer
  // resolves (or names something where the grenade is); the speed stays.
  // A guided rocket homes on the target; the deflector is ignored for 2 s.
  virtual void redirect(uint32_t target_handle, entity_base* deflector);
  // Along the direction (the grenade's z axis for a zero one) at the
  // current speed, 10 from rest; a guided rocket steers to what lies ahead.
  virtual void deflect(const vector3d& direction, entity_base* deflector);
  // A guided rocket stops homing and steers to its aim point.
  virtual void drop_guidance_lock();
  // A propelled grenade's re-aim after a dodge or a deflection: a homing
  // rocket whose weapon redirects guided searches a new target (radius,
  // alignment, steering delay, the entity to leave out); any other steers
  // to the point 100 units along its z axis.
  void retarget(float radius, float min_alignment, float steer_delay, entity_base* excluded);
  // The update's contacts: the launch check, the contact with the
  // thrower, touch and impact detonations, bounces, then the touch test
  // along the path. False when the grenade detonated or cleared.
  bool handle_contacts(float dt);
};

// Whether a grenade of the weapon may hit the entity; a deflected grenade
// may hit its own thrower. Rocket guidance asks it too.
bool thrown_weapon_allows_target(thrown_weapon_interface* w, entity_base* e, bool deflected);

// ---- the two lists ----
// Under the list lock: out of its list, then at the head of the active list
// when it is neither detonated nor free and force_idle is false, else at the
// head of the idle list.
void grenade_list_file(grenade* g, bool force_idle);
// Under the list lock: out of whichever list holds it, both links cleared.
void grenade_list_unlink(grenade* g);
grenade* grenade_active_head();
grenade* grenade_idle_head();
recursive_lock& grenade_list_lock();

// ---- the live-grenade array and the thrown-weapon lock ----
std::vector<grenade*>& live_grenades();
recursive_lock& thrown_weapon_lock();
// Under the thrown-weapon lock: out of its weapon's in-flight array and the
// live array (first match each, order kept); weapon becomes null.
void grenade_remove_from_weapon(grenade* g);

// The grenade job: every active grenade's frame_update with its full scaled
// time step, the successor read first so a grenade may leave the list in its
// own update.
void grenades_frame_update(float dt);

// ---- the blast (grenade_blast.cpp) ----
#include "world/world_game.h"

// What the blast asks of the AI is world_game's (world/world_game.h).

// The push of a blast victim with a physical interface, for a force above
// 0: u x force, raised to at least 5 upward for an upright standing victim,
// then a second of fall time.
void grenade_push_victim(entity_base* victim, const vector3d& u, float force);
// The cluster charge's throw: submunition_count grenades of the item's own
// thrown weapon from the frame's position, fanned about the frame's cone
// axis after a tilt of submunition_spread about its turn axis. Only for the
// reasons touch (0), fuse (2), 3 and remote (4).
void thrown_weapon_spawn_submunitions(thrown_weapon_interface* w, int32_t reason, const matrix4x4& frame,
                                      uint32_t target, const vector3d& target_point);
// The blast of a detonation at P (detonate's work once the weapon is known
// to be there): the first victim, the radius victims, their damage, pushes
// and notices, the chain reaction and the sub-munitions.
void grenade_blast(grenade* g, int32_t reason, entity_base* other, const vector3d& at);
// The rocket guidance a grenade's physical interface holds, null without
// one; a propelled grenade flies by it.
rocket_guidance_sys* grenade_rocket_guidance(grenade* g);
