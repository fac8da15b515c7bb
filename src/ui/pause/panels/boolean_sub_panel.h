#pragma once
// The options panel of one on/off setting. The options page uses one panel
// for its three switches (autosave, camera invert, vibration): it sets the
// label and the kind each time it opens it for an entry. Left and right both
// flip the setting at once; the on and off texts are dimmed by the current
// value and the highlight part beside the dimmed one is not drawn.

#include <cstdint>

#include "ui/pause/options_sub_panel.h"

class IGO3DText;

class IGO3DScrapbook_Options_BooleanSubPanel : public IGO3DScrapbook_Options_SubPanel {
 public:
  IGO3DScrapbook_Options_BooleanSubPanel();
  ~IGO3DScrapbook_Options_BooleanSubPanel() override;

  // The texts follow the setting, then the base's fade and hide.
  void Update(float dt) override;
  // The three texts become child texts; the two highlight parts are found.
  void BindAssets() override;
  // A highlight part beside a dimmed text is left out.
  void DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                  const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  // Both directions flip the setting: right goes through left.
  void OnRight() override { OnLeft(); }
  void OnLeft() override;

  // The highlight part is one of the two and its text is dimmed.
  bool IsMemberHidden(int32_t member) const;

  IGO3DText* label = nullptr;
  IGO3DText* on_text = nullptr;
  IGO3DText* off_text = nullptr;
  int32_t kind = 0;  // option_switch_kind
  int32_t on_member = -1;
  int32_t off_member = -1;
  bool on_dimmed = false;
  bool off_dimmed = false;
};
