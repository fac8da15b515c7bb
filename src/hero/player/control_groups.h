#pragma once
// The group a control number belongs to, as the button prompts choose the
// picture they show for it.

#include <cstdint>

// 0 for controls 0 and 16; 1 for 1, 14 and 18; 2 for 17; 3 for every other
// number.
int32_t control_group_of(int32_t control);
