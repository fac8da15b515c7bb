#pragma once
// The AI framework's statics, released when the app is destroyed.
//
// TODO(ai): the statics.
void ai_statics_term();
