/*
 * Holds an actor's requested lines in a queue and turns them, one try per step, into sound events.
 * queue_line appends a line and runs frame_advance at once; later frames run it again to retry the
 * front of the queue, where start_line plays, drops or holds the line. Modules learn of each other
 * through two process-wide sets, which reset_voice creates and fills and teardown empties and
 * deletes. Whether a module speaks is derived from its lip-sync bit and its line_response, and its
 * place in the speaking set is brought up to date at the end of each step.
 */
#include "ai/voice_box_inode.h"

#include <cstring>
#include <set>

#include "ai/framework/actor_core/ai_core.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "interfaces/morph/morph_interface.h"
#include "interfaces/sound/sound_interface.h"

namespace {

using voice_box_set = std::set<voice_box_inode*>;

// Guards both sets and every module's reset and teardown; taken inside a
// module's voice_lock, never around it.
recursive_lock voice_set_lock{};
// The two pointers are null together or set together: reset_voice makes both, and teardown deletes
// both once this set is empty.
voice_box_set* all_voice_boxes = nullptr;
voice_box_set* speaking_voice_boxes = nullptr;

// The per-team parameters, in AI team order.
constexpr const char* team_parameter_names[voice_team_count] = {
    "QUELLAN", "POLICE",   "VARNOK",   "CIVILIAN", "HIDDEN_SYMBIOTE", "BOSS",         "GANG_A",
    "GANG_B",  "GANG_C",   "GANG_D",   "OLD_TIME", "HARLEM_A",        "HARLEM_B",     "DOSTAN",
    "SYMBIOTE", "SYMBIOTE_POD", "SPECIAL_A", "SPECIAL_B", "HATE_ALL", "TRUE_NEUTRAL"};

// Null for an actor without a sound interface; start_line then posts nothing but still uses the
// line up.
sound_interface* sound_of(actor* a) {
  if (a == nullptr || !interface_table_has(a, interface_type_sound)) return nullptr;
  return static_cast<sound_interface*>(entity_get_interface(a, interface_type_sound));
}

conglomerate* conglomerate_of(actor* a) {
  return a != nullptr && a->is_conglomerate() ? static_cast<conglomerate*>(a) : nullptr;
}

morph_interface* morph_of(conglomerate* g) {
  if (g == nullptr || !interface_table_has(g, interface_type_morph)) return nullptr;
  return static_cast<morph_interface*>(entity_get_interface(g, interface_type_morph));
}

}  // namespace

voice_box_inode::voice_box_inode()
    : line_response(),
      current_priority(0),
      lip_sync(nullptr),
      voice_flags(0),
      team_flags{},
      line_queue(nullptr),
      pad_100(0),
      voice_lock{} {
  // Needs lip_sync and line_queue to be null already, because the reset allocates only where it
  // finds null.
  reset_voice();
}

voice_box_inode::~voice_box_inode() {
  // A loaded module has been released already and holds nothing; one made
  // at run time goes straight here and must not leave its lines behind.
  teardown(true);
  line_response.clear();
}

void voice_box_inode::post_unmash() {
  info_node::post_unmash();
  line_response.init();
  voice_lock = recursive_lock{};
  // Whatever pointers the image holds are stale.
  lip_sync = nullptr;
  line_queue = nullptr;
  // Must come after both pointers are nulled: the reset keeps a non-null pointer, so a stale
  // address would be used as a queue and later deleted.
  reset_voice();
}

void voice_box_inode::release_members() {
  teardown(true);
  line_response.release();
  info_node::release_members();
}

void voice_box_inode::unmash(mash_info& info, void* owner_object, uint32_t section) {
  info_node::unmash(info, owner_object, section);
}

// May run again on a live module: existing members are kept and the set ignores a second insert.
void voice_box_inode::reset_voice() {
  recursive_lock_guard hold(&voice_set_lock);
  if (lip_sync == nullptr) lip_sync = new lip_sync_schedule{this, {}};
  if (line_queue == nullptr) line_queue = new std::deque<voice_line*>();
  read_team_flags();
  // A loaded image can carry this bit although the module is in no set. Left on, it would make
  // join_speaking_set return early, and other modules would never see this one speak.
  voice_flags &= ~voice_flag_in_speaking_set;
  if (all_voice_boxes == nullptr) {
    all_voice_boxes = new voice_box_set();
    speaking_voice_boxes = new voice_box_set();
  }
  all_voice_boxes->insert(this);
}

void voice_box_inode::read_team_flags() {
  for (uint32_t team = 0; team < voice_team_count; ++team) {
    bool found = false;
    // found separates an explicit 0, which clears the flag, from an absent parameter, which leaves
    // it; a value of 3 is stored as 1.
    const int32_t value = params().get_int(compute_string_hash(team_parameter_names[team]), 0, &found);
    if (found) team_flags[team] = value != 0 ? 1 : 0;
  }
}

void voice_box_inode::free_queued_lines() {
  if (line_queue == nullptr) return;
  for (voice_line* line : *line_queue) delete line;
  line_queue->clear();
}

// Can run twice, from release_members and then from the destructor: the second pass finds null
// members and nothing to erase. leave_speaking_set takes the set lock again while it is held here,
// which relies on the lock being recursive.
void voice_box_inode::teardown(bool free_members) {
  recursive_lock_guard hold(&voice_set_lock);
  if (free_members) {
    delete lip_sync;
    lip_sync = nullptr;
    // The queue holds raw pointers, so the lines must be deleted before the deque itself.
    free_queued_lines();
    delete line_queue;
    line_queue = nullptr;
  }
  leave_speaking_set();
  if (all_voice_boxes != nullptr) {
    all_voice_boxes->erase(this);
    if (speaking_voice_boxes != nullptr) speaking_voice_boxes->erase(this);
    if (all_voice_boxes->empty()) {
      delete all_voice_boxes;
      delete speaking_voice_boxes;
      all_voice_boxes = nullptr;
      speaking_voice_boxes = nullptr;
    }
  }
}

bool voice_box_inode::wants_frame(uint32_t pass) const {
  if (pass != 0) return false;
  auto* self = const_cast<voice_box_inode*>(this);
  recursive_lock_guard hold(&self->voice_lock);
  // The speaking-set bit counts as work: a module that has fallen silent needs one more step to
  // leave the set, or it would go on blocking its team.
  return (voice_flags & (voice_flag_lip_sync | voice_flag_in_speaking_set)) != 0 ||
         (line_queue != nullptr && !line_queue->empty()) || (lip_sync != nullptr && !lip_sync->entries.empty());
}

bool voice_box_inode::is_speaking() const {
  return (voice_flags & voice_flag_lip_sync) != 0 || line_response.is_active();
}

bool voice_box_inode::queue_line(uint32_t line_name, uint32_t mode, int32_t priority, const uint8_t* settings_teams) {
  recursive_lock_guard hold(&voice_lock);
  actor* a = get_actor();
  if (a == nullptr || !a->is_alive()) {
    stop_current_line();
    return false;
  }
  if (line_queue == nullptr) return false;  // torn down
  auto* line = new voice_line{line_name, 1, mode, priority, {}};
  // Copies all 20 flags, so the caller's array need not outlive the call and later changes to
  // team_flags do not touch a line already queued.
  std::memcpy(line->teams, settings_teams != nullptr ? settings_teams : team_flags, voice_team_count);
  line_queue->push_back(line);
  const bool was_speaking = is_speaking();
  // A zero step ages no delay. It tries the front of the queue, which may be an older line than
  // the one just added.
  frame_advance(0.0f);
  return !was_speaking && is_speaking();
}

void voice_box_inode::frame_advance(float dt) {
  recursive_lock_guard hold(&voice_lock);
  if (lip_sync != nullptr) {
    auto& entries = lip_sync->entries;
    for (size_t i = 0; i < entries.size();) {
      entries[i].delay -= dt;
      // Strictly below zero: with steps of 0.3 a delay of 0.5 goes to 0.2, then to -0.1 and
      // starts. A delay of exactly 0 waits for a later step.
      if (entries[i].delay < 0.0f) {
        // Copied because the erase destroys the entry; i then already indexes the next one, so it
        // is not advanced.
        const mString name = entries[i].stream_name;
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        start_visemes(name);
      } else {
        ++i;
      }
    }
  }
  // Checked before the queue, so a waiting line can start in the same step in which the stream
  // ends.
  if (morph_interface* morph = morph_of(conglomerate_of(get_actor())))
    if (morph->viseme_stream_finished()) voice_flags &= ~voice_flag_lip_sync;
  if ((voice_flags & voice_flag_lip_sync) == 0 && line_queue != nullptr && !line_queue->empty()) {
    voice_line* first = line_queue->front();
    if (start_line(*first)) {
      line_queue->pop_front();
      delete first;
    }
  }
  if (is_speaking())
    join_speaking_set();
  else
    leave_speaking_set();
}

// True covers both a line that was played and one that was dropped; the caller deletes it either
// way.
bool voice_box_inode::start_line(const voice_line& line) {
  for (uint32_t team = 0; team < voice_team_count; ++team) {
    // The team rule comes before priority: even a silent module drops a priority 9 line here
    // unless its mode is to wait.
    if (line.teams[team] == 0 || !team_is_speaking(team, this)) continue;
    return line.mode != voice_mode_wait;
  }
  if (is_speaking()) {
    if (line.mode == voice_mode_wait) return false;
    // Returns false, so this line waits in the queue even in a mode that would otherwise interrupt
    // or drop it.
    if (line.priority == 2 && current_priority == 2) return false;
    // With current_priority 1, interrupt_above starts a line of priority 2 and drops one of 1;
    // interrupt_equal starts 1 and drops 0.
    const bool interrupts = (line.mode == voice_mode_interrupt_above && line.priority > current_priority) ||
                            (line.mode == voice_mode_interrupt_equal && line.priority >= current_priority);
    if (!interrupts) return true;
    if ((voice_flags & voice_flag_lip_sync) != 0) {
      stop_lip_sync();
      voice_flags &= ~voice_flag_lip_sync;
    }
  }
  current_priority = line.priority;
  if (line.kind <= 2) {
    if (sound_interface* sound = sound_of(get_actor())) {
      // Stops before posting, so that the stop cannot reach the new event.
      sound->stop_all();
      sound->post_event(line.line_name, false);
    }
  }
  return true;
}

// A null module excludes nobody. Teams are read from the owners at the time of the call, and the
// set lock is held for the whole walk so that no module can leave midway.
bool voice_box_inode::team_is_speaking(uint32_t team, const voice_box_inode* module) {
  recursive_lock_guard hold(&voice_set_lock);
  if (speaking_voice_boxes == nullptr) return false;
  for (const voice_box_inode* other : *speaking_voice_boxes) {
    if (other == module) continue;
    if (ai_core_get_team(other->get_owner()) == team) return true;
  }
  return false;
}

void voice_box_inode::join_speaking_set() {
  if ((voice_flags & voice_flag_in_speaking_set) != 0) return;
  recursive_lock_guard hold(&voice_set_lock);
  if (speaking_voice_boxes == nullptr) return;
  speaking_voice_boxes->insert(this);
  // Set only after the insert, so the bit stays clear when the sets do not exist.
  voice_flags |= voice_flag_in_speaking_set;
}

void voice_box_inode::leave_speaking_set() {
  if ((voice_flags & voice_flag_in_speaking_set) == 0) return;
  recursive_lock_guard hold(&voice_set_lock);
  if (speaking_voice_boxes != nullptr) speaking_voice_boxes->erase(this);
  voice_flags &= ~voice_flag_in_speaking_set;
}

void voice_box_inode::stop_current_line() {
  recursive_lock_guard hold(&voice_lock);
  if ((voice_flags & voice_flag_lip_sync) != 0) {
    stop_lip_sync();
    voice_flags &= ~voice_flag_lip_sync;
  } else if (sound_interface* sound = sound_of(get_actor())) {
    sound->stop_all();
  }
  free_queued_lines();
  leave_speaking_set();
}

// Leaves voice_flag_lip_sync alone; both callers clear it themselves.
void voice_box_inode::stop_lip_sync() {
  if (lip_sync == nullptr) return;
  actor* a = lip_sync->owner != nullptr ? lip_sync->owner->get_actor() : nullptr;
  if (conglomerate* g = conglomerate_of(a)) g->clear_flag_bit7();
  lip_sync->entries.clear();
}

bool voice_box_inode::start_visemes(const mString& name) {
  actor* a = lip_sync != nullptr && lip_sync->owner != nullptr ? lip_sync->owner->get_actor() : nullptr;
  morph_interface* morph = morph_of(conglomerate_of(a));
  if (morph == nullptr) return false;
  return morph->set_viseme_stream(compute_string_hash(name.c_str() != nullptr ? name.c_str() : ""));
}

// The cast is unchecked and relies on kind 31 being a voice_box_inode.
voice_box_inode* find_voice_box(const ai_core* core) {
  if (core == nullptr) return nullptr;
  return static_cast<voice_box_inode*>(core->get_inode(ai_inode_voice_box));
}

// Never 0: the set is deleted as soon as it is empty, whereas the speaking count can be 0.
int32_t voice_box_count() {
  recursive_lock_guard hold(&voice_set_lock);
  return all_voice_boxes != nullptr ? static_cast<int32_t>(all_voice_boxes->size()) : -1;
}

int32_t voice_box_speaking_count() {
  recursive_lock_guard hold(&voice_set_lock);
  return speaking_voice_boxes != nullptr ? static_cast<int32_t>(speaking_voice_boxes->size()) : -1;
}

void bind_voice_box_mash_class() { mash_bind_class<voice_box_inode>(); }
