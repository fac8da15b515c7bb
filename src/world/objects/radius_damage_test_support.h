#pragma once
// A small world for the radius damage tests: a row of loaded districts from
// the district graph writer, entities placed in their sets with the
// interfaces a case gives them, the hero and the AI teams installed, and the
// damage calls and pain events read back.

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/model/services/game_state.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/district_streaming.h"
#include "world/streaming/regions/region.h"

namespace radius_damage_test {

template <uint32_t type>
class plain_interface final : public generic_interface {
 public:
  const char* get_name() const override { return "test"; }
  uint32_t get_type_id() const override { return type; }
  uint32_t get_owner_level() const override { return 1; }
  static generic_interface* make() { return new plain_interface(); }
};

enum parts : uint32_t {
  with_damage = 1,
  with_player = 2,
  with_sound = 4,
  hero_mark = 8,
  hidden = 16,
  dead = 32,
};

// An entity or an actor that answers alive as the case says.
class victim : public entity {
 public:
  victim(const char* name, const vector3d& at) : entity(string_hash(name), 0) { set_abs_position(at); }
  bool is_alive() const override { return alive; }
  bool alive = true;
};
class fighter : public actor {
 public:
  fighter(const char* name, const vector3d& at) : actor(string_hash(name), 0) { set_abs_position(at); }
  ~fighter() override { ai_holder = nullptr; }
  bool is_alive() const override { return true; }
  ::ai_holder holder{};
};

inline std::map<const ai_core*, uint32_t>& teams() {
  static std::map<const ai_core*, uint32_t> t;
  return t;
}
// Team 1 likes team 6 (and itself); nothing else likes anything.
inline bool likes(uint32_t a, uint32_t b) { return a == b || (a == 1 && b == 6); }

inline std::vector<uint32_t>& pains() {
  static std::vector<uint32_t> p;
  return p;
}

inline entity*& g_hero = g_game_state.hero;  // the record's, while a world stands

// One damage call read back from the call log.
struct hit {
  uint32_t victim;
  int32_t damage;
  vector3d point;
  vector3d direction;
  bool operator==(const hit& o) const { return victim == o.victim && damage == o.damage; }
};

class world {
 public:
  // columns x rows districts of 10 x 10 (a row along x by default), each
  // loaded; node index = row * columns + column.
  explicit world(uint32_t columns, uint32_t rows = 1) {
    const uint32_t count = columns * rows;
    std::vector<uint8_t> bytes = district_grid(columns, rows, 10, 10, "d").build();
    district_graph g;
    district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), g, "test");
    table = std::make_unique<region_table>(g);
    set_world_region_table(table.get());
    slots = std::make_unique<worldly_pack_slot[]>(count);
    for (uint32_t i = 0; i < count; ++i) {
      slots[i].state = pack_slot_loaded;
      table->regions[i]->pack_slot = &slots[i];
      table->regions[i]->flags |= region_flag_loaded;
    }
    game_state_record d = g_game_state;
    d.hero = nullptr;
    hero_scope.emplace(d);
    actor_ai_services ai{};
    ai.team = [](const ai_core* core) {
      auto at = teams().find(core);
      return at != teams().end() ? at->second : 20u;
    };
    ai.team_likes = likes;
    ai.is_alive = [](const ai_core*) { return true; };
    ai_scope.emplace(actor_ai, ai);
    entity_interface_services s = entity_interfaces();
    s.sound_post_event = [](entity_base* e, uint32_t name) {
      if (name == string_hash("pain").value) pains().push_back(e->id);
    };
    sound_scope.emplace(entity_interfaces, s);
    pains().clear();
    platform::call_log_clear();
  }
  ~world() {
    for (auto& e : entities) e->remove_from_all_regions(false);
    entities.clear();
    set_world_region_table(nullptr);
    g_hero = nullptr;
    teams().clear();
  }

  region* district(uint32_t i) { return table->regions[i]; }

  // An entity in district `in` (and in `also` when not -1).
  entity* add(const char* name, const vector3d& at, uint32_t what, int in = 0, int also = -1) {
    auto e = std::make_unique<victim>(name, at);
    e->alive = !(what & dead);
    entity* raw = e.get();
    entities.push_back(std::move(e));
    equip(raw, what);
    district(in)->add_entity(raw);
    if (also >= 0) district(also)->add_entity(raw);
    return raw;
  }
  // An actor of an AI team (team 20: an actor without AI).
  entity* add_actor(const char* name, const vector3d& at, uint32_t team) {
    auto a = std::make_unique<fighter>(name, at);
    fighter* raw = a.get();
    if (team != 20) {
      raw->holder.core = reinterpret_cast<ai_core*>(&raw->holder.params);
      raw->ai_holder = &raw->holder;
      teams()[raw->holder.core] = team;
    }
    entities.push_back(std::move(a));
    equip(raw, with_damage);
    district(0)->add_entity(raw);
    return raw;
  }
  entity* add_hero(const vector3d& at, uint32_t what = with_damage | with_player | with_sound) {
    g_hero = add("hero", at, what | hero_mark);
    return g_hero;
  }

  static std::vector<hit> hits() {
    std::vector<hit> out;
    for (const platform::call_record& r : platform::call_log_snapshot()) {
      if (r.call != "damage_interface::apply_damage") continue;
      hit h{};
      std::sscanf(r.args.c_str(), "victim %X %d %*u %*u point %f %f %f direction %f %f %f", &h.victim, &h.damage,
                  &h.point.x, &h.point.y, &h.point.z, &h.direction.x, &h.direction.y, &h.direction.z);
      out.push_back(h);
    }
    return out;
  }
  static std::vector<uint32_t> victims() {
    std::vector<uint32_t> out;
    for (const hit& h : hits()) out.push_back(h.victim);
    return out;
  }

 private:
  static void equip(entity* e, uint32_t what) {
    if (what & with_damage) interface_table_get_or_create(e, 0, plain_interface<0>::make);
    if (what & with_player) interface_table_get_or_create(e, 11, plain_interface<11>::make);
    if (what & with_sound) interface_table_get_or_create(e, 22, plain_interface<22>::make);
    if (what & hero_mark) e->set_hero(true);
    e->set_flags(entity_base::flag_visible, !(what & hidden));
  }

  std::unique_ptr<region_table> table;
  std::unique_ptr<worldly_pack_slot[]> slots;
  std::vector<std::unique_ptr<entity>> entities;
  std::optional<scoped_game_state> hero_scope;
  std::optional<scoped_install<actor_ai_services>> ai_scope;
  std::optional<scoped_install<entity_interface_services>> sound_scope;
};

inline uint32_t id(const char* name) { return string_hash(name).value; }

}  // namespace radius_damage_test
