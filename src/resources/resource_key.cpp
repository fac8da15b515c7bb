/*
 * Turns file names and paths into resource keys. Control runs from resource_key_from_path through
 * from_file_name to split_resource_file_name, which cuts out and upper-cases the base name and,
 * when no type was given, looks the extension up in the shared type table; from_file_name then
 * hashes the name. Nothing is kept between calls.
 */
#include "resources/resource_key.h"

#include <strings.h>

#include <cstring>

#include "core/strings/string_hash.h"
#include "resources/resource_type_table.h"

namespace {
constexpr int32_t max_name_length = 254;
}

int32_t last_index_of(const char* text, char c, const int32_t* length) {
  if (text == nullptr) return -1;
  int32_t n = length != nullptr ? *length : static_cast<int32_t>(std::strlen(text));
  for (int32_t i = n - 1; i >= 0; --i)
    if (text[i] == c) return i;
  return -1;
}

uint32_t resource_type_from_extension_nocase(const char* extension) {
  if (extension == nullptr || extension[0] == '\0') return 0;
  const resource_type_info* types = resource_type_table();
  for (uint32_t p = 0; p < 3; ++p)
    for (uint32_t i = 0; i < resource_type_count; ++i)
      if (strcasecmp(types[i].extension[p], extension) == 0) return i;
  return 0;
}

void split_resource_file_name(const char* file_name, char name[255], uint32_t* type) {
  name[0] = '\0';
  if (file_name == nullptr) return;
  int32_t back = last_index_of(file_name, '\\', nullptr);
  int32_t forward = last_index_of(file_name, '/', nullptr);
  // A missing separator counts as -1, so with neither present the + 1 leaves base at the start. In
  // "a\b/c.d" they stand at 1 and 3, and base becomes "c.d".
  const char* base = file_name + (back > forward ? back : forward) + 1;
  int32_t base_length = static_cast<int32_t>(std::strlen(base));
  int32_t dot = last_index_of(base, '.', &base_length);
  bool has_extension = dot > 0;
  int32_t length = has_extension ? dot : base_length;
  if (length > max_name_length) length = max_name_length;
  for (int32_t i = 0; i < length; ++i) {
    char ch = base[i];
    name[i] = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
  name[length] = '\0';
  // The extension is read from base, not from name, so cutting a long name doesn't lose it. An
  // unknown extension leaves the type at 0.
  if (type != nullptr && *type == 0 && has_extension) *type = resource_type_from_extension_nocase(base + dot);
}

void resource_key::from_file_name(resource_key& out, const char* file_name, uint32_t type) {
  char name[max_name_length + 1];
  split_resource_file_name(file_name, name, &type);
  out.set(compute_string_hash(name), type);
}

resource_key resource_key_from_path(const char* path, resource_key* out, uint32_t* type) {
  uint32_t t = type != nullptr ? *type : 0;
  resource_key key;
  resource_key::from_file_name(key, path, t);
  if (type != nullptr) *type = key.type;
  if (out != nullptr) *out = key;
  return key;
}
