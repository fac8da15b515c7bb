/*
 * Walks one scenario through the process-wide list: three vehicles join on two targets, roles
 * change, and members leave until no group remains.
 */
#include "ai/traffic/brain/pursuit_groups.h"

#include <gtest/gtest.h>

namespace {

// Members take the next index of their role in list order; an emptied group
// goes from the process-wide list.
TEST(PursuitGroups, JoinNumberAndLeave) {
  pursuit_member* a = pursuit_group_join(11, 7);
  pursuit_member* b = pursuit_group_join(12, 7);
  pursuit_member* other = pursuit_group_join(13, 8);
  ASSERT_EQ(pursuit_groups().size(), 2u);
  pursuit_group* g = a->group;
  EXPECT_EQ(b->group, g) << "one group a target";
  EXPECT_NE(other->group, g);
  EXPECT_EQ(g->target, 7u);
  EXPECT_EQ(a->index, 0);
  EXPECT_EQ(b->index, 1) << "both unassigned";

  pursuit_member* c = pursuit_group_join(14, 7);
  a->role = pursuit_role_behind;
  c->role = pursuit_role_behind;
  // In list order a, b, c the roles are now 1, 0, 1, so the indices become 0, 0, 1.
  g->renumber();
  EXPECT_EQ(a->index, 0);
  EXPECT_EQ(c->index, 1);
  EXPECT_EQ(b->index, 0) << "alone in role 0";
  EXPECT_EQ(g->count_role(pursuit_role_behind), 2);
  EXPECT_EQ(g->count_role(pursuit_role_inner), 0);

  pursuit_group_leave(a);
  EXPECT_EQ(c->index, 0) << "renumbered on leaving";
  EXPECT_EQ(g->members.size(), 2u);
  g->remove_member(99);  // not a member: nothing
  EXPECT_EQ(g->members.size(), 2u);
  pursuit_group_leave(b);
  pursuit_group_leave(c);
  ASSERT_EQ(pursuit_groups().size(), 1u);
  EXPECT_EQ(pursuit_groups()[0]->target, 8u);
  // The list outlives the test, so the last group has to go too or later tests in the process
  // would see it.
  pursuit_group_leave(other);
  EXPECT_TRUE(pursuit_groups().empty());
  pursuit_group_leave(nullptr);
}

}  // namespace
