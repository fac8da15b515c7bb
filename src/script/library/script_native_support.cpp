#include "script/library/script_native_support.h"

#include <cmath>
#include <cstring>

#include "core/strings/string_hash.h"
#include "entity/handles/entity_id.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"

uint32_t entity_name_id_from_text(const char* text) {
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  if (length == 0 || text[length - 1] != '*') return compute_string_hash(text);
  mString base;
  base.assign(text, static_cast<int>(length - 1));
  entity_id_family* family = entity_id_family_find_or_add(base);
  uint32_t id = 0;
  entity_id_family_next_id(&id, family, "");
  return id;
}

mString texture_base_name(const char* path) {
  if (path == nullptr) return mString();
  const char* start = path;
  for (const char* c = path; *c != '\0'; ++c)
    if (*c == '\\' || *c == '/') start = c + 1;
  size_t length = 0;
  while (start[length] != '\0' && start[length] != '.' && length < 254) ++length;
  mString name;
  name.assign(start, static_cast<int>(length));
  name.to_upper();
  return name;
}

namespace {

float value_at(std::span<const uint32_t> values, size_t index) {
  if (index >= values.size()) return 0.0f;
  float f;
  std::memcpy(&f, &values[index], 4);
  return f;
}

// Whole seconds of a positive time; a time too long for a clock still
// shows as one rather than overflowing the conversion.
int32_t whole_seconds(float seconds) {
  constexpr float longest = 2.0e9f;
  return static_cast<int32_t>(seconds < longest ? seconds : longest);
}

int32_t truncated(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

mString format_localized_text(const char* format, std::span<const uint32_t> values, const char* separator) {
  mString out;
  if (format == nullptr) return out;
  if (separator == nullptr) separator = "";
  size_t next = 0;
  const char* run = format;
  const char* c = format;
  while (*c != '\0') {
    if (*c != '%') {
      ++c;
      continue;
    }
    out.append(run, static_cast<int>(c - run));
    const char directive = c[1];
    if (directive == '\0') {
      run = c + 1;
      c = run;
      break;
    }
    switch (directive) {
      case '%':
        out += '%';
        break;
      case 'T': {
        const float seconds = value_at(values, next++);
        if (seconds > 0.0f) {
          const int32_t whole = whole_seconds(seconds);
          int32_t thousandths = static_cast<int32_t>((seconds - static_cast<float>(whole)) * 1000.0f);
          if (thousandths >= 1000 || thousandths < 0) thousandths = 0;
          out += mString(0, "%02d:%02d%s%02d", whole / 60, whole % 60, separator, thousandths);
        } else {
          out += mString(0, "--:--%s---", separator);
        }
        break;
      }
      case 't': {
        const float seconds = value_at(values, next++);
        if (seconds > 0.0f) {
          const int32_t whole = whole_seconds(seconds);
          out += mString(0, "%02d:%02d", whole / 60, whole % 60);
        } else {
          out += "--:--";
        }
        break;
      }
      case 'd':
        out += mString(0, "%d", truncated(value_at(values, next++)));
        break;
      case 'f':
        out += mString(value_at(values, next++));
        break;
      default:
        break;
    }
    c += 2;
    run = c;
  }
  out.append(run, static_cast<int>(c - run));
  return out;
}

mString format_localized_text(const char* format, std::span<const uint32_t> values) {
  const localized_string_table* table = global_text_table();
  const char* separator = table != nullptr ? table->get_string_by_index(clock_separator_text_index) : "";
  return format_localized_text(format, values, separator);
}

float alignment_points_by_type(int32_t type) {
  switch (type) {
    case 0: return 2.0f;
    case 1: return 5.0f;
    case 2: return 10.0f;
    case 3: return 15.0f;
    case 4: return 200.0f;
    default: return 0.0f;
  }
}
