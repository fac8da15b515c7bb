#pragma once
// The script functions of the widgets scripts make and of the UI camera:
// the creators (each answers its widget, or the null widget when there is
// no UI or it could not be made), destruction singly, by list or all, the
// widget class's setters and text setters, and the camera's moves and
// nudges. Every function that takes a widget first asks the UI whether it is
// live; one that is not (in no list, or its model gone) is left alone and a
// function that answers gives the invalid value: 0, the null widget, or -2
// for a member index.
//
// Widgets a script makes are recorded for its instance; when the instance
// ends, those still alive are destroyed.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> ui_widget_natives();

// The release of an ending instance's widgets (the widgets owned kind).
void install_ui_widget_release_hook();
void remove_ui_widget_release_hook();
