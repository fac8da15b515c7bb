#pragma once
// The physics library's part of start-up: the collision geometry, the physics
// world and the actors' collision services.

struct start_list;

// The library's steps in start order (the process's start list in
// app/start_list.cpp names it; shut-down stops them in reverse).
extern const start_list physics_start;

