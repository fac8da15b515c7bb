/*
 * Draws one upgrade node by deciding, for each model part, whether it shows, pulses or is shifted
 * sideways. BindAssets looks the parts up by name hash and keeps their indices; DrawMember then
 * passes each part's index to LookOf, which compares it with those indices and the node's state
 * flags. The answer holds only for that draw, so one widget can be loaded with another node's
 * state and drawn again.
 */
#include "ui/pause/upgrade_tree/upgrade_tree_node_widget.h"

#include <cmath>
#include <new>

#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "ui/hud/hud_draw.h"
#include "ui/pause/upgrade_tree/upgrade_tree.h"
#include "ui/text/text.h"

namespace {

// The order up, down, left, right is shared with the wide names, both part index arrays and
// arrow_flags, so a reorder must be made in all of them.
const char* const arrow_names[4] = {"ui_upgrades_point_up", "ui_upgrades_point_down", "ui_upgrades_point_left",
                                    "ui_upgrades_point_right"};
const char* const wide_arrow_names[4] = {"ui_upgrades_wide_point_up", "ui_upgrades_wide_point_down",
                                         "ui_upgrades_wide_point_left", "ui_upgrades_wide_point_right"};

}  // namespace

IGO3DUpgradeTreeNodeWidget::IGO3DUpgradeTreeNodeWidget()
    : IGO3DWidget(compute_string_hash("ui_shell_upgrade_node")) {
  // A failed allocation leaves null, which is why SetCaption and BindAssets test the pointer
  // before using it.
  name_text = new (std::nothrow) IGO3DText(compute_string_hash("ui_shell_upgrade_node_name_text"));
}

IGO3DUpgradeTreeNodeWidget::~IGO3DUpgradeTreeNodeWidget() { hud_delete_owned_text(*this, name_text); }

void IGO3DUpgradeTreeNodeWidget::SetCaption(mString caption) {
  if (name_text != nullptr) name_text->SetText(caption);
}

void IGO3DUpgradeTreeNodeWidget::Update(float dt) {
  pulse_time += dt;
  // The overshoot is dropped, not carried over: 0.74 plus a step of 0.03 gives 0, not 0.02.
  if (pulse_time > IGO3DUpgradeTreeWidget::pulse_period) pulse_time = 0.0f;
}

void IGO3DUpgradeTreeNodeWidget::BindAssets() {
  IGO3DWidget::BindAssets();
  if (name_text != nullptr) free_texts.push_back(name_text);
  locked_part = FindMemberIndex(compute_string_hash("ui_upgrades_locked"));
  purchased_part = FindMemberIndex(compute_string_hash("ui_upgrades_purchased"));
  selected_part = FindMemberIndex(compute_string_hash("ui_upgrades_selected"));
  wide_selected_part = FindMemberIndex(compute_string_hash("ui_upgrades_selected_wide"));
  new_part = FindMemberIndex(compute_string_hash("ui_upgrades_unlocked_new"));
  for (int d = 0; d < 4; ++d) {
    arrow_parts[d] = FindMemberIndex(compute_string_hash(arrow_names[d]));
    wide_arrow_parts[d] = FindMemberIndex(compute_string_hash(wide_arrow_names[d]));
  }
}

// Half a sine wave over one period: 0 at phase 0, 1 at 0.375 and back to about 0 at 0.75, so it
// doesn't go negative while the phase stays within the period.
float IGO3DUpgradeTreeNodeWidget::PulseFactor(float phase) {
  return static_cast<float>(std::sin(double(phase) / double(IGO3DUpgradeTreeWidget::pulse_period) * M_PI));
}

IGO3DUpgradeTreeNodeWidget::part_look IGO3DUpgradeTreeNodeWidget::LookOf(int32_t m) const {
  part_look look;
  // The first rule whose part matches decides (parts missing from the model
  // all share one index).
  if (m == selected_part || m == wide_selected_part) {
    // Without the cursor both frames stay hidden; with it a category gets the wide frame and an
    // upgrade the narrow one.
    if (!has_cursor) return look;
    if (m == selected_part && !is_category) look.drawn = true;
    if (m == wide_selected_part && is_category) look.drawn = look.offset = true;
    return look;
  }
  if (m == locked_part) {
    // A new upgrade keeps its lock until purchased, even when locked is false.
    look.drawn = locked || (is_new && !purchased);
    return look;
  }
  if (m == new_part) {
    if (is_new) {
      look.drawn = look.pulsing = !purchased;
    } else {
      // Once no longer new, an available upgrade shows this part steadily instead of pulsing.
      look.drawn = available && !purchased;
    }
    return look;
  }
  if (m == purchased_part) {
    look.drawn = purchased;
    return look;
  }
  for (int d = 0; d < 4; ++d)
    if (m == arrow_parts[d]) {
      look.drawn = look.pulsing = has_cursor && !is_category && arrow_flags[d];
      return look;
    }
  for (int d = 0; d < 4; ++d)
    if (m == wide_arrow_parts[d]) {
      look.drawn = look.pulsing = look.offset = has_cursor && is_category && arrow_flags[d];
      return look;
    }
  // Parts tied to no state are drawn steadily and unshifted.
  look.drawn = true;
  return look;
}

void IGO3DUpgradeTreeNodeWidget::DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                            const matrix4x4& world, const mesh_instance_record* render_flags,
                                            mesh_instance_params* params) {
  const part_look look = LookOf(member);
  if (!look.drawn) return;
  if (look.pulsing) {
    // The colour rides in a copy of the caller's overrides; a full arena
    // gives no copy and the part is drawn with the caller's own.
    const float s = PulseFactor(IGO3DUpgradeTreeWidget::pulse_phase);
    // Only the alpha follows the pulse; the phase is the shared one, so pulsing parts of different
    // nodes stay in step.
    params = hud_block_with_colour(params, tint[0], tint[1], tint[2], alpha * s);
  }
  if (look.offset) {
    matrix4x4 shift, moved;
    matrix4x4_translation(shift, vector3d{wide_offset_x, 0.0f, 0.0f});
    matrix4x4_multiply(moved, placement, shift);
    IGO3DWidget::DrawMember(mesh, member, moved, world, render_flags, params);
    return;
  }
  IGO3DWidget::DrawMember(mesh, member, placement, world, render_flags, params);
}
