#pragma once
// A hero interface for tests of its operations: the prototype built over
// zeroed bytes (as a loaded image with nothing set), owned by a test entity,
// with its swing parameter object, both web lines and the eight dangles made
// on the heap and attached to the owner, and its two hand records. The
// fixture frees what it made and clears the pointers before the interface
// goes, so the interface's own release finds nothing to free.

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/webs/web_dangle.h"
#include "hero/player_interface/webs/web_line.h"

namespace hero_test {

// An entity whose world transform the test sets: rows 0-2 its axes (side,
// up, forward), row 3 its position.
class test_owner : public entity {
 public:
  test_owner() : entity(string_hash("hero_test_owner"), 0) {}
  void place(const vector3d& at) {
    world_po->m[3][0] = at.x;
    world_po->m[3][1] = at.y;
    world_po->m[3][2] = at.z;
  }
  void set_axis(int row, const vector3d& axis) {
    world_po->m[row][0] = axis.x;
    world_po->m[row][1] = axis.y;
    world_po->m[row][2] = axis.z;
  }
};

// The interface (or a test subclass of it) built over zeroed storage.
template <class Hero = quellan_dvx_player_interface>
struct zeroed_hero {
  zeroed_hero() {
    std::memset(storage, 0, sizeof(storage));
    hero = new (storage) Hero();
  }
  ~zeroed_hero() { hero->~Hero(); }
  zeroed_hero(const zeroed_hero&) = delete;
  zeroed_hero& operator=(const zeroed_hero&) = delete;
  Hero* operator->() { return hero; }
  Hero& operator*() { return *hero; }

  alignas(16) unsigned char storage[sizeof(Hero)];
  Hero* hero;
};

template <class Hero = quellan_dvx_player_interface>
class hero_fixture : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    owner = new test_owner();
    ASSERT_NE(owner->world_po, nullptr);
    Hero& q = *hero;
    q.owner = owner;
    q.swing_params = new swing_param_block();
    for (web_line*& w : q.webs) {
      w = new web_line();
      w->post_unmash();
      w->attach(owner);
    }
    for (web_dangle*& d : q.web_dangles) {
      d = new web_dangle();
      d->post_unmash();
      d->attach(owner);
    }
    std::memset(hand_records, 0, sizeof(hand_records));
    q.hand_records = hand_records;
    q.next_dangle = -1;
  }
  void TearDown() override {
    Hero& q = *hero;
    delete q.swing_params;
    q.swing_params = nullptr;
    for (web_line*& w : q.webs) {
      delete w;
      w = nullptr;
    }
    for (web_dangle*& d : q.web_dangles) {
      if (d != nullptr) d->release_members();
      delete d;
      d = nullptr;
    }
    q.hand_records = nullptr;
    q.owner = nullptr;
    delete owner;
    owner = nullptr;
    world_fixture::TearDown();
  }

  zeroed_hero<Hero> hero;
  test_owner* owner = nullptr;
  hero_hand_record hand_records[2];
};

}  // namespace hero_test
