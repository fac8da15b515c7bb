#pragma once
// The behaviour system's dictionary of AI flags: the name hash of each flag
// to its index in every AI flag set. Built on first use (the application
// asks while it starts, before other threads run), read-only afterwards,
// destroyed at process exit. Behaviour objects resolve flag names to their
// index when they are built (flag option variables given by name, the
// set-flag commands and the flag sense).

#include <cstdint>

inline constexpr uint32_t ai_flag_count = 1066;

// The flag names by index (ai_flag_dictionary.txt).
extern const char* const ai_flag_names[ai_flag_count];

class ai_flag_dictionary {
 public:
  static ai_flag_dictionary* instance();

  // The index of the flag whose name has this hash, or -1. The set of names
  // is fixed: create is accepted and changes nothing, so a name outside the
  // table is -1 however it is asked for.
  int32_t find(uint32_t name_hash, bool create = false) const;
  uint32_t size() const { return ai_flag_count; }

 private:
  ai_flag_dictionary();

  struct entry {
    uint32_t hash;
    int32_t index;
  };
  entry by_hash[ai_flag_count];  // sorted by hash
};
