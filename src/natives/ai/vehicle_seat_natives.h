#pragma once
// The scripts' vehicle seats and occupants (the occupant interface of a
// vehicle conglomerate: six seats, the count inside and the occupants'
// rules) and the steering of rockets in flight.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> vehicle_seat_natives();
