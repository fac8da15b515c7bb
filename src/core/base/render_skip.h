#pragma once
// Hiding frames that are not ready to be seen. The app owns the counter of
// coming ticks that skip rendering; code below the app (a resource handler
// that has just completed a load, for example) cannot reach it and asks here
// instead. The app installs the handler when it is constructed and removes it
// when it is destroyed.

#include <cstdint>

// Receives every request; the app's handler adds the frames to its counter.
typedef void (*render_skip_handler)(int32_t frames);

// Null removes the handler.
void render_skip_frames_set_handler(render_skip_handler handler);

// Asks that the next `frames` ticks skip rendering. Without a handler (no
// app exists) there is nothing to hide and the request is dropped.
void render_skip_frames_add(int32_t frames);
