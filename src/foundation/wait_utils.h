#pragma once
// Helpers for threads, files and waiting callers.
#include <string>
#include <system_error>
#include <thread>

// Joins a worker thread, deletes it and clears the pointer; nothing for a
// null pointer. Joining the calling thread itself throws std::system_error
// (resource_deadlock_would_occur) and leaves the pointer set.
template <class Thread>
void JoinAndDeleteThread(Thread*& thread) {
  if (!thread) return;
  if (thread->get_id() == std::this_thread::get_id())
    throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                            "trying joining itself");
  if (thread->joinable()) thread->join();
  delete thread;
  thread = nullptr;
}

// True when the file opens for reading (closed again at once).
bool FileExists(const char* path);
bool FileExists(const std::string& path);
bool FileExistsW(const wchar_t* path);
bool FileExistsW(const std::wstring& path);

// Window of a waiting caller; null means every window of the calling thread.
using WindowHandle = void*;

// Which pending events a pump dispatches.
enum class PumpKind { AllMessages, TimerAndPaint };
// Runs the caller's pending events; installed by the user-interface layer
// (nothing happens while none is installed, e.g. in worker threads and tests).
using MessagePumpFunction = void (*)(WindowHandle window, PumpKind kind);
void SetMessagePump(MessagePumpFunction pump);

// Dispatches every pending event of the window (of the calling thread).
void PumpMessages(WindowHandle window = nullptr);
// Dispatches only pending timer and paint events.
void PumpTimerAndPaintMessages(WindowHandle window = nullptr);
