#pragma once
// The runner of the scripted TOA cut scenes (the scenes a script waits on
// with wait_run_toa_cutscene), one for the process, made on first use. The
// save flow asks it whether a scene is playing before it opens the pause
// menu over the game.
//
// TODO(world): loading and playing the scenes; until they run, a scene runs
// only while `running` is set.

class toa_cutscene {
 public:
  static toa_cutscene* instance();

  bool is_running() const { return running; }

  bool running = false;
};
