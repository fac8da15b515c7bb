/*
 * Turns screen points into effect positions, scales marker colours, builds the waiting text and
 * gives back what a HUD owner holds. The routines keep no state of their own: callers pass it in,
 * and the game is reached through services looked up at each call.
 */
#include "ui/hud/hud_support.h"

#include <string>
#include <utility>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_mode_math.h"
#include "interfaces/effects/ise_interface.h"
#include "resources/text/global_text_table.h"
#include "ui/root/ui_game_links.h"
#include "ui/zoommap/igo_zoom_map.h"

namespace {

constexpr int32_t waiting_text = 3519;
constexpr float waiting_quiet_seconds = 15.0f;

}  // namespace

void ui_screen_to_world(vector3d* out, float x, float y, float depth) { *out = screen_to_world(x, y, depth); }

void play_effect_at_screen_point(uint32_t effect_name_hash, float x, float y, float depth) {
  vector3d at;
  ui_screen_to_world(&at, x, y, depth);
  camera* cam = ui_game_links().game_camera();
  if (cam != nullptr && cam->world_po != nullptr) {
    const matrix4x4& po = *cam->world_po;
    // Taking off the camera's position (row 3) and then the dot product with each axis row undoes
    // its placement; this holds while the rows are unit length and at right angles.
    const vector3d d(at.x - po.m[3][0], at.y - po.m[3][1], at.z - po.m[3][2]);
    auto along = [&](int row) { return d.x * po.m[row][0] + d.y * po.m[row][1] + d.z * po.m[row][2]; };
    cam->add_ise_effect_at(string_hash(effect_name_hash), vector4(along(0), along(1), along(2), 1.0f), string_hash());
    return;
  }
  if (ise_world_entity != nullptr)
    ise_world_entity->add_ise_effect_at(string_hash(effect_name_hash), vector4(at.x, at.y, at.z, 1.0f),
                                        string_hash());
}

void emphasis_scale(float out[4], const float in[4], uint8_t highlighted, uint8_t dimmed) {
  // Copied first, so the last branch leaves the colour unscaled. in and out may be the same array.
  for (int i = 0; i < 4; ++i) out[i] = in[i];
  if (highlighted) {
    for (int i = 0; i < 3; ++i) out[i] = in[i] * 2.0f;
    out[3] = in[3] * 7.0f;
  } else if (dimmed) {
    for (int i = 0; i < 3; ++i) out[i] = in[i] * 0.5f;
    out[3] = in[3] * 3.0f;
  } else {
    out[3] = in[3] * 5.0f;
  }
}

mString waiting_dots_text(float seconds) {
  if (seconds <= waiting_quiet_seconds) return mString("");
  const char* found = global_text_by_index(waiting_text);
  std::string text = found != nullptr ? found : "";
  if (text.find("...") == std::string::npos) return mString(text.c_str());
  text.resize(text.size() - 3);
  // The cast drops the fraction: 16.2 s gives 2.4, so two dots; 17.0 s gives 4, and 4 % 4 starts
  // again at none.
  const int dots = static_cast<int>((seconds - waiting_quiet_seconds) * 2.0f) % 4;
  text.append(static_cast<size_t>(dots), '.');
  return mString(text.c_str());
}

void release_hero_freezes(int32_t& freeze_count) {
  for (; freeze_count > 0; --freeze_count) ui_game_links().set_hero_frozen(false);
}

void unregister_entity_event(entity_event_watch& owner, entity_base* entity) {
  owner.registered = 0;
  // Without an entity the callback stays registered there, and callback_id keeps its value.
  if (entity != nullptr) entity->remove_callback(owner.callback_id, event_id::DAMAGED);
}

void release_held_entity(const entity_handle* holder) {
  if (holder == nullptr || *holder == 0) return;
  // A stale handle gives null; the downcast below is valid only once is_entity_base() has
  // confirmed the type.
  keld_base* k = entity_from_handle(*holder);
  if (k != nullptr && k->is_entity_base()) scene_entity_world().destroy_entity(static_cast<entity_base*>(k));
}
