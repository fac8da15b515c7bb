// A recording stand-in for the HUD's text widgets: each widget is a record
// of what was last set on it, and the log keeps every make and destroy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/service_table.h"
#include "interfaces/player/trick_display.h"

namespace hud_text_test {

struct widget {
  int32_t kind = 0;
  float made_scale = 0.0f;
  std::string text = "(unset)";
  float x = 0.0f, y = 0.0f;
  float scale = 0.0f;
  uint32_t colour = 0;
  bool shown = false;
  bool destroyed = false;
};

struct recorder {
  std::vector<std::unique_ptr<widget>> made;
  int destroyed = 0;
  int live() const { return static_cast<int>(made.size()) - destroyed; }
};

inline recorder& log() {
  static recorder r;
  return r;
}

inline widget* of(IGO3DText* t) { return reinterpret_cast<widget*>(t); }

inline interfaces_ui_services services() {
  interfaces_ui_services s = interfaces_ui();
  s.text_create = [](int32_t kind, float scale) {
    log().made.push_back(std::make_unique<widget>());
    widget* w = log().made.back().get();
    w->kind = kind;
    w->made_scale = scale;
    return reinterpret_cast<IGO3DText*>(w);
  };
  s.text_destroy = [](IGO3DText* t) {
    of(t)->destroyed = true;
    ++log().destroyed;
  };
  s.text_set = [](IGO3DText* t, const char* v) { of(t)->text = v; };
  s.text_set_position = [](IGO3DText* t, float x, float y) {
    of(t)->x = x;
    of(t)->y = y;
  };
  s.text_set_scale = [](IGO3DText* t, float v) { of(t)->scale = v; };
  s.text_set_colour = [](IGO3DText* t, uint32_t c) { of(t)->colour = c; };
  s.text_show = [](IGO3DText* t) { of(t)->shown = true; };
  s.text_hide = [](IGO3DText* t) { of(t)->shown = false; };
  return s;
}

// Installs the recorder with an empty log for a scope.
struct scope {
  scope() { log() = recorder{}; }
  scoped_install<interfaces_ui_services> install{interfaces_ui, services()};
};

}  // namespace hud_text_test
