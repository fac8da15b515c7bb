#include "ui/hud/meters/hero_portrait.h"

#include <algorithm>
#include <cmath>

#include "audio/game_sound.h"
#include "core/math/scalar/fast_math.h"
#include "core/strings/string_hash.h"
#include "hero/progression/meter_manager.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "ui/scrapbook/igo_scrapbook.h"

namespace {

constexpr uint32_t alignment_meter = 1;

}  // namespace

// ---- the portrait ----

IGO3DHeroPortraitWidget::IGO3DHeroPortraitWidget() : IGO3DWidget(compute_string_hash("ui_hud_hero_portrait")) {}

void IGO3DHeroPortraitWidget::Update(float) {
  // Below zero the city life's stars mode would still show the black
  // portrait while the city-life manager's second flag is clear; what that
  // flag means and where the manager keeps it is not known, so a meter
  // below zero always shows the red portrait.
  if (g_meter_manager != nullptr) black = g_meter_manager->get_meter_value(alignment_meter) >= 0.0f ? 1 : 0;
}

void IGO3DHeroPortraitWidget::BindAssets() {
  IGO3DWidget::BindAssets();
  red_member = FindMemberIndex(compute_string_hash("ui_HUD_hero_red"));
  black_member = FindMemberIndex(compute_string_hash("ui_HUD_hero_black"));
}

void IGO3DHeroPortraitWidget::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                           const matrix4x4& world, const mesh_instance_record* f,
                                           mesh_instance_params* p) {
  if (member >= 0 && member == red_member && black) return;
  if (member >= 0 && member == black_member && !black) return;
  IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
}

// ---- the pedestrian warning ----

void IGO3DPedWarningWidget::Init(float k) {
  nglInitQuad(&quad);
  nglSetQuadColor(&quad, ngl_color32(0xFFFFFFFFu));
  nglSetQuadUV(&quad, 0.0f, 0.0f, 1.0f, 1.0f);
  nglSetQuadZ(&quad, 0.0f);
  nglSetQuadMapFlags(&quad, 1);
  nglSetQuadBlend(&quad, 0x6C10000u, 5);
  // Narrower by the wide-screen factor, so the icon keeps its width.
  const float half = half_width / (k > 0.0f ? k : 1.0f);
  nglSetQuadRect(&quad, centre_x - half, top, centre_x + half, bottom);
  SetState(-1);
}

void IGO3DPedWarningWidget::SetState(int32_t s) {
  previous_state = state;
  state = s;
  const char* name = s == 0 ? "ui_HUD_ped_warning_red" : s == 1 ? "ui_HUD_ped_warning_black" : "foo";
  texture = nglGetTexture(compute_string_hash(name));
  if (s != 0 && s != 1) {
    state = -1;
    shown = 0;
  }
  nglSetQuadTexture(&quad, texture);
}

int32_t IGO3DPedWarningWidget::QueryWarningState() {
  // TODO(hero): the player interface's two warning queries (a pedestrian in
  // need, and whether the hero shows black); without them there is none.
  return -1;
}

float IGO3DPedWarningWidget::BlinkRate() const {
  if (!timed) return pi;
  if (elapsed >= duration) return 4.0f * pi;
  const float late = 0.75f * duration;
  if (elapsed > late) return pi / (1.0f - 0.75f * (elapsed - late) / (0.25f * duration));
  return pi;
}

float IGO3DPedWarningWidget::BlinkValue(float x, float y, float z) {
  return std::fabs(std::cos(x * z + y + 1.5f * pi));
}

void IGO3DPedWarningWidget::Update(float dt) {
  if (!shown) {
    elapsed = 0.0f;
    blink_phase = 0.0f;
    return;
  }
  if (IGO3DScrapbook::root_member != nullptr && IGO3DScrapbook::root_member->IsOpen()) return;
  const int32_t s = QueryWarningState();
  if (s != state) SetState(s);
  elapsed += dt;
  blink_phase += BlinkRate() * dt;
  const float v = BlinkValue(blink_phase, 0.0f, 1.0f);
  const bool was_rising = rising != 0;
  rising = v > alpha ? 1 : 0;
  alpha = v;
  if (rising && !was_rising) sound_armed = 1;
  // Once per blink, on the way up.
  if (rising && sound_armed && v >= 0.8f) {
    sound_post_event("ui_rescue_locator");
    sound_armed = 0;
  }
}

void IGO3DPedWarningWidget::Draw() {
  if (!shown) return;
  const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
  nglSetQuadColor(&quad, ngl_color32(a << 24 | 0x00FFFFFFu));
  nglListAddQuad(&quad);
}
