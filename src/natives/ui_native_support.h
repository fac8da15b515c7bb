#pragma once
// Shared by the user interface's script functions: the UI root they drive
// (null without a front end) and a script number as a whole number (0 for
// one that is not finite).

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/mstring.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"

inline UIFrontEnd* ui_native_root() { return g_fe_manager != nullptr ? g_fe_manager->ui : nullptr; }

// A member of the UI root (the zoom map, the UI camera, ...); null without
// the root or the member.
template <auto member>
auto ui_native_member() -> std::remove_reference_t<decltype(std::declval<UIFrontEnd&>().*member)> {
  UIFrontEnd* ui = ui_native_root();
  return ui != nullptr ? ui->*member : nullptr;
}

inline int32_t ui_native_whole(float v) { return std::isfinite(v) ? saturating_trunc(v) : 0; }

// The localised text at a position of the table; the empty text outside it.
inline mString ui_native_text(int32_t id) {
  const localized_string_table* table = global_text_table();
  if (table == nullptr || id < 0 || static_cast<uint32_t>(id) >= table->size()) return mString();
  const char* text = table->get_string_by_index(id);
  return mString(text != nullptr ? text : "");
}
