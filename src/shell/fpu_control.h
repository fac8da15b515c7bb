#pragma once
// The x87 control word the whole run keeps: 24-bit precision, every
// exception masked, rounding to nearest.

#include <cstdint>

// Reads the current word. When it already holds those settings it is stored
// to *saved and false is returned; otherwise the settings are loaded, the
// previous word is stored to *saved and true is returned (the caller loads
// it back at shut-down).
bool fpu_enforce_control_word(uint16_t* saved);
