#pragma once
// What the options panels do with the texts they own: make one from its
// layout asset, show it dimmed or not, and take it back from the widget's
// child texts before deleting it.

#include <new>

#include "core/strings/string_hash.h"
#include "ui/text/text.h"
#include "ui/widgets/widget.h"

inline IGO3DText* make_panel_text(const char* asset) { return new (std::nothrow) IGO3DText(compute_string_hash(asset)); }

// TODO(ui): a dimmed text's own look is not known; a dimmed text is drawn
// at half opacity, and the panels keep the dimmed state themselves.
inline void show_panel_text_dimmed(IGO3DText* text, bool dimmed) {
  if (text != nullptr) text->SetAlpha(dimmed ? 0.5f : 1.0f);
}

// Off the owner's child texts, deleted and nulled.
template <class T>
void delete_panel_text(IGO3DWidget& owner, T*& text) {
  if (text == nullptr) return;
  owner.free_texts.remove(static_cast<IGO3DText*>(text));
  delete text;
  text = nullptr;
}
