#include "ai/civilians/ai_tentacle_engine.h"

int32_t ai_tentacle_swirl_strike::get_kind() const { return kind; }
int32_t ai_tentacle_slack::get_kind() const { return kind; }
int32_t ai_tentacle_web_curly::get_kind() const { return kind; }
