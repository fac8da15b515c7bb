#pragma once
// The AI module kinds that both the animation's variables and the AI's own
// nodes name, kept once so a file may include both.

#include <cstdint>

inline constexpr uint32_t ai_inode_puppet = 9;
inline constexpr uint32_t ai_inode_als = 10;
inline constexpr uint32_t ai_inode_carry = 15;
