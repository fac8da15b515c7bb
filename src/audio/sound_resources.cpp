#include "audio/sound_resources.h"

// TODO(audio): the handlers that make these current come with the resources.
const sound_index* sound_index_current() { return nullptr; }
const sound_map* sound_map_find(uint32_t) { return nullptr; }
