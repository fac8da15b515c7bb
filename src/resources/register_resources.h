#pragma once
// The resource library's part of start-up: the pack slot container. The app
// starts the pack system itself, once every library has installed its
// resource handlers, since the pack slots take their handlers when made.

void register_resources();
void unregister_resources();
