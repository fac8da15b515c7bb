#pragma once
// The demo's crate drop in a headless run: once the hero is placed, the
// crates of the first district ("demo_crate_00" ... "demo_crate_19") are
// dropped as props (their physics started as a dropped prop's, released at
// rest). The world frame in which the last of them comes to rest and is
// released, one line says so, with how far they came down between them
// ("demo crates: 20 dropped, 20 at rest after N world frames, F m fallen in
// all"); if they have not all settled after a minute of play it says how
// many have ("..., still falling" at the end).

#include <cstdint>

class world;

inline constexpr uint32_t demo_crate_count = 20;
inline constexpr uint32_t demo_crate_patience_frames = 1800;

// The id of crate i ("demo_crate_%02u").
uint32_t demo_crate_id(uint32_t i);

void demo_crate_drop_enable(bool on);
// One world frame: drops the crates once, then watches them settle.
void demo_crate_drop_step(world* w);
