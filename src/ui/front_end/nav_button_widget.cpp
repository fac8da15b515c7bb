/*
 * Builds button prompts from two texts, a label and a glyph, and lays them out in a bar. Every
 * constructor ends in Make, which creates the texts; BindAssets later puts them in the widget's
 * child list for drawing, and the destructor takes them out again. The bar owns its prompts and
 * its two template widgets. Adding a prompt lays the whole row out again, so positions follow from
 * the prompt count and the templates.
 */
#include "ui/dialogs/dialog_widget.h"
#include "ui/front_end/nav_button_widget.h"

#include <algorithm>
#include <functional>
#include <new>

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/input_mgr.h"
#include "resources/text/global_text_table.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_members.h"
#include "ui/text/text.h"

namespace {

constexpr const char* pad_face = "nav_button_face";
constexpr const char* keyboard_face_asset = "nav_button_face_PC_FIGS";
constexpr const char* label_default = "nav_button_text";

// A null or empty name gives 0, the same value the unnamed constructors pass to the base widget.
uint32_t hash_of(const char* name) { return name != nullptr && name[0] != '\0' ? compute_string_hash(name) : 0; }

}  // namespace

// Device 0 is asked only when there is no device 1, so a pad in 1 wins over a keyboard in 0.
// Without a manager or a device the answer is false, which means the pad face.
bool ui_prompts_use_keyboard_face() {
  if (g_input_mgr == nullptr) return false;
  input_device* device = g_input_mgr->get_device(1);
  if (device == nullptr) device = g_input_mgr->get_device(0);
  return device != nullptr && device->is_keyboard();
}

// Either allocation may fail and leave its pointer null, so the other methods test each text
// before using it.
void IGO3DNavButtonWidget::Make(const char* label_asset, const char* glyph_asset) {
  label_layout = label_asset;
  glyph_layout = glyph_asset;
  label_text = new (std::nothrow) IGO3DText(hash_of(label_asset));
  glyph_text = new (std::nothrow) IGO3DText(hash_of(glyph_asset));
  if (label_text == nullptr || glyph_text == nullptr) debug_printf("IGO3DNavButtonWidget: out of memory for a text\n");
  // The layout's colour is read here, before any SetTexts call, because SetTexts writes this
  // colour back each time.
  if (label_text != nullptr) {
    const vector3d c = label_text->GetColor();
    label_colour[0] = c.x;
    label_colour[1] = c.y;
    label_colour[2] = c.z;
  }
  SetVisible(true);
}

IGO3DNavButtonWidget::IGO3DNavButtonWidget() : IGO3DWidget(0) { Make(label_default, pad_face); }
IGO3DNavButtonWidget::IGO3DNavButtonWidget(const char* label_asset, const char* glyph_asset) : IGO3DWidget(0) {
  Make(label_asset, glyph_asset);
}
IGO3DNavButtonWidget::IGO3DNavButtonWidget(const char* widget_name, bool keyboard_face)
    : IGO3DWidget(hash_of(widget_name)) {
  Make(label_default, keyboard_face ? keyboard_face_asset : pad_face);
}
IGO3DNavButtonWidget::IGO3DNavButtonWidget(const char* widget_name, const char* glyph_asset, const char* label_asset,
                                           bool keyboard_face)
    : IGO3DWidget(hash_of(widget_name)) {
  Make(label_asset, keyboard_face ? keyboard_face_asset : glyph_asset);
}
IGO3DNavButtonWidget::IGO3DNavButtonWidget(const char* widget_name) : IGO3DWidget(hash_of(widget_name)) {
  Make(label_default, pad_face);
}
IGO3DNavButtonWidget::IGO3DNavButtonWidget(const char* widget_name, const char* glyph_asset, const char* label_asset)
    : IGO3DWidget(hash_of(widget_name)) {
  Make(label_asset, glyph_asset);
}

IGO3DNavButtonWidget::~IGO3DNavButtonWidget() {
  // The two texts are this prompt's own, drawn through the child list: they
  // leave it before the widget's teardown deletes what it holds.
  for (IGO3DText*& text : {std::ref(label_text), std::ref(glyph_text)}) {
    free_texts.remove(text);
    delete text;
    // The loop runs over references, so this clears the member itself and not a copy.
    text = nullptr;
  }
}

void IGO3DNavButtonWidget::BindAssets() {
  // A loaded model marks the widget as bound; binding again would put both texts into the child
  // list a second time.
  if (model != 0) return;
  LoadModel(compute_string_hash("ui_single_marker"));
  if (label_text != nullptr) free_texts.push_back(label_text);
  if (glyph_text != nullptr) free_texts.push_back(glyph_text);
}

void IGO3DNavButtonWidget::SetPrompt(int32_t index, const mString& glyph) {
  mString label(global_text_by_index(index));
  label.to_upper();
  SetTexts(label, glyph);
}

void IGO3DNavButtonWidget::SetTexts(const mString& label, const mString& glyph) {
  if (label_text != nullptr) {
    label_text->SetText(label);
    label_text->SetColor(label_colour[0], label_colour[1], label_colour[2]);
  }
  if (glyph_text != nullptr) {
    glyph_text->SetText(glyph);
    glyph_text->SetColor(1.0f, 1.0f, 1.0f);
  }
}

// ---- the bar ----

IGO3DNavButtonBar::IGO3DNavButtonBar(const char* button, const char* spacing) {
  button_template = new (std::nothrow) IGO3DWidget(hash_of(button));
  spacing_template = new (std::nothrow) IGO3DWidget(hash_of(spacing));
  if (button_template == nullptr || spacing_template == nullptr)
    debug_printf("IGO3DNavButtonBar: out of memory for a template\n");
}

IGO3DNavButtonBar::~IGO3DNavButtonBar() {
  Clear();
  delete button_template;
  delete spacing_template;
}

void IGO3DNavButtonBar::Update(float dt) {
  if (!visible) return;
  for (IGO3DNavButtonWidget* p : prompts)
    if (p != nullptr) p->Update(dt);
}

void IGO3DNavButtonBar::Draw() {
  if (!visible) return;
  UIFrontEnd* root = fe_ui_root();
  if (root != nullptr && root->objectives_dialog != nullptr && root->objectives_dialog->IsVisible()) return;
  for (IGO3DNavButtonWidget* p : prompts)
    if (p != nullptr) p->Draw();
}

// The bar keeps ownership of the returned prompt: the pointer is good until Clear or the bar's
// destructor. Null means the allocation failed and the bar is unchanged.
IGO3DNavButtonWidget* IGO3DNavButtonBar::AddPrompt(int32_t index, const mString& glyph) {
  auto* prompt = new (std::nothrow) IGO3DNavButtonWidget();
  if (prompt == nullptr) {
    debug_printf("IGO3DNavButtonBar: out of memory for a prompt\n");
    return nullptr;
  }
  prompt->Init();
  prompt->SetPrompt(index, glyph);
  if (IGO3DWidget* t = button_template) {
    // Layout below replaces this X and Y; they stay only when there is no spacing template. The
    // other placement values come from here alone.
    prompt->SetPosition2D(t->GetX(), t->GetY());
    prompt->SetTilt(t->GetTilt());
    prompt->SetRotation(t->GetRotation());
    prompt->SetSpin(t->GetSpin());
    prompt->SetScale(t->GetScale());
    prompt->SetWidescreenAlignment(t->GetWidescreenAlignment());
  }
  prompts.push_back(prompt);
  // Runs after the append, since the centring depends on the new count and moves the earlier
  // prompts too.
  Layout();
  return prompt;
}

void IGO3DNavButtonBar::Clear() {
  while (!prompts.empty()) {
    IGO3DNavButtonWidget* p = prompts.front();
    // Taken off the list before the delete, so the list never holds a freed prompt.
    prompts.pop_front();
    delete p;
  }
}

void IGO3DNavButtonBar::Layout() {
  if (spacing_template == nullptr) return;
  const int32_t n = static_cast<int32_t>(prompts.size());
  const float sx = spacing_template->GetX(), sy = spacing_template->GetY();
  const float tx = button_template != nullptr ? button_template->GetX() : 0.0f;
  const float ty = button_template != nullptr ? button_template->GetY() : 0.0f;
  // Half the row's width to the left of the centre. Three prompts at a spacing of 100 start at
  // -100 and stand at -100, 0 and 100; from five prompts on the start stays at -200.
  const float x1 = -0.5f * sx * static_cast<float>(std::min(n, 5) - 1);
  // Row 2 holds n - 5 prompts and so n - 6 gaps: with twelve prompts at 100 it starts at -300 and
  // its seven prompts end at 300. Below six prompts the value is not used.
  const float x2 = -0.5f * sx * static_cast<float>(n - 6);
  float x = x1, row_offset = 0.0f;
  int32_t i = 0;
  for (IGO3DNavButtonWidget* p : prompts) {
    // The only wrap: every prompt from the sixth on stays in row 2, however many there are.
    if (i == 5) {
      x = x2;
      row_offset = sy;
    }
    if (p != nullptr) {
      p->SetPosition2D(tx + x, ty - row_offset);
      x += sx;
    }
    ++i;
  }
}
