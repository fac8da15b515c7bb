/*
 * Polls the hero's combo in each update and turns it into texts, lights, glow timers and slides,
 * which drawing then only reads. Update compares the hit count and multiplier with those of the
 * update before to find new hits and steps up, and moves the slide last. RenderMember tells the
 * parts apart by the member indices that BindAssets looked up, so the glows, lights, flash and bar
 * need that call first. A combo whose timer has run out counts as no combo.
 */
#include "ui/hud/meters/combo_meter.h"

#include <algorithm>
#include <new>

#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "interfaces/combo_interface.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/hud/hud_draw.h"
#include "ui/root/ui_game_links.h"
#include "ui/text/text.h"
#include "ui/text/text_format.h"
#include "entity/model/services/game_state.h"

namespace {

// A localised format filled with one number through the safe formatter:
// the texts are data and may hold any '%' sequence.
mString format_text(int32_t index, int32_t number) {
  // No table, or an index outside it, hands the formatter a null format.
  const localized_string_table* table = global_text_table();
  const char* format = table != nullptr && index >= 0 && static_cast<uint32_t>(index) < table->size()
                           ? table->get_string_by_index(index)
                           : nullptr;
  return ui_format_text(format, {number});
}

// Null when the allocation fails, which is why the users of the three texts test for null.
IGO3DText* new_text(const char* layout) {
  IGO3DText* t = new (std::nothrow) IGO3DText(compute_string_hash(layout));
  if (t != nullptr) t->SetText(mString());
  return t;
}

void set_text(IGO3DText* t, const mString& text) {
  if (t != nullptr) t->SetText(text);
}

}  // namespace

// home is read from the layout's position in the initialiser list, before the body moves the meter
// off screen; read later it would hold x 400.
IGO3DComboMeterWidget::IGO3DComboMeterWidget()
    : IGO3DSlideableWidget(compute_string_hash("ui_hud_combo")),
      home(GetX(), GetY(), GetDepth()),
      level_text(new_text("ui_hud_combo_level_text")),
      hit_text(new_text("ui_hud_combo_hit_text")),
      multiplier_text(new_text("ui_hud_combo_multiplier_text")) {
  SetPosition(slid_out_x, home.y, home.z);
  SetVisible(false);
  slide_state = slide_hidden;
}

IGO3DComboMeterWidget::~IGO3DComboMeterWidget() {
  // The texts are the meter's own: they leave the base's list first.
  for (IGO3DText* t : {level_text, hit_text, multiplier_text}) {
    // The base destructor runs after this body and would otherwise find deleted texts in its list.
    free_texts.remove(t);
    delete t;
  }
}

void IGO3DComboMeterWidget::BindAssets() {
  IGO3DWidget::BindAssets();
  auto find = [this](const char* name) { return FindMemberIndex(compute_string_hash(name)); };
  meter_member = find("ui_hud_combo_meter");
  lights[0].member = find("ui_hud_combo_state1_on");
  lights[1].member = find("ui_hud_combo_state2_on");
  lights[2].member = find("ui_hud_combo_state3_on");
  for (IGO3DText* t : {level_text, hit_text, multiplier_text})
    if (t != nullptr) free_texts.push_back(t);
  // glows[i] belongs to multiplier i + 2, the mapping behind the "- 2" in Update.
  glows[0].member = find("ui_hud_combo_glow_x2");
  glows[1].member = find("ui_hud_combo_glow_x3");
  glows[2].member = find("ui_hud_combo_glow_x4");
  hit_member = find("ui_hud_combo_hit");
}

void IGO3DComboMeterWidget::SlideIn() {
  if (IsIn()) return;
  // Starts from the present position, so a hit during a slide out turns the meter round without a
  // jump.
  IGO3DSlideableWidget::SlideIn(slide_seconds, vector3d(GetX(), GetY(), GetDepth()), home);
  SetVisible(true);
}

void IGO3DComboMeterWidget::SlideOut() {
  if (slide_state == slide_hidden || slide_state == slide_sliding_out) return;
  IGO3DSlideableWidget::SlideOut(slide_seconds, vector3d(GetX(), GetY(), GetDepth()),
                                 vector3d(slid_out_x, GetY(), GetDepth()));
}

void IGO3DComboMeterWidget::StartGlow(int32_t i) {
  if (i < 0 || i > 2) return;
  glow& g = glows[i];
  // A call during either fade is dropped, not queued, and the running fade keeps its time.
  if (g.fading_in || g.fading_out) return;
  g.fading_in = 1;
  g.time = 0.0f;
  g.on = 1;
}

void IGO3DComboMeterWidget::EndGlow(int32_t i) {
  if (i < 0 || i > 2) return;
  glow& g = glows[i];
  if (!g.on || g.fading_in || g.fading_out) return;
  // The glow stays on while it fades, as RenderMember skips a glow that is off; Update clears the
  // flag at the end.
  g.fading_out = 1;
  g.time = 0.0f;
}

// The glows, the fill and the multiplier keep their values, so the bar stands still while the
// meter slides away.
void IGO3DComboMeterWidget::Clear() {
  for (IGO3DText* t : {level_text, hit_text, multiplier_text}) set_text(t, mString());
  for (light& l : lights) l.on = 0;
}

void IGO3DComboMeterWidget::Update(float dt) {
  entity_base* hero = game_hero();
  const combo_interface* combo = hero != nullptr ? combo_interface_of(hero) : nullptr;
  int32_t count = 0;
  if (combo != nullptr && combo->combo_timer > 0.0f) {
    fill = combo->get_timer_fraction();
    count = combo->hit_count;
    set_text(hit_text, count > 1 ? format_text(hits_text, count)
                                 : (count == 1 ? format_text(one_hit_text, 1) : mString()));
    set_text(level_text, combo->get_current_move_text());
    previous_multiplier = multiplier;
    multiplier = combo->multiplier;
    if (multiplier > 1) {
      set_text(multiplier_text, format_text(multiplier_text_id, multiplier));
      // Only a rise changes glows here. From 1 to 4 this calls StartGlow(2) and EndGlow(-1), and
      // the range check ignores the latter.
      if (multiplier > previous_multiplier) {
        StartGlow(multiplier - 2);
        EndGlow(previous_multiplier - 2);
      }
    } else {
      set_text(multiplier_text, mString());
      // Repeated in every update at this level, so a glow that was still fading in gets its
      // fade-out once it is done.
      for (int32_t i = 0; i < 3; ++i) EndGlow(i);
    }
    // Light 1 takes the third of the combo's three state flags, light 3
    // the first.
    lights[0].on = combo->kind_flags[combo_interface::kind_ground];
    lights[1].on = combo->kind_flags[combo_interface::kind_air];
    lights[2].on = combo->kind_flags[combo_interface::kind_wall];
  } else {
    Clear();
  }

  previous_hits = hits;
  hits = count;
  if (hits == 0) {
    SlideOut();
  } else if (hits > previous_hits) {
    SlideIn();
    flash_time = 0.0f;
  } else {
    // Capped at flash_seconds, the value at which RenderMember stops drawing the flash.
    flash_time = std::min(flash_time + dt, flash_seconds);
  }

  // Runs with or without a combo, so fades go on while the meter slides out.
  for (glow& g : glows) {
    if (!g.on) continue;
    if (g.fading_in) {
      g.time += dt;
      if (g.time > glow_seconds) g.fading_in = 0;
    } else if (g.fading_out) {
      g.time += dt;
      if (g.time > glow_seconds) {
        g.fading_out = 0;
        g.on = 0;
      }
    }
  }
  IGO3DSlideableWidget::Update(dt);
}

void IGO3DComboMeterWidget::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                         const matrix4x4& world, const mesh_instance_record* f,
                                         mesh_instance_params* p) {
  // Parts that were not found may hold -1, so a negative member must not reach the comparisons.
  if (member >= 0) {
    for (const glow& g : glows) {
      if (g.member != member) continue;
      if (!g.on) return;
      // After 0.1 s of the 0.2 s fade either way the alpha is 0.5; a glow that is lit and not
      // fading has 1.
      const float a = g.fading_in ? g.time / glow_seconds : (g.fading_out ? 1.0f - g.time / glow_seconds : 1.0f);
      IGO3DWidget::RenderMember(mesh, member, placement, world, f,
                                hud_block_with_colour(p, tint[0], tint[1], tint[2], a));
      return;
    }
    if (member == hit_member) {
      if (!(flash_time < flash_seconds)) return;
      // Falls from 0.9 at the hit to 0.45 after 0.1 s.
      const float a = 0.9f - 0.9f * (flash_time / flash_seconds);
      IGO3DWidget::RenderMember(mesh, member, placement, world, f,
                                hud_block_with_colour(p, tint[0], tint[1], tint[2], a));
      return;
    }
    for (const light& l : lights)
      if (l.member == member && !l.on) return;
    // A fill of 1 gives offset 0, 0.5 gives -0.25 and 0 gives -0.5.
    if (member == meter_member) p = hud_block_with_offset(p, GetBarOffset(fill, 0.0f, 0.5f), 0.0f);
  }
  IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
}
