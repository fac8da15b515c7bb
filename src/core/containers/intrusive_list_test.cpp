/*
 * Exercises unlinking, removal and appending on small lists, checking the links, the ends, the
 * count and the owner after each step. Most nodes come from a hand-linked list of three, so
 * unlinking and removal are tested without relying on append.
 */
#include "core/containers/intrusive_list.h"

#include <gtest/gtest.h>

namespace {

// Three nodes linked in array order and owned by the list beside them. The nodes point into the
// object itself, so a copy would still refer to the original's list and nodes.
struct three {
  intrusive_list list{};
  intrusive_list_node n[3]{};
  three() {
    for (int i = 0; i < 3; ++i) {
      n[i].owner = &list;
      n[i].previous = i > 0 ? &n[i - 1] : nullptr;
      n[i].next = i < 2 ? &n[i + 1] : nullptr;
    }
    list = {&n[0], &n[2], 3};
  }
};

TEST(intrusive_list, UnlinkMendsTheNeighboursAndTheEnds) {
  three t;
  // Asking for the previous node of the middle one gives node 0; its two neighbours now point at
  // each other.
  EXPECT_EQ(intrusive_list_unlink(&t.n[1], true), &t.n[0]);
  EXPECT_EQ(t.n[0].next, &t.n[2]);
  EXPECT_EQ(t.n[2].previous, &t.n[0]);
  EXPECT_EQ(t.list.count, 2u);
  EXPECT_EQ(t.n[1].owner, nullptr);
  EXPECT_EQ(t.n[1].next, nullptr);
  EXPECT_EQ(intrusive_list_unlink(&t.n[0], false), &t.n[2]);  // the head
  EXPECT_EQ(t.list.head, &t.n[2]);
  EXPECT_EQ(t.n[2].previous, nullptr);
  EXPECT_EQ(intrusive_list_unlink(&t.n[2], false), nullptr);  // the last one
  EXPECT_EQ(t.list.head, nullptr);
  EXPECT_EQ(t.list.tail, nullptr);
  EXPECT_EQ(t.list.count, 0u);
  // Without an owner no list is touched, and the cleared links make the answer null.
  EXPECT_EQ(intrusive_list_unlink(&t.n[2], true), nullptr);  // already out: nothing
  EXPECT_EQ(t.list.count, 0u);
}

TEST(intrusive_list, RemoveTakesOnlyANodeOfThatList) {
  three t;
  intrusive_list other{};
  // A refusal must leave the real owner's links and count alone, which the next three checks
  // confirm.
  EXPECT_FALSE(intrusive_list_remove(&other, &t.n[1])) << "a node of another list";
  EXPECT_EQ(t.list.count, 3u);
  EXPECT_EQ(t.n[1].owner, &t.list);
  EXPECT_EQ(t.n[0].next, &t.n[1]);
  EXPECT_FALSE(intrusive_list_remove(&t.list, nullptr));
  ASSERT_TRUE(intrusive_list_remove(&t.list, &t.n[2]));
  EXPECT_EQ(t.list.tail, &t.n[1]);
  EXPECT_EQ(t.list.count, 2u);
  EXPECT_FALSE(intrusive_list_remove(&t.list, &t.n[2])) << "already out";
  EXPECT_EQ(t.list.count, 2u);
}

TEST(intrusive_list, AppendMakesTheNodeTheTail) {
  intrusive_list list{};
  intrusive_list_node a{}, b{};
  intrusive_list_append(&list, &a);
  EXPECT_EQ(list.head, &a);
  EXPECT_EQ(list.tail, &a);
  intrusive_list_append(&list, &b);
  EXPECT_EQ(list.head, &a);
  EXPECT_EQ(list.tail, &b);
  EXPECT_EQ(a.next, &b);
  EXPECT_EQ(b.previous, &a);
  EXPECT_EQ(b.next, nullptr);
  EXPECT_EQ(b.owner, &list);
  EXPECT_EQ(list.count, 2u);
  // Unlinking the head moves the head on to b, the one node left.
  intrusive_list_unlink(&a, false);
  EXPECT_EQ(list.head, &b);
  EXPECT_EQ(list.count, 1u);
}

}  // namespace
