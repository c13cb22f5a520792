/*
 * Starts loader threads for models and keeps a process-wide list of them. Each thread has two
 * handles: the model's, which a join closes, and a duplicate in the list, so waiting for all
 * loaders needs no model. Ended threads leave the list at each start and during the final wait.
 */
#include "field/LoaderThreads.h"

#include "field/CModel.h"
#include "field/ShutdownWaits.h"

#include <process.h>

#include <mutex>
#include <vector>

namespace
{
// Handles of their own to the loader threads not yet seen to end. Never destroyed: loader threads may
// outlive every static object of the process.
struct RunningLoaders
{
    std::mutex lock;
    std::vector<HANDLE> threads;
};

RunningLoaders& Running()
{
    static RunningLoaders* running = new RunningLoaders();
    return *running;
}

// A zero timeout only polls, so this never blocks. The vector must be private to the caller or
// guarded by the lock.
void DropEnded(std::vector<HANDLE>& threads)
{
    std::vector<HANDLE> running;
    for (HANDLE thread : threads)
    {
        if (WaitForSingleObject(thread, 0) == WAIT_OBJECT_0)
        {
            CloseHandle(thread);
        }
        else
        {
            running.push_back(thread);
        }
    }
    threads.swap(running);
}
} // namespace

bool StartLoaderThread(CModel* model, unsigned(__stdcall* body)(void*))
{
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, body, model, 0, nullptr));
    model->m_loaderThread = thread;
    if (!thread)
    {
        return false;
    }
    HANDLE own = nullptr;
    // The duplicate stays valid after the model's handle is closed, and SYNCHRONIZE is all that
    // waiting needs.
    if (DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &own, SYNCHRONIZE, FALSE, 0))
    {
        std::lock_guard<std::mutex> hold(Running().lock);
        DropEnded(Running().threads);
        Running().threads.push_back(own);
    }
    return true;
}

// Clearing the handle makes a second join do nothing.
void JoinLoaderThread(CModel* model)
{
    if (model && model->m_loaderThread)
    {
        WaitForSingleObject(model->m_loaderThread, INFINITE);
        CloseHandle(model->m_loaderThread);
        model->m_loaderThread = nullptr;
    }
}

bool WaitForLoaderThreads(DWORD timeoutMs)
{
    // One deadline covers all the threads together, not each in turn.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;)
    {
        // Taken out while waiting, so that a start meanwhile cannot close what is waited on.
        std::vector<HANDLE> threads;
        {
            std::lock_guard<std::mutex> hold(Running().lock);
            threads.swap(Running().threads);
        }
        DropEnded(threads);
        // A loader may have started while the list was taken out, so success needs the shared list
        // to be empty too; otherwise another round begins.
        if (threads.empty())
        {
            std::lock_guard<std::mutex> hold(Running().lock);
            if (Running().threads.empty())
            {
                return true;
            }
            continue;
        }
        bool ended = true;
        for (HANDLE thread : threads)
        {
            if (!WaitServingSentMessages(thread, deadline))
            {
                ended = false;
                break;
            }
        }
        {
            // Handles go back even when all waits succeeded: the next round closes the ended ones,
            // and after a timeout a later call can still wait for the rest.
            std::lock_guard<std::mutex> hold(Running().lock);
            Running().threads.insert(Running().threads.end(), threads.begin(), threads.end());
        }
        if (!ended)
        {
            return false;
        }
    }
}
