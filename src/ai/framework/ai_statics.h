#pragma once
// The AI framework's statics, released when the app is destroyed: the
// schedulers' queues and the team lists are emptied (their cores are gone
// by then). The other AI statics go in their own stop steps of the AI's
// start list.
void ai_statics_term();
