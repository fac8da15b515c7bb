/*
 * Runs a timing prompt: a button glyph travels down a fixed vertical range through a hotspot and
 * is scored by how near it is. Update turns elapsed time into the glyph's height and alpha, and
 * GetAccuracy reads that height back from the glyph, so a score belongs to the last placed
 * position. LightHotspot sets the stop flag that pins the glyph to the hotspot until the gauge
 * goes from hidden to shown again. The hooks at the end pass the hero's calls to whichever gauge
 * the front end root holds at that moment.
 */
#include "ui/hud/gauges/agility_gauge.h"

#include <algorithm>
#include <new>

#include "core/math/scalar/fast_math.h"
#include "core/strings/string_hash.h"
#include "hero/interface/hero_hud.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/hud/hud_draw.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"

int32_t PatternToGlyph(int32_t b) {
  if (b >= 0 && b <= 3) return 9;
  if (b >= 4 && b <= 7) return 10;
  // Buttons 9 and 11 trade places (9 gives 3, 11 gives 1); the others simply drop by 8, so 10
  // gives 2 and 12 gives 4.
  static const int32_t face[8] = {0, 3, 2, 1, 4, 5, 6, 7};
  if (b >= 8 && b <= 15) return face[b - 8];
  return 12;
}

// ---- the hotspot ----

IGO3DAgilityHotspot::IGO3DAgilityHotspot() : IGO3DWidget(compute_string_hash("ui_hud_toa_drop_hit")) {}

void IGO3DAgilityHotspot::Update(float dt) {
  // The cap keeps the alpha ratio in RenderMember at no more than 1.
  glow_time = lit ? std::min(glow_time + dt, glow_seconds) : 0.0f;
}

void IGO3DAgilityHotspot::BindAssets() {
  IGO3DWidget::BindAssets();
  static const char* const glows[3] = {"ui_TOA_drop_glow_1", "ui_TOA_drop_glow_2", "ui_TOA_drop_glow_web"};
  for (int i = 0; i < 3; ++i) glow_members[i] = FindMemberIndex(compute_string_hash(glows[i]));
  rotator_member = FindMemberIndex(compute_string_hash("ui_TOA_drop_rotator"));
}

void IGO3DAgilityHotspot::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                       const matrix4x4& world, const mesh_instance_record* f,
                                       mesh_instance_params* p) {
  // The stored indices start at -1, so the sign test keeps a member of -1 from matching an index
  // that was not found yet.
  if (member >= 0 && member == rotator_member) {
    // Turned in the member's own space: the rotation first.
    matrix4x4 turn, turned;
    turn.set_rotation_about_axis(vector3d{0.0f, 1.0f, 0.0f}, rotation * pi);
    matrix4x4_multiply(turned, turn, world);
    IGO3DWidget::RenderMember(mesh, member, placement, turned, f, p);
    return;
  }
  if (member >= 0 && std::find(std::begin(glow_members), std::end(glow_members), member) != std::end(glow_members)) {
    // A dark glow is left undrawn altogether, and so is one that was lit but has had no Update
    // yet.
    if (!lit || !(glow_time > 0.0f)) return;
    // Alpha grows linearly with the glow time: 0.1 s of 0.2 s gives 0.5.
    p = hud_block_with_colour(p, tint[0], tint[1], tint[2], glow_time / glow_seconds);
  }
  IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
}

// ---- the gauge ----

IGO3DAgilityTest::IGO3DAgilityTest() : IGO3DWidget(0), hotspot(new (std::nothrow) IGO3DAgilityHotspot()) {}

IGO3DAgilityTest::~IGO3DAgilityTest() {
  // The gauge owns both widgets.
  delete glyph;
  delete hotspot;
}

void IGO3DAgilityTest::Init() {
  shown = 0;
  SetVisible(false);
}

void IGO3DAgilityTest::SetShown(bool on) {
  // Only a change of state does any resetting; showing a gauge that is already shown leaves its
  // sweep running.
  if (!on && shown) {
    if (glyph != nullptr) {
      glyph->SetVisible(false);
      if (crossed) glyph->RemoveBomb();
    }
    crossed = 0;
  } else if (on && !shown) {
    elapsed = 0.0f;
    if (glyph != nullptr) {
      glyph->SetVisible(true);
      if (hotspot != nullptr) glyph->SetPosition2D(hotspot->GetX(), hotspot->GetY() - sweep_above);
      // SetCrossed also works while hidden, so a cross may be waiting here. It must go before the
      // flag is cleared, as the flag is what records it.
      if (crossed) glyph->RemoveBomb();
    }
    crossed = 0;
    if (hotspot != nullptr) {
      hotspot->lit = 0;
      hotspot->glow_time = 0.0f;
    }
    stopped = 0;
  }
  shown = on ? 1 : 0;
  SetVisible(on);
}

void IGO3DAgilityTest::SetCrossed(bool on) {
  // The flag is stored even without a glyph, while HasBomb keeps a second cross from being made.
  if (on && !crossed && glyph != nullptr && !glyph->HasBomb()) glyph->ShowBomb();
  if (!on && crossed && glyph != nullptr) glyph->RemoveBomb();
  crossed = on ? 1 : 0;
}

void IGO3DAgilityTest::SetButtonGlyph(int32_t challenge_button) {
  // The old glyph goes first, and its cross with it, which is why the flag is cleared below. If
  // the allocation fails, the pointer is null and the gauge runs without a glyph.
  delete glyph;
  glyph = new (std::nothrow) IGO3DFaceButtonWidget(PatternToGlyph(challenge_button));
  if (glyph == nullptr) return;
  glyph->SetVisible(shown != 0);
  crossed = 0;
  if (hotspot != nullptr) glyph->SetPosition2D(hotspot->GetX(), hotspot->GetY() - sweep_above);
}

void IGO3DAgilityTest::SetButtons(std::vector<int32_t> buttons) {
  if (buttons.empty()) {
    delete glyph;
    glyph = nullptr;
    crossed = 0;
    return;
  }
  SetButtonGlyph(buttons.front());
}

void IGO3DAgilityTest::SetPeriod(float seconds) { period = std::max(seconds, 0.0f); }

void IGO3DAgilityTest::LightHotspot() {
  // A repeated call must not restart a glow that is already running.
  if (hotspot != nullptr && !hotspot->lit) {
    hotspot->lit = 1;
    hotspot->glow_time = 0.0f;
  }
  stopped = 1;
}

bool IGO3DAgilityTest::IsHotspotLit() const { return hotspot != nullptr && hotspot->lit; }

float IGO3DAgilityTest::GetAccuracy() const {
  if (glyph == nullptr || hotspot == nullptr) return 0.0f;
  const float h = hotspot->GetY();
  const float g = glyph->GetY();
  // With the hotspot at 300 the rise covers 260 to 280, so 270 scores 10 / 20 = 0.5. The fall
  // covers only 15 units, 320 to 335, so 327.5 scores 1 - 7.5 / 15 = 0.5.
  if (g < h - perfect_band) return (g - (h - sweep_above)) / perfect_band;
  if (g > h + perfect_band) return 1.0f - (g - (h + perfect_band)) / (sweep_below - perfect_band);
  // IsPerfect compares with exactly 1, so the band returns the constant and not a computed value.
  return 1.0f;
}

void IGO3DAgilityTest::Update(float dt) {
  if (!shown) return;
  elapsed += dt;
  // The overshoot is dropped: a loop begins again exactly at the top.
  if (elapsed > period && looping) elapsed = 0.0f;
  // A zero period would divide by zero; it counts as a finished sweep instead.
  const float p = period > 0.0f ? elapsed / period : 1.0f;
  if (hotspot == nullptr) return;
  const float h = hotspot->GetY();
  const float x = hotspot->GetX();
  // With the hotspot at 300 and half the period gone, this is 260 + 0.5 * 75 = 297.5. The hotspot
  // is reached at 40 / 75 of the period, slightly past the middle.
  const float y = stopped ? h : (h - sweep_above) + p * (sweep_above + sweep_below);
  const float a = y <= h ? (y - (h - sweep_above)) / sweep_above : 1.0f - (y - h) / sweep_below;
  if (glyph != nullptr) {
    glyph->SetPosition2D(x, y);
    glyph->SetAlpha(a);
    if (glyph->GetScale() != glyph_scale) glyph->SetScale(glyph_scale);
  }
  if (hotspot->GetScale() != glyph_scale) hotspot->SetScale(glyph_scale);
  // The hotspot's glow is advanced from here, so it stands still while the gauge is hidden.
  hotspot->Update(dt);
  hotspot->glyph_y = glyph != nullptr ? glyph->GetY() : y;
}

void IGO3DAgilityTest::Draw() {
  if (!IsVisible()) return;
  if (glyph != nullptr) glyph->Draw();
  if (hotspot != nullptr) hotspot->Draw();
}

// ---- the hooks ----

namespace {

// Looked up on each call, so no hook keeps a pointer to a gauge. Without one the setters do
// nothing and the queries answer false or 0.
IGO3DAgilityTest* root_gauge() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? root->agility_test : nullptr;
}

}  // namespace

void agility_test_answer(hero_hud_services& s) {
  s.set_visible = [](bool on) {
    if (IGO3DAgilityTest* g = root_gauge()) g->SetShown(on);
  };
  s.set_failed = [](bool on) {
    if (IGO3DAgilityTest* g = root_gauge()) g->SetCrossed(on);
  };
  s.set_button_glyph = [](int32_t button) {
    if (IGO3DAgilityTest* g = root_gauge()) g->SetButtons({button});
  };
  s.is_visible = [] {
    IGO3DAgilityTest* g = root_gauge();
    return g != nullptr && g->shown;
  };
  s.is_failed = [] {
    IGO3DAgilityTest* g = root_gauge();
    return g != nullptr && g->crossed;
  };
  s.get_accuracy = [] {
    IGO3DAgilityTest* g = root_gauge();
    return g != nullptr ? g->GetAccuracy() : 0.0f;
  };
  s.is_perfect = [] {
    IGO3DAgilityTest* g = root_gauge();
    return g != nullptr && g->IsPerfect();
  };
  s.is_hotspot_lit = [] {
    IGO3DAgilityTest* g = root_gauge();
    return g != nullptr && g->IsHotspotLit();
  };
}
