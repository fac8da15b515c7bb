/*
 * Walks the format once, copying text and taking values from the list strictly in order. A value
 * is used up only when its kind fits the conversion. Otherwise just the percent sign is printed
 * and scanning resumes behind it, so the rest follows as plain text.
 */
#include "ui/text/text_format.h"

#include <cstdio>
#include <string>

mString ui_format_text(const char* format, std::initializer_list<ui_format_value> values) {
  if (format == nullptr) return mString("");
  std::string out;
  const ui_format_value* next = values.begin();
  const ui_format_value* const end = values.end();
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    if (p[1] == '%') {
      out += '%';
      ++p;
      continue;
    }
    // %[0][width]d or %s; anything else is text.
    const char* q = p + 1;
    const bool zero = *q == '0';
    if (zero) ++q;
    int width = 0;
    int digits = 0;
    // Stopping after two digits leaves the third 9 of "%999d" where 'd' must stand, which makes it
    // text.
    while (*q >= '0' && *q <= '9' && digits < 2) {
      width = width * 10 + (*q - '0');
      ++q;
      ++digits;
    }
    if (*q == 'd' && next != end && !next->is_string) {
      char number[128];
      std::snprintf(number, sizeof number, zero ? "%0*d" : "%*d", width, static_cast<int>(next->number));
      out += number;
      ++next;
      p = q;
      continue;
    }
    if (*q == 's' && q == p + 1 && next != end && next->is_string) {
      out += next->text != nullptr ? next->text : "";
      ++next;
      p = q;
      continue;
    }
    out += '%';
  }
  return mString(out.c_str());
}
