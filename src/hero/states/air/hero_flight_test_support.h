#pragma once
// What the air states' tests share to have the later moves of a flight
// answer through the hero's own checks: one spot of the kit arena where
// each of them can start (in the air off the block's west face, under its
// west shelf), the controls that make each check say yes or no there, and a
// pole to swing from in a stand-in anchor world.

#include <memory>
#include <set>
#include <string>

#include "ai/civilian/carry/std_carry_inode.h"
#include "core/strings/string_hash.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_math.h"
#include "entity/model/measures/entity_position.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/attack_roster.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/traversal/anchor_test_support.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/switch_obj_interface.h"

namespace hero_flight_test {

// The rig's hero in a region while it lives: the swing's anchor search
// starts from his region. Made after its rig, gone before it.
struct region_member {
  explicit region_member(hero_ground_test::ground_rig& rig) : hero(rig.hero->entity) {
    entity_test::add_entity(&place, hero);
  }
  ~region_member() { entity_test::remove_entity(&place, hero); }
  region_member(const region_member&) = delete;
  region_member& operator=(const region_member&) = delete;
  test_district place;
  entity* hero;
};

// 1.5 off the block's west face (x = 10) and 3 up, under the west shelf
// (its underside a ceiling at 8 over z 12..20): the wall is within the crawl
// attach's probe and the wall plant's reach, the shelf above is a ceiling
// for the yoyo.
inline const vector3d by_the_wall{8.5f, 3.0f, 15.0f};
inline const vector3d toward_the_wall{1.0f, 0.0f, 0.0f};

// The kit arena with the block's west shelf.
inline hero_arena_options arena_with_the_shelf() {
  hero_arena_options o;
  o.west_shelf = true;
  return o;
}

// The hero there in the air (a rig on arena_with_the_shelf), facing the wall
// and moving toward it at 4, the stick pushed toward it.
inline void place_by_the_wall(hero_ground_test::ground_rig& rig) {
  rig.place(by_the_wall, toward_the_wall);
  // The world's moved-entity pass, so the hero's own record of where he is
  // (which the pole search and the yoyo's probe start from) follows him.
  moved_entity_list_process();
  rig.standing_on_floor(false);
  rig.stick(1.0f, toward_the_wall);
  rig.hero->physical->set_velocity(vector3d_scale(toward_the_wall, 4.0f));
}

// A pole just ahead of the hero by the wall, in a stand-in anchor world (the
// world's anchors sit above the hero), and the interface's pole search
// reaching it. Lives while the test's rig does.
struct pole_ahead {
  explicit pole_ahead(hero_ground_test::ground_rig& rig) {
    world.ground = -100.0f;
    pole = made.line_at(vector3d(9.5f, 4.0f, 13.0f), vector3d(9.5f, 4.0f, 17.0f));
    world.nodes = {{pole}};
    float* search = rig.hero->player->get_pole_search_params();
    search[0] = 10.0f;  // radius
    search[1] = 5.0f;   // farthest drop
    search[2] = 5.0f;   // highest rise
    search[3] = 1.0f;   // least speed
  }
  anchor_test::world world;
  anchor_test::entities made;
  line_anchor* pole = nullptr;
};

// The jump command's own check fires: JUMP let go after a charge, its press
// taken.
inline void open_jump(hero_ground_test::ground_rig& rig) {
  quellan_dvx_player_interface& pi = *rig.hero->player;
  pi.set_jump_press_taken(true);
  pi.add_jump_charge(0.2f);
  rig.command(player_command_jump).flags = game_control::flag_released;
}

// The object put-down's own check says yes (or no): the hero carries the
// arena's prop, which lets itself be put down, and GRAB_OBJ is pressed (or
// he carries nothing and the control is up).
inline void carry_the_prop(hero_ground_test::ground_rig& rig, bool put_down) {
  std_carry_inode* carry = carry_inode_of(rig.hero->entity);
  auto* prop = rig.arena != nullptr && rig.arena->prop != nullptr
                   ? static_cast<manip_obj_interface*>(entity_get_interface(rig.arena->prop, interface_type_manip_obj))
                   : nullptr;
  if (carry == nullptr || prop == nullptr) return;
  carry->carried_objects.erase_first(prop);
  if (!put_down) {
    rig.release(player_command_combat_grab_obj);
    return;
  }
  prop->manip_flags |= manip_obj_interface::flag_allow_putdown;
  carry->link_object(prop);
  rig.press(player_command_combat_grab_obj);
}

// The civilian grab's own check says yes: the arena's enemy, given a carry
// module, is the hero's actor target and GRAB_CIV is pressed.
inline void target_the_enemy_to_carry(hero_ground_test::ground_rig& rig) {
  if (rig.arena == nullptr || rig.arena->enemy == nullptr || rig.arena->enemy_ai == nullptr) return;
  if (carry_inode_of(rig.arena->enemy) == nullptr) rig.arena->enemy_ai->add_inode(new std_carry_inode());
  rig.hero->player->actor_target = rig.arena->enemy->handle;
  rig.press(player_command_combat_grab_civ);
}

// The person put-down's own check says yes: the hero carries the arena's
// enemy (given a carry module), whose core lets him be put down, and
// GRAB_CIV is pressed (with carried false: he lets go of him, GRAB_CIV up).
// A hero carrying a person starts none of the moves that need his hands
// (the crawl, the pole, an attack).
inline void carry_the_enemy(hero_ground_test::ground_rig& rig, bool carried = true) {
  std_carry_inode* carry = carry_inode_of(rig.hero->entity);
  if (carry == nullptr || rig.arena == nullptr || rig.arena->enemy == nullptr || rig.arena->enemy_ai == nullptr)
    return;
  std_carry_inode* theirs = carry_inode_of(rig.arena->enemy);
  if (theirs == nullptr) theirs = static_cast<std_carry_inode*>(rig.arena->enemy_ai->add_inode(new std_carry_inode()));
  if (!carried) {
    if (carry->carried_actors.erase_first(theirs)) theirs->carried_by = nullptr;
    rig.release(player_command_combat_grab_civ);
    return;
  }
  rig.arena->enemy_ai->params.set_int(string_hash("allow_putdown").value, 1);
  if (!carry->carried_actors.contains(theirs)) carry->link_actor(theirs);
  rig.press(player_command_combat_grab_civ);
}

// The zip's own check says yes (or no): ZIP held with a live anchor to zip
// to (the pool); the search then looks for the point to zip to.
inline void open_zip(hero_ground_test::ground_rig& rig, bool wanted = true) {
  quellan_dvx_player_interface& pi = *rig.hero->player;
  pi.zip_override_anchor =
      wanted && rig.arena != nullptr && rig.arena->water != nullptr ? rig.arena->water->handle : 0;
  if (wanted) pi.cooldowns.cooldown_2 = 0.0f;  // no zip lockout running
  if (wanted)
    rig.hold(player_command_zip);
  else
    rig.release(player_command_zip);
}

// A tap of ZIP: let go this update after a short press, with no anchor to
// zip to; the search then looks straight up (stick at rest) or ahead.
inline void tap_zip(hero_ground_test::ground_rig& rig) {
  quellan_dvx_player_interface& pi = *rig.hero->player;
  pi.zip_override_anchor = 0;
  pi.cooldowns.cooldown_2 = 0.0f;
  game_control& zip = rig.command(player_command_zip);
  zip.flags = game_control::flag_released;
  zip.tap_count = 1;
}

// The surface zip's search (on a wall, just off one, or in the wall-zip
// window) runs along the interface's aux frame: from the hero by the wall,
// up the world's up and ahead into the block's west face.
inline void aim_the_surface_zip_at_the_wall(hero_ground_test::ground_rig& rig) {
  matrix4x4 m;
  m.m[0][0] = 0.0f; m.m[0][1] = 0.0f; m.m[0][2] = -1.0f;
  m.m[1][0] = 0.0f; m.m[1][1] = 1.0f; m.m[1][2] = 0.0f;
  m.m[2][0] = toward_the_wall.x; m.m[2][1] = toward_the_wall.y; m.m[2][2] = toward_the_wall.z;
  m.m[3][0] = by_the_wall.x; m.m[3][1] = by_the_wall.y; m.m[3][2] = by_the_wall.z;
  rig.hero->player->set_aux_matrix(m);
}

// The wall sprint's own check says yes (or no): WALL_SPRINT_ATTACH held,
// the stick pushed at the block's west face (x = 10) and no wall sprint
// lockout running, for a hero the test has put within 1.5 of the face and
// facing it (by_the_wall, on the face, or on the floor beside it). On the
// floor the probe along the stick meets the face and sets up the run onto
// it (a transition of the wall sprint module); off the floor the sphere
// round where he is headed (half his motion ahead) must reach the face, so
// he moves at it fast enough to lead it to 0.5 off. With wanted false the
// control is up, and the check says no wherever the state hands it the
// control (a state whose node does not route the wall sprint hands it none;
// the check then asks no control and the scene alone decides).
inline void face_the_wall_to_sprint(hero_ground_test::ground_rig& rig, bool wanted = true) {
  quellan_dvx_player_interface& pi = *rig.hero->player;
  if (!wanted) {
    rig.release(player_command_wall_sprint_attach);
    return;
  }
  pi.cooldowns.cooldown_6 = 0.0f;
  rig.stick(1.0f, toward_the_wall);
  const float off = hero_arena_layout::block_min.x - entity_abs_position(rig.hero->entity).x;
  if (off > 0.5f) pi.average_velocity = vector3d_scale(toward_the_wall, 2.0f * (off - 0.5f));
  rig.hold(player_command_wall_sprint_attach);
}

// The controls of the flight's own checks for the hero by the wall: each
// named check ("wall_sprint", "evade", "crawl", "swing", "pole_swing",
// "wallplant", "yoyo", "block", "attack", "jump", "zip", "put_down_obj")
// says yes, every other one no.
// The swing's anchor is the pool (the swing override anchor), found from
// the hero's region; the pole needs a pole_ahead.
inline void answer(hero_ground_test::ground_rig& rig, const std::set<std::string>& yes) {
  quellan_dvx_player_interface& pi = *rig.hero->player;
  auto says = [&](const char* name) { return yes.count(name) != 0; };
  auto control = [&](uint32_t command, bool down, bool fresh) {
    if (!down)
      rig.release(command);
    else if (fresh)
      rig.press(command);
    else
      rig.hold(command);
  };
  face_the_wall_to_sprint(rig, says("wall_sprint"));
  // The evade in the air: its control held, armed by an earlier let-go,
  // with the stick pushed.
  pi.evade_armed = 1;
  control(player_command_air_evade, says("evade"), false);
  control(player_command_crawl_attach, says("crawl"), false);
  // The swing: a fresh press with nothing holding it back.
  pi.swing_override_anchor = says("swing") && rig.arena != nullptr && rig.arena->water != nullptr
                                 ? rig.arena->water->handle
                                 : 0;
  pi.set_swing_released(true);
  pi.cooldowns.cooldown_3 = 0.0f;
  control(player_command_swing, says("swing"), true);
  // The pole: its control held opens the pole window.
  pi.pole_timer = 0.0f;
  control(player_command_pole_swing_attach, says("pole_swing"), false);
  // The wall plant wants the jump control down.
  control(player_command_jump, says("wallplant"), false);
  control(player_command_yoyo, says("yoyo"), true);
  // A jump: the command let go after a charge, its press taken.
  if (says("jump")) open_jump(rig);
  open_zip(rig, says("zip"));
  // The block: its control held, armed by an earlier let-go.
  pi.block_armed = 1;
  control(player_command_block, says("block"), false);
  // An attack: the combat input has chosen one.
  pi.current_attack_index = says("attack") ? 0 : roster_no_attack;
  // The object put-down: the prop carried, GRAB_OBJ pressed.
  carry_the_prop(rig, says("put_down_obj"));
}

// The bounce jump's own check says yes: the jump timer running, JUMP let go
// since and now down again, its press not yet taken by a jump of its own.
// On a wall (crawl, wall sprint) that is a wall bounce; elsewhere the hero
// must be running as well.
inline void open_bounce(hero_ground_test::ground_rig& rig) {
  quellan_dvx_player_interface& pi = *rig.hero->player;
  pi.start_jump_timer(true);
  pi.jump_released = 1;
  pi.set_jump_press_taken(false);
  rig.press(player_command_jump);
}

// The ground evade's own check says yes: EVADE held, armed by an earlier
// let-go, with the stick pushed.
inline void open_ground_evade(hero_ground_test::ground_rig& rig) {
  rig.hero->player->evade_armed = 1;
  rig.hold(player_command_evade);
  rig.stick(1.0f, vector3d(1.0f, 0.0f, 0.0f));
}

// The block's own check says yes: BLOCK held, armed by an earlier let-go.
inline void open_block(hero_ground_test::ground_rig& rig) {
  rig.hero->player->block_armed = 1;
  rig.hold(player_command_block);
}

// The attack check says yes (or no): the combat input has chosen an attack
// this frame (or none).
inline void choose_attack(hero_ground_test::ground_rig& rig, bool chosen = true) {
  rig.hero->player->current_attack_index = chosen ? 0 : roster_no_attack;
}

// An enabled switch 1 ahead of the hero, well inside the near switch
// search, and INTERACT pressed: the hero's near switch search finds it.
// Made after its rig, gone before it.
struct switch_at_hand {
  explicit switch_at_hand(hero_ground_test::ground_rig& rig) : owner(std::make_unique<entity>()) {
    owner->set_abs_position(vector3d_add(entity_abs_position(rig.hero->entity), vector3d(0.0f, 0.5f, 1.0f)));
    create_switch_obj_interface_on_demand(owner.get())->switch_flags = switch_obj_interface::flag_enabled;
    rig.press(player_command_interact);
  }
  std::unique_ptr<entity> owner;
};

// A web-targetable switch 1 ahead of the hero (along his facing) and a
// little up, within the ranged switch search (its range set to 20), and
// RANGED_INTERACT pressed: the hero's ranged switch search finds it. Made
// after its rig, gone before it.
struct switch_in_range {
  explicit switch_in_range(hero_ground_test::ground_rig& rig) : owner(std::make_unique<entity>()) {
    const vector3d ahead = po_axis(*rig.hero->entity->world_po, 2);
    owner->set_abs_position(
        vector3d_add(entity_abs_position(rig.hero->entity), vector3d_add(ahead, vector3d(0.0f, 0.5f, 0.0f))));
    create_switch_obj_interface_on_demand(owner.get())->switch_flags =
        switch_obj_interface::flag_enabled | switch_obj_interface::flag_web_targetable;
    rig.hero->player->ranged_max_switch_range = 20.0f;
    rig.press(player_command_ranged_interact);
  }
  std::unique_ptr<entity> owner;
};

}  // namespace hero_flight_test
