/*
 * Builds and frees the sample text, and copies the shared switch into the debug widget's
 * visibility on each update.
 */
#include "ui/widgets/debug_widgets.h"

#include <new>

#include "core/strings/mstring.h"
#include "ui/text/text.h"

bool UIDebugWidget::shown = false;

IGO3DTextDebugWidget::IGO3DTextDebugWidget() : IGO3DWidget(0) {
  text = new (std::nothrow) IGO3DText(0u);
  // Without memory the text stays null, which the destructor's delete accepts.
  if (text == nullptr) return;
  text->SetText(mString(sentence));
  text->SetFont(3, 2);
  text->SetScale(text_scale * 0.5f);
  text->SetPosition(100.0f, 100.0f);
}

IGO3DTextDebugWidget::~IGO3DTextDebugWidget() {
  delete text;
  text = nullptr;
}

void UIDebugWidget::Update(float dt) {
  IGO3DWidget::Update(dt);
  SetVisible(shown);
}
