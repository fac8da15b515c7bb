// The record manager's lists: appends at the end, removals from the second
// and third lists at the front, middle and end, the only record, and a record
// that is not in the list.

#include "world/support/record_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/heap.h"

namespace {

// Record i is filled with the byte 0x10 + i, so the second of three holds 0x11 throughout and can
// be told from its neighbours.
std::vector<record_node_32*> add_second(record_manager& m, int n) {
  std::vector<record_node_32*> nodes;
  for (int i = 0; i < n; ++i) {
    uint8_t data[32];
    std::memset(data, 0x10 + i, sizeof(data));
    nodes.push_back(record_manager_add_second(m, data));
  }
  return nodes;
}

// The third list has no append of its own: its records come from the
// effect interfaces; the tests link them as those would.
std::vector<record_node_64*> add_third(record_manager& m, int n) {
  std::vector<record_node_64*> nodes;
  for (int i = 0; i < n; ++i) {
    // Taken from the heap with heap_alloc because removal and clearing give nodes back with
    // heap_free.
    auto* node = static_cast<record_node_64*>(heap_alloc(sizeof(record_node_64)));
    std::memset(node->data, 0x40 + i, sizeof(node->data));
    node->next = nullptr;
    if (m.third.first == nullptr)
      m.third.first = node;
    else
      m.third.last->next = node;
    // The tail and the count are kept up by hand; removal returns false at once for a list whose
    // count is 0.
    m.third.last = node;
    ++m.third.count;
    nodes.push_back(node);
  }
  return nodes;
}

template <class Node>
std::vector<Node*> walk(const record_list<Node>& list) {
  // Stops after 16 nodes, so a link that wrongly loops fails the comparison instead of hanging the
  // test. The lists here hold at most 3.
  std::vector<Node*> out;
  for (Node* at = list.first; at != nullptr && out.size() < 16; at = at->next) out.push_back(at);
  return out;
}

TEST(RecordLists, ANewManagerIsEmptyAndAppendsKeepOrderAndData) {
  record_manager m;
  // The first two lists share a node type and fit one loop; the third has another type and is
  // checked apart.
  for (const auto* list : {&m.first, &m.second}) {
    EXPECT_EQ(list->count, 0u);
    EXPECT_EQ(list->first, nullptr);
    EXPECT_EQ(list->last, nullptr);
  }
  EXPECT_EQ(m.third.count, 0u);
  std::vector<record_node_32*> nodes = add_second(m, 3);
  EXPECT_EQ(m.second.count, 3u);
  EXPECT_EQ(walk(m.second), nodes);
  EXPECT_EQ(m.second.last, nodes[2]);
  EXPECT_EQ(nodes[2]->next, nullptr);
  EXPECT_EQ(nodes[1]->data[0], 0x11);
  EXPECT_EQ(nodes[1]->data[31], 0x11);
  EXPECT_EQ(m.first.count, 0u);  // only the second list grew
  // The manager has no destructor that frees its nodes, so each test clears what it filled.
  record_manager_clear(m);
}

// Which record of a list of `size` goes, and what is left.
struct removal_case {
  // Names the case in a failure's trace; removed and left are indices into the nodes in the order
  // they were appended.
  const char* what;
  int size;
  int removed;
  std::vector<int> left;
};

// Each row takes another path through the relinking: the only record changes both ends, the first
// moves the head, the middle one touches neither end, and the last moves the tail back.
const removal_case removal_cases[] = {
    {"the only record", 1, 0, {}},
    {"the first", 3, 0, {1, 2}},
    {"a middle one", 3, 1, {0, 2}},
    {"the last", 3, 2, {0, 1}},
};

// One body checks both node sizes: fill and remove bring the calls for that size, and the member
// pointer picks the list to inspect.
template <class Node, class Fill, class Remove>
void check_removals(Fill fill, Remove remove, record_list<Node> record_manager::*list) {
  for (const removal_case& row : removal_cases) {
    SCOPED_TRACE(row.what);
    record_manager m;
    std::vector<Node*> nodes = fill(m, row.size);
    EXPECT_TRUE(remove(m, nodes[row.removed]));
    // Built from the pointers saved before the removal. The removed node is already freed, so its
    // index must not appear in left.
    std::vector<Node*> expected;
    for (int i : row.left) expected.push_back(nodes[i]);
    const record_list<Node>& l = m.*list;
    EXPECT_EQ(walk(l), expected);
    EXPECT_EQ(l.count, expected.size());
    EXPECT_EQ(l.first, expected.empty() ? nullptr : expected.front());
    EXPECT_EQ(l.last, expected.empty() ? nullptr : expected.back());
    if (!expected.empty()) {
      EXPECT_EQ(l.last->next, nullptr);
    }
    record_manager_clear(m);
  }
}

TEST(RecordLists, RemovalsFromTheSecondListRelinkFirstLastAndThePrevious) {
  // The lambda picks the two-argument overload, since the bare overloaded name could not be
  // deduced as a template argument.
  check_removals<record_node_32>(add_second,
                                 [](record_manager& m, record_node_32* n) { return record_manager_remove_second(m, n); },
                                 &record_manager::second);
}

TEST(RecordLists, RemovalsFromTheThirdListStepOverItsLargerRecords) {
  check_removals<record_node_64>(add_third,
                                 [](record_manager& m, record_node_64* n) { return record_manager_remove_third(m, n); },
                                 &record_manager::third);
}

TEST(RecordLists, ARecordNotInTheListOrAnEmptyListChangesNothing) {
  record_manager m;
  record_manager other;
  // A real node, but owned by the other manager, so a wrong removal would show in that list too.
  record_node_32* stranger = add_second(other, 1)[0];
  EXPECT_FALSE(record_manager_remove_second(m, stranger));  // empty list
  std::vector<record_node_32*> nodes = add_second(m, 2);
  EXPECT_FALSE(record_manager_remove_second(m, stranger));
  EXPECT_FALSE(record_manager_remove_second(m, nullptr));
  EXPECT_EQ(walk(m.second), nodes);
  EXPECT_EQ(m.second.count, 2u);
  EXPECT_EQ(m.second.last, nodes[1]);
  EXPECT_EQ(other.second.count, 1u);
  // A record of the second list is not found in the third.
  EXPECT_FALSE(record_manager_remove_third(m, reinterpret_cast<record_node_64*>(nodes[0])));
  // The third list is empty, so the call above returned before it compared the recast pointer with
  // anything.
  EXPECT_EQ(m.second.count, 2u);
  record_manager_clear(m);
  record_manager_clear(other);
}

TEST(RecordLists, TheProcessWideManagerServesTheOneArgumentRemovals) {
  record_manager& m = the_record_manager();
  // This manager outlives the test, so it is cleared before use and again at the end.
  record_manager_clear(m);
  std::vector<record_node_32*> nodes = add_second(m, 2);
  // Removing the second of two records must make the first one the tail and end its link.
  EXPECT_TRUE(record_manager_remove_second(nodes[1]));
  EXPECT_EQ(m.second.last, nodes[0]);
  EXPECT_EQ(nodes[0]->next, nullptr);
  record_node_64* third = add_third(m, 1)[0];
  EXPECT_TRUE(record_manager_remove_third(third));
  EXPECT_EQ(m.third.count, 0u);
  record_manager_clear(m);
}

}  // namespace
