#pragma once
// The member widgets of the UI root whose own classes are still to come, in
// their provisional form (the letterbox lives in ui/hud, the loading screen
// in ui/screens, the scrapbook in ui/igo_scrapbook.h, the objectives dialog
// and the conversation menu in ui/dialogs).
// Each keeps only what the root's update and mode operations read and set.
//
// TODO(ui): each class is completed in place by its own widget's work.

#include <cstdint>

#include "ui/hud/letterbox.h"
#include "ui/screens/loading_screen.h"
#include "ui/widgets/debug_widgets.h"
#include "ui/widgets/scene/light_widget.h"
#include "ui/widgets/widget.h"

