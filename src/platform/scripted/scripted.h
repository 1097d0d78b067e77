// Test controls of the scripted user interface: the script of what the user does (events, box
// answers, browser answers) and the record of what the program showed. Tests include this;
// the program never does.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::scripted {

enum class ObjectKind { None, MainWindow, Button, Label, PathField, List };

struct ObjectRecord {
  ObjectKind Kind = ObjectKind::None;
  Rect Place;
  Text Caption;
  uint32_t Flags = 0;           // the style of the window, the flags of a path field
  std::vector<Text> ListItems;  // a list's items
  int Creations = 0;            // how often something was created under this number
};

struct MenuRecord {
  Text Title;
  std::vector<std::pair<int64_t, Text>> Items;  // identifier, text
};

struct MessageRecord {
  Text Title;
  Text Body;
  int Buttons = 0;
  bool operator==(const MessageRecord&) const = default;
};

struct BrowserRecord {
  Text Prompt;
  Text InitialPath;
  bool operator==(const BrowserRecord&) const = default;
};

struct ScriptedEvent {
  int64_t Kind = 0;
  int64_t Source = 0;
};

// Forgets the script and the record: one display of 1920 x 1080, nothing fails, nothing queued.
// The failure handler stays.
void Reset();

// Called with a description whenever the program does something the script did not foresee
// (a box or a browser with no answer queued, a wait on an empty queue). The default prints it
// and aborts; tests report it as a test failure.
void SetFailureHandler(std::function<void(const std::string&)> handler);

// --- The machine
void SetDisplays(std::vector<DisplaySize> displays);
void FailMainWindow();
void FailMenuBar();

// --- What the user does, in order
void PushEvent(int64_t kind, int64_t source);
void Click(int control);
void ChooseMenu(int64_t identifier);
void CloseWindow();

// The next message box gets this answer. Events listed are raised while the box is up; they
// join the end of the queue. `whileUp` runs while the box is up, before the answer reaches the
// program: what happens meanwhile outside the program (another program moves or locks a file).
void AnswerMessage(int answer, std::vector<ScriptedEvent> raisedWhileUp = {},
                   std::function<void()> whileUp = {});
// Every box from now on that no AnswerMessage covers gets this answer (benchmarks).
void AnswerEveryMessage(int answer);

// Runs at each of the program's KeepWindowAlive calls, with their count so far: what happens
// outside the program while a command works (a power cut in the crash tests).
void WhileWorking(std::function<void(int)> hook);

// The next folder browser returns this path; an empty path is a cancel.
void AnswerBrowser(const Text& path);
void CancelBrowser();
// The next folder browser cannot be shown: the program gets the empty text, nothing is shown.
void BrowserUnavailable();

// What the script still holds: answers nobody asked for, events never taken. Empty when the
// program used the whole script.
std::string Leftovers();

// --- What the program did
const std::vector<MessageRecord>& Messages();
const std::vector<BrowserRecord>& Browsers();
const ObjectRecord& Window();
const ObjectRecord& ControlRecord(int number);  // ObjectKind::None when never created
int CreatedControlCount();                      // numbers 0-7 in use
const std::vector<MenuRecord>& Menus();
bool MenuBarAttached();
std::optional<int> Focus();
int StartupCount();
int ShutdownCount();
std::optional<int> ExitCode();
// How often the program let the window layer keep the window alive during its work.
int KeepAliveCount();

}  // namespace platform::scripted
