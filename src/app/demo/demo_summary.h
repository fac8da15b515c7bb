#pragma once
// What a headless run did, on stdout once the game has ended: the seconds of
// game time a frame, the game-flow states in the order they ran with the
// frame each began, then a line each for the districts bound and unbound,
// the entity draws, the road network and the traffic pool, the city's
// visibility, the mesh sections drawn, the post-process chain, the animated
// actors, the AI, the pooled peds, the demo actors' entity interfaces, their
// damage path, the effects and orbiters, the hero's meters, the combo
// tracker and the player controller, the frames the device presented with
// its calls per frame, what failed of the data the game needs to start
// ("start-up: no failure", or their count and the first), the open seams'
// count ("seams: N open, M declared"), and last the world frames, the frames ticked and
// rendered, the simulated seconds and the exit code.

// `step` is the run's seconds of game time a frame.
void demo_summary_print(double step, int exit_code);
