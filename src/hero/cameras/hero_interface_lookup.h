#pragma once
// The hero's player interface as the cameras ask for it many times a frame
// (the mode chooser, every mode's claim, the chase mode's reads, the combat
// target list). The lookup through the entity's interface table takes the
// table's lock and two class tests each time; this keeps the answer with the
// object the handle named, its table and the table's generation, and looks
// again only when one of them differs. A table's generation changes with
// every insert, remove and clear and no two tables ever share one, so a kept
// answer is never one the table no longer holds.
//
// One lookup per owner and thread: the hero camera's and the list's frames
// keep their own, on the main thread.

#include <cstdint>

#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"

class player_interface;
class quellan_dvx_player_interface;

class hero_interface_lookup {
 public:
  // player_interface_of the entity the handle names (null when it names
  // none, or no entity_base).
  player_interface* player(uint32_t hero_handle) {
    if (!fresh(hero_handle)) look_up(hero_handle);
    return player_;
  }
  // The hero's form of it (quellan_dvx_cast of the above), or null.
  quellan_dvx_player_interface* hero_player(uint32_t hero_handle) {
    if (!fresh(hero_handle)) look_up(hero_handle);
    return hero_player_;
  }
  // quellan_dvx_cast(p) for an interface p handed on from player(hero_handle)
  // (or any other): the kept answer when p is the hero's.
  quellan_dvx_player_interface* hero_player_of(uint32_t hero_handle, player_interface* p) {
    if (p == nullptr) return nullptr;
    if (!fresh(hero_handle)) look_up(hero_handle);
    return p == player_ ? hero_player_ : cast(p);
  }
  // The same for an entity already resolved (null for none).
  player_interface* player(entity_base* hero) {
    if (!fresh(hero)) look_up(hero);
    return player_;
  }
  quellan_dvx_player_interface* hero_player(entity_base* hero) {
    if (!fresh(hero)) look_up(hero);
    return hero_player_;
  }

 private:
  bool fresh(uint32_t hero_handle) const {
    return valid_ && by_handle_ && hero_handle == handle_ && entity_from_handle(hero_handle) == object_ &&
           table_unchanged();
  }
  bool fresh(const entity_base* hero) const { return valid_ && !by_handle_ && hero == hero_ && table_unchanged(); }
  bool table_unchanged() const {
    const entity_interface_table* table = hero_ != nullptr ? hero_->interfaces : nullptr;
    return table == table_ && interface_table_generation(table) == generation_;
  }
  void look_up(uint32_t hero_handle);
  void look_up(entity_base* hero);
  static quellan_dvx_player_interface* cast(player_interface* p);

  uint32_t handle_ = 0;
  const keld_base* object_ = nullptr;  // what the handle named
  entity_base* hero_ = nullptr;        // the same when it is an entity_base
  const entity_interface_table* table_ = nullptr;
  uint32_t generation_ = 0;
  bool valid_ = false;
  bool by_handle_ = false;  // kept for a handle (else for an entity)
  player_interface* player_ = nullptr;
  quellan_dvx_player_interface* hero_player_ = nullptr;
};
