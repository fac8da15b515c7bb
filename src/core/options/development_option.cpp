/*
 * Keeps the typed options in one singly linked list and reads, parses and sets them by key. The
 * base constructor links each option in, and look-ups walk from the newest option to the oldest,
 * ignoring case in names. The setters by key go from key to option to descriptor, a small record
 * of kind and value address, and write through that address only when the kind fits. The list head
 * and the descriptors, made on first request, are shared by all callers and used here without a
 * lock.
 */
#include "core/options/development_option.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/debug/debug.h"
#include "core/options/program_options.h"

namespace {

// Zero before any option exists: constant-initialised, so options built by
// any static initialiser find it ready.
development_option_base* option_list_head = nullptr;

// A null never matches, not even another null, so callers may pass missing names without a check
// of their own.
bool same_text(const char* a, const char* b) { return a != nullptr && b != nullptr && strcasecmp(a, b) == 0; }

// The descriptor holds the address of the option's own value, so a write through it changes the
// option itself. Null when memory runs out; the caller's field then stays null and the next
// request tries again.
option_descriptor* make_descriptor(const char* key, void* value, uint32_t kind) {
  auto* descriptor = new (std::nothrow) option_descriptor;
  if (descriptor == nullptr) return nullptr;
  descriptor->key = key;
  descriptor->value = value;
  descriptor->kind = kind;
  descriptor->reserved = 0;
  return descriptor;
}

// The article is part of the text because the report puts "option" right after it, as in "is an
// integer option".
const char* kind_name(uint32_t kind) {
  switch (kind) {
    case option_kind_flag: return "a flag";
    case option_kind_int: return "an integer";
    case option_kind_float: return "a float";
    case option_kind_text: return "a text";
    default: return "an unknown";
  }
}

}  // namespace

// ---- the base and the list ----

development_option_base::development_option_base(const char* section, const char* subsection, const char* key,
                                                 const char* description)
    : next(option_list_head), section(section), subsection(subsection), key(key), description(description) {
  // `next` took the old head in the initialiser list, so this only has to move the head: options
  // built as A, B, C are walked C, B, A.
  option_list_head = this;
}

// Destruction does not unlink the option, so it must live as long as anything may walk the list.
development_option_base::~development_option_base() = default;

// Moves the running section on only when this option's section differs, ignoring case: after
// "Net", an option in "NET" leaves it at "Net". The two keys named here never move it.
void development_option_base::note_changed_section(mString& running_section) const {
  if (same_text(key, "DATA_CHANGELIST") || same_text(key, "HOST_USERNAME")) return;
  if (!same_text(running_section.c_str(), section)) running_section = section;
}

development_option_base* development_option_list() {
  // The program's own options live in their own file; naming them here keeps
  // that file in every program that reads options.
  program_options_link();
  return option_list_head;
}

// Section and key must both match; the subsection is not compared. Among duplicates the option
// built last wins.
development_option_base* find_development_option(const char* section, const char* key) {
  if (section == nullptr || key == nullptr) return nullptr;
  for (development_option_base* option = development_option_list(); option != nullptr; option = option->next)
    if (same_text(option->key, key) && same_text(option->section, section)) return option;
  return nullptr;
}

// Goes by key alone, so when two sections share a key the option built last is found. Null means
// no such option, or no memory for its descriptor.
option_descriptor* find_option_descriptor(const char* key) {
  if (key == nullptr) return nullptr;
  for (development_option_base* option = development_option_list(); option != nullptr; option = option->next)
    if (same_text(option->key, key)) return option->get_descriptor();
  return nullptr;
}

// ---- bool ----

development_option<bool>::development_option(const char* section, const char* subsection, const char* key,
                                             const char* description, bool initial)
    : development_option_base(section, subsection, key, description),
      value(initial),
      default_value(initial),
      descriptor(nullptr) {}

option_descriptor* development_option<bool>::get_descriptor() {
  if (descriptor == nullptr) descriptor = make_descriptor(key, &value, option_kind_flag);
  return descriptor;
}

// Text outside the six accepted words, such as "yes", leaves the value as it was.
void development_option<bool>::parse(const char* text) {
  if (text == nullptr) return;
  if (same_text(text, "0") || same_text(text, "false") || same_text(text, "off"))
    value = false;
  else if (same_text(text, "1") || same_text(text, "true") || same_text(text, "on"))
    value = true;
}

void development_option<bool>::write_if_changed(mString& running_section) {
  if (value != default_value) note_changed_section(running_section);
}

// ---- int ----

development_option<int32_t>::development_option(const char* section, const char* subsection, const char* key,
                                                const char* description, int32_t initial)
    : development_option_base(section, subsection, key, description),
      value(initial),
      default_value(initial),
      descriptor(nullptr) {}

option_descriptor* development_option<int32_t>::get_descriptor() {
  if (descriptor == nullptr) descriptor = make_descriptor(key, &value, option_kind_int);
  return descriptor;
}

// atoi reads the leading number: "12abc" gives 12 and "abc" gives 0, so unlike a flag, text that
// is no number still replaces the value.
void development_option<int32_t>::parse(const char* text) {
  if (text != nullptr) value = atoi(text);
}

void development_option<int32_t>::write_if_changed(mString& running_section) {
  if (value != default_value) note_changed_section(running_section);
}

// ---- float ----

development_option<float>::development_option(const char* section, const char* subsection, const char* key,
                                              const char* description, float initial)
    : development_option_base(section, subsection, key, description),
      value(initial),
      default_value(initial),
      descriptor(nullptr) {}

option_descriptor* development_option<float>::get_descriptor() {
  if (descriptor == nullptr) descriptor = make_descriptor(key, &value, option_kind_float);
  return descriptor;
}

void development_option<float>::parse(const char* text) {
  if (text != nullptr) value = static_cast<float>(atof(text));
}

// The comparison is exact, with no tolerance: the smallest difference from the default counts as a
// change.
void development_option<float>::write_if_changed(mString& running_section) {
  if (value != default_value) note_changed_section(running_section);
}

// ---- text ----

development_option<mString>::development_option(const char* section, const char* subsection, const char* key,
                                                const char* description, const char* initial)
    : development_option_base(section, subsection, key, description),
      value(initial),
      default_value(initial),
      descriptor(nullptr) {}

// The address is that of the string object, not of its characters, so it stays right when the text
// is replaced.
option_descriptor* development_option<mString>::get_descriptor() {
  if (descriptor == nullptr) descriptor = make_descriptor(key, &value, option_kind_text);
  return descriptor;
}

void development_option<mString>::parse(const char* text) {
  if (text != nullptr) value = text;
}

// Case counts here, unlike in names: "Abc" against "abc" is a change. A difference beyond the
// first 65535 characters is not seen.
void development_option<mString>::write_if_changed(mString& running_section) {
  if (strncmp(value.c_str(), default_value.c_str(), 65535) != 0) note_changed_section(running_section);
}

// ---- setters and readers by key ----

namespace {

// The descriptor of the key's option when it is of one of the wanted kinds.
// An option of another kind is reported: writing through its value address
// would break the value (a number written over a string's words).
option_descriptor* descriptor_of_kind(const char* setter, const char* key, uint32_t kind_a, uint32_t kind_b) {
  option_descriptor* descriptor = find_option_descriptor(key);
  if (descriptor == nullptr || descriptor->value == nullptr) return nullptr;
  // Callers that accept a single kind pass it twice.
  if (descriptor->kind != kind_a && descriptor->kind != kind_b) {
    debug_printf("%s: option %s is %s option, left as it is\n", setter, key, kind_name(descriptor->kind));
    return nullptr;
  }
  return descriptor;
}

}  // namespace

void set_option_flag(const char* key, bool value) {
  option_descriptor* descriptor = descriptor_of_kind("set_option_flag", key, option_kind_flag, option_kind_flag);
  if (descriptor != nullptr) *static_cast<bool*>(descriptor->value) = value;
}

void set_option_number(const char* key, uint32_t value) {
  option_descriptor* descriptor = descriptor_of_kind("set_option_number", key, option_kind_int, option_kind_float);
  // The 32 bits are copied unconverted. An integer option given 5 holds 5, but a float option
  // needs the float's bit pattern: 0x3F800000 stores 1.0, while 1 would store a tiny fraction.
  if (descriptor != nullptr) memcpy(descriptor->value, &value, sizeof(value));
}

void set_option_text(const char* key, const char* text) {
  option_descriptor* descriptor = descriptor_of_kind("set_option_text", key, option_kind_text, option_kind_text);
  // Null text is stored as an empty string, whereas parse leaves the value alone on null.
  if (descriptor != nullptr) *static_cast<mString*>(descriptor->value) = text != nullptr ? text : "";
}

// False also stands for a missing option or one of another kind, so it does not prove that a flag
// exists and is off.
bool get_option_flag(const char* key) {
  option_descriptor* descriptor = descriptor_of_kind("get_option_flag", key, option_kind_flag, option_kind_flag);
  return descriptor != nullptr && *static_cast<const bool*>(descriptor->value);
}

// Unlike the access by key, a wrong kind is not reported here; it reads as 0, as a null descriptor
// does.
int32_t option_descriptor_get_int(const option_descriptor* descriptor) {
  if (descriptor == nullptr || descriptor->kind != option_kind_int) return 0;
  return *static_cast<const int32_t*>(descriptor->value);
}

// Const covers the descriptor only; the value it points to is still written.
void option_descriptor_set_int(const option_descriptor* descriptor, int32_t value) {
  if (descriptor != nullptr && descriptor->kind == option_kind_int) *static_cast<int32_t*>(descriptor->value) = value;
}

// Nothing is converted between kinds: an integer option holding 3 reads as 0.0 here, not 3.0.
float option_descriptor_get_float(const option_descriptor* descriptor) {
  if (descriptor == nullptr || descriptor->kind != option_kind_float) return 0.0f;
  return *static_cast<const float*>(descriptor->value);
}

// Takes the number itself, not its bits as set_option_number does: 1.0f stores 1.0.
void option_descriptor_set_float(const option_descriptor* descriptor, float value) {
  if (descriptor != nullptr && descriptor->kind == option_kind_float) *static_cast<float*>(descriptor->value) = value;
}
