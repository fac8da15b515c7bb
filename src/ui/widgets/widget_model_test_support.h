#pragma once
// A world for widget tests whose models are cloned from templates made by
// the widget-model kit: the glyph-set tests' world with models by name.

#include <string>
#include <vector>

#include "fixtures/ui/widget_model_kit.h"
#include "ui/text/glyph_set_test_support.h"

class widget_model_world : public ui_text_test::glyph_world {
 public:
  // A conglomerate model whose members have these names.
  void add_model(const char* name, const std::vector<std::string>& members) {
    add_template(name, widget_model_image(members));
  }
  // A plain entity model without members.
  void add_plain_model(const char* name) { add_template(name, widget_plain_model_image()); }
};
