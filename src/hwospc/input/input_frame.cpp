#include "hwospc/input/input_frame.h"

constinit input_frame_record g_input_frame{};
