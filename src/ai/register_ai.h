#pragma once
// The AI's part of start-up: its resource handlers, the behaviour language's
// vocabulary and builder, the obstacle managers and the services the AI
// installs into the areas below.

struct start_list;

// The library's steps in start order (the process's start list in
// app/start_list.cpp names it; shut-down stops them in reverse).
extern const start_list ai_start;

