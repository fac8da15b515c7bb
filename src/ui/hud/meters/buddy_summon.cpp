/*
 * Shows the selected ally and up to three more in four places of a HUD widget that slides in and
 * out. Each update reads the summon manager, decides whether the widget belongs on screen, and
 * fills the places with portraits in order from the selection. Summoned allies get a pulse, driven
 * by one clock that the whole widget shares. Drawing then finds which place a mesh member belongs
 * to, drops portraits not in use, and turns the pulse into a tint.
 */
#include "ui/dialogs/dialog_widget.h"
#include "ui/hud/meters/buddy_summon.h"

#include <algorithm>
#include <new>
#include <string>

#include "core/strings/string_hash.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "ui/hud/hud_draw.h"
#include "ui/hud/ui_character_info_table.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_members.h"
#include "world/peds/summon_manager.h"

namespace {

// The node names of the four places: place 0 the selected ally.
constexpr const char* place_names[4] = {"active", "s3", "s2", "s1"};

}  // namespace

// A null name is hashed as an empty string.
int32_t buddy_id_of_summon_name(const char* name) {
  return static_cast<int32_t>(compute_string_hash(name != nullptr ? name : ""));
}

void SimpleBuddySummonToken::SetBuddy(int32_t id) {
  // The portrait is looked up only when the id changes, so this can be called every frame. An id
  // of -1 puts back the default portrait values.
  if (id != buddy_id) {
    const ui_portrait p = id != -1 ? ui_portrait_of_key(static_cast<uint32_t>(id)) : ui_portrait{};
    portrait_frame = p.frame;
    portrait_u = p.u;
    portrait_v = p.v;
  }
  buddy_id = id;
}

// Both end points share y and depth, so the slide is purely horizontal. A token that cannot be
// allocated stays null, which is why the other methods test each one.
IGO3DBuddySummonWidget::IGO3DBuddySummonWidget(const UIFrontEnd* owner)
    : IGO3DSlideableWidget(compute_string_hash("ui_hud_buddy")),
      home(GetX(), GetY(), GetDepth()),
      slid_out(slid_out_x, GetY(), GetDepth()),
      root(owner) {
  for (SimpleBuddySummonToken*& t : tokens) t = new (std::nothrow) SimpleBuddySummonToken();
}

IGO3DBuddySummonWidget::~IGO3DBuddySummonWidget() {
  for (SimpleBuddySummonToken*& t : tokens) {
    delete t;
    t = nullptr;
  }
}

void IGO3DBuddySummonWidget::Init() {
  SetVisible(true);
  // Visible yet marked as slid out: the first update that has an ally to show can then start the
  // slide in.
  slide_state = slide_hidden;
}

void IGO3DBuddySummonWidget::BindAssets() {
  IGO3DWidget::BindAssets();
  for (int32_t place = 0; place < 4; ++place) {
    SimpleBuddySummonToken* t = tokens[place];
    if (t == nullptr) continue;
    // Place 1, for example, looks for its stroke under "ui_HUD_buddy_s3_stroke". Place 0 has no
    // overlay, hence the -1 below.
    const std::string prefix = std::string("ui_HUD_buddy_") + place_names[place];
    for (int32_t n = 0; n < 7; ++n) t->portraits[n] = FindMemberIndex(hud_numbered_name_hash((prefix + "_portrait").c_str(), n));
    t->stroke = FindMemberIndex(compute_string_hash((prefix + "_stroke").c_str()));
    t->overlay = place == 0 ? -1 : FindMemberIndex(compute_string_hash((prefix + "_overlay").c_str()));
  }
}

void IGO3DBuddySummonWidget::ClearTokens(int32_t first) {
  for (int32_t place = std::max(first, 0); place < 4; ++place)
    if (tokens[place] != nullptr) tokens[place]->SetBuddy(-1);
}

bool IGO3DBuddySummonWidget::IsElementShown(const SimpleBuddySummonToken& token, int32_t member) {
  if (token.buddy_id < 0 || member < 0) return false;
  // The frame must lie in 0 to 6 before it may index the seven portraits. Of those, only the one
  // that matches the frame is drawn.
  const bool has_frame = token.portrait_frame >= 0 && token.portrait_frame <= 6;
  if (member == token.stroke || member == token.overlay)
    return has_frame && (member == token.stroke || member == token.portraits[token.portrait_frame]);
  return has_frame && member == token.portraits[token.portrait_frame];
}

void IGO3DBuddySummonWidget::SlideInIfHidden() {
  if (slide_state != slide_hidden) return;
  SlideIn(slide_seconds, slid_out, home);
  SetVisible(true);
}

void IGO3DBuddySummonWidget::SlideOutIfShown() {
  // Only a widget that is fully in starts to leave, so calling this every frame does not restart a
  // slide under way.
  if (IsIn()) SlideOut(slide_seconds, home, slid_out);
}

void IGO3DBuddySummonWidget::Pulse(SimpleBuddySummonToken& token, float dt) {
  pulse_time += dt;
  if (pulse_time >= pulse_seconds) pulse_time = 0.0f;
  // The pulse climbs from 1 towards 2 and drops back to 1 when the clock wraps; halfway through
  // the period it is 1.5.
  token.pulse = 1.0f + pulse_time / pulse_seconds;
}

void IGO3DBuddySummonWidget::Update(float dt) {
  const summon_manager* summons = g_summon_manager;
  if (summons == nullptr) return;
  // Frozen where it stands while the scrapbook or the pauseless dialog is up.
  if (root != nullptr && ((root->scrapbook != nullptr && root->scrapbook->IsOpen()) ||
                          (root->objectives_dialog != nullptr && root->objectives_dialog->IsVisible())))
    return;

  int32_t selection = summons->selected;
  // A negative selection is none, whatever its value.
  if (selection < 0) selection = -1;
  const int32_t count = summons->get_summon_count();
  const summon_descriptor* summoned = summons->current;
  const bool blocked = !summons->is_enabled();
  selection_before = last_selection;
  last_selection = selection;

  if (blocked || selection == -1 || (count == 0 && summoned == nullptr)) {
    SlideOutIfShown();
    // The base update is called on this path too, or the slide out just started would never
    // advance.
    IGO3DSlideableWidget::Update(dt);
    return;
  }
  SlideInIfHidden();
  shown_selection = selection;

  // The check above has already left when nobody is summoned either, so the current summon is not
  // null here. Handling a count of 0 now also keeps it out of the modulo below.
  if (count == 0) {
    if (SimpleBuddySummonToken* t = tokens[0]) {
      t->SetBuddy(buddy_id_of_summon_name(summoned->name.c_str()));
      Pulse(*t, dt);
    }
    ClearTokens(1);
    IGO3DSlideableWidget::Update(dt);
    return;
  }

  bool first_pulses = false;
  int32_t filled = 0;
  // The selection wraps around the list: with 3 allies and selection 5 the places take indices 2,
  // 0 and 1. Stopping at the count keeps an ally from appearing twice, and the fourth place is
  // cleared.
  int32_t index = selection % count;
  for (int32_t place = 0; place < 4 && place < count; ++place) {
    const summon_descriptor* d = summons->get_available(index);
    if (d == nullptr) break;
    if (SimpleBuddySummonToken* t = tokens[place]) {
      t->SetBuddy(buddy_id_of_summon_name(d->name.c_str()));
      if (summons->is_current_summon(index)) {
        Pulse(*t, dt);
        if (place == 0) first_pulses = true;
      } else {
        t->pulse = 1.0f;
      }
    }
    ++filled;
    index = (index + 1) % count;
  }
  if (filled < 4) ClearTokens(filled);
  // The clock carries over to the next frame only while the selected ally in place 0 is the
  // summoned one; otherwise it starts again from 0.
  if (!first_pulses) pulse_time = 0.0f;
  IGO3DSlideableWidget::Update(dt);
}

void IGO3DBuddySummonWidget::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                          const matrix4x4& world, const mesh_instance_record* f,
                                          mesh_instance_params* p) {
  const SimpleBuddySummonToken* owner = nullptr;
  bool portrait = false;
  for (const SimpleBuddySummonToken* t : tokens) {
    // Members that were not found are stored as -1, so a negative member must not be compared or
    // it would match them.
    if (t == nullptr || member < 0) continue;
    if (member == t->stroke || member == t->overlay) owner = t;
    for (int32_t n = 0; n < 7 && owner == nullptr; ++n)
      if (member == t->portraits[n]) {
        owner = t;
        portrait = true;
      }
    if (owner != nullptr) break;
  }
  if (owner == nullptr) {
    IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
    return;
  }
  if (!IsElementShown(*owner, member)) return;
  // Blend weight of the pulse: 0 at rest, 0.5 at a pulse of 1.5.
  const float k = std::clamp(owner->pulse - 1.0f, 0.0f, 1.0f);
  const float target[3] = {power_mode ? 1.0f : 0.5f, power_mode ? 0.5f : 0.68f, power_mode ? 0.5f : 0.68f};
  const float widget_alpha = GetAlpha();
  // The changes go into a copy, so the caller's block stays as it was for other members. Without a
  // copy the member is still drawn, with the parameters it came with.
  mesh_instance_params* copy = hud_block_copy(p);
  if (copy != nullptr) {
    hud_block_set_float4(copy, mesh_param.texture_offset, portrait ? owner->portrait_u : 0.0f,
                         portrait ? owner->portrait_v : 0.0f, 0.0f, 0.0f);
    // Each channel moves from the widget's tint towards the target, and alpha towards 1. With
    // weight 0.5, a tint of 1.0 and a target of 0.5 give 0.75, and an alpha of 0.6 becomes 0.8.
    hud_block_set_float4(copy, mesh_param.tint, tint[0] + (target[0] - tint[0]) * k,
                         tint[1] + (target[1] - tint[1]) * k, tint[2] + (target[2] - tint[2]) * k,
                         widget_alpha + (1.0f - widget_alpha) * k);
    p = copy;
  }
  IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
}
