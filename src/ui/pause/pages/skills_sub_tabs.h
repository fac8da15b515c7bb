#pragma once
// The skills page's own row of four sub-tabs (red suit, black suit, heroes,
// stats) beside the scrapbook's main tab bar, with the two shoulder-button
// prompts that turn them. It rests further off screen than the main bar.

#include <cstdint>

#include "ui/scrapbook/igo_scrapbook.h"

class IGO3DNavButtonWidget;

class IGO3DScrapbookTabPages_Skills : public IGO3DTabPageWidget {
 public:
  static constexpr int32_t tab_count = 4;
  static constexpr float off_screen_x = -200.0f;

  IGO3DScrapbookTabPages_Skills();
  ~IGO3DScrapbookTabPages_Skills() override;

  // Hidden at rest; the four tab titles; the "~l1" and "~r1" prompts in the
  // face of the player's device.
  void Init() override;
  void Update(float dt) override { IGO3DTabPageWidget::Update(dt); }
  // The base binding, then per tab its member and its label at the label's
  // member, the prompts as children.
  void BindAssets() override;
  // Hidden at (-200, shown y, shown z), placed there.
  void ResetSlidePosition();
  // The sub-tab within 0..3 (the bar's own selection wraps; the skills
  // page's never does).
  void SelectSubTab(int32_t tab);

  static const char* TabMember(int32_t tab);
  static const char* LabelMember(int32_t tab);
  static int32_t TabText(int32_t tab);

  int32_t slot_members[tab_count] = {-1, -1, -1, -1};
  IGO3DNavButtonWidget* left = nullptr;
  IGO3DNavButtonWidget* right = nullptr;
};
