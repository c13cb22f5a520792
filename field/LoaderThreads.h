// Loader threads of the streaming: one per model being loaded, started with the C runtime's thread start.
// Every one is also kept track of until it has ended, so that the shutdown can wait for all of them,
// the masters' (which nobody else waits for) included, before the process tears down.
#pragma once

#include <windows.h>

class CModel;

// The body of one loader thread: loads its model on the loader slot stored in it. Exit code 1.
unsigned __stdcall FieldTileLoaderThreadProc(void* model);

// Starts body(model) on a new thread and keeps its handle in the model. False when no thread could start.
bool StartLoaderThread(CModel* model, unsigned(__stdcall* body)(void*));
// Waits for the model's loader thread, if any, with no time-out; then releases and clears its handle.
void JoinLoaderThread(CModel* model);
// Waits until every loader thread started so far has ended, or the time is up; true when none runs.
// The waits serve the messages other threads send to this one.
bool WaitForLoaderThreads(DWORD timeoutMs);
