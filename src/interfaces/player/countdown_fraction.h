#pragma once
// How far a countdown has run. The player interface fades an entity out
// with it while the countdown runs: the render alpha is 1 minus this value.

// A countdown as the interface keeps it: seconds left, then the full length.
struct countdown_pair {
  float remaining;
  float duration;
};
static_assert(sizeof(countdown_pair) == 8);

// 1 - remaining / duration for a positive duration, else 1 (a countdown of
// no length has run out).
float countdown_elapsed_fraction(const countdown_pair& countdown);
