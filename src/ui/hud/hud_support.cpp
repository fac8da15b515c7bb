#include "ui/hud/hud_support.h"

#include <string>
#include <utility>

#include "resources/text/global_text_table.h"
#include "ui/root/ui_game_links.h"

namespace {

constexpr int32_t waiting_text = 3519;
constexpr float waiting_quiet_seconds = 15.0f;

}  // namespace

void emphasis_scale(float out[4], const float in[4], uint8_t highlighted, uint8_t dimmed) {
  for (int i = 0; i < 4; ++i) out[i] = in[i];
  if (highlighted) {
    for (int i = 0; i < 3; ++i) out[i] = in[i] * 2.0f;
    out[3] = in[3] * 7.0f;
  } else if (dimmed) {
    for (int i = 0; i < 3; ++i) out[i] = in[i] * 0.5f;
    out[3] = in[3] * 3.0f;
  } else {
    out[3] = in[3] * 5.0f;
  }
}

mString waiting_dots_text(float seconds) {
  if (seconds <= waiting_quiet_seconds) return mString("");
  const char* found = global_text_by_index(waiting_text);
  std::string text = found != nullptr ? found : "";
  if (text.find("...") == std::string::npos) return mString(text.c_str());
  text.resize(text.size() - 3);
  const int dots = static_cast<int>((seconds - waiting_quiet_seconds) * 2.0f) % 4;
  text.append(static_cast<size_t>(dots), '.');
  return mString(text.c_str());
}

void release_hero_freezes(int32_t& freeze_count) {
  for (; freeze_count > 0; --freeze_count) ui_game_links().set_hero_frozen(false);
}
