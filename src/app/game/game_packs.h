#pragma once
// The game's calls into the pack system: the boot load of the "game" pack,
// the contexts the boot load and the session keep current across frames, the
// level's partition, and the slots the session end and the game's
// destruction empty. Also the answers the streaming step asks of the game.

#include <cstdint>

class game;
class resource_pack_slot;

// The partitions the game loads into.
enum : uint32_t {
  game_partition = 0,
  script_partition = 3,
  level_partition = 6,
};

// Installs what pack streaming asks of the game (the world has started, the
// quit flag, the two wait callbacks and which one the world load uses, the
// timers a completed load reaches, the save data's last level pack) and the world's
// entity lists of the pack slots; the app's game construction calls it, its
// destruction removes it.
void game_packs_install_services();
void game_packs_remove_services();

// What became of the global load.
enum class game_pack_outcome {
  loaded,
  no_partition,  // nothing ran: the memory layout has no partition 0
  failed,        // the pack was asked for but is not loaded
};

// The global load: "game" into partition 0; `inside_context` runs inside
// its first slot's context with the pack system's locks held (also when the
// pack failed to load, so what it starts is there to be torn down).
game_pack_outcome game_load_game_pack(void (*inside_context)(resource_pack_slot* slot));

// The partition's first slot holds that pack, loaded.
bool partition_pack_loaded(uint32_t partition, const char* pack_name);

// The boot load's first frame pushes the context of partition 0's first
// slot and takes the pack system's locks; they stay current and held until
// the world load's first frame pops and releases them. Leaving does nothing
// unless they are held, and a game that goes while they are held (before
// any world load) leaves them too.
void boot_load_context_enter();
void boot_load_context_leave();

// Applies the memory layout of the level of that name; its record (null when
// there is none or its layout cannot be applied: select_level_layout_outcome
// says which) and the name of its pack.
const void* game_select_level_layout(const char* level_name);
const char* level_record_pack_name(const void* level);

void partition_streamer_enable(uint32_t partition);
// Bit 0 of the table of contents' flag word; what it means is not known.
bool toc_flag_bit0();
// Runs the partition's streamer until it has settled in 0.02-s steps, the
// callback (may be null) run before each; nothing for an absent partition.
void partition_streamer_wait_until_settled(uint32_t partition, bool (*callback)());
// True for an absent partition: there is nothing to wait for.
bool partition_streamer_is_settled(uint32_t partition);
// Queues the pack for the partition's first slot.
void partition_streamer_queue_request(uint32_t partition, const char* pack_name);

// The session: partition 6's first slot pushed as the current context (the
// locks held only while pushing), and at the session's end popped and the
// partition's slots emptied.
void level_context_enter();
void level_context_leave_and_empty();
// Waits until the partition's streamer has settled, unloads its packs and
// waits again.
void pack_partition_empty(uint32_t partition);
