#pragma once
// A branch on the sign of a value: negative zero counts as not below zero,
// and a value that is not a number takes the second answer.

inline float select_by_sign(float x, float a, float b) { return x >= 0.0f ? a : b; }
