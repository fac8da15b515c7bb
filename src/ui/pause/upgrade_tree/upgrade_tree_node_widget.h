#pragma once
// The look of one node of the upgrade tree. The tree widget owns one and
// draws it once per shown node, loading it with that node's state first;
// the model holds a part per state marker (locked, purchased, new, the
// selection frames, the direction arrows) and this widget decides, part by
// part, which are drawn and which pulse. A category root is wider than an
// upgrade node: its frame and arrows are separate parts, moved left.

#include <cstdint>

#include "core/strings/mstring.h"
#include "ui/widgets/widget.h"

class IGO3DText;

class IGO3DUpgradeTreeNodeWidget : public IGO3DWidget {
 public:
  enum direction : int32_t { up = 0, down = 1, left = 2, right = 3 };
  // The wide parts sit this far along x from the narrow ones.
  static constexpr float wide_offset_x = -0.765f;

  IGO3DUpgradeTreeNodeWidget();
  ~IGO3DUpgradeTreeNodeWidget() override;

  void SetCaption(mString caption);
  // The widget's own pulse clock (the drawing reads the tree's shared one).
  void Update(float dt) override;
  // The base binding, the caption as a child text, the thirteen parts.
  void BindAssets() override;
  // Each part by the node's state: drawn or not, plain, pulsing (a colour
  // override from the frame's arena; without room, drawn without it) or
  // moved by the wide offset.
  void DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                  const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  // How a part is drawn for the state loaded now.
  struct part_look {
    bool drawn = false;
    bool pulsing = false;
    bool offset = false;
  };
  part_look LookOf(int32_t member) const;
  // sin(phase / 0.75 x pi) of the tree's shared pulse phase.
  static float PulseFactor(float phase);

  IGO3DText* name_text = nullptr;  // owned
  float pulse_time = 0.0f;
  int32_t locked_part = -1;
  int32_t purchased_part = -1;
  int32_t selected_part = -1;
  int32_t wide_selected_part = -1;
  int32_t new_part = -1;
  int32_t arrow_parts[4] = {-1, -1, -1, -1};
  int32_t wide_arrow_parts[4] = {-1, -1, -1, -1};
  bool arrow_flags[4] = {};
  // Loaded before each node is drawn.
  bool locked = false;
  bool purchased = false;
  bool has_cursor = false;
  bool available = false;
  bool is_new = false;
  bool is_category = false;
};
