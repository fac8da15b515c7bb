#pragma once
// For the HUD's tests: the game's text table (lang_writer's game texts with
// the test's own texts at their positions) in force as the global texts
// while this lives.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/game_data/lang_writer.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"

namespace hud_test {

class global_texts {
 public:
  explicit global_texts(const std::vector<std::pair<int32_t, std::string>>& texts) {
    lang_writer w;
    w.set_game_texts();
    for (const auto& [position, text] : texts) w.set_text(position, text);
    bytes_ = w.finish();
    table_ = localized_string_table_fixup(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
    EXPECT_NE(table_, nullptr);
    global_text_table_set(table_);
  }
  ~global_texts() {
    global_text_table_set(nullptr);
    if (table_ != nullptr) table_->release_members();
  }
  global_texts(const global_texts&) = delete;
  global_texts& operator=(const global_texts&) = delete;

 private:
  std::vector<uint8_t> bytes_;
  localized_string_table* table_ = nullptr;
};

}  // namespace hud_test
