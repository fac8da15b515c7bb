#pragma once
// The resource handlers of the AI's pack resources: default values (64),
// state graphs (85), core AI resources (86) and region graphs (76).
// Installed at start-up, before the resource system makes its pack slots.
void install_ai_resource_handlers();
