/*
 * Ties up to two button glyphs to an entity or a fixed point and keeps them at its place on the
 * screen. Update applies each tip's range and condition and creates the glyphs that are due;
 * UpdateLineChecks moves the existing ones, hides them by alpha when the point is off screen or
 * blocked, and frees tips that have lost their target. Each pass takes one tip_view for all its
 * tips. The glyphs live in the face button system, and a tip holds only their ids, with -1 for
 * none.
 */
#include "ui/trackers/button_tips.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/vector4.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "render/city/passes/world_view_setup.h"
#include "render/city/view/world_view.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/root/ui_game_links.h"
#include "ui/radar/poi_placement.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "entity/model/services/game_state.h"

namespace {

// The title-safe margin of 10.3 %, halved, plus 16.
constexpr float safe_xmin = 640.0f * 0.103f * 0.5f + 16.0f, safe_xmax = 640.0f - safe_xmin;
// The area works out as 48.96 to 591.04 across and 40.72 to 439.28 down.
constexpr float safe_ymin = 480.0f * 0.103f * 0.5f + 16.0f, safe_ymax = 480.0f - safe_ymin;
// The share of the half field of view at which an off-screen tip is placed: with 60 degrees, 30 *
// 0.84 = 25.2 degrees to the side.
constexpr float edge_share = 0.84f;

// Returns the point before the division by w, because the callers need the sign of w and must
// guard against a w of 0.
vector4 to_screen(const tip_view& v, const vector4& view_point) {
  return vector4_transform(vector4(view_point.x, view_point.y, view_point.z, 1.0f), v.projection);
}

}  // namespace

tip_view tip_view_now() {
  tip_view v;
  v.view = render_view_matrix();
  v.projection = render_projection_matrix();
  const matrix4x4& cam = g_world_view.camera;
  // The camera's position is the translation in the fourth row of its matrix.
  v.camera = vector3d(cam.m[3][0], cam.m[3][1], cam.m[3][2]);
  v.fov_degrees = camera_fov_degrees();
  return v;
}

// Sets *off_screen to true but never to false, so the caller must clear it first. The z of the
// result is the projection's w, not a depth on the screen.
vector3d ProjectTipToScreen(const tip_view& v, const vector3d& point, bool* off_screen) {
  const vector4 in_view = vector4_transform(vector4(point.x, point.y, point.z, 1.0f), v.view);
  const vector4 p = to_screen(v, in_view);
  const float w = p.w;
  const float x = w != 0.0f ? p.x / w : p.x, y = w != 0.0f ? p.y / w : p.y;
  if (x >= safe_xmin && x <= safe_xmax && y >= safe_ymin && y <= safe_ymax && w >= 0.0f) return vector3d(x, y, w);
  *off_screen = true;
  if (x > safe_xmin && x < safe_xmax && w > 0.0f) return vector3d(x, p.y > 0.0f ? safe_ymin : safe_ymax, w);
  // Turned about the camera's up axis (the view's y) onto the edge of the
  // view: the horizontal angle from the view direction becomes +-e.
  const float a = std::atan2(in_view.x, in_view.z);
  const float e = v.fov_degrees * 0.5f * 3.14159265f / 180.0f * edge_share;
  // An angle of exactly 0 counts as the positive side.
  const float turned = a < 0.0f ? -e : e;
  // The distance in the horizontal plane is kept, so the turned point differs from the real one in
  // direction only, not in height or range.
  const float r = std::sqrt(in_view.x * in_view.x + in_view.z * in_view.z);
  const vector4 q = to_screen(v, vector4(r * std::sin(turned), in_view.y, r * std::cos(turned), 1.0f));
  const float qx = q.w != 0.0f ? q.x / q.w : q.x, qy = q.w != 0.0f ? q.y / q.w : q.y;
  // The turn settles only the horizontal angle; the height may still fall outside the area, so
  // both axes are clamped.
  return vector3d(std::clamp(qx, safe_xmin, safe_xmax), std::clamp(qy, safe_ymin, safe_ymax), q.w);
}

bool TipLineBlocked(const vector3d& from, const vector3d& to) { return poi_line_check(from, to); }

IGO3DButtonTips::IGO3DButtonTips() : IGO3DWidget(0) { flags |= flag_visible; }

IGO3DButtonTips::~IGO3DButtonTips() = default;

// A system set on this object wins over the UI root's. The result can be null, which callers must
// check.
IGO3DFaceButtonSystem* IGO3DButtonTips::Buttons() const {
  if (system != nullptr) return system;
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? root->face_buttons : nullptr;
}

// Forgets the ids even when there is no button system. The glyph types stay, so UpdateTip can show
// the same buttons again once the tip is back in range.
void IGO3DButtonTips::HideGlyphs(button_tip& tip) {
  IGO3DFaceButtonSystem* f = Buttons();
  for (int32_t& id : tip.glyph_id) {
    if (id >= 0 && f != nullptr && f->IsGameButtonShown(id)) f->RemoveGameButton(id);
    id = -1;
  }
}

// Takes the first free record and returns its index, or -1 when all are in use.
int32_t IGO3DButtonTips::AddTip(entity_handle entity, const char* first, const char* second, float height_factor,
                                float range) {
  for (int32_t i = 0; i < tip_count; ++i)
    if (tips[i].free != 0) {
      SetTip(i, entity, first, second, height_factor, range);
      return i;
    }
  return -1;
}

void IGO3DButtonTips::SetTip(int32_t index, entity_handle entity, const char* first, const char* second,
                             float height_factor, float range) {
  if (index < 0 || index >= tip_count) return;
  button_tip& t = tips[index];
  t.entity = entity;
  t.free = 0;
  t.height_factor = height_factor;
  // A tip on a fixed point needs its point written after this call. Left at the origin, with no
  // live entity, the record is freed by CheckTip.
  t.point = vector3d(0.0f, 0.0f, 0.0f);
  t.range = range;
  // Any condition has to be set after SetTip, which clears it on each use of the record.
  t.condition = nullptr;
  t.condition_argument = 0;
  IGO3DFaceButtonSystem* f = Buttons();
  if (f == nullptr) return;
  // A one-token tip sets only the first glyph: the second keeps what it
  // had, which the release of a freed record has already reset.
  const char* tokens[2] = {first, second};
  const int glyphs = second != nullptr ? 2 : 1;
  for (int k = 0; k < glyphs; ++k) {
    if (t.glyph_id[k] >= 0 && f->IsGameButtonShown(t.glyph_id[k])) f->RemoveGameButton(t.glyph_id[k]);
    t.glyph_id[k] = -1;
    t.glyph_type[k] = tokens[k] != nullptr ? GlyphTypeForToken(tokens[k]) : -1;
    t.bracket[k] = tokens[k] != nullptr && strcasecmp(tokens[k], "~web") == 0 ? 1 : 0;
  }
}

void IGO3DButtonTips::RemoveTip(int32_t index) {
  if (index < 0 || index >= tip_count) return;
  button_tip& t = tips[index];
  t.free = 1;
  HideGlyphs(t);
  // Without this a one-token tip that reuses the record would bring back the old second glyph,
  // since SetTip leaves that one alone.
  t.glyph_type[0] = t.glyph_type[1] = -1;
  t.bracket[0] = t.bracket[1] = 0;
}

vector3d IGO3DButtonTips::GetTipPoint(const button_tip& tip) const {
  auto* e = static_cast<entity_base*>(entity_from_handle(tip.entity));
  // With the entity gone or never given, the stored point stands in for it.
  if (e == nullptr) return tip.point;
  vector3d at;
  e->get_abs_position(at);
  if (e->is_actor() && e->world_po != nullptr) {
    const vector3d up(e->world_po->m[1][0], e->world_po->m[1][1], e->world_po->m[1][2]);
    // Raises the point along the actor's own up axis, so it follows a tilted actor: a radius of 2
    // with a factor of 0.5 lifts it by 1.
    at = vector3d_add_scaled(at, up, static_cast<entity*>(e)->get_visual_radius() * tip.height_factor);
  }
  return at;
}

void IGO3DButtonTips::Update(float) {
  const tip_view v = tip_view_now();
  for (button_tip& t : tips)
    if (t.free == 0) UpdateTip(t, v);
}

void IGO3DButtonTips::UpdateLineChecks() {
  const tip_view v = tip_view_now();
  for (button_tip& t : tips)
    if (t.free == 0) CheckTip(t, v);
}

void IGO3DButtonTips::CheckTip(button_tip& tip, const tip_view& v) {
  if (entity_from_handle(tip.entity) == nullptr && tip.point.x == 0.0f && tip.point.y == 0.0f &&
      tip.point.z == 0.0f) {
    // Freed records are never visited again, so their glyphs go with them.
    tip.free = 1;
    HideGlyphs(tip);
    return;
  }
  IGO3DFaceButtonSystem* f = Buttons();
  if (f == nullptr) return;
  const vector3d at = GetTipPoint(tip);
  bool off_screen = false;
  const vector3d s = ProjectTipToScreen(v, at, &off_screen);
  bool any = false;
  for (int32_t id : tip.glyph_id)
    if (id >= 0 && f->IsGameButtonShown(id)) {
      f->SetGameButtonPos(id, s.x, s.y);
      f->MoveGameButton(id, s.x, s.y);
      any = true;
    }
  // With no glyph on show there is nothing to hide, and the line check is spared.
  if (!any) return;
  // Hidden by alpha rather than removed: the glyphs stay the tip's, and a
  // clear line next frame shows them where they are.
  const bool visible = !off_screen && !TipLineBlocked(v.camera, at);
  for (int32_t id : tip.glyph_id)
    if (id >= 0 && f->IsGameButtonShown(id)) f->SetGameButtonAlpha(id, visible ? 1.0f : 0.0f);
}

void IGO3DButtonTips::UpdateTip(button_tip& tip, const tip_view& v) {
  // A range of 0 or below means no limit.
  if (tip.range > 0.0f) {
    vector3d hero_at{0.0f, 0.0f, 0.0f}, at = tip.point;
    if (entity_base* hero = game_hero()) hero->get_abs_position(hero_at);
    if (auto* e = static_cast<entity_base*>(entity_from_handle(tip.entity))) e->get_abs_position(at);
    // The squared distance is compared with the range as it stands, so a range of 25 reaches 5
    // units. The distance runs to the entity's position, without the lift GetTipPoint adds.
    if (vector3d_length_squared(vector3d_sub(hero_at, at)) > tip.range) {
      HideGlyphs(tip);
      return;
    }
  }
  if (tip.condition != nullptr && !tip.condition(tip.condition_argument)) {
    HideGlyphs(tip);
    return;
  }
  IGO3DFaceButtonSystem* f = Buttons();
  if (f == nullptr) return;
  bool off_screen = false;
  const vector3d s = ProjectTipToScreen(v, GetTipPoint(tip), &off_screen);
  for (int k = 0; k < 2; ++k) {
    if (tip.glyph_type[k] < 0) continue;
    // A glyph already on show is left alone here; CheckTip is what keeps it in place.
    if (tip.glyph_id[k] >= 0 && f->IsGameButtonShown(tip.glyph_id[k])) continue;
    const int32_t id = f->ShowGameButton(tip.glyph_type[k], -1.0f, 0.0f);
    tip.glyph_id[k] = id;
    // The negative id is stored, so the next Update tries again.
    if (id < 0) continue;
    if (!off_screen) {
      f->SetGameButtonScale(id, glyph_scale);
      f->SetGameButtonPos(id, s.x, s.y);
      f->MoveGameButton(id, s.x, s.y);
      if (tip.bracket[k] != 0) f->SetGameButtonBracket(id, true);
    } else {
      // Created unseen; CheckTip places it and raises its alpha once the point is on screen with a
      // clear line.
      f->SetGameButtonAlpha(id, 0.0f);
    }
  }
}
