/*
 * Turns script text into what natives need: entity name ids, texture base names and formatted
 * messages. The formatting entry points differ in where the format, values and clock separator
 * come from, then share one scanner whose rule set decides which directives are expanded, dropped
 * or kept. Values travel as raw 32-bit words holding float bits, and are converted only when a
 * directive uses them.
 */
#include "script/library/script_native_support.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_id.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "script/script_number.h"
#include "script/vm/instances/script_ref_table.h"

// Plain text is hashed whole, so equal names give equal ids. A trailing '*' asks for a generated
// id instead: "guard*" finds or adds the family "guard" and takes the next id from it. Null counts
// as empty text, and the length test keeps text[length - 1] from reading before the start.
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

// Keeps what lies between the last separator of either kind and the first dot after it, in upper
// case: "ui\hud/icon.small.dds" gives "ICON". A path ending in a separator gives an empty name.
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

// A directive with no value left reads 0.0 instead of running past the span, so a surplus %d
// prints 0 and a surplus clock prints dashes.
float value_at(std::span<const uint32_t> values, size_t index) {
  if (index >= values.size()) return 0.0f;
  float f;
  std::memcpy(&f, &values[index], 4);
  return f;
}

// Whole seconds of a positive time; a time too long for a clock still
// shows as one rather than overflowing the conversion.
int32_t whole_seconds(float seconds) {
  // Kept below the int32_t maximum of 2,147,483,647, since converting a float beyond that range is
  // undefined; infinity also ends up here.
  constexpr float longest = 2.0e9f;
  return static_cast<int32_t>(seconds < longest ? seconds : longest);
}

// The text grows in one buffer and becomes an mString once: a mission timer
// formats its text every frame.
class text_builder {
 public:
  void append(const char* text, size_t length) { out_.append(text, length); }
  void append(const char* text) { out_.append(text); }
  void append(char c) { out_.push_back(c); }
  // "%d", or "%02d" with two digits at least.
  void number(int32_t value, int min_digits = 1) {
    // A 32-bit magnitude has at most 10 digits, and the sign goes straight to the output. The
    // padding loop does not check the buffer, so min_digits must stay at 12 or less.
    char digits[12];
    char* end = digits + sizeof digits;
    char* p = end;
    // Negated as unsigned so that INT32_MIN becomes 2147483648 without signed overflow.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
      *--p = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    while (end - p < min_digits) *--p = '0';
    if (value < 0) out_.push_back('-');
    out_.append(p, static_cast<size_t>(end - p));
  }
  void three_decimals(float value) {
    // FLT_MAX prints 39 digits before the point; the buffer holds it all.
    char buffer[64];
    // snprintf returns the length it wanted, not the length it stored, so the result is limited
    // before it is used as a count.
    int written = std::snprintf(buffer, sizeof buffer, "%0.3f", static_cast<double>(value));
    if (written >= static_cast<int>(sizeof buffer)) written = sizeof buffer - 1;
    if (written > 0) out_.append(buffer, static_cast<size_t>(written));
  }
  mString take() const {
    mString text;
    text.assign(out_.data(), static_cast<int>(out_.size()));
    return text;
  }

 private:
  std::string out_;
};

}  // namespace

namespace {

// The rule sets of the one formatter: the script texts' (every directive,
// the values in order, an unknown one dropped), the objectives' (only %d
// and %f, each showing the one value, an unknown one kept as it stands) and
// the mission text's (%d, %f and %s, whose value is the id of a localised
// text put in its place; the clock directives dropped like any unknown).
enum class text_rules { script, objective, mission };

const char* localized_text_of(int32_t text_id) {
  const localized_string_table* table = global_text_table();
  const char* text = table != nullptr ? table->get_string_by_id(text_id) : nullptr;
  return text != nullptr ? text : "";
}

// `run` marks the start of literal text not yet copied and `c` scans ahead; each '%' flushes the
// stretch between them. `next` advances only when a directive takes a value, so a dropped
// directive leaves that value for the one after it.
mString format_with(const char* format, std::span<const uint32_t> values, const char* separator, text_rules rules) {
  if (format == nullptr) return mString();
  const bool objective = rules == text_rules::objective;
  const bool mission = rules == text_rules::mission;
  if (separator == nullptr) separator = "";
  text_builder out;
  size_t next = 0;
  const char* run = format;
  const char* c = format;
  while (*c != '\0') {
    if (*c != '%') {
      ++c;
      continue;
    }
    out.append(run, static_cast<size_t>(c - run));
    const char directive = c[1];
    // The objective form shows its one value at every directive.
    if (objective) next = 0;
    if (directive == '\0') {
      // A lone '%' at the end is dropped: both pointers move past it, so the final append copies
      // nothing.
      run = c + 1;
      c = run;
      break;
    }
    switch (directive) {
      case '%':
        out.append('%');
        break;
      case 'T': {
        // Leaves the switch without taking a value: in mission text "%T%d", the %d shows the first
        // value.
        if (mission) break;
        if (objective) {
          out.append(c, 2);
          break;
        }
        const float seconds = value_at(values, next++);
        // Zero, negative and NaN times all fail this test and show dashes.
        if (seconds > 0.0f) {
          const int32_t whole = whole_seconds(seconds);
          // For 75.25 seconds, whole is 75 and the remainder 0.25 gives 250, shown as "01:15", the
          // separator, then "250". A time above the cap leaves a remainder far over one second,
          // which the next line turns into 0.
          int32_t thousandths = saturating_trunc((seconds - static_cast<float>(whole)) * 1000.0f);
          if (thousandths >= 1000 || thousandths < 0) thousandths = 0;
          out.number(whole / 60, 2);
          out.append(':');
          out.number(whole % 60, 2);
          out.append(separator);
          out.number(thousandths, 2);
        } else {
          out.append("--:--");
          out.append(separator);
          out.append("---");
        }
        break;
      }
      case 't': {
        if (mission) break;
        if (objective) {
          out.append(c, 2);
          break;
        }
        const float seconds = value_at(values, next++);
        if (seconds > 0.0f) {
          const int32_t whole = whole_seconds(seconds);
          // Minutes are not carried into hours: 3700 seconds shows as "61:40".
          out.number(whole / 60, 2);
          out.append(':');
          out.number(whole % 60, 2);
        } else {
          out.append("--:--");
        }
        break;
      }
      case 'd':
        // The value is truncated toward zero, so 1.9 prints as 1.
        out.number(script_number_to_int(value_at(values, next++)));
        break;
      case 'f':
        out.three_decimals(value_at(values, next++));
        break;
      case 's':
        if (mission) {
          out.append(localized_text_of(script_number_to_int(value_at(values, next++))));
          break;
        }
        if (objective) out.append(c, 2);
        break;
      default:
        if (objective) out.append(c, 2);
        break;
    }
    // Skips the '%' and its letter together, so the second '%' of "%%" cannot start another
    // directive.
    c += 2;
    run = c;
  }
  out.append(run, static_cast<size_t>(c - run));
  return out.take();
}

}  // namespace

mString format_script_text(const char* format, std::span<const uint32_t> values, const char* separator) {
  return format_with(format, values, separator, text_rules::script);
}

// The float's bits are copied into a word because the scanner takes raw words. With 3.5, "%d of
// %f" gives "3 of 3.500", both directives reading the same value.
mString format_script_text_objective(const char* format, float value) {
  uint32_t word;
  std::memcpy(&word, &value, 4);
  return format_with(format, {&word, 1}, "", text_rules::objective);
}

mString format_script_text(const char* format, std::span<const uint32_t> values) {
  const localized_string_table* table = global_text_table();
  const char* separator = table != nullptr ? table->get_string_by_index(clock_separator_text_index) : "";
  return format_script_text(format, values, separator);
}

mString format_script_text_mission(const char* format, std::span<const uint32_t> values) {
  return format_with(format, values, "", text_rules::mission);
}

mString format_script_text_with_args(const char* format, const script_ref_item* array) {
  // With no elements the format comes back unscanned: "100%%" keeps both percent signs, while one
  // element would make it "100%".
  if (array == nullptr || array->count == 0 || array->elements == nullptr) return mString(format != nullptr ? format : "");
  std::vector<uint32_t> values(array->count);
  // Copies the first four bytes of each element as they are; no element type is checked, so the
  // directives read whatever is there as a float.
  for (uint32_t i = 0; i < array->count; ++i) std::memcpy(&values[i], array->elements[i].bytes, 4);
  return format_script_text(format, values);
}

mString format_script_text_by_id(int32_t text_id, std::span<const uint32_t> values) {
  const localized_string_table* table = global_text_table();
  // Without a text table the format is empty, and so is the result.
  return format_script_text(table != nullptr ? table->get_string_by_id(text_id) : "", values);
}

// Types outside 0 to 4, negative ones included, give 0.0.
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
