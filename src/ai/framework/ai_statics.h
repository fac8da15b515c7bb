#pragma once
// The AI framework's statics, released when the app is destroyed: the
// schedulers' queues and the team lists are emptied (their cores are gone
// by then).
//
// TODO(ai): the other modules' statics as they come.
void ai_statics_term();
