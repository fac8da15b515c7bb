/*
 * Menu sound posting: one function records the event name, hashes it and posts the hash on the
 * first global sound object; the named helpers only supply the string.
 */
#include "ui/scrapbook/ui_sounds.h"

#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"

bool ui_sound_post(const char* event_name) {
  // Recorded before the post, so the trace shows the event whatever the post answers.
  stub_call("ui_sound", event_name);
  return sound_post_event(compute_string_hash(event_name), sound_global_object_first);
}

bool ui_sound_scroll_up() { return ui_sound_post("ui_scroll_up"); }
bool ui_sound_scroll_down() { return ui_sound_post("ui_scroll_down"); }
bool ui_sound_button_ok() { return ui_sound_post("ui_button_ok"); }
bool ui_sound_button_cancel() { return ui_sound_post("ui_button_cancel"); }
bool ui_sound_scroll_left() { return ui_sound_post("ui_scroll_left"); }
bool ui_sound_scroll_right() { return ui_sound_post("ui_scroll_right"); }
