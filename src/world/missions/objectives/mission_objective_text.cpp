#include "world/missions/objectives/mission_objective_text.h"

#include <cstring>

#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "script/script_number.h"

mString format_objective_text(const char* text, float value) {
  mString out;
  if (text == nullptr) return out;
  const int len = static_cast<int>(std::strlen(text));
  int p = 0;
  while (p < len) {
    const char* percent = static_cast<const char*>(std::memchr(text + p, '%', static_cast<size_t>(len - p)));
    if (percent == nullptr) break;
    int at = static_cast<int>(percent - text);
    out.append(text + p, at - p);
    if (at == len - 1) {  // a lone percent sign at the end is dropped
      p = len;
      break;
    }
    char c = text[at + 1];
    if (c == '%') {
      out += '%';
    } else if (c == 'd') {
      out += mString(0, "%d", script_number_to_int(value));
    } else if (c == 'f') {
      out += mString(0, "%0.3f", static_cast<double>(value));
    } else {
      out += '%';
      out += c;
    }
    p = at + 2;
  }
  if (p < len) out.append(text + p, len - p);
  return out;
}

mString objective_text_of_id(int32_t text_id, float value, const char* when_no_id) {
  if (text_id == -1) return mString(when_no_id);
  const localized_string_table* table = global_text_table();
  return format_objective_text(table != nullptr ? table->get_string_by_id(text_id) : "", value);
}
