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
