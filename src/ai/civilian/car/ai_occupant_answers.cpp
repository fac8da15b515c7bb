#include "ai/civilian/car/ai_occupant_answers.h"

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/teams/ai_team_relations.h"

namespace {

// A point sets the slot's location; none clears the slot.
void set_target_location(entity_base* e, uint32_t type, const vector3d* point) {
  ai_basic_inode* basic = e != nullptr ? ai_get_basic_inode(e) : nullptr;
  if (basic == nullptr) return;
  if (point != nullptr)
    basic->set_target_location(static_cast<int32_t>(type), *point);
  else
    basic->clear_target(static_cast<int32_t>(type));
}

bool has_ai(entity_base* e) { return ai_core_of(e) != nullptr; }

int32_t team_of(entity_base* e) {
  const ai_core* core = ai_core_of(e);
  return core != nullptr ? static_cast<int32_t>(ai_core_get_team(core)) : occupant_interface::no_team;
}

// A negative team is no team: it regards nobody.
bool team_likes(int32_t team, int32_t other) {
  return team >= 0 && other >= 0 && ai_team_likes(static_cast<uint32_t>(team), static_cast<uint32_t>(other));
}
bool team_hates(int32_t team, int32_t other) {
  return team >= 0 && other >= 0 && ai_team_hates(static_cast<uint32_t>(team), static_cast<uint32_t>(other));
}

// The behaviour node's door query: a character with a basic module takes
// the door when its node answers yes.
bool accepts_door(entity_base* e) {
  const ai_basic_inode* basic = e != nullptr ? ai_get_basic_inode(e) : nullptr;
  return basic != nullptr && basic->yes_query();
}

// Out of the car at once, and wandering again from scratch.
void leave_vehicle(entity_base* e, entity_base*) {
  ai_core* core = ai_core_of(e);
  if (core == nullptr) return;
  if (ai_car_inode* car = ai_car_of(core)) ai_force_exit_car(car, false);
  if (ai_wander_inode* wander = find_wander_module(core)) wander->reset_wander();
}

}  // namespace

interfaces_game_services ai_occupant_answers() {
  interfaces_game_services s{};
  // The flag lives in the flag set of the character's basic module.
  s.set_ai_flag = ai_set_basic_flag;
  s.set_target_location = set_target_location;
  s.has_ai = has_ai;
  s.ai_team = team_of;
  s.team_likes = team_likes;
  s.team_hates = team_hates;
  s.behaviour_accepts_door = accepts_door;
  s.leave_vehicle = leave_vehicle;
  return s;
}
