#pragma once
// The name of a loaded resource: the string_hash of its name and its type
// index (resources/resource_type_table.h). Passed and copied by value.

#include <cstdint>

struct resource_key {
  uint32_t name;  // string_hash of the resource's name; 0 = no name
  uint32_t type;  // resource type index, 0 to 103

  resource_key() : name(0), type(0) {}
  resource_key(uint32_t name_hash, uint32_t type_index) : name(name_hash), type(type_index) {}

  void set(uint32_t name_hash, uint32_t type_index) {
    name = name_hash;
    type = type_index;
  }

  // The key of a file name: the text after the last "\\" or "/", without its
  // last extension (a dot at the name's first character is not one), at
  // most 254 characters, upper-cased and hashed. With type 0 and an
  // extension, the type is the one the extension names; otherwise the
  // given type stays. "level.DESC", 0 -> (hash of "LEVEL", 1).
  static void from_file_name(resource_key& out, const char* file_name, uint32_t type);

  friend bool operator==(resource_key a, resource_key b) { return a.name == b.name && a.type == b.type; }
  friend bool operator!=(resource_key a, resource_key b) { return !(a == b); }
};
static_assert(sizeof(resource_key) == 8);

// The same rule with the type in and out: *type (when given) receives the
// type the key ends with. Returns *out.
resource_key resource_key_from_path(const char* path, resource_key* out, uint32_t* type);

// The base name as from_file_name cuts it (upper-cased, at most 254
// characters) into name (255 bytes), and the type it names. The extension
// is compared without regard to case, so the lower-case extensions of the
// table (".pcstoc", ".sndids", ".json_ise") are found too.
void split_resource_file_name(const char* file_name, char name[255], uint32_t* type);

// Type of an extension (dot included), compared without regard to case with
// the extension columns of every platform, column by column; 0 when none.
uint32_t resource_type_from_extension_nocase(const char* extension);

// Last position of c in text (length characters, or up to the terminator
// when length is null); -1 when absent or the text is null or empty.
int32_t last_index_of(const char* text, char c, const int32_t* length);
