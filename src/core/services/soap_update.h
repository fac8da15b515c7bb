// The platform services' per-frame step.
#pragma once

// Once per frame, before the profile, storage and online updates: the
// message box manager's update, then the notification manager's.
void soap_update();
