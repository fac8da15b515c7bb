#include "ui/text/hud_text_link.h"

#include <new>

#include "core/strings/mstring.h"
#include "interfaces/base/interfaces_ui.h"
#include "ui/text/text.h"

void hud_text_answers(interfaces_ui_services& s) {
  // The kind the displays pass is the font id of the text; white, left and
  // top aligned, with the display's scale.
  s.text_create = [](int32_t kind, float scale) -> IGO3DText* {
    return new (std::nothrow) IGO3DText(static_cast<uint32_t>(kind), 0, 0.0f, 0.0f, scale, 1, 1, 0xFFFFFFFFu);
  };
  s.text_destroy = [](IGO3DText* text) { delete text; };
  s.text_set = [](IGO3DText* text, const char* value) {
    if (text != nullptr) text->SetText(mString(value != nullptr ? value : ""));
  };
  s.text_set_position = [](IGO3DText* text, float x, float y) {
    if (text != nullptr) text->SetPosition(x, y);
  };
  s.text_set_scale = [](IGO3DText* text, float scale) {
    if (text != nullptr) text->SetScale(scale);
  };
  // The display's bytes (blue, green, red, alpha) read as one word are the
  // packed A R G B colour.
  s.text_set_colour = [](IGO3DText* text, uint32_t colour) {
    if (text != nullptr) text->SetColorPacked(colour);
  };
  s.text_show = [](IGO3DText* text) {
    if (text != nullptr) text->SetVisible(true);
  };
  s.text_hide = [](IGO3DText* text) {
    if (text != nullptr) text->SetVisible(false);
  };
}
