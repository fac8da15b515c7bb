#pragma once
// The voice box (behaviour-module kind 31, "voice_box_inode"): an actor's
// voice lines. AI states ask for a line by name; the module queues it,
// decides when it may start (by mode and priority, and by a rule that keeps
// members of a team from talking over one another) and posts it as a sound
// event on the actor's sound interface. It can also start lip-sync streams
// on the actor's morph interface after a delay.
//
// A process-wide set of every voice box and a set of those speaking serve
// the team rule; both exist from the first module's reset until the last
// module leaves, under one process-wide recursive lock that is always taken
// inside a module's own lock, never around it.
//
// The module only reacts to a running lip-sync line (bit 0 of voice_flags),
// to an active line_response and to schedule entries; it never makes them
// itself. TODO(ai): what starts a lip-sync line and binds line_response to a
// playing line is not known.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "ai/framework/actor_core/info_node.h"
#include "audio/sound_response.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/mstring.h"

class voice_box_inode;

inline constexpr uint32_t ai_inode_voice_box = 31;
// The number of per-team flags a module and a line carry, in AI team order.
inline constexpr uint32_t voice_team_count = 20;

// voice_flags bits.
inline constexpr uint32_t voice_flag_lip_sync = 0x1;  // a lip-sync line runs: the module speaks
inline constexpr uint32_t voice_flag_in_speaking_set = 0x2;

// What a line does while the module speaks.
inline constexpr uint32_t voice_mode_interrupt_above = 0;  // interrupts a less important line, else dropped
inline constexpr uint32_t voice_mode_interrupt_equal = 1;  // interrupts one no more important, else dropped
inline constexpr uint32_t voice_mode_wait = 2;             // waits until the module is silent

// One queued request, owned by the queue.
struct voice_line {
  uint32_t line_name;  // string_hash of the line's sound event
  uint32_t kind;       // 0, 1 and 2 play; any other value plays nothing
  uint32_t mode;
  int32_t priority;  // two lines of priority 2 never interrupt each other
  uint8_t teams[voice_team_count];
};

struct lip_sync_entry {
  mString stream_name;  // a viseme stream resource
  float delay;          // seconds until it starts
};

// The module's lip-sync schedule.
struct lip_sync_schedule {
  voice_box_inode* owner;
  std::vector<lip_sync_entry> entries;
};

class voice_box_inode : public info_node {
  MASH_CLASS_GLUE(voice_box_inode, "voice_box_inode", info_node)

 public:
  // A module made at run time: silent, no team flags, reset at once.
  voice_box_inode();
  explicit voice_box_inode(mash_in_place_t t) : info_node(t), line_response() {}
  // Tears down (freeing what release_members has not), then forgets the
  // response.
  ~voice_box_inode() override;

  // The base's step, a fresh response and lock, then the reset.
  void post_unmash() override;
  // Teardown with freeing, the response released, then the base.
  void release_members() override;
  // The base's stream; the response record holds nothing to fix up.
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  bool registers_for_pass(uint32_t pass) const override { return pass == 0; }
  // Only the frame pass, and only while there is something to do.
  bool wants_frame(uint32_t pass) const override;
  // Ages the schedule, notices a finished lip-sync stream, tries the first
  // queued line and keeps the speaking set up to date.
  void frame_advance(float dt) override;

  // Queues a line (the settings' 20 team flags, or the module's own, go
  // with it) and gives it a chance to start at once. True only when the
  // module was silent and now speaks. A dead actor stops everything.
  bool queue_line(uint32_t line_name, uint32_t mode, int32_t priority, const uint8_t* settings_teams);
  // Stops speaking and forgets every queued line.
  void stop_current_line();
  bool is_speaking() const;
  // Another module in the speaking set belongs to that team.
  static bool team_is_speaking(uint32_t team, const voice_box_inode* module);

  // The team flags from the int parameters named after each team; an
  // absent parameter keeps its flag.
  void read_team_flags();

  sound_response line_response;          // 48: while active the module speaks
  int32_t current_priority;              // 64: of the line that started last
  lip_sync_schedule* lip_sync;           // 68: made at reset
  uint32_t voice_flags;                  // 72
  uint8_t team_flags[voice_team_count];  // 76
  std::deque<voice_line*>* line_queue;   // 96: oldest first; made at reset
  uint32_t pad_100;
  recursive_lock voice_lock;  // 104: guards everything above

 private:
  void reset_voice();
  // true: the line is done with; false: it stays first in the queue.
  bool start_line(const voice_line& line);
  bool start_visemes(const mString& name);
  void stop_lip_sync();
  void join_speaking_set();
  void leave_speaking_set();
  void free_queued_lines();
  void teardown(bool free_members);
};
static_assert(sizeof(voice_box_inode) == 120);
static_assert(offsetof(voice_box_inode, line_response) == 48);
static_assert(offsetof(voice_box_inode, current_priority) == 64);
static_assert(offsetof(voice_box_inode, voice_flags) == 72);
static_assert(offsetof(voice_box_inode, team_flags) == 76);
static_assert(offsetof(voice_box_inode, line_queue) == 96);
static_assert(offsetof(voice_box_inode, voice_lock) == 104);

// The actor's voice box, or null.
voice_box_inode* find_voice_box(const ai_core* core);

// How many voice boxes exist and how many speak; -1 while the process-wide
// sets do not exist (none has been reset since the last one left).
int32_t voice_box_count();
int32_t voice_box_speaking_count();

// Binds the module to the class registry (world start-up).
void bind_voice_box_mash_class();
