#include "resources/mash/mash_string.h"

bool mash_unmash_string_from(mString& text, mash_info& info, uint32_t prefix_section, uint32_t text_section) {
  if (prefix_section > 1 || text_section > 1) {
    // Over no bytes at all: the string is still left empty.
    uint32_t none = 0;
    text.unmash_from(nullptr, 0, none, nullptr, 0, none);
    info.fail(mash_fault_bad_section);
    return false;
  }
  auto rest = [&info](uint32_t s) { return info.cursor[s] <= info.size[s] ? info.size[s] - info.cursor[s] : 0u; };
  const uint32_t prefix_at = info.cursor[prefix_section];
  const uint32_t text_at = info.cursor[text_section];
  uint32_t prefix_moved = 0;
  uint32_t text_moved = 0;
  // One section is one stream with one cursor, which the reader allows.
  uint32_t& text_cursor = prefix_section == text_section ? prefix_moved : text_moved;
  if (!text.unmash_from(info.here(prefix_section), rest(prefix_section), prefix_moved, info.here(text_section),
                        rest(text_section), text_cursor))
    return false;
  info.cursor[prefix_section] = prefix_at + prefix_moved;
  if (text_section != prefix_section) info.cursor[text_section] = text_at + text_moved;
  return true;
}
