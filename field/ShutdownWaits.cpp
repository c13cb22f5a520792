/*
 * Turns an absolute tick deadline into bounded waits and moves a possibly blocking timer kill off
 * the calling thread. The message-serving wait asks for the remaining time on every pass, so
 * messages that keep arriving cannot extend it.
 */
#include "field/ShutdownWaits.h"

#include <mmsystem.h>
#include <process.h>

#include <cstdint>

namespace
{
unsigned __stdcall KillTimerThread(void* timer)
{
    timeKillEvent(UINT(reinterpret_cast<uintptr_t>(timer)));
    return 0;
}
} // namespace

DWORD TimeLeft(ULONGLONG deadline)
{
    const ULONGLONG now = GetTickCount64();
    return now < deadline ? DWORD(deadline - now) : 0;
}

bool WaitServingSentMessages(HANDLE handle, ULONGLONG deadline)
{
    for (;;)
    {
        const DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, TimeLeft(deadline), QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0)
        {
            return true;
        }
        // A timeout and a failed wait both end here as false.
        if (r != WAIT_OBJECT_0 + 1)
        {
            return false;
        }
        MSG msg;
        // Peeking is what dispatches the pending sent messages; no posted message is taken from
        // the queue.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

HANDLE StartTimerKill(UINT timer)
{
    void* argument = reinterpret_cast<void*>(uintptr_t(timer));
    HANDLE thread =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, KillTimerThread, argument, 0, nullptr));
    if (!thread)
    {
        timeKillEvent(timer);
    }
    return thread;
}
