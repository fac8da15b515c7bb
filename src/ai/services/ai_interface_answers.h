#pragma once
// The AI's answers to the entity interfaces' questions about an actor's
// AI: its voice, its flags and its animation state. Set into s by the
// actor AI services (ai/framework/actor_core/ai_core.h), which install them.

struct interfaces_ai_services;
void ai_interface_answers(interfaces_ai_services& s);
