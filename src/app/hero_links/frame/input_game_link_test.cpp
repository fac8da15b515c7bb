#include "app/hero_links/frame/input_game_link.h"

#include <gtest/gtest.h>

#include "hwospc/input/input_game_services.h"
#include "hwospc/input/input_test_support.h"

namespace {

using InputGameLink = input_test;

// The manager's hot-plug step calls this hook each time the pad comes or
// goes; the game's answer must rebind the table, not add to it.
TEST_F(InputGameLink, EachPadRebindLeavesOneBindingPerDeviceInTheTablesSlots) {
  install_input_game_services();
  input_mgr& m = empty_manager();
  m.add_device(new fake_device(0));
  m.add_device(new fake_device(1));
  for (int replug = 0; replug < 3; ++replug) input_game().set_default_control_bindings();
  for (int slot : {1, 11, 25, 26, 34}) EXPECT_EQ(m.control_slots[slot].size(), 2u) << slot;
}

}  // namespace
