// Keeping the main window alive while a command works: paint and sent messages handled between
// steps of the work, keyboard and mouse input left queued, and the busy cursor.
#pragma once

#include <windows.h>

namespace platform::win32 {

// Part of the backend's one state record (UiState::Alive).
struct KeepAliveState {
  ULONGLONG LastPump = 0;  // GetTickCount64() of the last pump or of the command's start
  bool Busy = false;       // the busy cursor is shown
};

// WaitForEvent hands an event to the program: a command may start working now.
void CommandStarts();

// WaitForEvent is about to wait: the command is over and the cursor is normal again. The input
// made meanwhile is still in the thread's queue, in its order, for the wait to take.
void CommandEnds();

// A message box or the folder browser comes up: the cursor over the main window is normal while
// it is up.
void DialogComesUp();

}  // namespace platform::win32
