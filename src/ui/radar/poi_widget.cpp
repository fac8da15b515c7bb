/*
 * Draws the icons that mark points of interest on the HUD. The base icon loads its model on the
 * first bind and stays undrawn until it is visible, faded in and given a position. The trackers'
 * icon adds a text and a set of model members; its state fields are read at draw time, when
 * StyleOf turns them into a style for one member and RenderMember applies that style to copies of
 * the parameter block and instance record. BindAssets has to run before that, because StyleOf
 * recognises members by the indices it stores.
 */
#include "ui/radar/poi_widget.h"

#include <algorithm>
#include <cstdlib>

#include "core/locks/recursive_lock.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "entity/model/services/game_state.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "ui/hud/hud_draw.h"
#include "ui/root/ui_game_links.h"
#include "ui/text/text.h"

// ---- the base icon ----

IGO3DPoiWidget::IGO3DPoiWidget(uint32_t model_name_hash) : IGO3DWidget(0), model_name(model_name_hash) {}

void IGO3DPoiWidget::Init() {
  SetVisible(false);
  SetWidescreenAlignment(3);
}

void IGO3DPoiWidget::Draw() {
  // An icon without a position yet is held back too, so it does not flash up at a default place;
  // either position setter lifts that.
  if (!IsVisible() || fade_shown == 0 || unplaced != 0) return;
  // A time dilation pauses the game but leaves the icons on screen.
  if (game_paused() && !g_game_state.paused_by_dilation) return;
  IGO3DWidget::Draw();
}

void IGO3DPoiWidget::SetPosition(float x, float y, float z) {
  IGO3DWidget::SetPosition(x, y, z);
  unplaced = 0;
}

void IGO3DPoiWidget::SetPosition2D(float x, float y) {
  IGO3DWidget::SetPosition2D(x, y);
  unplaced = 0;
}

void IGO3DPoiWidget::BindAssets() {
  if (model == 0) LoadModel(model_name);
}

// Channels go from 0..255 to 0..1, so 51 becomes 0.2. The alpha of c is not used.
void IGO3DPoiWidget::SetTint(color32 c) { SetColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f); }

// ---- the trackers' icon ----

IGO3DPoiSimpleWidget::IGO3DPoiSimpleWidget(int32_t style_)
    : IGO3DPoiWidget(compute_string_hash("ui_HUD_poi_simple")), style(style_) {
  text = new IGO3DText(compute_string_hash("ui_HUD_poi_simple_text"));
  text->SetVisible(false);
}

IGO3DPoiSimpleWidget::~IGO3DPoiSimpleWidget() {
  // The text is the icon's own: the base must not delete it again.
  for (auto it = member_texts.begin(); it != member_texts.end();)
    it = it->second == text ? member_texts.erase(it) : std::next(it);
  // The base destructor runs after this body, so the entries have to be out of member_texts before
  // the text goes.
  delete text;
  text = nullptr;
}

void IGO3DPoiSimpleWidget::Update(float) {
  if (text != nullptr) text->SetVisible(text_shown != 0);
  // Compares first, so the scale is set only when icon_scale has changed.
  if (GetScale() != icon_scale) SetScale(icon_scale);
}

void IGO3DPoiSimpleWidget::BindAssets() {
  // A loaded model means the indices and the text are already in place, so a repeated call does
  // not attach the text again.
  if (model != 0) return;
  LoadModel(compute_string_hash("ui_hud_poi"));
  struct binding {
    const char* name;
    int32_t* field;
  };
  const binding members[] = {
      {"ui_HUD_poi_health_meter", &health_meter_member}, {"ui_HUD_poi_health_meter", &health_meter_2_member},
      {"ui_HUD_poi_health_frame", &health_frame_member}, {"ui_HUD_poi_center", &centre_member},
      {"ui_HUD_poi_pulse", &pulse_member},               {"ui_HUD_poi_frame_up", &frame_up_member},
      {"ui_HUD_poi_frame_down", &frame_down_member},     {"ui_HUD_poi_arrow_left", &arrow_left_member},
      {"ui_HUD_poi_arrow_right", &arrow_right_member},   {"ui_hud_poi_frame", &frame_member},
  };
  for (const binding& b : members) *b.field = FindMemberIndex(compute_string_hash(b.name));
  if (text != nullptr) AttachTextToMarker(text, compute_string_hash("poi_timer"));
}

void IGO3DPoiSimpleWidget::SetTimerText(const mString& t) {
  if (text != nullptr) text->SetText(t);
  // atof reads only the leading number: "12.5" gives 12.5, "1:30" gives 1, and a text that starts
  // with no number gives 0.
  timer_value = static_cast<float>(std::atof(t.c_str()));
}

float IGO3DPoiSimpleWidget::GetLifeFraction() const {
  // Both values become floats before the divide, so 1 of 4 is 0.25 and not 0. A maximum of 0
  // counts as no life. The result is not clamped.
  return life_maximum != 0 ? static_cast<float>(life_value) / static_cast<float>(life_maximum) : 0.0f;
}

namespace {

// A fading icon's channel drifts half way toward grey.
float greyed(uint8_t channel) {
  // Averages the channel with 0.5 and cuts it to a whole byte step: 255 gives 0.75, then 191 /
  // 255, and 0 gives 0.25, then 63 / 255.
  const float v = (channel / 255.0f + 0.5f) * 0.5f;
  const uint8_t b = v < 0.0f ? 0 : (v > 1.0f ? 255 : static_cast<uint8_t>(v * 255.0f));
  return b / 255.0f;
}

void set_tint(IGO3DPoiSimpleWidget::member_style& s, float r, float g, float b, float a) {
  // Marks the style as the member's own; without it RenderMember would ignore the tint and draw
  // the member as the base does.
  s.own = true;
  s.tint[0] = r;
  s.tint[1] = g;
  s.tint[2] = b;
  s.tint[3] = a;
}

}  // namespace

IGO3DPoiSimpleWidget::member_style IGO3DPoiSimpleWidget::StyleOf(int32_t member) const {
  member_style s;
  // This has to come before the comparisons below: a member field that was not found is negative
  // as well, and would otherwise match here.
  if (member < 0) return s;  // the model itself, or a member the model lacks
  const float r = colour_.r / 255.0f, g = colour_.g / 255.0f, b = colour_.b / 255.0f;
  // The plain frame gives way as soon as either the up or the down frame is on.
  const bool frame_on = frame_up_on != 0 || frame_down_on != 0;
  if (member == centre_member) {
    if (GetAlpha() < 1.0f)
      set_tint(s, greyed(colour_.r), greyed(colour_.g), greyed(colour_.b), 0.5f);
    else
      set_tint(s, r, g, b, 0.5f);
  } else if (member == pulse_member) {
    set_tint(s, r, g, b, pulse_alpha);
    s.scale = pulse_scale;
  } else if (member == health_meter_member) {
    s.draw = life_bar_shown != 0;
    set_tint(s, 0.9f, 0.2f, 0.2f, 1.0f);
    s.has_offset = true;
    // The bar is moved by sliding its texture: full life gives -1, half gives -0.75 and none gives
    // -0.5.
    s.offset_u = -(1.0f + GetLifeFraction()) * 0.5f;
  } else if (member == health_meter_2_member || member == health_frame_member) {
    s.draw = life_bar_shown != 0;
    set_tint(s, 1.0f, 1.0f, 1.0f, 1.0f);
  } else if (member == arrow_left_member || member == arrow_right_member || member == frame_up_member ||
             member == frame_down_member) {
    // The enclosing test admits four members, so the last case can only be the down frame.
    s.draw = member == arrow_left_member    ? left_arrow_on != 0
             : member == arrow_right_member ? right_arrow_on != 0
             : member == frame_up_member    ? frame_up_on != 0
                                            : frame_down_on != 0;
    set_tint(s, 1.0f, 1.0f, 1.0f, 0.5f);
  } else if (member == frame_member) {
    s.draw = !frame_on;
    set_tint(s, 1.0f, 1.0f, 1.0f, 0.5f);
  }
  return s;
}

void IGO3DPoiSimpleWidget::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                        const matrix4x4& world, const mesh_instance_record* f,
                                        mesh_instance_params* p) {
  // The style is worked out afresh on each call, so a changed field shows at the next draw without
  // any notice to the widget.
  const member_style s = StyleOf(member);
  if (!s.draw) return;
  if (!s.own) {
    IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
    return;
  }
  // The tint goes into a copy, so the block passed in keeps its values for whoever else draws with
  // it. If no copy can be had, the member is still drawn, with the block it came with.
  mesh_instance_params* copy = hud_block_copy(p);
  if (copy != nullptr) {
    hud_block_set_float4(copy, mesh_param.tint, s.tint[0], s.tint[1], s.tint[2], s.tint[3]);
    // Set only where the style asks for it, so other members keep the texture offset already in
    // the block.
    if (s.has_offset) hud_block_set_float4(copy, mesh_param.texture_offset, s.offset_u, 0.0f, 0.0f, 0.0f);
    p = copy;
  }
  if (member == pulse_member && f != nullptr) {
    // The pulse ring grows by its scale: the instance's scale along its
    // three axes, and no fourth word.
    recursive_lock_guard guard(&render_list_lock);
    // The record passed in is const and may serve other members, so the scaling is done on a copy
    // from the render list, with the list's lock held until the copy is filled. If the allocation
    // fails, f stays as it was and the ring is drawn unscaled.
    if (auto* grown = static_cast<mesh_instance_record*>(render_list_alloc(sizeof(mesh_instance_record), 16))) {
      *grown = *f;
      // Multiplies the scale already there: an instance scale of 2 with a pulse scale of 1.5 gives
      // 3.
      for (int i = 0; i < 3; ++i) grown->scale[i] *= s.scale;
      grown->scale[3] = 0.0f;
      f = grown;
    }
  }
  IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
}
