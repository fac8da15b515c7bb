#include "demo_data/demo_weapons.h"

#include <cstdio>
#include <string>

#include "core/strings/string_hash.h"
#include "fixtures/ai_data/combat/ai_weapon_writer.h"
#include "fixtures/ai_data/combat/combo_move_data_writer.h"
#include "fixtures/ai_data/core_ai_resource_builder.h"
#include "fixtures/ai_data/demo_actor_writer.h"
#include "fixtures/anim_data/als_writer.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/hero_kit/anims/hero_als.h"
#include "fixtures/hero_kit/moves/combat_kit.h"
#include "fixtures/interfaces/weapons/interface_writer_gun.h"
#include "fixtures/interfaces/weapons/interface_writer_thrown.h"
#include "fixtures/interfaces/weapons/interface_writer_weapon.h"
#include "fixtures/packs/pack_writer.h"

namespace {

namespace l = combat_kit_layout;

// The shooting move: the grenade in the first slot, the gun in the second,
// both fired as its window opens.
constexpr const char* shoot_state = "Guard_Shoot";
constexpr float shoot_length = 0.8f;
constexpr float shoot_window_begin = 0.3f;
constexpr float shoot_window_end = 0.5f;

combo_move_data_desc shoot_move() {
  namespace b = combo_move_bits;
  combo_move_data_desc d;
  d.flags = combo_move_default_flags();
  d.with_hash("weapon_to_use", demo_guard_grenade).with_hash("weapon_to_use_2", demo_guard_gun);
  d.set(b::fire_grenade[0]);
  d.set(b::fire_gun[1]);
  d.with_int("damage", 0).with_int("max_targets", 1);
  return d;
}

// The weapon module's record (kind 32) as this build lays it out.
constexpr uint32_t weapon_module_kind = 32;
constexpr uint32_t weapon_module_size = 248;
constexpr uint32_t entity_template_type = 92;

// The two weapons' kinds (their weapon interfaces' description ids: the
// thrown weapons of one kind share a grenade pool).
constexpr uint32_t gun_kind = 1;
constexpr uint32_t grenade_kind = 2;
// The weapon flag that arms a grenade's fuse (its life time) as it flies.
constexpr uint32_t grenade_life_timer = 1u << 14;

// Entry flags: enabled, and equipped as the actor comes into play.
constexpr uint32_t entry_equip_at_start = 1u << 30;
constexpr uint32_t entry_enabled_at_start = 1u << 31;

fixtures::ai_weapon_entry_fields weapon_entry(const char* name, uint32_t hand, uint32_t category) {
  fixtures::ai_weapon_entry_fields e;
  e.hand = hand;
  e.category = category;
  e.template_name = compute_string_hash(name);
  e.weapon_name = compute_string_hash(name);
  e.entry_flags = entry_enabled_at_start | entry_equip_at_start;
  return e;
}

// What the module reads behind its parameters: the hand lists (the gun in
// the right hand's gun list, the grenade in the left hand's grenade list),
// an empty loose list and no queued action ids.
void write_weapon_module_tail(mash_writer& w) {
  fixtures::ai_weapon_module_fields m;
  m.lists[0 * fixtures::ai_weapon_categories + 0].push_back(weapon_entry(demo_guard_gun, 0, 0));
  m.lists[1 * fixtures::ai_weapon_categories + 2].push_back(weapon_entry(demo_guard_grenade, 1, 2));
  fixtures::write_ai_weapon_module_tail(w, m);
}

// A weapon's entity template: a hidden entity with its weapon interface
// and the interface of its kind.
entity_image_contents weapon_template(const char* name, uint32_t kind, uint32_t flags = 0) {
  entity_image_contents t;
  t.id = compute_string_hash(name);
  t.name = name;
  t.interface_table = true;
  weapon_interface_desc w;
  w.name = name;
  w.description_id = kind;
  w.flags = flags;
  t.interfaces.push_back(weapon_interface_schema(w).table_entry());
  return t;
}

}  // namespace

std::vector<uint8_t> demo_guard_fight_logic_image() {
  // Of the kit's states only locomotion and the ready pose: the guard
  // neither jumps nor swings, and his one move is his own.
  std::vector<hero_als_state> states;
  for (const hero_als_state& s : combat_kit_states())
    if (s.state == "Idle_Walk_Run" || s.state == l::ready) states.push_back(s);
  for (hero_als_state& s : states) {
    s.clip.name = "idle_a";
    // The moves stand the guard where he is (the standing clip has no root
    // motion); each goes back to locomotion once played out, which ends
    // the attack state, and the base machine starts it again.
    if (s.category == l::category) s.mocomp_class_hash = compute_string_hash("als::use_anim_only");
    if (s.state == l::ready) {
      // Every attack the brain asks for is the shooting move.
      s.links.resize(1);
      s.links[0].target = shoot_state;
    }
  }
  hero_als_state shoot;
  shoot.state = shoot_state;
  shoot.clip.name = "idle_a";
  shoot.clip.length = shoot_length;
  shoot.clip.loops = false;
  shoot.clip.events = {{"ATTACK_BEGIN", shoot_window_begin}, {"ATTACK_END", shoot_window_end}};
  shoot.category = l::category;
  shoot.then = "Idle_Walk_Run";
  shoot.combo_move = shoot_move();
  shoot.mocomp_class_hash = compute_string_hash("als::use_anim_only");
  states.push_back(shoot);
  // The wounded state's reaction to the hero's blows: a short stagger on
  // the standing clip, then back to locomotion.
  hero_als_state wounded;
  wounded.state = "Wounded";
  wounded.clip.name = "idle_a";
  wounded.clip.length = 0.5f;
  wounded.clip.loops = false;
  wounded.then = "Idle_Walk_Run";
  wounded.mocomp_class_hash = compute_string_hash("als::use_anim_only");
  states.push_back(wounded);
  return als_write_definition(hero_als_definition(states, compute_string_hash("als::direct_mocomp")));
}

void add_demo_guard_fight_modules(core_ai_resource_desc& ai) {
  ai.modules.push_back(cpu_combat_inode_desc());
  ai_module_desc weapons;
  weapons.class_name = "ai_weapon_inode";
  weapons.kind = weapon_module_kind;
  weapons.size = weapon_module_size;
  weapons.stream_tail = write_weapon_module_tail;
  ai.modules.push_back(weapons);
}

slim_minimal_file demo_guard_brain_file() {
  char range[32];
  snprintf(range, sizeof range, "%.1f", demo_guard_sight_range);
  const std::string name = demo_guard_brain;
  // The sight probe runs from the guard's root to the hero's over the
  // city's static geometry only (entity filter 0 rejects every entity), the
  // hero himself ignored: true when something stands between them.
  const std::string body =
      "  slim_dead_sense dead( \"dead\" );\n"
      "  slim_within_range_sense near( \"hero_near\", location_option_var( AI_TARGET_SELF ), \"" +
      std::string(range) +
      "\", location_option_var( AI_TARGET_HERO ) );\n"
      "  slim_probe_sense hidden( \"hero_hidden\", location_option_var( AI_TARGET_SELF ), "
      "location_option_var( AI_TARGET_HERO ), float_option_var( 0.0f ), AI_TARGET_HERO, 0, float_option_var( 0.0f ), "
      "ENTITY_FILTER_REJECT_ALL, COLGEOM_FILTER_LINESEG_TEST );\n"
      "  slim_state idle( \"idle\", ASG_STATE_TYPE_BIPED_IDLE );\n"
      "  slim_state fight( \"fight\", ASG_STATE_TYPE_COMBAT );\n"
      // On entering and every frame: the hero is the attack target, and the
      // brain's chain is prepared at him for the next attack.
      "    new slim_set_target_command( \"aim\", 3, slim::slim_set_target_command::SET_HERO_AS_TARGET, "
      "AI_TARGET_ATTACK );\n"
      "    new slim_prepare_attack_combo_command( \"ready\", 3, ATTACK_CHAIN_PLAIN );\n"
      "  slim_rule( \"sees_hero\", &idle, &fight, \"hero_near & !hero_hidden & !dead\" );\n"
      "  slim_rule( \"lost_hero\", &fight, &idle, \"!hero_near | hero_hidden | dead\" );\n";
  // The two values the machine names that the shared types leave out: the
  // entity filter that lets no entity block a probe, and the plain attack
  // chain (kind 0).
  const std::string types =
      "enum eGuardEntityFilter {\n  ENTITY_FILTER_REJECT_ALL = 0\n};\n"
      "enum eAttackChainType {\n  ATTACK_CHAIN_PLAIN = 0\n};\n";
  return {name + ".SLIM", 82,
          "#pragma once\n" + types + "SLIM_MACHINE( " + name + " )\n" + body + "END_SLIM_MACHINE( " + name + " )\n"};
}

std::string demo_guard_fight_graph() {
  const std::string reactions = " trans=[damaged_default_state_trans,death_default_state_trans]\n";
  return ">idle: class=generic_slim_biped_idle_state on_attack=fight on_damaged=wounded on_death=dead" + reactions +
         "fight: class=cpu_combat_state always=idle on_damaged=wounded on_death=dead" + reactions +
         "wounded: class=wounded_state timeout_success=1.0 on_success=idle on_damaged=wounded on_death=dead" +
         reactions + "dead: class=death_state\n";
}

void add_demo_weapon_templates(pack_writer& w) {
  // The gun: ten points a shot, a shot every half second out to 30 m,
  // scattered in a cone of 0.4 rad: at the hero's four metres a shot may
  // pass him by.
  entity_image_contents gun = weapon_template(demo_guard_gun, gun_kind);
  gun_weapon_desc shots;
  shots.damage = demo_guard_gun_damage;
  shots.refire_interval = 0.5f;
  shots.range = 30.0f;
  shots.spread = 0.4f;
  // From his chest, a little ahead of him.
  shots.muzzle_offset = {0.0f, 1.2f, 0.4f};
  gun.interfaces.push_back(gun_weapon_interface_schema(shots).table_entry());
  w.add_hashed(gun.id, entity_template_type, entity_image_write(gun));
  // The grenade: lobbed at the hero four metres ahead, it goes off 0.9 s
  // later, as its arc comes down by him (inside the district: a grenade out
  // of every region is cleared), and hurts what stands within 2.5 m of it:
  // the hero, and not the guard who threw it.
  entity_image_contents grenade = weapon_template(demo_guard_grenade, grenade_kind, grenade_life_timer);
  thrown_weapon_desc thrown;
  thrown.damage = demo_guard_grenade_damage;
  thrown.blast_radius = 2.5f;
  thrown.life_time = 0.9f;
  thrown.throw_speed = 6.0f;
  thrown.throw_direction = {0.0f, 1.0f, 1.0f};
  grenade.interfaces.push_back(thrown_weapon_interface_schema(thrown).table_entry());
  w.add_hashed(grenade.id, entity_template_type, entity_image_write(grenade));
}

void add_demo_guard_fight_pack(pack_writer& w) {
  w.add(demo_guard_fight_logic + std::string(".ALS"), demo_actor_logic_type, demo_guard_fight_logic_image());
}
