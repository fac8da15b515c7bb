#pragma once
// The status sub page of the skills page: the hero's XP level, the XP still
// needed for the next one, the XP total, the best combo, and per suit the
// share of its upgrades already bought, over an XP meter with a marker per
// level threshold. Every update reads the values again from the upgrade
// store, the quest manager and the hero's combo interface; the texts are
// only set again when what they show changes.
//
// The XP the page shows is the quest manager's collected count and its cap
// the total of collectibles: the store's level thresholds count those.

#include <cstdint>

#include "core/strings/mstring.h"
#include "ui/widgets/widget.h"

class IGO3DText;

class IGO3DScrapbook_Skills_Status : public IGO3DWidget {
 public:
  enum text_slot : int32_t {
    xp_level_title,
    xp_level_label,
    xp_level_value,
    xp_to_next_level,
    desc_label,
    desc_value,
    best_combo_label,
    best_combo_text,
    upgrades_label,
    red_upgrades_label,
    red_upgrades_value,
    black_upgrades_label,
    black_upgrades_value,
    text_count
  };
  // The meter's bar runs between these x offsets of the marker member.
  static constexpr float marker_start_x = -4.635f;
  static constexpr float marker_end_x = -0.26f;

  IGO3DScrapbook_Skills_Status();
  ~IGO3DScrapbook_Skills_Status() override;

  void Update(float dt) override;
  void BindAssets() override;
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  void SetRedPercent(float fraction);
  void SetBlackPercent(float fraction);
  void ShowBestCombo();
  void SetBestComboName(mString name);

  // The current XP over the cap: 0 below 1 XP or without a cap, 1 at the
  // cap or above it.
  static float xp_fraction(int32_t xp, int32_t cap);
  // The meter's texture offset for an XP fraction: 0.5 empty, 0 full, a
  // fraction strictly inside mapped onto 0.014..0.988 of the bar (and full
  // from 0.988 on).
  static float meter_offset(float fraction);
  // "%d%%" of a fraction, truncated towards zero.
  static mString percent_text(float fraction);

  int32_t meter_part = -1;
  int32_t marker_part = -1;
  float xp = 0.0f;  // the XP fraction of the last update
  int32_t best_combo_value = -1;
  mString best_combo_name;
  float red_percent_shown = -1.0f;
  float black_percent_shown = -1.0f;
  IGO3DText* texts[text_count] = {};
  // The level count the markers use, read at their first draw and kept.
  int32_t marker_level_count = -1;
};
