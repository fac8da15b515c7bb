/*
 * Links static entries whose functions log their names, then checks the order in which the walk
 * runs them and that an empty list is harmless.
 */
#include "render/ngl/device/ngl_init_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> ran;

// Captureless lambdas convert to the plain function pointer the constructor takes.
constinit tlInitListFunction first_entry([] { ran.push_back("first"); });
constinit tlInitListFunction second_entry([] { ran.push_back("second"); });
constinit tlInitListFunction third_entry([] { ran.push_back("third"); });
constinit tlInitListFunction empty_entry(nullptr);

// Walks a list of the test's own and puts the renderer's back.
struct init_list_test : ::testing::Test {
  tlInitList* saved = nullptr;
  void SetUp() override {
    saved = ngl_init_list_head;
    // The first entry linked then gets a null next, which ends the walk before any of the
    // renderer's entries.
    ngl_init_list_head = nullptr;
    ran.clear();
  }
  void TearDown() override { ngl_init_list_head = saved; }
};

TEST_F(init_list_test, TheEntryLinkedLastRunsFirst) {
  first_entry.link();
  second_entry.link();
  empty_entry.link();  // no function: nothing runs, the walk goes on
  third_entry.link();
  EXPECT_EQ(ngl_init_list_head, &third_entry);
  EXPECT_EQ(third_entry.next, &empty_entry);
  ngl_run_init_list();
  // The walk goes third, empty, second, first; the empty entry logs nothing.
  EXPECT_EQ(ran, (std::vector<std::string>{"third", "second", "first"}));
}

TEST_F(init_list_test, AnEmptyListRunsNothing) {
  ngl_run_init_list();
  EXPECT_TRUE(ran.empty());
}

}  // namespace
