#pragma once
// Button prompts: a glyph token ("~confirm", "~updown", ...) that the text
// system draws as the button's picture, followed by a label. One prompt is
// an IGO3DNavButtonWidget; IGO3DNavButtonBar is a row of them laid out from
// two template widgets, in rows of at most five.
//
// Prompts come with the pad's glyph face "nav_button_face" or the
// keyboard's "nav_button_face_PC_FIGS"; ui_prompts_use_keyboard_face tells
// which one the player's device wants.

#include <cstdint>
#include <list>

#include "core/strings/mstring.h"
#include "ui/widgets/widget.h"

class IGO3DText;

// The input manager's current device (the second, else the first) is the
// keyboard-and-mouse device.
bool ui_prompts_use_keyboard_face();

class IGO3DNavButtonWidget : public IGO3DWidget {
 public:
  // No name: label "nav_button_text", glyph "nav_button_face".
  IGO3DNavButtonWidget();
  // No name, the two text layouts given.
  IGO3DNavButtonWidget(const char* label_asset, const char* glyph_asset);
  // Named; "nav_button_text" and the keyboard or the pad face.
  IGO3DNavButtonWidget(const char* widget_name, bool keyboard_face);
  // Named; the label layout given, the keyboard face or the glyph layout given.
  IGO3DNavButtonWidget(const char* widget_name, const char* glyph_asset, const char* label_asset, bool keyboard_face);
  // Named; "nav_button_text" and "nav_button_face".
  explicit IGO3DNavButtonWidget(const char* widget_name);
  // Named; both layouts given.
  IGO3DNavButtonWidget(const char* widget_name, const char* glyph_asset, const char* label_asset);
  ~IGO3DNavButtonWidget() override;

  // Loads "ui_single_marker" once and draws the label and then the glyph
  // with it; the widget's own binding is not run.
  void BindAssets() override;
  // The label is global text `index`, upper-cased.
  virtual void SetPrompt(int32_t index, const mString& glyph);
  // The label in the label colour its layout gave, the glyph in white.
  virtual void SetTexts(const mString& label, const mString& glyph);
  void SetLabels(const mString& label, const mString& glyph) { SetTexts(label, glyph); }

  IGO3DText* label_text = nullptr;
  IGO3DText* glyph_text = nullptr;
  // The text layouts the two texts were made from (the glyph's is the face).
  const char* label_layout = nullptr;
  const char* glyph_layout = nullptr;
  float label_colour[3] = {1.0f, 1.0f, 1.0f};

 private:
  void Make(const char* label_asset, const char* glyph_asset);
};

class IGO3DNavButtonBar {
 public:
  // The templates' layouts: the first prompt's place and the placement
  // values, and the spacing (X between prompts, Y between rows).
  IGO3DNavButtonBar(const char* button_template = "nav_button", const char* spacing_template = "nav_button_spacing");
  virtual ~IGO3DNavButtonBar();
  IGO3DNavButtonBar(const IGO3DNavButtonBar&) = delete;
  IGO3DNavButtonBar& operator=(const IGO3DNavButtonBar&) = delete;

  virtual void SetVisible(bool on) { visible = on ? 1 : 0; }
  virtual bool IsVisible() const { return visible != 0; }
  virtual void Slot3() {}
  // While shown, each prompt's update.
  virtual void Update(float dt);
  // While shown and the UI root's 3-D dialog is absent or hidden, each
  // prompt's draw in order.
  virtual void Draw();
  // A pad-faced prompt placed like the button template, appended, and the
  // bar laid out again.
  virtual IGO3DNavButtonWidget* AddPrompt(int32_t index, const mString& glyph);
  virtual void Clear();
  // Row 1 the first five prompts, row 2 the rest, each centred on the
  // button template's X, row 2 one spacing Y lower.
  virtual void Layout();

  uint8_t visible = 0;
  std::list<IGO3DNavButtonWidget*> prompts;
  IGO3DWidget* button_template = nullptr;
  IGO3DWidget* spacing_template = nullptr;
};
