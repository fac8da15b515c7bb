#pragma once
// The hero's webs and suits. What they ask of the areas above the hero (the
// suit change swaps the meters' behaviours and is reported to the quest
// manager, a polytube entity can be dressed as the hero's web) is in
// hero/interface/hero_world.h.
//
// The operations themselves are the hero interface's
// (hero/player/quellan_dvx_player_interface.h, "webs and suits"): the choice
// of the swing hand, releasing, retracting and breaking webs into the ring of
// eight dangles, the suit change, lock and blend countdown.

// The behaviour sets of the two suits.
inline constexpr const char* hero_black_suit_behaviours = "rarurored_behaviors";
inline constexpr const char* hero_red_suit_behaviours = "redsuit_behaviors";
