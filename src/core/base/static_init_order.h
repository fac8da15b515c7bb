#pragma once
// Construction order of the static objects whose order other code can see.
// They are built ahead of every other static object (GCC's init_priority:
// lower numbers first, 101 the earliest), in these steps, whatever order the
// linker gives their files. The performance-counter frequency is set first of
// all (101), so static initialisers that time themselves see it.
//
// The named-resource dictionaries draw their seeds from the run time's rand()
// before WinMain seeds it, so they are the first values of its default
// sequence in this order: the renderer's eight, then the effects runtime's.

constexpr int init_priority_renderer_dictionaries = 110;
constexpr int init_priority_effects_dictionary = 111;
