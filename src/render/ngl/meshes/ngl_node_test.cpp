#include "render/ngl/meshes/ngl_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"

namespace {

struct ngl_node_test : ::testing::Test {
  void SetUp() override { ngl_reset_frame(); }
  void TearDown() override { ngl_reset_frame(); }
};

// A node that answers the pair it was made with.
class keyed_node : public nglRenderNode {
 public:
  explicit keyed_node(nglSortInfo info) : info_(info) {}
  void get_sort_key(nglSortInfo* out) override { *out = info_; }

 private:
  nglSortInfo info_;
};

int runs = 0;
void run(void* data) { runs += static_cast<int>(reinterpret_cast<intptr_t>(data)); }

TEST_F(ngl_node_test, the_generic_add_places_a_node_by_its_list_and_keeps_its_key) {
  nglScene* s = nglListBeginScene(0);
  keyed_node opaque_a({0, 5}), opaque_b({2, 6}), clear({1, 0x3F800000u});
  nglListAddNode(&opaque_a);
  nglListAddNode(&opaque_b);
  nglListAddNode(&clear);
  EXPECT_EQ(s->opaque.count, 2u);
  EXPECT_EQ(s->opaque.head, &opaque_b);  // pushed at the head
  EXPECT_EQ(opaque_b.next, &opaque_a);
  EXPECT_EQ(opaque_a.key, 5u);
  EXPECT_EQ(s->transparent.count, 1u);
  EXPECT_FLOAT_EQ(ngl_key_float(clear.key), 1.0f);
  // A second list-1 node goes in front of the first; list numbers past 1
  // (2, 3, anything) mean the opaque list, never another of the scene's.
  keyed_node nearer({1, 0x3F000000u}), odd({7, 8}), max({0xFFFFFFFFu, 9});
  nglListAddNode(&nearer);
  nglListAddNode(&odd);
  nglListAddNode(&max);
  EXPECT_EQ(s->transparent.count, 2u);
  EXPECT_EQ(s->transparent.head, &nearer);
  EXPECT_EQ(nearer.next, &clear);
  EXPECT_EQ(s->opaque.count, 4u);
  EXPECT_EQ(s->opaque.head, &max);
  EXPECT_EQ(max.next, &odd);
  EXPECT_EQ(max.key, 9u);
  for (const ngl_node_list* other : {&s->late_opaque, &s->late_transparent, &s->refract, &s->highlight})
    EXPECT_EQ(other->count, 0u);

  // With no current scene nothing is added.
  nglSetCurrentScene(nullptr);
  keyed_node lost({1, 1});
  nglListAddNode(&lost);
  EXPECT_EQ(s->transparent.count, 2u);
}

TEST_F(ngl_node_test, a_callback_node_runs_its_function_and_describes_itself) {
  nglScene* s = nglListBeginScene(0);
  nglListAddCallback(run, reinterpret_cast<void*>(3), nglSortInfo{1, 9});
  nglListAddCallback(run, reinterpret_cast<void*>(4), nglSortInfo{0, 2});
  ASSERT_EQ(s->transparent.count, 1u);
  ASSERT_EQ(s->opaque.count, 1u);
  EXPECT_EQ(s->dirty, 0);  // the add brings the derived data up to date
  // ... as the renderer's own step: the frame's record holds only what was asked.
  const std::vector<std::string> asked = {"nglListBeginScene[NGL Root](0)", "nglListAddCallback[NGL Scene](1 0x9)",
                                          "nglListAddCallback[NGL Scene](0 0x2)"};
  EXPECT_EQ(ngl_call_names(ngl_current_frame()), asked);
  nglRenderNode* node = s->transparent.head;
  EXPECT_EQ(node->key, 9u);
  char text[32];
  EXPECT_EQ(node->describe(text, sizeof text), 11);
  EXPECT_EQ(std::string(text), "CustomNode\t");
  runs = 0;
  node->render();
  s->opaque.head->render();
  EXPECT_EQ(runs, 7);
  nglSortInfo info{};
  node->get_sort_key(&info);
  EXPECT_EQ(info.list, 1u);
  EXPECT_EQ(info.key, 9u);
}

}  // namespace
