#pragma once
// What the job queue found of the processors it runs on.

// Whether the queue's threads (the workers and the thread that waits for
// them) outnumber the processors the process may run on, as found when the
// workers started. Then no worker spins for work: with every processor
// taken, a spinning thread only keeps one with a job in hand off its
// processor, and the batch waiting for that job waits out the spinner's
// time slice. Idle workers sleep at once instead, and those kept awake give
// their processor away between looks.
bool jq_threads_oversubscribed();
