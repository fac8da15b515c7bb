#pragma once
// The headers of the UI root's simpler member widgets, gathered for the
// files that reach several of them: the letterbox (ui/hud), the loading
// screen and the saving notice (ui), the debug widget and the
// lights.

#include <cstdint>

#include "ui/hud/letterbox.h"
#include "ui/loading_screen.h"
#include "ui/widgets/debug_widgets.h"
#include "ui/widgets/scene/light_widget.h"
#include "ui/widgets/widget.h"

