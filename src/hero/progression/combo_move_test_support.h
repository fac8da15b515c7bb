#pragma once
// Tests' combo move tables: an image from the writer fixed up in place as
// its pack would hold it, released at the end.

#include <vector>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/ai_data/combat/combo_moves_writer.h"
#include "hero/progression/combo_move_type_file.h"
#include "interfaces/player/player_interface.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"

namespace combo_test {

inline void register_move_classes() {
  bind_combo_move_mash_classes();
  register_mash_classes();
}

// The hero's player interface as the tracker asks it: the hero test and the
// reflexes.
class hero_interface : public player_interface {
 public:
  int32_t is_quellan() const override { return quellan; }
  bool is_focus_bit() const override { return reflexes; }
  int32_t quellan = 1;
  bool reflexes = false;
};

// An actor with that interface in its table (inside an entity test world).
struct test_hero {
  test_hero() : body(new actor(string_hash("hero"), 0)) {
    body->interfaces = new entity_interface_table();
    pi = new hero_interface();
    interface_table_insert(body->interfaces, pi);
  }
  ~test_hero() {
    delete body->interfaces;
    body->interfaces = nullptr;
    delete body;
  }
  test_hero(const test_hero&) = delete;
  test_hero& operator=(const test_hero&) = delete;

  actor* body;
  hero_interface* pi;
};

class loaded_table {
 public:
  explicit loaded_table(const std::vector<uint8_t>& image) : bytes_(image) {
    table = mash_fixup_resource<combo_move_type_file>(bytes_.data(), bytes_.size());
  }
  explicit loaded_table(const combo_moves_writer& w) : loaded_table(w.finish()) {}
  ~loaded_table() {
    if (table != nullptr) table->release_members();
  }
  loaded_table(const loaded_table&) = delete;
  loaded_table& operator=(const loaded_table&) = delete;

  uint8_t* data() { return bytes_.data(); }
  uint32_t size() const { return bytes_.size(); }

  combo_move_type_file* table = nullptr;

 private:
  fixture_buffer bytes_;
};

}  // namespace combo_test
