#pragma once
// Cars and drivers for the tests of the car module and the car states: the
// seat car of the fixtures (six seat markers and a "Body") loaded as a
// vehicle, visible, with its seats; drivers that are actors with a core and
// a counted car module. The vehicle code does not exist yet, so its answers
// (available, moving, disabled, the hero) are the fixture's, set per car.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/civilian/car/action_ai_vehicles.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/traffic/evil_car_list.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/transitions/transition_test_support.h"
#include "core/base/service_table.h"
#include "entity/events/event_registry.h"
#include "entity/entity_image.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/roads/seat_car_writer.h"
#include "interfaces/occupant_interface.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/params/param_list.h"

namespace car_test {

// What the vehicle code would answer for a car.
struct car_answers {
  bool refused = false;   // not available to anyone
  uint32_t condition = 0;  // 1 disabled
  uint32_t state_word = 0;
  vector3d velocity{0.0f, 0.0f, 0.0f};
};
// Set by the tests on the main thread; the answers read it on any thread
// (searches run on several at once), so a read never inserts.
inline std::map<const entity_base*, car_answers> g_answers;
// The hero is the record's, stated by the fixture (none) and by a test.
inline entity*& g_hero = g_game_state.hero;

inline car_answers answers_of(const entity_base* v) {
  const auto it = g_answers.find(v);
  return it == g_answers.end() ? car_answers{} : it->second;
}

inline ai_world_services test_vehicle_answers() {
  ai_world_services s = ai_world();
  s.available_to = [](vehicle* v, bool, uint32_t, uint32_t) { return !answers_of(v).refused; };
  s.has_animation = [](entity_base*) { return true; };
  s.condition = [](vehicle* v) { return answers_of(v).condition; };
  s.state_word = [](vehicle* v) { return answers_of(v).state_word; };
  s.velocity = [](entity_base* v) { return answers_of(v).velocity; };
  return s;
}

// An actor with a core whose car module was made and reset (counted).
struct driver : transition_test::subject {
  explicit driver(const char* name = "driver", uint32_t team = 20) : subject(name) {
    a.core->team = team;
    a.flags |= entity_base::flag_visible;
    module = static_cast<ai_car_inode*>(a.core->add_inode(new ai_car_inode()));
    module->reset();
  }
  void at(const vector3d& p) { a.set_abs_position(p); }
  ai_car_inode* module;
};

class fixture : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_param_mash_classes();
    bind_interface_mash_classes();
    bind_ai_core_mash_classes();
    bind_ai_car_mash_classes();
    register_mash_classes();
    install_actor_ai_services();
    g_answers.clear();
    answers_ = std::make_unique<scoped_install<ai_world_services>>(ai_world, test_vehicle_answers());
    game_state_record no_hero = g_game_state;
    no_hero.hero = nullptr;
    context_ = std::make_unique<scoped_game_state>(no_hero);
    g_live_vehicle_list.clear();
    evil_car_list_clear();
    action_ai_vehicles_clear();
  }
  void TearDown() override {
    g_live_vehicle_list.clear();
    evil_car_list_clear();
    action_ai_vehicles_clear();
    context_.reset();
    answers_.reset();
    for (vehicle* v : cars_) v->release_members();
    cars_.clear();
    images_.clear();
    g_answers.clear();
    world_fixture::TearDown();
  }

  // A visible seat car at the point, with its seats; listed in traffic when
  // asked.
  vehicle* make_car(const vector3d& at, bool in_traffic = true) {
    images_.push_back(std::make_unique<fixture_buffer>(
        conglomerate_image_write(vehicle_image(seat_car_members(), vehicle_image_fields{}))));
    fixture_buffer& b = *images_.back();
    entity_base* e = create_entity_from_image(0, &b[0], b.size(), nullptr, nullptr, 0);
    if (e == nullptr || !e->is_vehicle()) return nullptr;
    auto* v = static_cast<vehicle*>(e);
    cars_.push_back(v);
    v->flags |= entity_base::flag_visible;
    v->set_abs_position(at);
    create_occupant_interface_on_demand(v);
    if (in_traffic) live_vehicle_list_add(v->handle);
    return v;
  }
  static occupant_interface* seats_of(entity_base* v) { return occupant_interface_of(v); }

  std::vector<std::unique_ptr<fixture_buffer>> images_;
  std::vector<vehicle*> cars_;
  std::unique_ptr<scoped_install<ai_world_services>> answers_;
  std::unique_ptr<scoped_game_state> context_;
};

// Counts an event raised on an entity.
struct event_count {
  event_count(entity_base& e, uint32_t id) : owner(&e), event(id) {
    callback = e.add_callback(
        id, [](::event*, uint32_t, uint32_t data) { ++*reinterpret_cast<int*>(static_cast<uintptr_t>(data)); },
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&count)), false);
  }
  ~event_count() { owner->remove_callback(callback, event); }
  event_count(const event_count&) = delete;
  event_count& operator=(const event_count&) = delete;
  entity_base* owner;
  uint32_t event;
  uint32_t callback = 0;
  int count = 0;
};

}  // namespace car_test
