#pragma once
// The scripts' line objects (script class line_info): a segment whose
// collision check runs at once, waits in the line-check queue for a later
// frame, or is replaced by a sphere test. Each line belongs to the script
// instance that made it (owned kind 2) and is freed with it.

#include <cstdint>
#include <span>

#include "script/library/script_core_natives.h"

struct line_info;
class script_instance;
struct script_owned_list;
struct script_stack;

std::span<const script_core_native> line_info_natives();

// The line behind a script's line_info word, when the calling thread's
// instance still owns it; null for 0, for a line already destroyed and for
// any word the instance never got from create_line_info, so that a stale
// value reads as no line instead of freed memory.
line_info* script_owned_line_info(const script_stack* stack, uint32_t word);

// The release of owned kind 2: frees every line the list holds (each leaves
// the line-check queue first).
void release_script_line_infos(script_instance* owner, script_owned_list* list);
void install_line_info_release_hook();
void remove_line_info_release_hook();
