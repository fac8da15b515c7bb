// The UI's conversation records (type 59) and character-info lists (type
// 69) through their handlers' steps: the input's first byte picks the
// record, the rest is the resource's bytes loaded in place as a pack entry.
// A loaded record's strings, conditions, lines and entries are read, then it
// is released. A refused image keeps no object; a loaded one gives back
// every string it counted.
#include <cstdint>

#include "fuzz_support.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "ui/dialogs/conversation_records.h"

namespace {

void read(const mString& s) { (void)s.c_str()[s.length()]; }

void read_conversation(const conversation& c) {
  for (uint32_t i = 0; i < c.participants.size(); ++i) (void)c.participants[i];
  for (uint32_t i = 0; i < c.entries.size(); ++i)
    if (const ConversationEntry* e = c.entries[i]) read(e->parameter);
  for (uint32_t i = 0; i < c.line_count(); ++i)
    if (const ConversationLine* l = c.line(static_cast<int32_t>(i)))
      for (const mString* s : {&l->reply_label, &l->text, &l->event_name, &l->condition_parameter}) read(*s);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool characters = (data[0] & 1) != 0;
  fuzz_buffer buf(data + 1, size - 1);
  resource_entry entry = fuzz_mashed_entry(buf, 0x3D3Du);
  if (characters) {
    if (ui_character_info_list* l = unmash_resource<ui_character_info_list>(&entry))
      for (uint32_t i = 0; i < l->entries.size(); ++i)
        if (const CharacterInfoEntry* e = l->entries[i])
          for (const mString* s : {&e->first, &e->second, &e->third, &e->fourth}) read(*s);
    release_resource<ui_character_info_list>(&entry);
  } else {
    if (conversation* c = unmash_resource<conversation>(&entry)) read_conversation(*c);
    release_resource<conversation>(&entry);
  }
  return 0;
}
