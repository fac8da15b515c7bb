#pragma once
// The conversation menu: runs a conversation record (conversation_records.h)
// between the hero and a quest giver or a scripted character. The current
// line stands on top of a stack of entered lines; its replies are the lines
// one level below it that pass their conditions. Confirming acts on the type
// of the current line (menu type 3) or of the selected reply, and may accept
// or turn in a quest, go back, end the conversation or raise a script event
// on the hero. While a conversation runs the hero's controls are off; they
// come back 0.75 s after it ends.
//
// The listener part comes first, the widget part ("ui_hud_conversation")
// after it. The model is the 3-D dialog's: the menu hides the dialog's
// option members and shows the speaker's portrait and the two scroll arrows
// that the dialog hides.

#include <cstdint>
#include <vector>

#include "audio/sound_response.h"
#include "core/options/development_option.h"
#include "core/strings/mstring.h"
#include "ui/dialogs/conversation_text.h"
#include "ui/input/input_listener.h"
#include "ui/widgets/widget.h"

struct conversation;
struct ConversationLine;
class IGO3DListBox;
class IGO3DNavButtonWidget;
class IGO3DText;
class IGO3DText_Scrollable;

// "menu_type" of "Conversation": 3 acts on the current line's type, 0 to 2
// on the selected reply's; 0 and 1 also follow a lone reply at even depths.
extern development_option<int32_t> option_conversation_menu_type;

class conversation_menu_system : public IGOGenericInputListener, public IGO3DWidget {
 public:
  static constexpr int32_t max_depth = 32;
  static constexpr int32_t max_conditions = 16;
  static constexpr int32_t voice_queue_size = 8;
  // The variables that choose alternatives in the texts are the results of
  // the record's conditions, one each.
  static constexpr int32_t variable_count = max_conditions;
  static constexpr int32_t portrait_count = 7;
  static constexpr int32_t visible_replies = 3;
  // The replies grow upward from their last row.
  static constexpr float replies_bottom = 150.0f;
  static constexpr float reply_spacing = 14.0f;
  // The closing items of a line without replies (global texts).
  static constexpr int32_t text_goodbye = 410;
  static constexpr int32_t text_not_now = 935;
  static constexpr int32_t text_never_mind = 936;
  static constexpr float start_input_delay = 0.5f;
  static constexpr float end_cool_down = 0.75f;
  static constexpr float scroll_interval = 2.0f;

  // The line types that confirming acts on.
  enum line_type : uint32_t {
    line_accept_quest = 1,
    line_turn_in_quest = 2,
    line_plain = 3,
    line_back = 4,
    line_end = 5,
    line_next = 6,
    line_cancel = 7,
    line_ends_itself = 8,
    line_red_black = 9,
    line_event = 10,
    line_event_one = 11,
    line_event_two = 12,
    line_event_three = 13,
  };

  conversation_menu_system();
  ~conversation_menu_system() override;

  // The root's initialisation of the listener part.
  void InitListener() { listener_ready = 1; }

  // The name, the body, the replies and the three prompts into the child
  // lists; the portrait, arrow and hidden members looked up.
  void BindAssets() override;
  // Hidden members are not drawn; of the portraits only the speaker's, with
  // its picture's texture offset; the arrows only while the selection can
  // move their way.
  void DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                  const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  void StartConversation(const conversation* record, bool keep_once, bool cancellable);
  // A conversation that is going away: when it is the one shown the menu
  // closes (ended or cancelled by `accepted`) and forgets it; any other
  // leaves the menu alone.
  void ReleaseConversation(const conversation* c, bool accepted);
  // Ends with "CONVERSATION_END" (ended) or "CONVERSATION_CANCEL"; the
  // controls come back after the cool-down.
  void EndConversation(bool ended);
  // Ends at once without an event; the controls come back at once.
  void EndConversationNow();
  void Restart();
  void PushLine(int32_t index);
  void PopLine();

  void Update(float dt) override;
  void Draw() override;

  // False while the pause menu is open, whatever runs.
  bool IsActive() const;
  // Kinds 1 quest known, 2 time of day, 3 quest available, 4 in progress,
  // 5 complete, 6 turned in, 7 the once flag; any other kind is false.
  bool EvaluateCondition(uint32_t kind, const char* quest) const;
  // The stored result of condition i of the record (variable i); false past
  // the 16 the menu keeps.
  bool ConditionResult(int32_t i) const;

  // ---- the tree: line -1 is the root, of level -1 ----
  bool IsOffered(int32_t line) const;
  int32_t CountOfferedReplies(int32_t line) const;
  // The n-th offered reply of the line (from 0), or -1.
  int32_t FindOfferedReply(int32_t line, int32_t n) const;
  // The next offered line of the same level before any line of a lower one.
  int32_t FindNextSibling(int32_t line) const;
  // The top of the stack, -1 when it is empty.
  int32_t CurrentLine() const { return depth > 0 ? line_stack[depth - 1] : -1; }

  // Selects the n-th visible reply: the rows lose their old marker ("-" or
  // a blank and the character after it) and take "- " (selected) or two
  // blanks, so markers never stack; the window follows the selection.
  void SelectReply(int32_t n);
  // Raises the line event of that name on the hero: "one", "two", "three",
  // "red", "black" (letter case counts); any other name raises nothing.
  void FireLineEvent(const char* name);
  // Stops a playing voice line and empties the queue and the spoken lines.
  void ResetVoice();
  // Queues a voice event for the current line (eight at most).
  void QueueVoice(const mString& event);
  // Shows the current line: its text expanded (spoken lines queued as
  // voice events), its speaker's name and portrait, and its offered
  // replies' labels with the first selected, or one closing item when it
  // offers none.
  void ShowLine();
  // The line's text expanded into `out` with the menu's variables; `reset`
  // stops the voice first and takes the spoken lines and marks.
  void BuildText(const ConversationLine& line, mString& out, bool reset);

  void OnConfirm();
  void OnCancel();
  void OnPrevious();
  void OnNext();

  // Listener handlers: bit 0x2 confirms, 0x4 and 0x10 go to the previous
  // reply, 0x8 and 0x20 to the next, 0x40 confirms, 0x200 cancels.
  void OnButton1(uint32_t) override { OnConfirm(); }
  void OnButton2(uint32_t) override { OnPrevious(); }
  void OnButton3(uint32_t) override { OnNext(); }
  void OnButton4(uint32_t) override { OnPrevious(); }
  void OnButton5(uint32_t) override { OnNext(); }
  void OnButton6(uint32_t) override { OnConfirm(); }
  void OnButton9(uint32_t) override { OnCancel(); }

  float scroll_timer = 0.0f;
  uint8_t listener_ready = 0;
  uint8_t active = 0;
  uint8_t once_flag = 0;
  float cool_down = 0.0f;
  uint8_t cancellable = 0;
  uint8_t first_line_shown = 0;
  uint8_t skip_voice = 0;
  const conversation* record = nullptr;
  int32_t line_stack[max_depth] = {};
  int32_t depth = 0;
  int32_t selected_reply = 0;
  mString voice_queue[voice_queue_size];
  int32_t voice_count = 0;
  sound_response voice;
  uint8_t voice_made = 0;
  int32_t voice_index = 0;
  float input_delay = 0.0f;
  int32_t branch_point = -1;
  int32_t voice_state = 0;  // 0 idle, 1 playing, 2 stopped
  int32_t reply_counters[2] = {};
  int32_t variables[variable_count] = {};
  conversation_speech speech;
  uint8_t opening_line_skipped = 0;
  IGO3DText* name = nullptr;
  IGO3DText_Scrollable* text = nullptr;
  IGO3DListBox* replies = nullptr;
  IGO3DNavButtonWidget* scroll_prompt = nullptr;
  IGO3DNavButtonWidget* confirm_prompt = nullptr;
  IGO3DNavButtonWidget* cancel_prompt = nullptr;
  int32_t speaker_is_participant = -1;  // 1 a participant, 0 the owner
  int32_t reply_count = 0;
  int32_t up_arrow = -1;
  int32_t down_arrow = -1;
  int32_t portraits[portrait_count] = {-1, -1, -1, -1, -1, -1, -1};
  int32_t speaker_portrait = -1;
  float portrait_offset[2] = {0.0f, 0.0f};
  std::vector<int32_t> hidden_members;

 private:
  const ConversationLine* Line(int32_t i) const;
  int32_t Level(int32_t i) const;
  void ControlsOff();
  void ControlsOn();
  void SetSpeakerFromCharacter(uint32_t character);
  void ChooseSpeaker(int32_t line);
  void AddClosingItem(const ConversationLine& line);
};
