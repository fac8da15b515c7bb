/*
 * Turns the bytes of two mashed UI records, conversations and character-info lists, into usable
 * objects and gives back what they hold on release. Each unmash draws counts, elements and string
 * lengths from the one mash_info in turn, so the order of the calls is the file format.
 * post_unmash has to follow a completed unmash: it counts the strings live and swaps in the global
 * texts that lines name. The release functions undo that count.
 */
#include "ui/dialogs/conversation_records.h"

#include <initializer_list>

#include "core/strings/string_hash.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_memory.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"

void conversation_word_vector::unmash(mash_info& info, void* owner, uint32_t section) {
  (void)owner;
  count = info.read_prefix();
  data = nullptr;
  if (count != 0) {
    data = reinterpret_cast<uint32_t*>(info.take_array(section, 4, count, 4));
    // A failed take leaves no storage, so the count drops to 0 and loops bounded by size() never
    // index the null pointer.
    if (data == nullptr) count = 0;
  }
  capacity = count;
  // Measured from this slot to the cursor just past the words, so that lies_in_place covers them.
  // A slot 8 bytes into a 68-byte record, with one word behind the record, gets 68 + 4 - 8 = 64.
  in_place_extent =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - reinterpret_cast<uintptr_t>(this));
}

void conversation_word_vector::release() {
  // The in-place test reads in_place_extent, so it has to run before that word is cleared.
  if (data != nullptr && !lies_in_place(data)) mash_heap_free(data);
  in_place_extent = 0;
  count = 0;
  data = nullptr;
  capacity = 0;
}

void ConversationEntry::unmash_strings(mash_info& info, void* owner, uint32_t section) {
  parameter.unmash(info, owner, section);
}
void ConversationEntry::count_strings() { parameter.count_instance(); }
void ConversationEntry::release_strings() { parameter.finalize(); }

void ConversationLine::unmash_strings(mash_info& info, void* owner, uint32_t section) {
  // The same order as the length prefixes; swapping two calls would give each string the other's
  // length.
  reply_label.unmash(info, owner, section);
  text.unmash(info, owner, section);
  event_name.unmash(info, owner, section);
  condition_parameter.unmash(info, owner, section);
}
void ConversationLine::count_strings() {
  for (mString* s : {&reply_label, &text, &event_name, &condition_parameter}) s->count_instance();
}
void ConversationLine::release_strings() {
  for (mString* s : {&reply_label, &text, &event_name, &condition_parameter}) s->finalize();
}

void conversation::unmash(mash_info& info, void* owner, uint32_t section) {
  participants.unmash(info, owner, section);
  // The record owns its elements whatever its bytes say: its release is
  // the only one that ever runs on them.
  entries.owns_elements = 1;
  entries.unmash_count(info);
  entries.unmash(info, owner, section);
  lines.owns_elements = 1;
  lines.unmash_count(info);
  lines.unmash(info, owner, section);
}

namespace {

// A global text name made into its text of the loaded table; left as it is
// when the name is no global text or no table is loaded (the texts must be
// loaded before the conversations that name them).
void resolve_global_text(mString& s, const localized_string_table* table) {
  if (s.empty() || table == nullptr) return;
  const int32_t index = find_global_text_index(compute_string_hash(s.c_str()));
  if (index < 0) return;
  s = table->get_string_by_index(index);
}

}  // namespace

void conversation::post_unmash() {
  name_hash = 0;
  // Empty strings count too: one entry and one line add 1 + 4 = 5.
  entries.count_strings();
  lines.count_strings();
  const localized_string_table* table = global_text_table();
  for (uint32_t i = 0; i < lines.count; ++i) {
    ConversationLine* l = lines.data[i];
    if (l == nullptr) continue;
    // event_name and condition_parameter keep their names, even when those match a global text.
    resolve_global_text(l->reply_label, table);
    resolve_global_text(l->text, table);
  }
}

void conversation::release_members() {
  participants.release();
  entries.release();
  lines.release();
}

void CharacterInfoEntry::unmash_strings(mash_info& info, void* owner, uint32_t section) {
  // The strings follow one another in the prefix stream, although three numbers sit between second
  // and third in the struct.
  for (mString* s : {&first, &second, &third, &fourth}) s->unmash(info, owner, section);
}
void CharacterInfoEntry::count_strings() {
  for (mString* s : {&first, &second, &third, &fourth}) s->count_instance();
}
void CharacterInfoEntry::release_strings() {
  for (mString* s : {&first, &second, &third, &fourth}) s->finalize();
}

void ui_character_info_list::unmash(mash_info& info, void* owner, uint32_t section) {
  entries.owns_elements = 1;
  entries.unmash_count(info);
  entries.unmash(info, owner, section);
}

void ui_character_info_list::post_unmash() {
  name_hash = 0;
  entries.count_strings();
}

void install_conversation_record_handler() {
  resource_handler_table_set(conversation_resource_type,
                             &make_resource_handler<mashable_resource_handler<conversation>>);
}

void install_character_info_list_handler() {
  resource_handler_table_set(character_info_list_resource_type,
                             &make_resource_handler<mashable_resource_handler<ui_character_info_list>>);
}
