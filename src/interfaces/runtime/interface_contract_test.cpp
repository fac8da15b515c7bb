#include "interfaces/runtime/interface_contract.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/morph/morph_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/script_data_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/switch_obj_interface.h"
#include "interfaces/tentacle_interface.h"
#include "interfaces/time_interface.h"
#include "interfaces/variant/variant_interface.h"
#include "physics/sweep/motion_support.h"
#include "physics/game/physics_world.h"

namespace {

class InterfaceContract : public entity_test::world_fixture {};

// What each class answers: its type id, the owner-kind text (or its own
// name where it has one) and the owner level; the type name is kept apart.
TEST_F(InterfaceContract, TypeIdsNamesAndOwnerLevels) {
  struct row {
    std::unique_ptr<generic_interface> iface;
    uint32_t type;
    const char* name;
    uint32_t level;
    const char* type_name;
  };
  row rows[] = {
      {std::make_unique<script_data_interface>(), 3, "actor", 3, "script_data"},
      {std::make_unique<manip_obj_interface>(), 4, "actor", 3, "manip_obj"},
      {std::make_unique<switch_obj_interface>(), 5, "entity", 2, "switch_obj"},
      {std::make_unique<time_interface>(), 10, "entity", 2, "time"},
      {std::make_unique<variant_interface>(), 12, "variant", 4, "variant"},
      {std::make_unique<morph_interface>(), 17, "morph", 4, "morph"},
      {std::make_unique<ise_interface>(), 20, "ise", 1, "ise"},
      {std::make_unique<ise_variant_interface>(), 20, "ise", 1, "ise"},
      {std::make_unique<red_and_black_ise_interface>(), 20, "ise", 1, "ise"},
      {std::make_unique<tentacle_interface>(), 21, "conglomerate", 4, "tentacle"},
      {std::make_unique<sound_interface>(), 22, "sound", 1, "sound"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(r.iface->get_type_id(), r.type) << r.type_name;
    EXPECT_STREQ(r.iface->get_name(), r.name) << r.type_name;
    EXPECT_EQ(r.iface->get_owner_level(), r.level) << r.type_name;
    EXPECT_EQ(r.iface->get_type_name_hash().value, compute_string_hash(r.type_name)) << r.type_name;
    EXPECT_EQ(r.iface->constructed, 1) << r.type_name;
  }
  // The owner bases are in each class's chain.
  EXPECT_TRUE(rows[0].iface->derives_from(actor_interface::mash_class_hash));
  EXPECT_TRUE(rows[9].iface->derives_from(conglomerate_interface::mash_class_hash));
  EXPECT_TRUE(rows[7].iface->derives_from(entity_base_interface::mash_class_hash));
  EXPECT_TRUE(rows[3].iface->derives_from(generic_interface::mash_class_hash));
}

// Each lazily made kind: the first call makes it (and the table), the second
// returns the same object.
TEST_F(InterfaceContract, CreateOnDemandMakesOnceAndOwns) {
  entity e;
  ASSERT_EQ(e.interfaces, nullptr);
  generic_interface* made[] = {create_time_interface_on_demand(&e), create_script_data_interface_on_demand(&e),
                               create_sound_interface_on_demand(&e), create_switch_obj_interface_on_demand(&e),
                               create_ise_interface_on_demand(&e)};
  ASSERT_NE(e.interfaces, nullptr);
  generic_interface* again[] = {create_time_interface_on_demand(&e), create_script_data_interface_on_demand(&e),
                                create_sound_interface_on_demand(&e), create_switch_obj_interface_on_demand(&e),
                                create_ise_interface_on_demand(&e)};
  for (size_t i = 0; i < std::size(made); ++i) {
    ASSERT_NE(made[i], nullptr) << i;
    EXPECT_EQ(again[i], made[i]) << i;
    EXPECT_EQ(made[i]->get_owner(), &e) << i;
  }
  EXPECT_EQ(e.interfaces->interfaces.count, 5u);
  EXPECT_TRUE(interface_table_has_script_data(&e));
  EXPECT_TRUE(interface_table_has_sound(&e));
  EXPECT_TRUE(interface_table_has_switch(&e));
  EXPECT_TRUE(interface_table_has_ise(&e));
  EXPECT_EQ(create_time_interface_on_demand(nullptr), nullptr);
}

// The entity asks its typed interfaces first, in type order, and its script
// data last: a typed name beats a script variable of that name, and what no
// typed interface knows falls to the script data.
TEST_F(InterfaceContract, ATypedNameBeatsScriptData) {
  entity e;
  script_data_interface* data = create_script_data_interface_on_demand(&e);
  data->values.set_float(compute_string_hash("TIME_DILATION"), 9.0f);
  time_interface* time = create_time_interface_on_demand(&e);
  time->dilation = 0.5f;
  float out = 0;
  EXPECT_TRUE(e.get_num(string_hash("TIME_DILATION"), out, 0));
  EXPECT_EQ(out, 0.5f);
  EXPECT_TRUE(e.set_num(string_hash("TIME_DILATION"), 0.75f, 0));
  EXPECT_EQ(time->dilation, 0.75f);
  EXPECT_EQ(data->values.get_float(compute_string_hash("TIME_DILATION"), 0.0f, nullptr), 9.0f);
  EXPECT_TRUE(e.get_num(string_hash("custom"), out, 0));
  EXPECT_EQ(out, 0.0f);
  EXPECT_TRUE(e.set_num(string_hash("custom"), 4.0f, 0));
  EXPECT_EQ(data->values.get_float(compute_string_hash("custom"), 0.0f, nullptr), 4.0f);
  // Without script data an unknown name answers false and leaves out alone.
  entity plain;
  create_time_interface_on_demand(&plain);
  out = 11.0f;
  EXPECT_FALSE(plain.get_num(string_hash("custom"), out, 0));
  EXPECT_EQ(out, 11.0f);
}

// The animation rules read an interface's named values by its type name.
TEST_F(InterfaceContract, AnimationRulesReadInterfacesByTypeName) {
  std::optional<scoped_install<phys_interface_services>> contract;
  contract.emplace(phys_interface_hooks, [] {
    phys_interface_services s = phys_interface_hooks();
    interface_contract_motion_answers(s);
    return s;
  }());
  auto a = std::make_unique<actor>(string_hash("reader"), 0);
  time_interface* time = create_time_interface_on_demand(a.get());
  time->dilation = 0.3f;
  script_data_interface* data = create_script_data_interface_on_demand(a.get());
  data->values.set_vector3d(compute_string_hash("goal"), vector3d(1, 2, 3));
  data->values.set_string(compute_string_hash("tag"), "blue");
  float n = 0;
  EXPECT_TRUE(interface_named_number(a.get(), compute_string_hash("time"), compute_string_hash("TIME_DILATION"), &n));
  EXPECT_FLOAT_EQ(n, 0.3f);
  EXPECT_FALSE(interface_named_number(a.get(), compute_string_hash("damage"), compute_string_hash("HIT_POINTS"), &n));
  EXPECT_FALSE(interface_named_number(a.get(), compute_string_hash("time"), compute_string_hash("HIT_POINTS"), &n));
  vector3d v(0, 0, 0);
  EXPECT_TRUE(interface_named_vector(a.get(), compute_string_hash("script_data"), compute_string_hash("goal"), &v));
  EXPECT_EQ(v.y, 2.0f);
  uint32_t text = 0;
  EXPECT_TRUE(interface_named_text_hash(a.get(), compute_string_hash("script_data"),
                                        compute_string_hash("tag"), &text));
  EXPECT_EQ(text, compute_string_hash("blue"));
  // The physics' move step takes the body's own time.
  time->time_mode = 1;
  time->dilation = 0.5f;
  EXPECT_EQ(phys_interface_hooks().frame_delta(a.get()), 0.5f);
  EXPECT_EQ(phys_interface_hooks().global_time_factor(), 1.0f);
  // Its velocity is its physical interface's; a body without one keeps none.
  physical_interface* pi = create_physical_interface_on_demand(a.get());
  ASSERT_NE(pi, nullptr);
  phys_interface_hooks().set_velocity(a.get(), vector3d(0.0f, 4.0f, 0.0f));
  vector3d moving(0, 0, 0);
  pi->get_velocity(moving);
  EXPECT_EQ(moving.y, 4.0f);
  entity bodiless;
  phys_interface_hooks().set_velocity(&bodiless, vector3d(1.0f, 0.0f, 0.0f));
  contract.reset();
  EXPECT_EQ(phys_interface_hooks().frame_delta(a.get()), 1.0f);
}

}  // namespace
