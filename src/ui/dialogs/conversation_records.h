#pragma once
// The UI's mashed data records beside the layouts: the conversation record
// (type 59) that the conversation menu walks, and the character-info list
// (type 69, "global_ui_char_info") behind the pause menu's character pages.
// Both are loaded in place by mashable_resource_handler: the fixed part,
// then each vector's count, slots and elements, every element followed by
// its strings. The string table (type 5) is resources/text's own.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/strings/mstring.h"
#include "resources/mash/mash_info.h"
#include "ui/widgets/widget_records.h"

inline constexpr uint32_t conversation_resource_type = 59;
inline constexpr uint32_t character_info_list_resource_type = 69;

// A 20-byte vector slot of plain words: {extent, count, values, capacity,
// owned}, loaded as the count then count words in place.
struct conversation_word_vector {
  uint32_t in_place_extent;
  uint32_t count;
  uint32_t* data;
  uint32_t capacity;
  uint8_t owns_elements;
  uint8_t pad[3];

  void unmash(mash_info& info, void* owner, uint32_t section);
  bool lies_in_place(const void* p) const { return mash_lies_in_place(this, in_place_extent, p); }
  // Storage outside the record's block is freed; the words become 0.
  void release();
  uint32_t size() const { return count; }
  uint32_t operator[](uint32_t i) const { return data[i]; }
};
static_assert(sizeof(conversation_word_vector) == 20);

// One condition of a conversation: its kind and the quest it names.
struct ConversationEntry {
  uint32_t condition_kind;
  mString parameter;

  void unmash_strings(mash_info& info, void* owner, uint32_t section);
  void count_strings();
  void release_strings();
};
static_assert(sizeof(ConversationEntry) == 16);
static_assert(offsetof(ConversationEntry, parameter) == 4);

// One node of the conversation tree.
struct ConversationLine {
  mString reply_label;  // a global text name, replaced by its text at fix-up
  mString text;         // the same; the line's words, with their markup
  mString event_name;   // the parameter: a quest name or a reply event name
  uint32_t type;        // what confirming the line does (conversation menu)
  uint32_t condition_kind;  // 0: always offered
  mString condition_parameter;
  uint32_t level;       // depth in the tree
  uint32_t speaker_rule;  // who speaks the line by its depth (ChooseSpeaker)

  void unmash_strings(mash_info& info, void* owner, uint32_t section);
  void count_strings();
  void release_strings();
};
static_assert(sizeof(ConversationLine) == 64);
static_assert(offsetof(ConversationLine, event_name) == 24);
static_assert(offsetof(ConversationLine, type) == 36);
static_assert(offsetof(ConversationLine, condition_kind) == 40);
static_assert(offsetof(ConversationLine, condition_parameter) == 44);
static_assert(offsetof(ConversationLine, level) == 56);
static_assert(offsetof(ConversationLine, speaker_rule) == 60);

struct conversation {
  uint32_t name_hash;       // written by the handler after loading
  uint32_t owner;           // character id of the one the hero talks to
  conversation_word_vector participants;  // character ids of the others who speak
  igo_record_vector<ConversationEntry> entries;  // the conditions
  igo_record_vector<ConversationLine> lines;     // the tree, in tree order

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Word 0 cleared, the strings counted live, each line's first and second
  // text replaced by the global text it names (kept as loaded when the name
  // is no global text, or no string table is loaded).
  void post_unmash();
  // When the pack unloads: storage outside the block freed, elements inside
  // it have their strings released, counts 0.
  void release_members();

  uint32_t line_count() const { return lines.count; }
  const ConversationLine* line(int32_t i) const {
    return i >= 0 && static_cast<uint32_t>(i) < lines.count ? lines.data[i] : nullptr;
  }
};
static_assert(std::is_standard_layout_v<conversation>);
static_assert(sizeof(conversation) == 68);
static_assert(offsetof(conversation, participants) == 8);
static_assert(offsetof(conversation, entries) == 28);
static_assert(offsetof(conversation, lines) == 48);

// One character of the character-info list.
struct CharacterInfoEntry {
  mString first;   // copied by the reader
  mString second;  // with `fourth`, the entry's key
  float value_a;
  float value_b;
  uint32_t value_c;
  mString third;   // hashed by the reader when not empty
  mString fourth;

  void unmash_strings(mash_info& info, void* owner, uint32_t section);
  void count_strings();
  void release_strings();
};
static_assert(sizeof(CharacterInfoEntry) == 60);
static_assert(offsetof(CharacterInfoEntry, value_a) == 24);
static_assert(offsetof(CharacterInfoEntry, third) == 36);
static_assert(offsetof(CharacterInfoEntry, fourth) == 48);

struct ui_character_info_list {
  uint32_t name_hash;
  igo_record_vector<CharacterInfoEntry> entries;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members() { entries.release(); }
};
static_assert(std::is_standard_layout_v<ui_character_info_list>);
static_assert(sizeof(ui_character_info_list) == 24);
static_assert(offsetof(ui_character_info_list, entries) == 4);

// Installs mashable_resource_handler for the conversation record (59).
void install_conversation_record_handler();
// Installs mashable_resource_handler for the character-info list (69).
void install_character_info_list_handler();
