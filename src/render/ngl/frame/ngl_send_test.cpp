/*
 * Checks how a frame's node lists are sorted and sent to the device. Test nodes and scene
 * callbacks append a line to one shared log as they run, each with the markers open at that
 * moment, so comparing the log with an expected list proves both order and nesting. The first
 * tests sort lists or draw them directly and need no device. The later ones build scenes, call
 * nglPresent and then read back what the Direct3D control layer recorded. Both fixtures reset the
 * log and the frame, because that state is global and outlives a test.
 */
#include "render/ngl/frame/ngl_send.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "d3dx/d3dx_control.h"
#include "fixtures/support/debug_capture.h"
#include "render/ngl/ngl.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_node.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

// What the send did, in order, each with the performance markers open at
// the time: "main/Opaque List: a".
std::vector<std::string>& events() {
  // One vector for the whole run, built on first use. It keeps its lines from test to test until
  // someone clears it, which SetUp does.
  static std::vector<std::string> log;
  return log;
}

// Joins the open markers from the outermost inwards. With "ngliListSend", "NGL Root", "outer" and
// "Opaque List" open the result is "outer/Opaque List"; with only the frame's own two open it is
// empty.
std::string open_markers() {
  std::string path;
  for (const std::string& name : d3d9_control_open_events()) {
    // The frame's own markers are outside what these tests look at.
    if (name == "ngliListSend" || name == "NGL Root") continue;
    if (!path.empty()) path += '/';
    path += name;
  }
  return path;
}

void note(const std::string& what) { events().push_back(open_markers() + ": " + what); }

// A node that notes its drawing; in the frame arena like every node.
class test_node : public nglRenderNode {
 public:
  // Only the pointer is kept, so the label has to outlive the node; the tests pass string
  // literals.
  explicit test_node(const char* label) : label_(label) {}
  void render() override {
    note(label_);
    ++draws;
  }
  const char* label() const { return label_; }
  // Shared by all test nodes, so a test that counts draws has to start from zero.
  static int draws;

 private:
  const char* label_;
};
int test_node::draws = 0;

// Builds the node in place in arena memory, so nobody may delete it. Returns null when the arena
// has no room left. A node must be made in the frame that draws it.
test_node* make_node(const char* label, uint32_t key) {
  void* at = render_list_alloc(sizeof(test_node), 4);
  if (at == nullptr) return nullptr;
  auto* node = new (at) test_node(label);
  node->key = key;
  return node;
}

void push(ngl_node_list& list, const char* label, uint32_t key = 0) { ngl_node_list_push(list, make_node(label, key)); }

// Labels of a list from its head.
std::vector<std::string> labels(const ngl_node_list& list) {
  std::vector<std::string> out;
  // The cast is unchecked: only lists filled through push, which holds nothing but test_node, may
  // be passed here.
  for (nglRenderNode* n = list.head; n != nullptr; n = n->next) out.push_back(static_cast<test_node*>(n)->label());
  return out;
}

void callback_note(void* data) { note(static_cast<const char*>(data)); }

// Fills all five callback slots with the same function, told apart by their data pointer. The
// const_cast is needed because the data is a plain void*; callback_note only reads through it.
void set_all_callbacks(nglScene* scene, const char* const labels[5]) {
  for (int slot = 0; slot < 5; ++slot) scene->callbacks[slot] = {callback_note, const_cast<char*>(labels[slot])};
}

struct ngl_send_test : ::testing::Test {
  void SetUp() override {
    events().clear();
    test_node::draws = 0;
    ngl_reset_frame();
    ngliListInit();
  }
  void TearDown() override {
    // The window test leaves a narrow range behind. The full range is set again before the frame
    // start that follows, the same order that test uses after each change of the window.
    nglSetDrawWindow(0, 100000);
    ngliListInit();
    ngl_reset_frame();
  }
};

TEST_F(ngl_send_test, present_interval_is_recorded_and_a_repeated_request_changes_nothing) {
  // The call returns the mode requested before it. The first result is kept to restore the setting
  // at the end, and the second request for 4 must therefore answer 4.
  int before = nglSetPresentInterval(4);
  EXPECT_EQ(ngl_present_interval(), D3DPRESENT_INTERVAL_TWO);
  EXPECT_EQ(nglSetPresentInterval(4), 4);
  EXPECT_EQ(ngl_present_mode_requested(), 4);
  struct row {
    int mode;
    uint32_t interval;
  };
  // Modes 1 and 3 both give an interval of one, 2 and 4 two, 5 and 6 three. Numbers beyond these,
  // here 7 and 40, fall back to one, and only 0 presents immediately.
  for (row r : {row{0, D3DPRESENT_INTERVAL_IMMEDIATE}, row{1, D3DPRESENT_INTERVAL_ONE}, row{3, D3DPRESENT_INTERVAL_ONE},
                row{2, D3DPRESENT_INTERVAL_TWO}, row{5, D3DPRESENT_INTERVAL_THREE}, row{6, D3DPRESENT_INTERVAL_THREE},
                row{7, D3DPRESENT_INTERVAL_ONE}, row{40, D3DPRESENT_INTERVAL_ONE}}) {
    nglSetPresentInterval(r.mode);
    EXPECT_EQ(ngl_present_interval(), r.interval) << r.mode;
  }
  // A negative earlier value is no mode that could be requested again, so mode 1 takes its place.
  nglSetPresentInterval(before < 0 ? 1 : before);
}

// Translucent nodes go from the largest depth to the smallest, and ties keep the order of adding.
// The list itself starts as f, e, d, c, b, a, so the sort has to turn equal keys round: 9 gives b,
// f; 5 gives a, c, e; 1 gives d.
TEST_F(ngl_send_test, equal_translucent_depths_draw_in_the_order_they_were_added) {
  nglScene* root = nglGetRootScene();
  const float depths[] = {5.0f, 9.0f, 5.0f, 1.0f, 5.0f, 9.0f};
  const char* names[] = {"a", "b", "c", "d", "e", "f"};
  // The node's key is an unsigned integer, so a depth has to pass through ngl_float_key before it
  // is stored.
  for (int i = 0; i < 6; ++i) push(root->transparent, names[i], ngl_float_key(depths[i]));
  // Pushed at the head, so the list starts in reverse order.
  for (uint32_t key : {30u, 10u, 20u, 10u}) push(root->opaque, "o", key);
  nglRenderSort(root);
  EXPECT_EQ(labels(root->transparent), (std::vector<std::string>{"b", "f", "a", "c", "e", "d"}));
  EXPECT_EQ(root->transparent.count, 6u);
  std::vector<uint32_t> keys;
  for (nglRenderNode* n = root->opaque.head; n != nullptr; n = n->next) keys.push_back(n->key);
  EXPECT_EQ(keys, (std::vector<uint32_t>{10, 10, 20, 30}));
  // The sort's arrays went back to the arena.
  uint32_t used = render_list_used();
  nglRenderSort(root);
  EXPECT_EQ(render_list_used(), used);
}

TEST_F(ngl_send_test, every_list_but_the_shader_list_is_sorted_children_first) {
  nglScene* root = nglGetRootScene();
  // Opened and closed at once: the child stays in the root's tree, and the single sort of the root
  // below has to reach its lists as well.
  nglScene* child = nglListBeginScene(0);
  nglListEndScene();
  ASSERT_NE(child, nullptr);
  for (nglScene* scene : {root, child}) {
    // Pushed at the head, the keys 1, 3, 2 stand in each list as 2, 3, 1. That is neither
    // ascending nor descending, so a list that was skipped shows up in either comparison.
    for (uint32_t key : {1u, 3u, 2u}) {
      push(scene->opaque, "k", key);
      push(scene->late_opaque, "k", key);
      push(scene->highlight, "k", key);
      push(scene->shader, "k", key);
      push(scene->refract, "k", ngl_float_key(static_cast<float>(key)));
      push(scene->late_transparent, "k", ngl_float_key(static_cast<float>(key)));
    }
  }
  nglRenderSort(root);
  // The refract and late transparent lists hold float keys and have to be decoded before
  // comparing; the other lists hold plain integers.
  auto keys = [](const ngl_node_list& list, bool as_float) {
    std::vector<float> out;
    for (nglRenderNode* n = list.head; n != nullptr; n = n->next)
      out.push_back(as_float ? ngl_key_float(n->key) : static_cast<float>(n->key));
    return out;
  };
  for (nglScene* scene : {root, child}) {
    EXPECT_EQ(keys(scene->opaque, false), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(keys(scene->late_opaque, false), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(keys(scene->highlight, false), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(keys(scene->refract, true), (std::vector<float>{3, 2, 1}));
    EXPECT_EQ(keys(scene->late_transparent, true), (std::vector<float>{3, 2, 1}));
    // Most recently added first, as added.
    EXPECT_EQ(keys(scene->shader, false), (std::vector<float>{2, 3, 1}));
  }
}

TEST_F(ngl_send_test, a_list_the_arena_cannot_sort_keeps_its_order) {
  nglScene* root = nglGetRootScene();
  // The nodes have to be made before the arena is filled, since they are allocated from it too.
  for (uint32_t key : {3u, 1u, 2u}) push(root->opaque, "k", key);
  // Fill the arena to the last few bytes.
  for (uint32_t chunk = 1u << 20; chunk >= 4; chunk /= 2)
    while (render_list_alloc(chunk, 4) != nullptr) {
    }
  uint32_t used = render_list_used();
  debug_capture capture;
  nglRenderSort(root);
  EXPECT_TRUE(capture.contains("Render list allocation overflow."));
  std::vector<uint32_t> keys;
  for (nglRenderNode* n = root->opaque.head; n != nullptr; n = n->next) keys.push_back(n->key);
  // Simply the head-first order of pushing 3, 1, 2. The failed sort must neither lose nodes nor
  // leave the list half reordered.
  EXPECT_EQ(keys, (std::vector<uint32_t>{2, 1, 3}));
  EXPECT_EQ(render_list_used(), used);
}

// Both ends of the window are inclusive. The range 3 to 5 draws three of ten nodes, 0 to 100000
// draws 100001 of 100005, and 8 to 100 draws none of five.
TEST_F(ngl_send_test, the_drawing_window_skips_below_the_first_node_and_stops_after_the_last) {
  struct row {
    int32_t first, last;
    uint32_t nodes;
    int drawn;
  };
  for (row r : {row{0, 100000, 100005, 100001}, row{0, 100000, 40, 40}, row{3, 5, 10, 3}, row{8, 100, 5, 0}}) {
    nglSetDrawWindow(r.first, r.last);
    ngliListInit();
    nglListSend();  // node number back to 0
    // The send leaves no scene current, so a new frame is started before the list is built and
    // drawn.
    ngliListInit();
    // A list outside any scene, handed straight to ngliRenderList, so the window is tested without
    // sending a scene tree.
    ngl_node_list list = {nullptr, 0};
    for (uint32_t i = 0; i < r.nodes; ++i) ngl_node_list_push(list, make_node("n", i));
    test_node::draws = 0;
    ngliRenderList(list.head, "Opaque List");
    EXPECT_EQ(test_node::draws, r.drawn) << r.first << ".." << r.last << " of " << r.nodes;
  }
}

// A node that draws the nodes after it while their key matches its own, as
// material shaders batch, and leaves the cursor on the last it drew.
class batching_node : public nglRenderNode {
 public:
  void render() override {
    std::string batch = std::to_string(key);
    // While a node renders, the shared cursor stands on that node, so its next pointer is the
    // first candidate for the batch.
    nglRenderNode* n = nglListCursor()->next;
    while (n != nullptr && n->key == key) {
      // The cursor has to move with every node taken into the batch. Left behind, it would make
      // ngliRenderList draw the same followers again one by one.
      nglListCursorNext();
      batch += "+" + std::to_string(n->key);
      n = n->next;
    }
    note(batch);
  }
};

TEST_F(ngl_send_test, a_node_that_draws_its_followers_moves_the_shared_cursor_past_them) {
  ngl_node_list list = {nullptr, 0};
  // Pushed at the head, so the list reads 1, 1, 2, 2, 2, 3. The first node takes one follower, the
  // third takes two and the last finds none, which gives three notes for six nodes.
  for (uint32_t key : {3u, 2u, 2u, 2u, 1u, 1u}) {
    auto* node = new (render_list_alloc(sizeof(batching_node), 4)) batching_node;
    node->key = key;
    ngl_node_list_push(list, node);
  }
  // Sending first puts the node number back to 0, so the number checked at the end counts this
  // list alone.
  nglListSend();
  ngliListInit();
  ngliRenderList(list.head, "Opaque List");
  EXPECT_EQ(events(), (std::vector<std::string>{"Opaque List: 1+1", "Opaque List: 2+2+2", "Opaque List: 3"}));
  // Three render calls cover six nodes, and all six are counted: nodes passed by moving the cursor
  // advance the number too.
  EXPECT_EQ(ngl_node_number(), 6);
}

TEST_F(ngl_send_test, no_scene_is_current_between_the_send_and_the_next_frame) {
  nglListBeginScene(0);
  nglListEndScene();
  nglListSend();
  EXPECT_EQ(nglGetCurrentScene(), nullptr);
  ngliListInit();
  ASSERT_NE(nglGetCurrentScene(), nullptr);
  EXPECT_EQ(nglGetCurrentScene(), nglGetRootScene());
  EXPECT_STREQ(nglGetRootScene()->name, "NGL Root");
}

TEST_F(ngl_send_test, scenes_left_open_are_reported_and_the_frame_still_goes_out) {
  // Left open on purpose. Both nglPresent and the nglListSend inside it have to report it, and the
  // next frame must still start with the root current.
  nglListBeginScene(0);
  debug_capture capture;
  nglPresent();
  EXPECT_TRUE(capture.contains("nglPresent called while one or more scenes were still active"));
  EXPECT_TRUE(capture.contains("nglListSend called while one or more scenes were still active"));
  EXPECT_EQ(nglGetCurrentScene(), nglGetRootScene());
}

// ---- with the device ----

struct ngl_send_device_test : ngl_send_test {
  void SetUp() override {
    // The renderer has to be up before the base fixture resets the frame. When no device can be
    // had the test body is skipped, though GoogleTest still runs TearDown.
    if (!nglSetWindowAndInit(nullptr)) GTEST_SKIP() << "no device";
    ngl_send_test::SetUp();
  }
  void TearDown() override {
    // The frame is reset while the renderer still exists; the shutdown comes last.
    ngl_send_test::TearDown();
    nglShutdown();
  }
  // A scene with its own 64 × 32 target.
  nglScene* target_scene(const char* name) {
    // The scene is returned still open and current, so callers can fill it or nest others in it,
    // and each caller must close it with nglListEndScene.
    nglScene* scene = nglListBeginScene(0);
    nglSetSceneName(name);
    nglTexture* target = nglCreateTexture(ngl_texture_render_target, D3DFMT_A8R8G8B8, 64, 32, 1, 1);
    targets.push_back(target);
    nglSetSceneColorTarget(target);
    return scene;
  }
  // The scenes refer to these textures until the frame has gone out, so they are released only
  // after nglPresent. The vector frees nothing by itself; each test has to call release_targets.
  std::vector<nglTexture*> targets;
  void release_targets() {
    for (nglTexture* t : targets) nglDestroyTexture(t);
    targets.clear();
  }
};

// Callback 0 runs before the children, callback 1 after them. Then come the shader and opaque
// lists, callback 2, the transparent and highlight lists, and callbacks 3 and 4. Inner goes out
// before group, in the order they were begun.
TEST_F(ngl_send_device_test, the_tree_goes_out_depth_first_with_its_callbacks_lists_and_markers) {
  static const char* const outer_cb[5] = {"outer cb0", "outer cb1", "outer cb2", "outer cb3", "outer cb4"};
  static const char* const inner_cb[5] = {"inner cb0", "inner cb1", "inner cb2", "inner cb3", "inner cb4"};
  static const char* const group_cb[5] = {"group cb0", "group cb1", "group cb2", "group cb3", "group cb4"};
  nglScene* outer = target_scene("outer");
  set_all_callbacks(outer, outer_cb);
  push(outer->opaque, "outer opaque");
  push(outer->transparent, "outer transparent");
  push(outer->shader, "outer shader");
  push(outer->highlight, "outer highlight");
  nglScene* inner = target_scene("inner");
  set_all_callbacks(inner, inner_cb);
  push(inner->opaque, "inner opaque");
  nglListEndScene();
  // A scene without targets only groups its children.
  nglScene* group = nglListBeginScene(0);
  nglSetSceneName("group");
  // With both targets null only callback 0 of the group runs. Its opaque node and callbacks 1 to 4
  // must be missing from the log.
  nglSetSceneColorTarget(nullptr);
  nglSetSceneDepthTarget(nullptr);
  set_all_callbacks(group, group_cb);
  push(group->opaque, "group opaque");
  nglListEndScene();
  nglListEndScene();

  nglPresent();
  const std::vector<std::string> expected = {
      "outer: outer cb0",
      "outer/inner: inner cb0",
      "outer/inner: inner cb1",
      "outer/inner/Opaque List: inner opaque",
      "outer/inner: inner cb2",
      "outer/inner: inner cb3",
      "outer/inner: inner cb4",
      "outer/group: group cb0",
      "outer: outer cb1",
      "outer/Shader List: outer shader",
      "outer/Opaque List: outer opaque",
      "outer: outer cb2",
      "outer/Transparent List: outer transparent",
      "outer/Highlight List: outer highlight",
      "outer: outer cb3",
      "outer: outer cb4",
  };
  EXPECT_EQ(events(), expected);
  EXPECT_TRUE(d3d9_control_open_events().empty());
  // Five nodes were drawn, yet the statistic says 3, so it must not be read as the number of all
  // nodes drawn.
  EXPECT_EQ(ngl_previous_statistics().nodes, 3u);
  release_targets();
}

TEST_F(ngl_send_device_test, a_scene_with_refraction_leaves_its_highlights_to_the_post_process) {
  nglScene* scene = target_scene("refracting");
  push(scene->highlight, "highlight");
  push(scene->refract, "refract");
  nglListEndScene();
  // The counterpart: the same highlight node without a refract node beside it, which the send does
  // draw. Nothing from the refracting scene may appear in the log.
  nglScene* plain = target_scene("plain");
  push(plain->highlight, "highlight");
  nglListEndScene();
  nglPresent();
  EXPECT_EQ(events(), (std::vector<std::string>{"plain/Highlight List: highlight"}));
  release_targets();
}

// What the device holds when callback 1 runs (after the scene's set-up).
struct set_up_seen {
  DWORD scissor_test;
  RECT scissor;
  D3DVIEWPORT9 viewport;
};
// Reads the live device state during the send. The struct belongs to the caller and has to stay
// alive until nglPresent returns.
void read_set_up(void* data) {
  auto* seen = static_cast<set_up_seen*>(data);
  nglDevice->GetRenderState(D3DRS_SCISSORTESTENABLE, &seen->scissor_test);
  nglDevice->GetScissorRect(&seen->scissor);
  nglDevice->GetViewport(&seen->viewport);
}

TEST_F(ngl_send_device_test, the_viewport_is_the_whole_target_and_the_scissor_rounds_its_edges) {
  struct row {
    float x0, y0, x1, y1;
    DWORD test;
    RECT rect;
  };
  // Scissor edges run from -1 to 1 across the target, so x -0.5 becomes 0.25 × 1280 = 320 and y
  // -0.25 becomes 0.375 × 720 = 270. A scissor over the whole target leaves the scissor test
  // switched off.
  for (row r : {row{-1, -1, 1, 1, 0, {}}, row{-1, -1, 0, 1, 1, {0, 0, 640, 720}},
                row{-0.5f, -0.25f, 0.5f, 0.25f, 1, {320, 270, 960, 450}}}) {
    nglScene* scene = nglListBeginScene(0);
    nglTexture* target = nglCreateTexture(ngl_texture_render_target, D3DFMT_A8R8G8B8, 1280, 720, 1, 1);
    targets.push_back(target);
    nglSetSceneColorTarget(target);
    nglSetSceneViewport(-0.5f, -0.5f, 0.5f, 0.5f);  // the device viewport stays the whole target
    nglSetSceneScissor(r.x0, r.y0, r.x1, r.y1);
    set_up_seen seen{};
    scene->callbacks[1] = {read_set_up, &seen};
    nglListEndScene();
    nglPresent();
    EXPECT_EQ(seen.scissor_test, r.test) << r.x1;
    // With the test off the device ignores the rectangle, so there is nothing to compare.
    if (r.test != 0) {
      EXPECT_EQ(seen.scissor.left, r.rect.left);
      EXPECT_EQ(seen.scissor.top, r.rect.top);
      EXPECT_EQ(seen.scissor.right, r.rect.right);
      EXPECT_EQ(seen.scissor.bottom, r.rect.bottom);
    }
    EXPECT_EQ(seen.viewport.X, 0u);
    EXPECT_EQ(seen.viewport.Y, 0u);
    EXPECT_EQ(seen.viewport.Width, 1280u);
    EXPECT_EQ(seen.viewport.Height, 720u);
    release_targets();
  }
}

TEST_F(ngl_send_device_test, each_present_reaches_the_device_once_with_balanced_markers) {
  // Both counters run on from whatever came before, so only their growth is compared.
  uint32_t presents = d3d9_control_presents();
  uint32_t counter = ngl_present_counter();
  nglPresent();
  nglPresent();
  EXPECT_EQ(d3d9_control_presents(), presents + 2);
  EXPECT_EQ(ngl_present_counter(), counter + 2);
  // The present is the send's last step, so only the send's own marker is
  // open at the device's Present; nothing is open once nglPresent returns.
  EXPECT_EQ(d3d9_control_last_frame().open_events_at_present, 1);
  EXPECT_TRUE(d3d9_control_open_events().empty());
  EXPECT_EQ(nglGetCurrentScene(), nglGetRootScene());
}

// Draws of the last presented frame.
size_t frame_draws() { return d3d9_control_last_frame().draws.size(); }

TEST_F(ngl_send_device_test, a_target_with_mip_levels_gets_its_chain_rebuilt_after_the_scene) {
  struct row {
    uint32_t levels;
    size_t more_draws;
  };
  nglPresent();
  const size_t plain = frame_draws();
  // A single level has no chain to rebuild. Three levels need two more draws, one for level 1 and
  // one for level 2.
  for (row r : {row{1, 0}, row{3, 2}}) {
    nglListBeginScene(0);
    nglTexture* target = nglCreateTexture(ngl_texture_render_target, D3DFMT_A8R8G8B8, 64, 64, 1, r.levels);
    ASSERT_NE(target, nullptr);
    targets.push_back(target);
    nglSetSceneColorTarget(target);
    nglListEndScene();
    nglPresent();
    // One strip per level from level 1 on.
    EXPECT_EQ(frame_draws(), plain + r.more_draws) << r.levels;
    release_targets();
  }
}

TEST_F(ngl_send_device_test, the_depth_copy_follows_the_opaque_list_only_where_a_readable_depth_exists) {
  for (bool readable : {false, true}) {
    // The fixture has already started the renderer. It is shut down and started again so that it
    // chooses its depth buffer from the formats set here.
    nglShutdown();
    d3d9_control_set_depth_formats(readable ? std::vector<D3DFORMAT>{D3DFMT_INTZ} : std::vector<D3DFORMAT>{});
    ASSERT_TRUE(nglSetWindowAndInit(nullptr));
    ngliListInit();
    nglPresent();
    const size_t plain = frame_draws();
    nglScene* scene = nglListBeginScene(0);
    nglSetSceneTargetFlagsB(false, false, true);
    static const char* const labels[5] = {"cb0", "cb1", "cb2", "cb3", "cb4"};
    set_all_callbacks(scene, labels);
    push(scene->opaque, "opaque");
    nglListEndScene();
    // Cleared so that the positions below count from this present: 0 and 1 are callbacks 0 and 1,
    // 2 is the opaque node and 3 is callback 2.
    events().clear();
    nglPresent();
    EXPECT_EQ(frame_draws(), plain + (readable ? 1 : 0)) << readable;
    if (readable) {
      // The copy's draw lands in the R32F texture, between the opaque list
      // and callback 2.
      ASSERT_NE(nglGetDepthCopyTexture(), nullptr);
      EXPECT_EQ(events()[2], "NGL Scene/Opaque List: opaque");
      EXPECT_EQ(events()[3], "NGL Scene: cb2");
    }
  }
  // The list is global to the control layer, so the readable format is taken out again for the
  // tests that follow.
  d3d9_control_set_depth_formats({});
}

TEST_F(ngl_send_device_test, a_screenshot_asked_for_is_taken_at_the_end_of_the_next_frames_send) {
  d3dx_control_clear();
  // The failed save is still recorded by name, so the request can be checked without a file being
  // left on disk.
  d3dx_control_fail_next_save(D3DERR_INVALIDCALL);  // asked for and answered, nothing written
  ngl_request_screenshot();
  nglPresent();  // the request is taken over by the next frame's start
  EXPECT_TRUE(d3dx_control_saved_files().empty());
  nglPresent();
  std::vector<d3dx_saved_file> saved = d3dx_control_saved_files();
  ASSERT_EQ(saved.size(), 1u);
  // Searching backwards from position 0 can match only at the very start, so this tests the
  // prefix.
  EXPECT_EQ(saved[0].name.rfind("screenshot", 0), 0u) << saved[0].name;
  EXPECT_NE(saved[0].name.find(".png"), std::string::npos);
  // The request is used up by one screenshot; a further frame must not take another.
  nglPresent();
  EXPECT_EQ(d3dx_control_saved_files().size(), 1u);
  d3dx_control_clear();
}

TEST_F(ngl_send_device_test, depth_bias_is_set_for_the_scene_and_put_back_after_its_transparent_list) {
  nglScene* scene = target_scene("biased");
  scene->depth_bias_enabled = 1;
  scene->depth_bias = 0.25f;
  scene->slope_depth_bias = 2.0f;
  struct seen_bias {
    DWORD slope, bias;
  };
  // Static because the callbacks are plain function pointers: a lambda converts to one only if it
  // captures nothing, and statics can be used without capture.
  static seen_bias during, after;
  // Callback 2 runs between the opaque and the transparent list, while the bias must still be in
  // force. Callback 3 runs after the transparent list, when it must be gone.
  scene->callbacks[2] = {[](void*) {
                           nglDevice->GetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, &during.slope);
                           nglDevice->GetRenderState(D3DRS_DEPTHBIAS, &during.bias);
                         },
                         nullptr};
  scene->callbacks[3] = {[](void*) {
                           nglDevice->GetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, &after.slope);
                           nglDevice->GetRenderState(D3DRS_DEPTHBIAS, &after.bias);
                         },
                         nullptr};
  nglListEndScene();
  nglPresent();
  // Direct3D 9 passes these float states as the bits of a DWORD, so they are compared with the
  // float's bit pattern. The zeros below are the bits of 0.0f.
  EXPECT_EQ(during.slope, ngl_float_key(2.0f));
  EXPECT_EQ(during.bias, ngl_float_key(0.25f));
  EXPECT_EQ(after.slope, 0u);
  EXPECT_EQ(after.bias, 0u);
  release_targets();
}

TEST_F(ngl_send_device_test, a_new_scene_draws_into_the_device_frame_buffers_by_default) {
  ASSERT_NE(nglGetBackBuffer(), nullptr);
  nglScene* scene = nglListBeginScene(0);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->colour_target, nglGetBackBuffer());
  EXPECT_EQ(scene->result_texture, nglGetBackBuffer());
  EXPECT_EQ(scene->depth_target, nglGetMainDepthBuffer());
  EXPECT_NE(scene->depth_target, nullptr);
  nglListEndScene();
}

TEST_F(ngl_send_device_test, the_root_clears_the_back_buffer_with_its_packed_clear_colour) {
  // No scene has been opened, so flags and colour apply to the root.
  nglSetClearFlags(ngl_clear_target | ngl_clear_depth);
  nglSetClearColor(1.0f, 0.5f, 0.25f, 1.0f);
  nglPresent();
  nglTexture* back = nglGetBackBuffer();
  ASSERT_NE(back, nullptr);
  std::vector<uint32_t> pixels = d3d9_control_read_texture(static_cast<IDirect3DTexture9*>(back->d3d_texture), 0);
  ASSERT_FALSE(pixels.empty());
  // Each channel × 255, truncated: 255, 127, 63.
  EXPECT_EQ(pixels.front(), 0xFFFF7F3Fu);
  // The first and last pixel are opposite corners, so together they show that the clear covered
  // more than one end of the target.
  EXPECT_EQ(pixels.back(), 0xFFFF7F3Fu);
  // The present's copy put it on the device's back buffer too.
  ASSERT_FALSE(d3d9_control_presented().empty());
  const d3d9_presented_frame& shown = d3d9_control_presented().back();
  ASSERT_EQ(shown.pixels.size(), pixels.size());
  EXPECT_EQ(shown.pixels[shown.pixels.size() / 2], 0xFFFF7F3Fu);
}

}  // namespace
