#pragma once
// damage_interface (interface type 0, "damage", owner level 3): an actor's hit
// points, armour and overkill pool, stun and web-subdue state, per-class and
// per-zone multipliers, the last damage it took, its script callbacks and
// the flags the damage path reads. Scripts and tools read and write it by
// name (get_num / set_num); hit points change through set_hit_points, which
// runs the death and the revival on the crossings of 1.
//
// Locks: the ranged integers change under the damage lock (damage_services.h)
// in set_hit_points and the damage path; set_num writes armour and the
// maxima without it.

#include <cstddef>
#include <cstdint>

#include "interfaces/base/actor_interface.h"
#include "interfaces/damage/hits/damage_info.h"
#include "interfaces/damage/damage_records.h"
#include "interfaces/damage/damage_script_callbacks.h"
#include "resources/classes/mash_class_glue.h"

class combo_move_data;
class entity_base;

class damage_interface : public actor_interface {
  MASH_CLASS(damage_interface, "damage_interface", actor_interface)

 public:
  // ---- flags ----
  static constexpr uint32_t flag_stays_visible = 1u << 1;
  static constexpr uint32_t flag_collisions_off_after_death = 1u << 2;
  static constexpr uint32_t flag_collisions_stay_on = 1u << 3;
  static constexpr uint32_t flag_damaged_last_frame = 1u << 4;
  static constexpr uint32_t flag_damaged_this_frame = 1u << 5;
  static constexpr uint32_t flag_armour_disallowed = 1u << 6;
  static constexpr uint32_t flag_armour_only = 1u << 7;
  static constexpr uint32_t flag_death_immune_a = 1u << 8;
  static constexpr uint32_t flag_death_immune_b = 1u << 9;
  static constexpr uint32_t flag_death_by_marked_damage = 1u << 10;
  static constexpr uint32_t flag_stunned = 1u << 11;
  static constexpr uint32_t flag_alive = 1u << 12;
  static constexpr uint32_t flag_immune_takes_overkill = 1u << 14;
  static constexpr uint32_t flag_hero_may_not_destroy = 1u << 17;
  static constexpr uint32_t flag_killed_by_hero = 1u << 19;
  static constexpr uint32_t flag_20 = 1u << 20;  // cleared at revival
  static constexpr uint32_t flag_queued_for_update = 1u << 21;
  static constexpr uint32_t flag_death_pending = 1u << 23;
  static constexpr uint32_t flag_destroy_pending = 1u << 24;
  static constexpr uint32_t flag_dealt_this_frame = 1u << 25;
  static constexpr uint32_t flag_dealt_last_frame = 1u << 26;
  static constexpr uint32_t flag_invulnerable = 1u << 28;
  static constexpr uint32_t flag_only_hero_damages = 1u << 30;
  // Any landing kills at once (a wall hit is dealt as usual).
  static constexpr uint32_t flag_die_on_impact = 1u << 31;
  // A shot passes through (a thin prop): the gun's trace queues the hit and
  // goes on to what is behind. Authored data, so one of the bits a reset
  // keeps (bit 31 is the die-on-any-impact bit).
  static constexpr uint32_t flag_bullets_pass_through = 1u << 13;
  // What a reset keeps: bits 0-3, 8-10, 13, 15 and 16-18.
  static constexpr uint32_t reset_mask = 0x7a70f;

  // ---- flags 2 ----
  static constexpr uint32_t flag2_life_bar_hidden = 1u << 0;
  static constexpr uint32_t flag2_keep_damage = (1u << 2) | (1u << 3);  // both
  static constexpr uint32_t flag2_webcast_owned = 1u << 5;
  // Switched by scripts. No push away: a combat hit's push-away force leaves
  // the victim where it stands. No pain sounds: a surviving victim with AI
  // is neither told of the hit nor heard to feel it (no "pain" event), the
  // quiet a scripted scene asks for.
  static constexpr uint32_t flag2_no_push_away = 1u << 6;
  static constexpr uint32_t flag2_no_pain_sounds = 1u << 7;
  static constexpr uint32_t flags2_default = 0x1a;

  static constexpr uint32_t attack_class_count = 5;

  // Made at run time: every field at its default, no records.
  damage_interface();
  ~damage_interface() override;

  // ---- mash operations ----
  void post_unmash() override;
  void release_members() override;
  // The optional records behind their presence bytes. A read past the
  // section leaves every record null (the cursor reports the fault once).
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  // ---- the common interface operations ----
  bool get_num(string_hash name, float& out, uint32_t flags) override;
  bool set_num(string_hash name, float value, uint32_t flags) override;
  const char* get_name() const override { return "damage"; }
  uint32_t get_type_id() const override { return interface_type_damage; }
  // Stores the owner, rebuilds the zone table for it, rebinds the script
  // callbacks and queues the interface for the per-frame update when the
  // callbacks have a frame function or the owner has AI.
  entity_base* set_owner(entity_base* e) override;

  // ---- its own operations ----
  // True, storing the three values, for "LIFE_BAR_OFFSET"; false otherwise.
  virtual bool set_vector_by_name(string_hash name, float x, float y, float z);

  // Sets hit points (raised to 0, clamped) under the damage lock; with
  // signal, raises "DAMAGED" (and the two extended script events) on a fall
  // and "HEALED" on a rise; runs the revival on the crossing from below 1 and
  // the death on the crossing from 1 or more.
  void set_hit_points(int32_t value, bool signal, entity_base* attacker, entity_base* source);
  // The death handling, once per crossing to 0.
  void on_death(const damage_info& info);
  void revive();
  void end_stun(bool restore);
  // Called every frame by the death reaction state while dead.
  void drain_overkill();
  // Stores the time left invulnerable; a positive time after a spent one
  // makes the actor invulnerable (the frame clears it when the time runs out).
  void set_invulnerability_timer(float seconds);
  // The kind of damage an attack deals, from the attacking move's six flag
  // words (null without a move): bits 16, 17, 19, 15 and 18 of the fourth
  // word, the first set in that order giving 0 to 4; 1 when none is set.
  static int32_t get_damage_kind(entity_base* attacker, const uint32_t* move_flag_words);

  // Sets (on) or clears the bits in the flag word.
  void set_flags(uint32_t bits, bool on) {
    if (on)
      flags |= bits;
    else
      flags &= ~bits;
  }
  bool is_stunned() const;
  bool is_alive() const { return hit_points.current >= 1; }
  // (current - minimum) / (maximum - minimum) of the hit points; 0 when the
  // maximum is not above the minimum. The HUD's bars read it.
  float get_health_fraction() const { return hit_points.fraction(); }
  damage_zone* get_zone(uint32_t index) const;
  void set_damage_scale(uint32_t attack_class, float value);
  void set_damage_scale(float value);
  // 1.0 for a class outside 0-4.
  float get_damage_scale(uint32_t attack_class) const;
  void cancel_web_subdue();
  void add_hits(int32_t count);
  float get_destroy_threshold() const { return destroy != nullptr ? destroy->threshold : 0.0f; }
  // The member of a conglomerate that attacks aim at (the name packed with
  // the interface); the empty hash when none is named.
  uint32_t get_target_member_name() const { return name; }

  // Webcast settings: made with their defaults on the first use (owned).
  webcast_settings* get_webcast_settings();
  void set_webcast_level(float level) { get_webcast_settings()->level = level; }
  void set_webcast_style(int32_t style) { get_webcast_settings()->style = style; }
  void set_webcast_sync_enabled(bool on) { get_webcast_settings()->sync_enabled = on ? 1 : 0; }
  void set_webcast_counter_chance(float chance, bool second);
  void set_webcast_counter_scale(float scale) { get_webcast_settings()->counter_scale = scale; }
  // The level blend argument does not change the answer.
  float get_webcast_level(float blend = 0.0f) const;
  uint32_t get_webcast_style() const;
  bool is_webcast_sync_enabled() const;

  // Webcast setters are what the slf__entity__set_webcast_*__t natives call.

  // ---- the damage path and the per-frame update ----
  // The damage path (damage_receive.h): the damage finally taken, 0 when
  // nothing was done; *received is 1 once the damage event was raised.
  int32_t receive_damage(entity_base* attacker, entity_base* source, int32_t damage, float web_damage,
                         int32_t reaction_kind, int32_t damage_kind, const quat3_record* reaction_a,
                         const quat3_record* reaction_b, const vector3d& position, const vector3d& direction,
                         uint32_t damage_flags, const string_hash& type, const vector3d& third_vector, int32_t zone,
                         uint32_t attack, uint8_t* received, uint8_t force_reaction);
  // The same without the web damage, which it works out from the attack.
  int32_t apply_damage(entity_base* attacker, entity_base* source, int32_t damage, int32_t reaction_kind,
                       int32_t damage_kind, const quat3_record* reaction_a, const quat3_record* reaction_b,
                       const vector3d& position, const vector3d& direction, uint32_t damage_flags,
                       const string_hash& type, const vector3d& third_vector, int32_t zone, uint32_t attack,
                       uint8_t* received, uint8_t force_reaction);
  // Whether the owner dodges (blocks) the attacker's move (damage_defence.h:
  // the AI answers; the combat code passes 1, 0, 0, 4). False without an
  // attacker.
  bool offer_dodge(entity_base* attacker, int32_t chain_size, const combo_move_data* move, int32_t a, int32_t b,
                   int32_t c);
  bool offer_block(entity_base* attacker, int32_t chain_size, const combo_move_data* move,
                   const quat3_record* ground_reaction, int32_t a, int32_t b, int32_t c);
  // ---- hit reactions (damage_reactions.cpp) ----
  // The partial-body flinch of a hit from the direction, played by the
  // weapons' answer (damage_receive.h); nothing for a null direction.
  void play_partial_body_hit(const vector3d* direction);
  // Pushes the owner's main rigid body by the reaction's level, away from
  // the hit along the attacker's horizontal and up axes; nothing without a
  // body.
  void push_hit_prop(entity_base* attacker, const vector3d& position, const vector3d& direction,
                     const quat3_record& reaction);
  // The chance in [0, 1] that the owner counters the hero's web-cast attack.
  float get_webcast_counter_chance() const;
  // The entity that did the last damage, null when none or gone.
  entity_base* get_last_attacker() const;

  // ---- impact damage (damage_impacts.cpp) ----
  // A landing at that speed: nothing at or below the fall threshold unless
  // a minimum is given; else 1 % of the maximum hit points for each
  // fall_per_point of speed above it, at least the minimum. The damage
  // taken, or, when any impact kills, the hit points before it.
  int32_t apply_fall_damage(float speed, float minimum, entity_base* attacker, uint32_t kind);
  // A wall hit at that speed; lateral must be below the wall angle limit in
  // size. The damage taken.
  int32_t apply_wall_damage(float speed, float lateral, float minimum, entity_base* attacker);

  // The per-frame update (damage_frame.h: one "damage_interface_jqCallback"
  // job each); queue_update puts the interface in the pending list once.
  void frame_advance(float dt);
  void queue_update();

  // ---- per-frame update ----
  // Starts and stops the four webbed effects for a level of 0 to 1 and plays
  // the spawn or despawn one-shot; nothing without a web record.
  void update_webbed_effects(float level);

  // ---- receiving damage ----
  // The attack class 0-4 of an attack description (a pointer word): 1
  // without one, else from its flag word's bits 16, 17, 19, 15 and 18.
  static uint32_t get_attack_class(uint32_t attack);
  // Adds to entry kind (0-7) of the dealt row or the overkill row of the
  // tallies, made zeroed on first use; other kinds add nothing.
  void add_dealt_tally(float amount, int32_t kind);
  void add_overkill_tally(float amount, int32_t kind);
  // The tally of that row (0 dealt, 1 overkill) and kind; 0 without tallies.
  float get_tally(uint32_t row, int32_t kind) const;
  // Copies the description into the kept damage (made on first use).
  void keep_damage(const damage_info& info);
  // The radius query's tests (damage_queries.h names the flags).
  bool matches_query(const vector3d& centre, float radius, uint32_t query_flags) const;
  // Whether a dead actor still counts as a target; hit points > 0 otherwise.
  bool is_still_target() const;
  // The zone a segment crosses nearest its start; false without zones.
  bool zone_hit_test(const vector3d& start, const vector3d& end, vector3d* hit, vector3d* normal,
                     int32_t* zone_index) const;

  // ---- layout (generic_interface: table 0, constructed 4, owner 8) ----
  damage_summary last_damage;   // 12
  damage_info* kept_damage;     // 128: owned
  void* life_bar;               // 132: owned; TODO(ui): the enemy life bar widget
  vector3d life_bar_offset;     // 136
  float life_bar_scale;         // 148
  float unnamed_constant;       // 152: 5.0
  uint32_t flags;               // 156
  uint32_t flags2;              // 160
  int32_t damage_type_number;   // 164
  int32_t damage_dealt;         // 168
  uint32_t handles[2];          // 172: -1 at reset
  damage_ranged_int hit_points;     // 180
  damage_ranged_int overkill;       // 192
  damage_ranged_int armour;         // 204
  float damage_modifier;        // 216
  int32_t lock_threshold;       // 220
  float invulnerability_timer;  // 224
  float fall_speed_threshold;   // 228
  float fall_per_point;         // 232
  float wall_speed_threshold;   // 236
  float push_scale_dealt;       // 240: a prop this actor hits is pushed this much harder
  float wall_angle_threshold;   // 244: degrees
  uint32_t name;                // 248
  damage_asset_info* asset;     // 252
  stun_info* stun;              // 256
  web_subdue_info* web;         // 260
  damage_script_callbacks* callbacks;  // 264
  destroy_info* destroy;        // 268
  damage_zone** zones;          // 272: ten entries
  webcast_settings* webcast;    // 276
  float attack_class_multipliers[attack_class_count];  // 280
  int32_t hit_counter;          // 300
  float hit_counter_timer;      // 304
  float hero_scale;             // 308
  float push_scale_taken;       // 312: scales every push this actor takes as a hit prop
  // 316: the wall hit speed above the threshold that costs 1 % of the
  // maximum hit points. The word after the wall threshold holds the push
  // scale, so the range lives in this spare word, set at reset to what
  // that word's reset gives.
  float wall_speed_range;
  float* tallies;               // 320: 16, owned

 private:
  void reset_fields();
  void build_zone_table();
  void free_zone_entries();
  void clear_records();
};
static_assert(sizeof(damage_interface) == 324);
static_assert(offsetof(damage_interface, last_damage) == 12);
static_assert(offsetof(damage_interface, kept_damage) == 128);
static_assert(offsetof(damage_interface, flags) == 156);
static_assert(offsetof(damage_interface, hit_points) == 180);
static_assert(offsetof(damage_interface, armour) == 204);
static_assert(offsetof(damage_interface, damage_modifier) == 216);
static_assert(offsetof(damage_interface, name) == 248);
static_assert(offsetof(damage_interface, asset) == 252);
static_assert(offsetof(damage_interface, webcast) == 276);
static_assert(offsetof(damage_interface, attack_class_multipliers) == 280);
static_assert(offsetof(damage_interface, tallies) == 320);

// The entity's damage interface, made on demand.
damage_interface* create_damage_interface_on_demand(entity_base* e);
// The entity's damage interface, or null.
damage_interface* damage_interface_of(const entity_base* e);

// Binds the damage interface's and the damage event's classes before the
// registry is filled.
void bind_damage_mash_classes();

struct entity_interface_services;
// The entity model's reading of an actor's hit points (its alive test), set
// in the interfaces' answers the entity interface link installs.
void damage_interface_entity_answers(entity_interface_services& s);
