#include "interfaces/time/time_interface.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(TimeInterface, JoinsTheListAndLeavesItInOrder) {
  ASSERT_EQ(time_interface_list(), nullptr);
  auto a = std::make_unique<time_interface>();
  auto b = std::make_unique<time_interface>();
  auto c = std::make_unique<time_interface>();
  ASSERT_NE(time_interface_list(), nullptr);
  EXPECT_EQ(*time_interface_list(), (std::vector<time_interface*>{a.get(), b.get(), c.get()}));

  b->leave_global_list();
  EXPECT_EQ(*time_interface_list(), (std::vector<time_interface*>{a.get(), c.get()}));
  // Leaving twice finds nothing the second time.
  b->leave_global_list();
  EXPECT_EQ(time_interface_list()->size(), 2u);

  a.reset();
  EXPECT_EQ(*time_interface_list(), (std::vector<time_interface*>{c.get()}));
  // The last to leave frees the list; the next to join makes a new one.
  c.reset();
  EXPECT_EQ(time_interface_list(), nullptr);
  b->leave_global_list();  // no list: nothing
  EXPECT_EQ(time_interface_list(), nullptr);
  auto d = std::make_unique<time_interface>();
  ASSERT_NE(time_interface_list(), nullptr);
  EXPECT_EQ(*time_interface_list(), (std::vector<time_interface*>{d.get()}));
  d.reset();
  b.reset();
  EXPECT_EQ(time_interface_list(), nullptr);
}

}  // namespace
