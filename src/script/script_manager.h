#pragma once
// The script manager: owner of the loaded script executables and of every
// script thread. The game creates it; the world frame runs it once a frame.
//
// TODO(script): executables, threads, variables and everything else the
// manager keeps; for now each entry records its call.

class script_manager {
 public:
  script_manager();
  ~script_manager();

  // Runs every running script thread for the frame.
  void frame_advance(float dt, int flag);
  // The same work, called straight by the pause state when time dilation
  // paused the game.
  void frame(float dt, int flag);
  // Drops the session's scripts and threads.
  void end_session();
};

// Created by the game constructor when there is none; lives for the process.
extern script_manager* g_script_manager;
void script_manager_create();

// The script VM's hooks and the script function statics, installed when
// the game is constructed.
void install_script_vm_hooks();

// The script machine's link object, created and started at a session start.
void script_link_create();
// The release of the script controllers at a session end.
void script_controllers_release();
// The deletion of the script debugger link at a session end.
void script_debugger_link_delete();
