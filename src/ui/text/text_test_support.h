#pragma once
// The fonts of the text tests, built in memory and put in place of the
// renderer's: every UI text font measures each character (font advance 5)
// as 6 at scale 1, a blank as "a" (6) and a tab as four of the font's blank
// (advance 2: 9); the button fonts measure glyphs 33 to 53 as 11.

#include <gtest/gtest.h>

#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/textures/ngl_texture.h"

#include <cstdint>
#include <vector>

#include "fixtures/game_data/lang_writer.h"
#include "resources/text/global_text_table.h"
#include "resources/text/language.h"
#include "resources/text/localized_string_table.h"
#include "twl/twl_control.h"
#include "ui/text/text_font_test_support.h"
#include "ui/text/ui_fonts.h"
#include "ui/widgets/widget_records.h"

namespace ui_text_test {

// A fresh frame with one scene on the 640 × 480 virtual screen, as the
// overlay draws texts into; `target` is its colour target.
inline void begin_virtual_screen_scene(nglTexture& target) {
  ngl_reset_frame();
  target = nglTexture{};
  target.width = 640;
  target.height = 480;
  target.flags = ngl_texture_screen_target;
  nglListBeginScene(0);
  nglSetSceneColorTarget(&target);
}

// The table a writer built, fixed up and made the game's global text table
// while this lives.
class global_text_scope {
 public:
  explicit global_text_scope(lang_writer& w) : bytes_(w.finish()) {
    table = localized_string_table_fixup(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
    global_text_table_set(table);
  }
  ~global_text_scope() {
    global_text_table_set(nullptr);
    if (table != nullptr) table->release_members();
  }
  global_text_scope(const global_text_scope&) = delete;
  global_text_scope& operator=(const global_text_scope&) = delete;

  localized_string_table* table = nullptr;

 private:
  std::vector<uint8_t> bytes_;
};

class text_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    twl_control_set_language("en");
    language_index_reset();
    ui_set_aspect_factor(1.0f);
    for (int i = 0; i < ui_font_count; ++i) ui_font_override(i, i == 2 || i >= 5 ? &buttons.font : &letters.font);
  }
  void TearDown() override {
    ui_font_overrides_clear();
    twl_control_set_language("en");
    language_index_reset();
  }

  memory_font letters{6};
  memory_font buttons{11};
};

}  // namespace ui_text_test
