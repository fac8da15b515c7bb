#pragma once
// The menus' sounds: each posts its event on the global sound object and
// answers whether the sound engine took it. Every post is also recorded
// ("ui_sound" and the event's name), so a run's trace shows what the menus
// played.

// Any menu sound by its event name.
bool ui_sound_post(const char* event_name);

bool ui_sound_scroll_up();
bool ui_sound_scroll_down();
bool ui_sound_button_ok();
bool ui_sound_button_cancel();
bool ui_sound_scroll_left();
bool ui_sound_scroll_right();
