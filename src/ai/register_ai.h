#pragma once
// The AI's part of start-up: its resource handlers, the behaviour language's
// vocabulary and builder, the obstacle managers and the services the AI
// installs into the areas below.

void register_ai();
void unregister_ai();
