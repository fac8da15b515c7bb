/*
 * Texts wait in a queue, and Update moves them through one current message: one frame takes a text
 * from the queue into the body, the next starts it, and later ones run its clock until it ends and
 * the next text is taken. QueueMessage swaps the button tokens before a text is stored, and
 * ShowNextMessage sets the timing from the stored duration. Draw copies the message's alpha to the
 * widget, where RenderMember reads it. Init has to run before BindAssets for the body to join
 * free_texts. The hint widget shares this machinery but does not take from the queue.
 */
#include "ui/hud/prompts/objective_text.h"

#include <algorithm>
#include <new>

#include "core/strings/string_hash.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/hud/hud_draw.h"
#include "ui/text/message_text.h"
#include "ui/text/text.h"
#include "ui/widgets/widget_records.h"

namespace {

const char* const overlay_names[3] = {"ui_hud_obj_body_overlay_2", "ui_hud_obj_body_overlay_3",
                                      "ui_hud_obj_body_overlay_4"};

// A missing table, an id outside 0 to size() - 1 or a null string all give the empty text, so
// callers get no null to handle.
mString localised(int32_t id) {
  const localized_string_table* table = global_text_table();
  const char* text = table != nullptr && id >= 0 && static_cast<uint32_t>(id) < table->size()
                         ? table->get_string_by_index(id)
                         : nullptr;
  return mString(text != nullptr ? text : "");
}

}  // namespace

// hold_time is a reading of the clock and not a length: 3 s gives a hold until 2.5, which leaves
// 0.5 s to fade out. At exactly 1 s both of the last two branches would give 0.5 and 0.5.
void objective_message_timing(MessageText& m, float d) {
  m.duration = d;
  // This has to come before the test for negatives, which would otherwise hold the message for
  // ever.
  if (d == -2.0f) {
    m.fade_in_time = 0.5f;
    m.hold_time = 4.5f;
    m.duration = 5.0f;
    m.visible = 0;
  } else if (d < 0.0f) {
    m.fade_in_time = 0.5f;
    m.hold_time = -1.0f;
  } else if (d >= 1.0f) {
    m.fade_in_time = 0.5f;
    m.hold_time = d - 0.5f;
  } else {
    m.fade_in_time = d * 0.5f;
    m.hold_time = d * 0.5f;
  }
}

IGO3DObjectiveTextWidget::IGO3DObjectiveTextWidget()
    : IGO3DObjectiveTextWidget(compute_string_hash("ui_hud_mission_text")) {}

IGO3DObjectiveTextWidget::IGO3DObjectiveTextWidget(uint32_t name_hash) : IGO3DWidget(name_hash) {}

IGO3DObjectiveTextWidget::~IGO3DObjectiveTextWidget() {
  queue.clear();
  delete current;
  current = nullptr;
  hud_delete_owned_text(*this, body);
}

void IGO3DObjectiveTextWidget::MakeBody(const char* regular_name, const char* wide_name) {
  if (body != nullptr) return;
  body = new (std::nothrow) IGO3DText(compute_string_hash(ui_aspect_factor() == 1.0f ? regular_name : wide_name));
}

void IGO3DObjectiveTextWidget::Init() { MakeBody("ui_hud_mission_text_reg", "ui_hud_mission_text"); }

void IGO3DObjectiveTextWidget::BindAssets() {
  IGO3DWidget::BindAssets();
  // Binding again must not list the body twice.
  if (body != nullptr && std::find(free_texts.begin(), free_texts.end(), body) == free_texts.end())
    free_texts.push_back(body);
  for (int i = 0; i < 3; ++i) overlay_members[i] = FindMemberIndex(compute_string_hash(overlay_names[i]));
}

void IGO3DObjectiveTextWidget::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                            const matrix4x4& world, const mesh_instance_record* f,
                                            mesh_instance_params* p) {
  // The test for member >= 0 keeps a mesh with member -1 from matching an overlay slot that is
  // still -1.
  if (member >= 0 && alpha != 1.0f)
    for (int32_t overlay : overlay_members)
      if (member == overlay) return;
  IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
}

void IGO3DObjectiveTextWidget::SetSuspended(bool on) {
  if ((suspended != 0) != on && current != nullptr) current->clock = 0.0f;
  suspended = on ? 1 : 0;
}

void IGO3DObjectiveTextWidget::QueueMessage(const mString& text, float duration) {
  mString shown = text;
  replace_button_tokens_with_key_names(shown);
  queue.emplace_back(shown, duration);
}

void IGO3DObjectiveTextWidget::QueueMessageById(int32_t id) { QueueMessage(localised(id), 0.0f); }

void IGO3DObjectiveTextWidget::QueueMessageObject(MessageText* message) {
  // Nothing takes a ready-made message here; it is not left behind.
  delete message;
}

void IGO3DObjectiveTextWidget::ShowNextMessage() {
  delete current;
  current = nullptr;
  if (queue.empty()) return;
  // The pair is moved out first, since pop_front destroys the element.
  auto [text, duration] = std::move(queue.front());
  queue.pop_front();
  current = new (std::nothrow) MessageText(text);
  if (current == nullptr) return;
  if (body != nullptr) body->SetText(text);
  objective_message_timing(*current, duration);
}

void IGO3DObjectiveTextWidget::Clear(bool fade) {
  queue.clear();
  if (current == nullptr) return;
  if (!fade) {
    delete current;
    current = nullptr;
    if (body != nullptr) body->SetText(mString(""));
    return;
  }
  MessageText& m = *current;
  // Held for ever: at clock 12 the hold ends at 12 and the message at 12.5. A 3 s message at clock
  // 1 instead jumps to 2.5 and fades from there.
  if (m.duration < 0.0f || m.hold_time < 0.0f) {
    m.hold_time = m.clock;
    m.duration = m.clock + clear_fade_time;
  } else if (m.clock <= m.hold_time) {
    m.clock = m.hold_time;
  }
}

// Needs a current message; both callers check for one.
void IGO3DObjectiveTextWidget::Advance(float dt) {
  MessageText& m = *current;
  if (!m.active && !m.running) {
    m.Start();
    // A message of no duration would never start and would hold back every
    // message after it: it shows for the one frame and then goes.
    if (m.duration == 0.0f) {
      // Draw asks for both flags.
      m.active = m.running = 1;
      m.alpha = 1.0f;
    }
  } else if (m.active != m.running) {
    // This deletes the message m refers to, so nothing may use m afterwards.
    ShowNextMessage();
  } else {
    m.Update(dt);
  }
}

void IGO3DObjectiveTextWidget::Update(float dt) {
  if (suspended) return;
  if (current == nullptr) {
    if (!queue.empty()) ShowNextMessage();
    return;
  }
  Advance(dt);
}

void IGO3DObjectiveTextWidget::Draw() {
  if (suspended || current == nullptr || !current->active || !current->running) return;
  alpha = current->alpha;
  if (IsVisible()) Render3D();
}

// ---- hints ----

IGO3DHintTextWidget::IGO3DHintTextWidget() : IGO3DObjectiveTextWidget(compute_string_hash("ui_hud_hint_text")) {
  hint = 1;
}

void IGO3DHintTextWidget::Init() { MakeBody("ui_hud_hint_text", "ui_hud_hint_text"); }

void IGO3DHintTextWidget::Update(float dt) {
  if (!suspended && current != nullptr) Advance(dt);
}

void IGO3DHintTextWidget::QueueHint(const mString& text, float duration) {
  auto* m = new (std::nothrow) MessageText(text);
  if (m == nullptr) return;
  objective_message_timing(*m, duration);
  // The message now belongs to the callee, so its timing is set beforehand.
  QueueMessageObject(m);
}

void IGO3DHintTextWidget::QueueHintById(int32_t id, float duration) { QueueHint(localised(id), duration); }
