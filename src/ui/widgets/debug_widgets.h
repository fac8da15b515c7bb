#pragma once
// The two development widgets the UI root keeps: a text sample that is
// built but never updated or drawn, and the registered debug widget, which
// stays hidden unless its process-wide switch is on (nothing sets it).

#include <cstdint>

#include "ui/widgets/widget.h"

class IGO3DText;

class IGO3DTextDebugWidget : public IGO3DWidget {
 public:
  static constexpr const char* sample_sentence = "The quick brown fox jumped over the lazy dog";

  IGO3DTextDebugWidget();
  ~IGO3DTextDebugWidget() override;

  void Update(float) override {}
  void Draw() override {}

  IGO3DText* text = nullptr;  // owned
  float text_scale = 1.0f;
  float second_factor = 1.0f;
  const char* sentence = sample_sentence;
};

class UIDebugWidget : public IGO3DWidget {
 public:
  // Shows the debug widget. Off for good in play: no code sets it.
  static bool shown;

  explicit UIDebugWidget(uint32_t name_hash) : IGO3DWidget(name_hash) {}
  void Update(float dt) override;
};
