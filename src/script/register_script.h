#pragma once
// The script library's part of start-up: its resource handlers.

void register_script();
void unregister_script();
