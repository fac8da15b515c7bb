#pragma once
// Work that watches the game's frame without being part of it (the headless
// runner's walk, probes and report samples) is called at fixed points of the
// frame: after some of the world frame's numbered steps, and once the world
// has been drawn. The frame itself knows only the points; what runs there is
// whatever the runner added, in the order it was added.
//
// Main thread, and not from inside an observer. The list is fixed-size and
// holds no heap blocks.

#include <cstdint>

class world;

// After the world frame's step of the same number, inside the frame.
inline constexpr uint32_t frame_point_after_animation = 8;  // the animation step
inline constexpr uint32_t frame_point_after_ai = 18;        // the AI step
inline constexpr uint32_t frame_point_after_triggers = 43;  // the trigger step, before the region table's
// Once game::render has drawn the world, after its last pass.
inline constexpr uint32_t frame_point_world_rendered = 100;
// As the world frame begins (before its step 0) and once its last step has
// run: what a watcher times the frame between.
inline constexpr uint32_t frame_point_world_frame_begin = 101;
inline constexpr uint32_t frame_point_world_frame_end = 102;
// Once game::render has drawn the front end's frame (no world running).
inline constexpr uint32_t frame_point_front_end_rendered = 103;

// w is the world of the frame; dt the world frame's raw step as it stands at
// the point (0 at frame_point_world_rendered and frame_point_front_end_rendered).
using frame_observer = void (*)(world* w, float dt);

// The demo's reports take most of these places; the frame-time report and
// a test's own observers come on top, so there is room to spare.
inline constexpr uint32_t frame_observer_capacity = 64;

// Adds `observer` at `point`. A point the frame does not offer, a null
// observer or a full list is reported and nothing is added: false.
bool frame_observer_add(uint32_t point, frame_observer observer);
// Takes every entry of `observer` off the list.
void frame_observer_remove(frame_observer observer);
void frame_observers_clear();

// Called by the frame at each of its points.
void frame_observers_notify(uint32_t point, world* w, float dt);
