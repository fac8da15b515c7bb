#include "ui/text/hud_text_link.h"

#include <new>

#include "core/strings/mstring.h"
#include "interfaces/player/trick_display.h"
#include "ui/text/text.h"

namespace {

hud_text_services ui_hud_texts() {
  hud_text_services s{};
  // The kind the displays pass is the font id of the text; white, left and
  // top aligned, with the display's scale.
  s.create = [](int32_t kind, float scale) -> IGO3DText* {
    return new (std::nothrow) IGO3DText(static_cast<uint32_t>(kind), 0, 0.0f, 0.0f, scale, 1, 1, 0xFFFFFFFFu);
  };
  s.destroy = [](IGO3DText* text) { delete text; };
  s.set_text = [](IGO3DText* text, const char* value) {
    if (text != nullptr) text->SetText(mString(value != nullptr ? value : ""));
  };
  s.set_position = [](IGO3DText* text, float x, float y) {
    if (text != nullptr) text->SetPosition(x, y);
  };
  s.set_scale = [](IGO3DText* text, float scale) {
    if (text != nullptr) text->SetScale(scale);
  };
  // The display's bytes (blue, green, red, alpha) read as one word are the
  // packed A R G B colour.
  s.set_colour = [](IGO3DText* text, uint32_t colour) {
    if (text != nullptr) text->SetColorPacked(colour);
  };
  s.show = [](IGO3DText* text) {
    if (text != nullptr) text->SetVisible(true);
  };
  s.hide = [](IGO3DText* text) {
    if (text != nullptr) text->SetVisible(false);
  };
  return s;
}

}  // namespace

void hud_text_link_install() { hud_texts.install(ui_hud_texts()); }
void hud_text_link_reset() { hud_texts.reset(); }
