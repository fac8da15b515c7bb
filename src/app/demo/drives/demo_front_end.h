#pragma once
// A headless run's way through the front end: while the front end runs, the
// start button is pressed on one game frame and released on the next, so
// the start screen hands the game over (not in the frame the title first
// shows, which is drawn first) and the main menu's first entry (new
// game) is confirmed once its confirm delay has passed; a question the menu
// asks on the way (no progress in the profile, slot 0 to be overwritten) is
// answered "yes", the cursor moved up first. Every other button, and every
// button once the front end has ended, reads the devices.

// Installs (true) or removes (false) the drive.
void demo_front_end_drive_enable(bool on);
// With `on`, the drive takes the main menu's second entry (continue, which
// loads the autosave's slot) in place of new game: once the menu knows the
// slots the cursor goes down to it and it is confirmed; when that slot holds
// no save it can load, new game is taken after all. Kept until changed.
void demo_front_end_drive_continue(bool on);
