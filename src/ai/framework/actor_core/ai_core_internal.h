#pragma once
// What the core's own files share: the global AI lock and its frame queue.

#include "core/locks/recursive_lock.h"

struct ai_core;


// Construction's hold on the global AI lock. When the AI frame is open on
// another thread the core's joining of the lists is queued instead (entered
// stays false) and applied when the frame closes.
struct ai_global_scope {
  bool entered = false;
  explicit ai_global_scope(ai_core* joining);
  ~ai_global_scope();
  ai_global_scope(const ai_global_scope&) = delete;
  ai_global_scope& operator=(const ai_global_scope&) = delete;
};

// Takes the core out of whichever list holds it and out of the queue (the
// caller holds the global AI lock).
void ai_unlink(ai_core* core);

class als_inode;
// The animation module (kind 10) when it is one; null otherwise.
als_inode* ai_als_module(const ai_core* core);
