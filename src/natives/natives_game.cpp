#include "natives/natives_game.h"

namespace {

// Without a world there is no dilation: the clock runs at rate 1.
float one() { return 1.0f; }

constexpr natives_game_services defaults = [] {
  natives_game_services s = answering_nothing<natives_game_services>();
  s.dilated_rate = one;
  s.global_dilation = one;
  return s;
}();

}  // namespace

constinit service_table<natives_game_services> natives_game{defaults};
