#pragma once
// The AI's answers to the entity interfaces' questions about an actor's
// AI: its voice, its flags, its animation state and its car. Installed by
// the AI's registration.

void install_ai_interface_answers();
void remove_ai_interface_answers();
