#pragma once
// The options panel of the screen brightness: three values, darker, normal
// and brighter, listed top to bottom. Up steps towards the darker value and
// down towards the brighter one, one step per press, stopping at the ends;
// the list highlights the value in force, whoever changed it.

#include <cstdint>

#include "ui/pause/options_sub_panel.h"

class IGO3DText;
class IGO3DListBox;

class IGO3DScrapbook_Options_GammaSubPanel : public IGO3DScrapbook_Options_SubPanel {
 public:
  // The brightness of the brighter value; the darker one is its negation.
  static const float step;

  IGO3DScrapbook_Options_GammaSubPanel();
  ~IGO3DScrapbook_Options_GammaSubPanel() override;

  void Update(float dt) override;
  void BindAssets() override;
  void OnUp() override;
  void OnDown() override;
  // The value in force highlighted, then the base's open.
  void Open() override;

  // 0 for a darker brightness, 1 for normal, 2 for a brighter one.
  static int32_t ModeOf(float brightness);

  IGO3DText* label = nullptr;
  IGO3DListBox* values = nullptr;
  int32_t mode = 0;
};
