#pragma once
// The hero states' classes bound to the class registry and the state
// factory; runs at world start-up after the AI's state classes.
void bind_hero_state_classes();
