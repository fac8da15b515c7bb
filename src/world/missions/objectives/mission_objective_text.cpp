/*
 * Produces objective texts in two ways. A plain text, given directly or looked up by id, goes
 * through the script formatter with one value; the scored line is built by a scanner that
 * substitutes one string and two numbers in fixed order.
 */
#include "world/missions/objectives/mission_objective_text.h"

#include <cstring>

#include "core/debug/debug.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "script/library/script_native_support.h"
#include "script/script_number.h"

mString format_objective_text(const char* text, float value) { return format_script_text_objective(text, value); }

mString objective_text_of_id(int32_t text_id, float value, const char* when_no_id) {
  if (text_id == -1) return mString(when_no_id);
  const localized_string_table* table = global_text_table();
  // A missing table gives an empty text, not when_no_id, which is kept for id -1.
  return format_objective_text(table != nullptr ? table->get_string_by_id(text_id) : "", value);
}

mString format_objective_line(const char* format, const char* description, int32_t actual, int32_t target) {
  mString out;
  if (format == nullptr) return out;
  const int32_t numbers[2] = {actual, target};
  int next = 0;  // 0: the description; 1 and 2: the two numbers; 3: nothing more
  bool refused = false;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    // At worst this reads the terminating zero, as *p is a percent sign.
    const char c = p[1];
    if (c == '%') {
      out += '%';
      ++p;
    } else if (next == 0 && c == 's') {
      // Appended as data, so percent signs in the description are never scanned.
      out += description != nullptr ? description : "";
      ++next;
      ++p;
    } else if ((next == 1 || next == 2) && (c == 'd' || c == 'i')) {
      out += mString(0, "%d", numbers[next - 1]);
      ++next;
      ++p;
    } else {
      // Copied as text: the percent sign now, what follows on the next turn.
      out += '%';
      refused = true;
    }
  }
  // Reported once per call, however many conversions were refused.
  if (refused) debug_printf("objective line: the format \"%s\" has conversions other than %%s, %%d, %%d; kept as text\n", format);
  return out;
}
