// The speed-line charge effects the hero's code plays on an attacker about
// to strike: the small and the large one. Their name hashes are computed in
// one place so every user (the attack-indicator natives among them) shares
// the same values whatever order the units start in.
#pragma once

#include <cstdint>

inline constexpr const char* speedline_charge_small_effect = "ise_lego_speedline_charge_sm";
inline constexpr const char* speedline_charge_large_effect = "ise_lego_speedline_charge_lg";

// The string_hash of each name, computed on first use.
uint32_t speedline_charge_small_hash();
uint32_t speedline_charge_large_hash();
