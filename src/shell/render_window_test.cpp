/*
 * Checks the window procedure, its key table and the creation of the window. The procedure is
 * called directly with made-up messages and a null window; hooks set by the fixture turn what
 * reaches the keyboard listener into strings, and the platform call log shows whether default
 * processing ran. The fixture also supplies a game, because a close request is written to it. The
 * creation test works without the fixture: it resets the simulated window system, creates a real
 * entry there and reads the window and its class back.
 */
#include "shell/render_window.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <utility>
#include <vector>

#include "common/call_log.h"
#include "app/game/game.h"
#include "entity/handles/entity_handle.h"
#include "hwospc/input/keyboard_hooks.h"
#include "shell/shell.h"
#include "twl/twl_control.h"
#include "win32/user/user_control.h"

namespace {

std::vector<std::string> events;

void on_key(bool down, int32_t code, void*) { events.push_back((down ? "down " : "up ") + std::to_string(code)); }
void on_char(uint32_t character, void*) { events.push_back("char " + std::to_string(character)); }

// The log keeps growing within a test, so a caller that sends several messages compares the count
// before and after each one.
size_t default_processing_calls() {
  size_t count = 0;
  for (const std::string& call : platform::call_log_calls("twl"))
    if (call == "DefWindowProcA") ++count;
  return count;
}

class WindowProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    set_key_hook(on_key, nullptr);
    set_char_hook(on_char, nullptr);
    platform::call_log_clear();
    // The game's pooled entities take handles, as the entry gives them.
    entity_handle_table_init();
    owned = std::make_unique<game>();
    // WM_CLOSE sets quit_requested through this pointer and does nothing to the game when it is
    // null.
    g_game = owned.get();
  }
  void TearDown() override {
    set_key_hook(nullptr, nullptr);
    set_char_hook(nullptr, nullptr);
    // The game goes while it is still the process's game, as the app's
    // does: its world's pooled entities are destroyed through it.
    owned.reset();
    g_game = nullptr;
    // Comes after the game is destroyed, the reverse of SetUp, since its entities took their
    // handles from this table.
    entity_handle_table_free();
    // Process-wide, and changed by the activation test.
    window_active = false;
  }
  std::unique_ptr<game> owned;
};

TEST(VirtualKeyCodes, TableEntries) {
  const std::pair<int, int> entries[] = {
      {0x08, 47}, {0x09, 48},  {0x0D, 45},  {0x10, 37}, {0x11, 39}, {0x12, 41}, {0x13, 76}, {0x14, 61},
      {0x1B, 46}, {0x20, 49},  {0x21, 79},  {0x22, 80}, {0x23, 78}, {0x24, 77}, {0x25, 84}, {0x26, 86},
      {0x27, 83}, {0x28, 85},  {0x2A, 74},  {0x2D, 81}, {0x2E, 82}, {0x30, 36}, {0x31, 27}, {0x39, 35},
      {0x41, 1},  {0x5A, 26},  {0x5B, 43},  {0x5C, 44}, {0x5D, 104}, {0x60, 102}, {0x61, 93}, {0x69, 101},
      {0x6A, 89}, {0x6B, 91},  {0x6D, 90},  {0x6E, 103}, {0x6F, 88}, {0x70, 62}, {0x79, 71}, {0x7B, 73},
      {0x90, 87}, {0x91, 75},  {0xA0, 37},  {0xA1, 38}, {0xA2, 39}, {0xA3, 40}, {0xA4, 41}, {0xA5, 42},
      {0xBA, 55}, {0xBC, 58},  {0xBE, 59},  {0xBF, 60}, {0xC0, 57}, {0xDB, 52}, {0xDC, 54}, {0xDD, 53},
      {0xDE, 56},
  };
  int listed = 0;
  for (const auto& [key, code] : entries) EXPECT_EQ(virtual_key_codes[key], code) << std::hex << key;
  // Counting the non-zero codes catches a stray entry that the samples miss: 48 single assignments
  // plus ranges of 9, 26, 9 and 12 make 104.
  for (int key = 0; key < 256; ++key)
    if (virtual_key_codes[key] != 0) ++listed;
  // The ranges "1"-"9", "A"-"Z", pad 1-9 and F1-F12 fill in between the
  // sampled entries: 104 keys have a code.
  EXPECT_EQ(listed, 104);
  // Gaps between assigned keys must stay 0, as must both ends of the table; 0xFF is the highest
  // index the procedure's mask can produce.
  EXPECT_EQ(virtual_key_codes[0xBB], 0);
  EXPECT_EQ(virtual_key_codes[0xBD], 0);
  EXPECT_EQ(virtual_key_codes[0x00], 0);
  EXPECT_EQ(virtual_key_codes[0xFF], 0);
}

TEST_F(WindowProcTest, KeysAndCharactersReachTheListenerAndDefaultProcessing) {
  struct {
    UINT message;
    WPARAM wparam;
    // Null when no hook may be called. A key without a code is still reported, so 0xBB gives "down
    // 0".
    const char* event;
    bool default_processing;
  } cases[] = {
      {WM_KEYDOWN, 'A', "down 1", true},
      {WM_KEYUP, 'A', "up 1", true},
      {WM_SYSKEYDOWN, VK_MENU, "down 41", true},
      {WM_SYSKEYUP, VK_MENU, "up 41", true},
      {WM_KEYDOWN, VK_F10, "down 71", true},  // F10 as a plain key is passed on
      {WM_KEYUP, VK_F10, "up 71", true},
      {WM_SYSKEYUP, VK_F10, "up 71", true},
      {WM_SYSKEYDOWN, VK_F10, nullptr, false},  // as a system key it goes nowhere
      {WM_SYSCHAR, VK_F10, nullptr, false},
      {WM_SYSCHAR, 'x', nullptr, true},
      {WM_CHAR, 'q', "char 113", true},
      {WM_KEYDOWN, 0xBB, "down 0", true},
  };
  for (const auto& c : cases) {
    events.clear();
    size_t before = default_processing_calls();
    LRESULT result = window_proc(nullptr, c.message, c.wparam, 0);
    if (c.event != nullptr)
      EXPECT_EQ(events, std::vector<std::string>{c.event}) << std::hex << c.message << " " << c.wparam;
    else
      EXPECT_TRUE(events.empty()) << std::hex << c.message << " " << c.wparam;
    EXPECT_EQ(default_processing_calls() - before, c.default_processing ? 1u : 0u)
        << std::hex << c.message << " " << c.wparam;
    // Only swallowed messages get their result from window_proc itself; the others return what
    // default processing answers.
    if (!c.default_processing) { EXPECT_EQ(result, 0); }
  }
}

TEST_F(WindowProcTest, CloseRequestsQuitWithoutDestroyingTheWindow) {
  EXPECT_EQ(window_proc(nullptr, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(owned->quit_requested);
  // Default processing of WM_CLOSE destroys the window, so the message must not get that far.
  EXPECT_EQ(default_processing_calls(), 0u);
  std::vector<std::string> calls = platform::call_log_calls("win32");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ClipCursor"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DestroyWindow"), 0);
}

TEST_F(WindowProcTest, ActivationFollowsWmActivateApp) {
  window_proc(nullptr, WM_ACTIVATEAPP, 1, 0);
  EXPECT_TRUE(window_active);
  window_proc(nullptr, WM_ACTIVATEAPP, 0, 0);
  EXPECT_FALSE(window_active);
  // Both messages go on to default processing after the flag is set.
  EXPECT_EQ(default_processing_calls(), 2u);
}

TEST_F(WindowProcTest, WithoutHooksKeysAreDropped) {
  // Undoes what SetUp installed, so both messages arrive with no listener in place.
  set_key_hook(nullptr, nullptr);
  set_char_hook(nullptr, nullptr);
  window_proc(nullptr, WM_KEYDOWN, 'A', 0);
  window_proc(nullptr, WM_CHAR, 'a', 0);
  EXPECT_TRUE(events.empty());
}

TEST(CreateRenderWindow, A640By480ClientAreaCentredOnTheDesktop) {
  user_control_reset();
  twl_control_reset();
  twl_control_set_title("Test Title");
  HWND window = create_render_window(nullptr);
  ASSERT_NE(window, nullptr);
  user_window_info info;
  ASSERT_TRUE(user_control_window(window, &info));
  EXPECT_EQ(info.class_name, "Render Window");
  EXPECT_EQ(info.title, "Test Title");
  // The window is created with WS_CAPTION alone; ShowWindow adds the visible bit afterwards, so it
  // is masked out here and checked separately.
  EXPECT_EQ(info.style & ~static_cast<DWORD>(WS_VISIBLE), static_cast<DWORD>(WS_CAPTION));
  EXPECT_TRUE(info.visible);
  // The same adjustment the creation code makes: the 640 x 480 client area grows by the caption
  // and borders, and it is this outer size that is compared and centred.
  RECT frame = {0, 0, 640, 480};
  AdjustWindowRect(&frame, WS_CAPTION, FALSE);
  LONG width = frame.right - frame.left;
  LONG height = frame.bottom - frame.top;
  EXPECT_EQ(info.rect.right - info.rect.left, width);
  EXPECT_EQ(info.rect.bottom - info.rect.top, height);
  // The expected position takes a 1920 x 1080 desktop; an outer width of 646, for example, would
  // put the left edge at 637.
  EXPECT_EQ(info.rect.left, (1920 - width) / 2);
  EXPECT_EQ(info.rect.top, (1080 - height) / 2);

  user_class_info window_class;
  ASSERT_TRUE(user_control_class("Render Window", &window_class));
  EXPECT_EQ(window_class.style, static_cast<UINT>(CS_OWNDC | CS_HREDRAW | CS_VREDRAW));
  EXPECT_EQ(window_class.proc, window_proc);
  EXPECT_EQ(user_control_resource_id(window_class.icon), 101);
  EXPECT_EQ(window_class.cursor, nullptr);
  EXPECT_EQ(user_control_resource_id(window_class.background), BLACK_BRUSH);
  DestroyWindow(window);
  // No fixture cleans up here, so the registered class is cleared by hand for the tests that
  // follow.
  user_control_reset();
}

}  // namespace
