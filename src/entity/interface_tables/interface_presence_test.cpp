/*
 * Checks that the card test answers for its own id alone, and false for a null entity or one
 * without an interface table.
 */
#include "entity/interface_tables/interface_presence.h"

#include <gtest/gtest.h>

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"

namespace {

class InterfacePresence : public entity_test::world_fixture {};

TEST_F(InterfacePresence, FlagFifteenIsTheCardBitAlone) {
  entity bare;
  EXPECT_FALSE(entity_has_card_interface(&bare));
  EXPECT_FALSE(entity_has_card_interface(nullptr));
  // Ids 16 and 14 are the neighbours of 15, so a test shifted by one bit fails here.
  for (uint32_t type : {uint32_t{interface_type_card}, uint32_t{interface_type_occupant}, uint32_t{interface_type_towing}}) {
    entity e;
    interface_table_insert(e.interfaces = new entity_interface_table(), new entity_test::test_interface(type));
    EXPECT_EQ(entity_has_card_interface(&e), type == interface_type_card) << type;
  }
}

}  // namespace
