// The bounded waits of the shutdown: each ends at a deadline (a GetTickCount64 value), and those on the UI
// thread keep serving the messages other threads send to it meanwhile (a timer callback or the frame
// thread may be waiting on a window of ours).
#pragma once

#include <windows.h>

// Milliseconds from now to the deadline, 0 once it has passed.
DWORD TimeLeft(ULONGLONG deadline);
// Waits for the handle until the deadline, serving sent messages. True when it was signalled.
bool WaitServingSentMessages(HANDLE handle, ULONGLONG deadline);
// Kills a multimedia timer made with TIME_KILL_SYNCHRONOUS on a thread of its own, since the kill waits
// for a callback still running, however long that takes. Returns that thread, which ends once the timer
// is dead; null when no thread could start, and the timer was killed here.
HANDLE StartTimerKill(UINT timer);
