/*
 * Checks that init-list nodes run newest first and that nglInit runs the list. The two static
 * nodes append their names to one shared vector, which each test clears before the list runs.
 */
#include "render/ngl/ngl_init_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/ngl/ngl.h"

namespace {

std::vector<std::string> ran;

// Built after the renderer's own registrations only when this file's statics
// come later; the test looks at relative order within each group.
tlInitListFunction first_node([] { ran.push_back("first"); });
// Statics of one file are built top to bottom, so this node is pushed after first_node and runs
// before it.
tlInitListFunction second_node([] { ran.push_back("second"); });

int position_of(const ngl_init_list_node* wanted) {
  int index = 0;
  for (const ngl_init_list_node* n = ngl_init_list_head; n != nullptr; n = n->next, ++index)
    if (n == wanted) return index;
  // No index is negative, so -1 marks a node that is not on the list.
  return -1;
}

TEST(NglInitList, NodesRunHeadFirstThatIsNewestFirst) {
  ran.clear();
  ngl_run_init_list();
  EXPECT_EQ(ran, (std::vector<std::string>{"second", "first"}));

  int empty = position_of(&ngl_empty_shader_registration);
  int fx = position_of(&ngl_fx_shader_registration);
  int morph = position_of(&ngl_morph_geometry_shader_registration);
  ASSERT_GE(empty, 0);
  // Built empty, FX, morph: the newest has the lowest index.
  EXPECT_LT(morph, fx);
  EXPECT_LT(fx, empty);
  EXPECT_STREQ(ngl_fx_shader_registration.name, "nglFXShader");
}

TEST(NglInitList, TheRendererRunsItWhenItStarts) {
  ran.clear();
  nglInit(nullptr);
  // Exactly two entries also shows that the start-up ran the list once, not twice.
  EXPECT_EQ(ran, (std::vector<std::string>{"second", "first"}));
  nglShutdown();
}

}  // namespace
