/*
 * Runs conversations: it walks a tree of lines, shows the current one with its offered replies,
 * picks the speaker and plays queued voice events. The lines lie flat in the record, each with a
 * level, and line_stack holds the path taken through them. StartConversation sets the state and
 * calls Restart, which pushes the first offered line; OnConfirm then pushes, pops or replaces
 * lines, and ShowLine rebuilds text, replies and voice queue. Update drives input, scrolling,
 * voices and the cool-down that gives the controls back.
 */
#include "ui/dialogs/conversation_menu.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/game_sound.h"
#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_names.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/dialogs/conversation_records.h"
#include "ui/dialogs/dialog_box.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/front_end_input.h"
#include "ui/hud/hud_draw.h"
#include "ui/hud/ui_character_info_table.h"
#include "ui/root/fe_manager.h"
#include "ui/root/script_dialog_entries.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/text/scrollable_text.h"
#include "ui/widgets/menus/list_box.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_queries.h"
#include "entity/model/services/game_state.h"

namespace {

// Null when there is no root, no dialog, or a dialog of another class, so the caller has one test
// to make.
dialog_box* root_choice_dialog() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? dynamic_cast<dialog_box*>(root->choice_dialog) : nullptr;
}

}  // namespace

// Type 3, the default, makes OnConfirm act on the type of the current line; with other values it
// acts on the chosen reply. Types 0 and 1 also let Update step past single replies by itself.
development_option<int32_t> option_conversation_menu_type("Conversation", "", "menu_type",
                                                          "Type of conversation menu (0, 1, 2, or 3)", 3);

// Each part is allocated with nothrow and may stay null, which is why the other methods test the
// parts before use. The scroll prompt starts hidden; ShowLine shows it once there is something to
// scroll through.
conversation_menu_system::conversation_menu_system() : IGO3DWidget(compute_string_hash("ui_hud_conversation")) {
  SetVisible(false);
  name = new (std::nothrow) IGO3DText(compute_string_hash("ui_HUD_conversation_name_text"));
  text = new (std::nothrow) IGO3DText_Scrollable(compute_string_hash("ui_HUD_conversation_text"));
  if (text != nullptr) text->SetVisibleLineCount(4);
  replies = new (std::nothrow) IGO3DListBox(compute_string_hash("ui_HUD_conversation_replies_text"));
  if (replies != nullptr) replies->SetVisibleRows(visible_replies);
  const bool keyboard = ui_prompts_use_keyboard_face();
  auto prompt = [keyboard](const char* widget, int32_t label, const char* glyph, float x, bool shown) {
    auto* p = keyboard ? new (std::nothrow) IGO3DNavButtonWidget(widget, true)
                       : new (std::nothrow) IGO3DNavButtonWidget(widget);
    if (p != nullptr) {
      p->SetPrompt(label, mString(glyph));
      p->SetVisible(shown);
      p->SetPosition2D(x, 27.3f);
    }
    return p;
  };
  scroll_prompt = prompt("ui_shell_skills_nav_btn", 1080, "~updown", -60.0f, false);
  confirm_prompt = prompt("ui_shell_skills_select_btn", 246, "~confirm", -35.0f, true);
  cancel_prompt = prompt("ui_shell_skills_select_btn", 234, "~cancel", -10.0f, true);
}

conversation_menu_system::~conversation_menu_system() {
  voice.release();
  // Out of the widget's lists before they go: the base would delete them
  // again.
  hud_delete_owned_text(*this, name);
  // The loop works on copies in a local array, so the two members have to be cleared by hand
  // afterwards. The prompts below go through a base class copy for the same reason.
  IGO3DText* owned[2] = {text, replies};
  for (IGO3DText*& t : owned) hud_delete_owned_text(*this, t);
  text = nullptr;
  replies = nullptr;
  for (IGO3DNavButtonWidget** p : {&scroll_prompt, &confirm_prompt, &cancel_prompt}) {
    IGO3DWidget* w = *p;
    hud_delete_owned_widget(*this, w);
    *p = nullptr;
  }
}

// The search before each push_back keeps a second call from listing a part twice. The destructor
// takes the parts out of these lists again.
void conversation_menu_system::BindAssets() {
  IGO3DWidget::BindAssets();
  for (IGO3DText* t : {name, static_cast<IGO3DText*>(text), static_cast<IGO3DText*>(replies)})
    if (t != nullptr && std::find(free_texts.begin(), free_texts.end(), t) == free_texts.end()) free_texts.push_back(t);
  for (IGO3DWidget* w : {static_cast<IGO3DWidget*>(scroll_prompt), static_cast<IGO3DWidget*>(confirm_prompt),
                         static_cast<IGO3DWidget*>(cancel_prompt)})
    if (w != nullptr && std::find(free_widgets.begin(), free_widgets.end(), w) == free_widgets.end())
      free_widgets.push_back(w);
  for (int32_t n = 0; n < portrait_count; ++n) portraits[n] = FindMemberIndex(hud_numbered_name_hash("ui_hud_convo_char_", n));
  up_arrow = FindMemberIndex(compute_string_hash("ui_point_up"));
  down_arrow = FindMemberIndex(compute_string_hash("ui_point_down"));
  hidden_members.clear();
  for (const char* hidden : {"Ui_hud_convo_select_1", "Ui_hud_convo_select_2", "ui_hud_convo_select_1_alt",
                             "ui_hud_convo_select_2_alt"})
    hidden_members.push_back(FindMemberIndex(compute_string_hash(hidden)));
}

// Filters the model's members as they are drawn: hidden ones are dropped, one portrait at most
// passes, and the arrows depend on the selection. Whatever is left goes to the base unchanged.
void conversation_menu_system::DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                          const matrix4x4& world, const mesh_instance_record* render_flags,
                                          mesh_instance_params* params) {
  // Members the model lacks are -2 here and never match a drawn member.
  if (std::find(hidden_members.begin(), hidden_members.end(), member) != hidden_members.end()) return;
  for (int32_t n = 0; n < portrait_count; ++n) {
    if (portraits[n] != member) continue;
    // The other portraits are skipped outright; the speaker's is drawn with the offset that
    // SetSpeakerFromCharacter stored.
    if (n != speaker_portrait) return;
    IGO3DWidget::DrawMember(mesh, member, placement, world, render_flags,
                            hud_block_with_offset(params, portrait_offset[0], portrait_offset[1]));
    return;
  }
  if (member == up_arrow || member == down_arrow) {
    if (replies == nullptr) return;
    const int32_t selected = replies->GetSelected();
    // With 3 replies, selection 0 shows just the down arrow (0 < 2), 1 shows both and 2 just the
    // up arrow.
    const bool shown = member == up_arrow ? selected >= 1 : selected < static_cast<int32_t>(replies->GetCount()) - 1;
    if (!shown) return;
  }
  IGO3DWidget::DrawMember(mesh, member, placement, world, render_flags, params);
}

// Another record than the one held is ignored. The pointer is dropped even if the conversation had
// already ended, so the menu does not go on pointing at a record its owner gives up.
void conversation_menu_system::ReleaseConversation(const conversation* c, bool accepted) {
  if (c == nullptr || c != record) return;
  EndConversation(accepted);
  record = nullptr;
}

// An open scrapbook suspends the conversation without ending it: active keeps its value and counts
// again once the scrapbook closes.
bool conversation_menu_system::IsActive() const { return !ui_scrapbook_open() && active != 0; }

const ConversationLine* conversation_menu_system::Line(int32_t i) const {
  return record != nullptr ? record->line(i) : nullptr;
}

// The root is a line of level -1 before the first: the children of -1 are
// the lines of level 0, whatever stands before the array.
int32_t conversation_menu_system::Level(int32_t i) const {
  const ConversationLine* l = Line(i);
  return l != nullptr ? static_cast<int32_t>(l->level) : -1;
}

void conversation_menu_system::ControlsOff() { ui_game_links().hero_conversation_mode(true); }
void conversation_menu_system::ControlsOn() { ui_game_links().hero_conversation_mode(false); }

// Kinds 1 and 3 to 6 compare the state of the named quest, 2 looks at the hour and 7 at once_flag.
// Other kinds are false here; kind 0, no condition, is dealt with by IsOffered.
bool conversation_menu_system::EvaluateCondition(uint32_t kind, const char* quest) const {
  if (kind == 2) {
    const uint32_t hour = g_mission_manager != nullptr ? g_mission_manager->get_hour() : 0;
    // False from 6 to 11 o'clock and true for the rest of the day: hour 8 gives (1 + 3) % 4 = 0,
    // hour 13 gives (2 + 3) % 4 = 1.
    return (hour / 6 + 3) % 4 != 0;
  }
  if (kind == 7) return once_flag != 0;
  if (kind < 1 || kind > 6) return false;
  // Unknown quests read as locked (1).
  const uint32_t state =
      g_quest_manager != nullptr ? get_quest_state(*g_quest_manager, quest != nullptr ? quest : "", true) : 1;
  switch (kind) {
    case 1:
      return state != quest_manager::quest_locked;
    case 3:
      return state == quest_manager::quest_available;
    case 4:
      return state == quest_manager::quest_active;
    case 5:
      return state == quest_manager::quest_awaiting_turn_in;
    default:
      return state == quest_manager::quest_completed;
  }
}

// Reads the result Restart stored, not the present state. An index out of range reads as false.
bool conversation_menu_system::ConditionResult(int32_t i) const {
  return i >= 0 && i < max_conditions && variables[i] != 0;
}

// Evaluated anew on each call, unlike the stored results, so a quest that changes state can add or
// remove replies between two calls.
bool conversation_menu_system::IsOffered(int32_t i) const {
  const ConversationLine* l = Line(i);
  if (l == nullptr) return false;
  return l->condition_kind == 0 || EvaluateCondition(l->condition_kind, l->condition_parameter.c_str());
}

int32_t conversation_menu_system::FindOfferedReply(int32_t line, int32_t n) const {
  if (record == nullptr) return -1;
  const int32_t level = Level(line);
  const int32_t count = static_cast<int32_t>(record->line_count());
  for (int32_t i = line + 1; i < count; ++i) {
    const int32_t l = Level(i);
    if (l <= level) break;
    if (l != level + 1 || !IsOffered(i)) continue;
    // n drops for offered lines alone, so it matches the row in the reply list and not the
    // position in the record.
    if (n-- == 0) return i;
  }
  return -1;
}

int32_t conversation_menu_system::CountOfferedReplies(int32_t line) const {
  int32_t n = 0;
  while (FindOfferedReply(line, n) >= 0) ++n;
  return n;
}

int32_t conversation_menu_system::FindNextSibling(int32_t line) const {
  if (record == nullptr || line < 0) return -1;
  const int32_t level = Level(line);
  const int32_t count = static_cast<int32_t>(record->line_count());
  for (int32_t i = line + 1; i < count; ++i) {
    const int32_t l = Level(i);
    if (l < level) return -1;
    if (l == level && IsOffered(i)) return i;
  }
  return -1;
}

// Asking for the record already running changes nothing. A different one is cut off first with
// EndConversationNow, whose ControlsOn has to come before the ControlsOff below.
void conversation_menu_system::StartConversation(const conversation* r, bool keep_once, bool can_cancel) {
  if (!ui_scrapbook_open() && active != 0) {
    if (r == record) return;
    EndConversationNow();
  }
  input_delay = start_input_delay;
  record = r;
  // With keep_once the lines of kind 7 are not offered; without it they are, until PushLine enters
  // one of them.
  once_flag = keep_once ? 0 : 1;
  first_line_shown = 0;
  skip_voice = 0;
  // Cancels the cool-down of an earlier conversation; left running, it would have Update hand the
  // controls back in the middle of this one.
  cool_down = 0.0f;
  ControlsOff();
  // Set before Restart, which ends the conversation only if it is active. The record and once_flag
  // are in place by now too, since Restart evaluates conditions with them.
  active = 1;
  cancellable = can_cancel ? 1 : 0;
  branch_point = -1;
  Restart();
  SetVisible(true);
  ui_game_links().raise_hero_event(event_id::CONVERSATION_BEGIN);
  voice_index = 0;
}

// Evaluates the record's conditions into variables, empties the stack and enters the first offered
// line, or ends the conversation when there is none. It leaves first_line_shown alone, which is
// how ShowLine knows a return to the start from a first visit.
void conversation_menu_system::Restart() {
  for (int32_t& v : variables) v = 0;
  if (record != nullptr) {
    // The menu keeps 16 results: conditions past them read false.
    const uint32_t n = record->entries.count < max_conditions ? record->entries.count : max_conditions;
    for (uint32_t i = 0; i < n; ++i) {
      const ConversationEntry* e = record->entries.data[i];
      variables[i] = e != nullptr && EvaluateCondition(e->condition_kind, e->parameter.c_str()) ? 1 : 0;
    }
  }
  ResetVoice();
  speech.at_number = speech.hash_number = 0;
  reply_counters[0] = reply_counters[1] = 0;
  depth = 0;
  const int32_t first = FindOfferedReply(-1, 0);
  if (first >= 0)
    PushLine(first);
  else if (active != 0)
    EndConversation(false);
}

// Enters a line on top of the path and shows it. A full stack or an index outside the record
// leaves the path as it was.
void conversation_menu_system::PushLine(int32_t index) {
  if (depth >= max_depth) return;
  const ConversationLine* l = Line(index);
  if (l == nullptr) {
    debug_printf("conversation_menu_system: line %d is not in the conversation (%u lines)\n", static_cast<int>(index),
                 record != nullptr ? static_cast<unsigned>(record->line_count()) : 0u);
    return;
  }
  // Spends the once-only line before it is shown, so that the next search for replies no longer
  // offers a line of this kind.
  if (l->condition_kind == 7) once_flag = 0;
  line_stack[depth++] = index;
  ShowLine();
}

// Steps back one line and shows it again. Leaving the last one ends the conversation as cancelled.
void conversation_menu_system::PopLine() {
  if (depth > 0) --depth;
  if (depth > 0) {
    ShowLine();
  } else if (active != 0) {
    EndConversation(false);
  }
}

// Raises the end or cancel event once, as the test of active stops a second call. The controls are
// not given back here: Update does so when end_cool_down has run out.
void conversation_menu_system::EndConversation(bool ended) {
  if (active == 0) return;
  ui_game_links().raise_hero_event(ended ? event_id::CONVERSATION_END : event_id::CONVERSATION_CANCEL);
  if (g_quest_manager != nullptr) g_quest_manager->talk.end_conversation();
  active = 0;
  cool_down = end_cool_down;
  ResetVoice();
}

// The abrupt form, for when another conversation takes over: no hero event is raised and the
// controls return at once, without a cool-down.
void conversation_menu_system::EndConversationNow() {
  if (active == 0) return;
  if (g_quest_manager != nullptr) g_quest_manager->talk.end_conversation();
  active = 0;
  ControlsOn();
  cool_down = 0.0f;
  ResetVoice();
}

void conversation_menu_system::OnCancel() {
  if (cancellable != 0 && active != 0) EndConversation(false);
}

void conversation_menu_system::OnPrevious() {
  if (selected_reply > 0) SelectReply(selected_reply - 1);
}

void conversation_menu_system::OnNext() {
  if (selected_reply + 1 < CountOfferedReplies(CurrentLine())) SelectReply(selected_reply + 1);
}

// Maps an event name from the record to a hero event. Null and names outside the table raise
// nothing.
void conversation_menu_system::FireLineEvent(const char* name) {
  if (name == nullptr) return;
  static const struct {
    const char* name;
    uint32_t id;
  } events[] = {
      {"one", event_id::CONVERSATION_EVENT_1},     {"two", event_id::CONVERSATION_EVENT_2},
      {"three", event_id::CONVERSATION_EVENT_3},   {"red", event_id::CONVERSATION_EVENT_RED},
      {"black", event_id::CONVERSATION_EVENT_BLACK},
  };
  for (const auto& e : events)
    if (std::strcmp(name, e.name) == 0) {
      ui_game_links().raise_hero_event(e.id);
      return;
    }
}

// Carries out the type of the acting line, then enters the chosen reply unless that type has
// already returned. Red-or-black lines are left to their choice box, which Update reads.
void conversation_menu_system::OnConfirm() {
  const int32_t current = CurrentLine();
  const ConversationLine* line = Line(current);
  if (line == nullptr || line->type == line_red_black) return;
  // Stays -1 when nothing is offered and the list holds just the closing item.
  const int32_t selected = CountOfferedReplies(current) > 0 ? FindOfferedReply(current, selected_reply) : -1;
  const ConversationLine* acting = option_conversation_menu_type.value == 3 ? line : Line(selected);
  if (acting != nullptr) {
    const char* event = acting->event_name.c_str();
    switch (acting->type) {
      case line_accept_quest:
        if (g_quest_manager != nullptr) g_quest_manager->talk.accept_from_conversation(event);
        Restart();
        break;
      case line_turn_in_quest:
        if (g_quest_manager != nullptr) g_quest_manager->talk.turn_in_from_conversation(event);
        // The turn-in may have changed the quest's state, so the conditions are evaluated again
        // from the start.
        Restart();
        return;
      case line_back:
        // Without a branch point, back leaves the current line and the one before it. With one, it
        // pops until that line is on top: a path of 0, 2, 5 with branch point 0 becomes 0. The
        // test of depth ends the loop once the path is empty.
        if (branch_point == -1) {
          PopLine();
          PopLine();
        } else {
          while (depth > 0 && CurrentLine() != branch_point) PopLine();
        }
        return;
      case line_end:
        FireLineEvent(event);
        EndConversation(true);
        return;
      case line_next: {
        const int32_t next = FindNextSibling(current);
        if (next >= 0) {
          // Replaces the top of the path instead of pushing, so depth stays the same and
          // ChooseSpeaker sees the same parity.
          line_stack[depth - 1] = next;
          ShowLine();
        } else {
          Restart();
        }
        return;
      }
      case line_cancel:
        FireLineEvent(event);
        EndConversation(false);
        return;
      case line_event:
        FireLineEvent(event);
        break;
      case line_event_one:
        FireLineEvent("one");
        break;
      case line_event_two:
        FireLineEvent("two");
        break;
      case line_event_three:
        FireLineEvent("three");
        break;
      default:
        break;
    }
  }
  // Restart ends the conversation when no line is offered after a quest is accepted; a reply
  // pushed then would be shown in a conversation that is over.
  if (active == 0) return;
  // Confirming the closing item comes here and goes back to the first line.
  if (selected == -1) {
    Restart();
    return;
  }
  // Remembers the last line with a real choice as the place a back line returns to. Choosing back
  // itself does not move it.
  if (CountOfferedReplies(current) > 1 && Line(selected)->type != line_back) branch_point = current;
  PushLine(selected);
}

// Marks row n with "- " and the others with two spaces, then scrolls the list so that the row is
// in view. The selection is kept in selected_reply even without a list.
void conversation_menu_system::SelectReply(int32_t n) {
  selected_reply = n;
  if (replies == nullptr) return;
  const int32_t rows = static_cast<int32_t>(replies->GetCount());
  for (int32_t i = 0; i < rows; ++i) {
    IGO3DText* row = replies->GetItem(i);
    if (row == nullptr) continue;
    mString t = row->GetText();
    // Takes off the old two-character mark before the new one goes on: "  Yes" becomes "Yes", then
    // "- Yes". A closing item arrives without a mark and is left whole unless it starts with a
    // dash or a space.
    if (!t.empty() && (t.c_str()[0] == '-' || t.c_str()[0] == ' ')) t = t.length() > 2 ? t.substr(2, t.length() - 2) : mString();
    row->SetText(mString(i == n ? "- " : "  ", t));
  }
  replies->SetSelected(n);
  const int32_t first = replies->GetFirstVisible();
  const int32_t visible = replies->GetVisibleRows();
  if (n < first)
    replies->SetFirstVisible(n);
  else if (n >= first + visible)
    replies->SetFirstVisible(n - visible + 1);
}

// Events past voice_queue_size are dropped; the text they belong to is still shown.
void conversation_menu_system::QueueVoice(const mString& event) {
  if (voice_count >= voice_queue_size) return;
  voice_queue[voice_count++] = event;
}

// Empties the queue and asks a playing voice to stop. voice_state 0 is idle, 1 playing and 2
// stopping; Update holds the next event back until the voice is no longer active and the state is
// 0 again.
void conversation_menu_system::ResetVoice() {
  if (voice_state == 1 && voice.is_active()) {
    if (entity_base* hero = game_hero())
      sound_response::for_entity(hero, compute_string_hash("stop_conversation_bus")).post();
    voice_state = 2;
  }
  for (mString& v : voice_queue) v.clear();
  voice_count = 0;
  voice_index = 0;
  speech.ClearLines();
}

// Expands the line's text with the stored condition results. With reset, the old voice queue goes
// first and the speech lines found by the expansion take its place; without it, the voices are
// left as they are.
void conversation_menu_system::BuildText(const ConversationLine& line, mString& out, bool reset) {
  if (reset) ResetVoice();
  char expanded[conversation_text_capacity];
  expand_conversation_text(expanded, conversation_text_capacity, line.text.c_str(), variables, variable_count, reset,
                           reset ? &speech : nullptr);
  out = mString(expanded);
  if (reset)
    for (int32_t i = 0; i < speech.count; ++i) QueueVoice(speech.lines[i]);
}

namespace {

// The global text of that index, empty without a string table.
const char* global_text(int32_t index) {
  const localized_string_table* table = global_text_table();
  const char* t = table != nullptr ? table->get_string_by_index(index) : nullptr;
  return t != nullptr ? t : "";
}

}  // namespace

// Takes an index into the character table, turns it into a key and sets name, portrait and
// portrait offset together. A character that is not found gets a placeholder name and the portrait
// of its key, 0 without a table.
void conversation_menu_system::SetSpeakerFromCharacter(uint32_t character) {
  const ui_character_info_table* table = g_ui_character_info_table;
  const uint32_t key = table != nullptr ? table->key_of_index(static_cast<int32_t>(character)) : 0;
  const ui_character_info* info = table != nullptr ? table->find(key) : nullptr;
  if (name != nullptr) name->SetText(info != nullptr ? info->display_text : mString("NAME NOT FOUND"));
  const ui_portrait p = ui_portrait_of_key(key);
  portrait_offset[0] = p.u;
  portrait_offset[1] = p.v;
  speaker_portrait = p.frame;
}

// After a "not now" or "never mind" reply the one the hero talks to
// answers; otherwise the line's rule gives the speaker by the depth's
// parity.
void conversation_menu_system::ChooseSpeaker(int32_t line) {
  bool participant = false;
  bool decided = false;
  if (depth > 1) {
    // Takes the first offered reply of the line one step back on the path. If its label is one of
    // the closing texts, the record's owner speaks, as participant stays false.
    const ConversationLine* first = Line(FindOfferedReply(line_stack[depth - 2], 0));
    if (first != nullptr) {
      for (int32_t t : {text_not_now, text_never_mind}) {
        const char* closing = global_text(t);
        // The test for an empty text matters: global_text gives "" when a text is lacking, and
        // that would equal an empty label.
        if (closing[0] != '\0' && std::strncmp(first->reply_label.c_str(), closing, 65535) == 0) decided = true;
      }
    }
  }
  if (!decided) {
    const uint32_t rule = Line(line)->speaker_rule;
    const bool even = depth % 2 == 0;
    // Rules 2, 3 and 6 give even depths to a participant, other rules the odd ones. Under rule 2
    // the first line, at depth 1, is the owner's and the reply at depth 2 the participant's.
    participant = (rule == 2 || rule == 3 || rule == 6) ? even : !even;
  }
  if (!participant) {
    SetSpeakerFromCharacter(record->owner);
    speaker_is_participant = 0;
    return;
  }
  const uint32_t count = record->participants.size();
  if (count > 0) {
    // The index is held to the last participant: 3 with two participants gives 1. ShowLine calls
    // this after BuildText, which passes speech to the expansion.
    const uint32_t i = std::min(static_cast<uint32_t>(speech.hash_number), count - 1);
    SetSpeakerFromCharacter(record->participants[i]);
  }
  speaker_is_participant = 1;
}

// Adds the single row shown when a line has no offered replies. The caller has checked that
// replies is not null.
void conversation_menu_system::AddClosingItem(const ConversationLine& line) {
  int32_t closing = text_goodbye;
  if (line.type == line_accept_quest) {
    const bool done = g_quest_manager != nullptr &&
                      get_quest_state(*g_quest_manager, line.event_name.c_str(), false) ==
                          quest_manager::quest_awaiting_turn_in;
    // A quest already waiting to be turned in cannot be put off, so the row says goodbye instead
    // of "not now".
    closing = done ? text_goodbye : text_not_now;
  } else if (line.type == line_back) {
    closing = text_never_mind;
  }
  replies->AddTextIdBack(closing);
}

// Rebuilds what the player sees for the top of the path. The order counts: the text is expanded
// first, the list is filled before SelectReply marks a row, and the layout comes last because it
// needs the final row count.
void conversation_menu_system::ShowLine() {
  const int32_t current = CurrentLine();
  const ConversationLine* line = Line(current);
  if (line == nullptr) {
    if (depth > 0)
      debug_printf("conversation_menu_system: line %d is not in the conversation\n", static_cast<int>(current));
    return;
  }
  scroll_timer = 0.0f;
  if (text != nullptr) text->SetFirstVisible(0);
  speech.at_number = speech.hash_number = 0;
  // A red-or-black line opens a choice box of its own in place of any the
  // UI held; the hero is not held, the conversation already holds him.
  if (line->type == line_red_black) ui_choice_dialog_replace(false);
  mString built;
  BuildText(*line, built, true);
  reply_count = CountOfferedReplies(current);
  if (replies != nullptr) {
    replies->Clear();
    // The two spaces hold the place of the mark that SelectReply puts on and takes off.
    for (int32_t n = 0; n < reply_count; ++n)
      replies->AddTextBack(mString("  ", Line(FindOfferedReply(current, n))->reply_label));
    if (reply_count == 0) AddClosingItem(*line);
  }
  SelectReply(0);
  ChooseSpeaker(current);
  // Back at the first line the opening words are not said again, unless
  // the line is there for a quest that is available or complete.
  if (text != nullptr) {
    // Kinds 3 and 5 stand for a quest that is available and one awaiting its turn-in.
    if (first_line_shown != 0 && depth == 1 && line->condition_kind != 5 && line->condition_kind != 3) {
      text->SetText(mString());
      opening_line_skipped = 1;
    } else {
      text->SetText(built);
    }
  }
  first_line_shown = 1;
  if (replies != nullptr) {
    const int32_t rows = std::min(static_cast<int32_t>(replies->GetCount()), replies->GetVisibleRows());
    // Keeps the last visible row at replies_bottom: three rows begin two spacings before it, a
    // single row exactly on it.
    replies->SetOffsetY(replies_bottom - static_cast<float>(rows - 1) * reply_spacing);
  }
  if (scroll_prompt != nullptr) {
    const int32_t selected = replies != nullptr ? replies->GetSelected() : 0;
    // True as soon as the list has more than one row, whichever is selected.
    scroll_prompt->SetVisible(replies != nullptr &&
                              (selected > 0 || selected < static_cast<int32_t>(replies->GetCount()) - 1));
  }
}

void conversation_menu_system::Update(float dt) {
  frame_trace("conversation_menu_system::Update", dt);
  // Runs before the test of active, because EndConversation has already cleared active while the
  // cool-down is still counting.
  if (cool_down > 0.0f) {
    cool_down -= dt;
    if (cool_down <= 0.0f) {
      ControlsOn();
      cool_down = 0.0f;
    }
  }
  if (ui_scrapbook_open() || active == 0) return;
  // Input is ignored for start_input_delay after the start, which keeps the press that opened the
  // conversation from confirming a reply.
  if (input_delay > 0.0f) {
    input_delay -= dt;
  } else {
    ProcessInput();
    // Tested again because the input may have ended the conversation.
    if (ui_scrapbook_open() || active == 0) return;
  }
  if (text != nullptr) {
    const int32_t extra = text->GetLineCount() - text->GetVisibleLineCount();
    if (extra > 0 && text->GetFirstVisible() < extra) {
      scroll_timer += dt;
      if (scroll_timer > scroll_interval) {
        text->ScrollDown(1, true);
        scroll_timer = 0.0f;
      }
    }
  }
  if (const ConversationLine* line = Line(CurrentLine())) {
    if (line->type == line_ends_itself) {
      FireLineEvent(line->event_name.c_str());
      EndConversation(true);
      return;
    }
    if (line->type == line_red_black) {
      dialog_box* box = root_choice_dialog();
      if (box != nullptr && box->IsDecided()) {
        const int32_t side = box->Side();
        box->Finish();
        // The side chosen in the box serves as the reply number, so 0 enters the first offered
        // reply.
        const int32_t reply = FindOfferedReply(CurrentLine(), side);
        if (reply >= 0) PushLine(reply);
      }
    }
  }
  const int32_t type = option_conversation_menu_type.value;
  // At even depths a single reply is entered without waiting for a confirm.
  if ((type == 0 || type == 1) && depth % 2 == 0 && CountOfferedReplies(CurrentLine()) == 1)
    PushLine(FindOfferedReply(CurrentLine(), 0));
  if ((voice_state == 1 || voice_state == 2) && !voice.is_active()) voice_state = 0;
  if (voice_state == 0 && voice_index < voice_count) {
    const uint32_t event = compute_string_hash(voice_queue[voice_index].c_str());
    if (entity_base* hero = game_hero()) {
      voice = sound_response::for_entity(hero, event);
    } else {
      voice.event = event;
    }
    ++voice_index;
    // skip_voice swallows one event: it leaves the queue unplayed, and since the state stays 0 the
    // next one is taken on the following update.
    if (skip_voice != 0) {
      skip_voice = 0;
    } else {
      voice.post();
      voice_state = 1;
    }
  }
  if (replies != nullptr) replies->UpdateReveal(dt);
}

// A red-or-black line draws nothing here, as its choice box stands in for the menu.
void conversation_menu_system::Draw() {
  if (ui_scrapbook_open() || active == 0) return;
  const ConversationLine* line = Line(CurrentLine());
  if (line != nullptr && line->type == line_red_black) return;
  Render3D();
}
