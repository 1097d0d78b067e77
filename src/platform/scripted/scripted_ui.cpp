// The scripted user interface: a window layer, event queue, message box and folder browser that
// follow a script set up by a test and record everything the program shows.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <utility>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/scripted/scripted.h"

namespace platform {

namespace scripted {
namespace {

// One queued reply to ShowMessage, which takes it off the queue, appends RaisedWhileUp to the
// event queue, runs WhileUp and only then returns Value. A default-built one raises nothing and
// runs nothing.
struct Answer {
  int Value = 0;
  std::vector<ScriptedEvent> RaisedWhileUp;
  std::function<void()> WhileUp;
};

// A cancel has no value of its own: it is Path with an empty text. Unavailable also gives the
// program the empty text, but leaves no entry in Browsers.
enum class BrowserOutcome { Path, Unavailable };

struct BrowserAnswer {
  BrowserOutcome Outcome = BrowserOutcome::Path;
  Text Path;
};

// The scripted backend's numbered objects and script, in one place.
struct ScriptedData {
  std::vector<DisplaySize> Displays{{1920, 1080}};
  bool MainWindowFails = false;
  bool MenuBarFails = false;

  std::deque<ScriptedEvent> Events;
  // Set by WaitForEvent and read by EventSource, so it describes the last event taken, not the
  // next one; 0 until one is taken.
  int64_t LastSource = 0;
  std::deque<Answer> MessageAnswers;
  // Consulted only when MessageAnswers is empty, and not used up by a box: it holds until it is
  // set again or Reset.
  std::optional<int> DefaultAnswer;
  std::deque<BrowserAnswer> BrowserAnswers;

  ObjectRecord MainWindow;
  std::array<ObjectRecord, 8> Controls;
  std::vector<MenuRecord> Menus;
  bool MenuBar = false;
  std::optional<int> Focused;
  std::vector<MessageRecord> Messages;
  std::vector<BrowserRecord> Browsers;
  int Startups = 0;
  int Shutdowns = 0;
  std::optional<int> Exit;
  int KeepAlives = 0;
  std::function<void(int)> WhileWorking;
};

// The single state behind both the test controls and the platform functions; the using-declaration
// further down makes it visible to the latter.
ScriptedData data;

void DefaultFailure(const std::string& what) {
  std::fprintf(stderr, "scripted user interface: %s\n", what.c_str());
  std::abort();
}

// Kept outside ScriptedData, so that replacing the data in Reset leaves the handler in place.
std::function<void(const std::string&)> failureHandler = DefaultFailure;

// Only for failure descriptions: ASCII passes through, anything else shows as \uXXXX.
std::string Printable(const Text& text) {
  std::string out;
  for (const char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
      out += escaped;
    }
  }
  return out;
}

// Returns whenever the installed handler does, so code after a call must still cope with the
// failed case.
void Fail(const std::string& what) { failureHandler(what); }

// Null after reporting a number outside the array, so callers must test the result. A number in
// range gives its slot even if nothing was created there; Kind tells the difference.
ObjectRecord* ControlSlot(int number) {
  if (number < 0 || number >= static_cast<int>(data.Controls.size())) {
    Fail("control number out of range: " + std::to_string(number));
    return nullptr;
  }
  return &data.Controls[static_cast<size_t>(number)];
}

// Creating again under a used number replaces the whole record, list items included; only the
// count carries on, so a third creation stores 3. A missing main window gives a quiet false, while
// a bad number is reported first.
bool Create(int number, ObjectKind kind, Rect place, const Text& caption, uint32_t flags) {
  ObjectRecord* slot = ControlSlot(number);
  if (slot == nullptr || !data.MainWindow.Creations) return false;
  const int creations = slot->Creations;
  *slot = ObjectRecord{kind, place, caption, flags, {}, creations + 1};
  return true;
}

}  // namespace

// Assigns in place, so references handed out by Messages(), Window() and the like stay bound and
// show the emptied record; references to single elements do not survive.
void Reset() { data = ScriptedData{}; }

void SetFailureHandler(std::function<void(const std::string&)> handler) {
  // An empty handler brings the default back, since calling an empty std::function would throw.
  failureHandler = handler ? std::move(handler) : DefaultFailure;
}

void SetDisplays(std::vector<DisplaySize> displays) { data.Displays = std::move(displays); }
void FailMainWindow() { data.MainWindowFails = true; }
void FailMenuBar() { data.MenuBarFails = true; }

void PushEvent(int64_t kind, int64_t source) { data.Events.push_back({kind, source}); }
void Click(int control) { PushEvent(kControlEvent, control); }
void ChooseMenu(int64_t identifier) { PushEvent(kMenuEvent, identifier); }
void CloseWindow() { PushEvent(kCloseEvent, 0); }

void AnswerMessage(int answer, std::vector<ScriptedEvent> raisedWhileUp,
                   std::function<void()> whileUp) {
  data.MessageAnswers.push_back({answer, std::move(raisedWhileUp), std::move(whileUp)});
}
void AnswerEveryMessage(int answer) { data.DefaultAnswer = answer; }
void WhileWorking(std::function<void(int)> hook) { data.WhileWorking = std::move(hook); }

void AnswerBrowser(const Text& path) {
  data.BrowserAnswers.push_back({BrowserOutcome::Path, path});
}
void CancelBrowser() { AnswerBrowser(Text()); }
void BrowserUnavailable() { data.BrowserAnswers.push_back({BrowserOutcome::Unavailable, {}}); }

// Two events and one message answer left give "2 event(s) never taken; 1 message answer(s) never
// used; ". The answer set by AnswerEveryMessage is not counted.
std::string Leftovers() {
  std::ostringstream out;
  if (!data.Events.empty()) out << data.Events.size() << " event(s) never taken; ";
  if (!data.MessageAnswers.empty()) {
    out << data.MessageAnswers.size() << " message answer(s) never used; ";
  }
  if (!data.BrowserAnswers.empty()) {
    out << data.BrowserAnswers.size() << " browser answer(s) never used; ";
  }
  return out.str();
}

const std::vector<MessageRecord>& Messages() { return data.Messages; }
const std::vector<BrowserRecord>& Browsers() { return data.Browsers; }
const ObjectRecord& Window() { return data.MainWindow; }
const ObjectRecord& ControlRecord(int number) {
  // Static, because the function returns a reference that must outlive the call.
  static const ObjectRecord none;
  const ObjectRecord* slot = ControlSlot(number);
  return slot != nullptr ? *slot : none;
}
int CreatedControlCount() {
  int count = 0;
  for (const ObjectRecord& control : data.Controls) count += control.Kind != ObjectKind::None;
  return count;
}
const std::vector<MenuRecord>& Menus() { return data.Menus; }
bool MenuBarAttached() { return data.MenuBar; }
std::optional<int> Focus() { return data.Focused; }
int StartupCount() { return data.Startups; }
int ShutdownCount() { return data.Shutdowns; }
std::optional<int> ExitCode() { return data.Exit; }

int KeepAliveCount() { return data.KeepAlives; }

}  // namespace scripted

using scripted::data;
using scripted::ObjectKind;

void PlatformStartup() { ++data.Startups; }

void PlatformShutdown() {
  ++data.Shutdowns;
  internal::ReleaseFileObjects();
}

// Only notes the code and returns, so the caller runs on; a later call overwrites the earlier
// code.
void EndProcess(int exitCode) { data.Exit = exitCode; }

// Nothing to paint and no system to answer: only counted, so tests see the work calls it.
void KeepWindowAlive() {
  ++data.KeepAlives;
  if (data.WhileWorking) data.WhileWorking(data.KeepAlives);
}

int64_t CountDisplays() { return static_cast<int64_t>(data.Displays.size()); }

DisplaySize GetDisplaySize(int64_t index) {
  if (index < 0 || index >= CountDisplays()) return {};
  return data.Displays[static_cast<size_t>(index)];
}

bool CreateMainWindow(int number, Rect placeClientSize, const Text& title, uint32_t style) {
  if (number != 0) scripted::Fail("only window 0 exists");
  // A scripted failure leaves the earlier record and its count untouched.
  if (data.MainWindowFails) return false;
  const int creations = data.MainWindow.Creations;
  data.MainWindow = {ObjectKind::MainWindow, placeClientSize, title, style, {}, creations + 1};
  return true;
}

bool CreateMenuBar(int menuNumber, int windowNumber) {
  if (menuNumber != 0 || windowNumber != 0) scripted::Fail("only menu bar 0 on window 0 exists");
  if (data.MenuBarFails || !data.MainWindow.Creations) return false;
  data.MenuBar = true;
  // A new bar starts without titles, so items need a fresh AddMenuTitle first.
  data.Menus.clear();
  return true;
}

void AddMenuTitle(const Text& title) {
  if (!data.MenuBar) return scripted::Fail("menu title added without a menu bar");
  data.Menus.push_back({title, {}});
}

void AddMenuItem(int64_t identifier, const Text& text) {
  if (data.Menus.empty()) return scripted::Fail("menu item added before any menu title");
  // Items go to the title added last, so the order of calls decides which menu they belong to.
  data.Menus.back().Items.emplace_back(identifier, text);
}

bool CreateButton(int number, Rect rect, const Text& text) {
  return scripted::Create(number, ObjectKind::Button, rect, text, 0);
}
bool CreateLabel(int number, Rect rect, const Text& text) {
  return scripted::Create(number, ObjectKind::Label, rect, text, 0);
}
bool CreatePathField(int number, Rect rect, const Text& text, uint32_t flags) {
  return scripted::Create(number, ObjectKind::PathField, rect, text, flags);
}
bool CreateList(int number, Rect rect) {
  return scripted::Create(number, ObjectKind::List, rect, Text(), 0);
}

void AppendListItem(int number, int64_t position, const Text& text) {
  scripted::ObjectRecord* slot = scripted::ControlSlot(number);
  if (slot == nullptr || slot->Kind != ObjectKind::List) return;
  // With three items, position 1 inserts before the second, while -1, 3 and 9 all append.
  if (position < 0 || position >= static_cast<int64_t>(slot->ListItems.size())) {
    slot->ListItems.push_back(text);
  } else {
    slot->ListItems.insert(slot->ListItems.begin() + position, text);
  }
}

void FocusControl(int number) {
  const scripted::ObjectRecord* slot = scripted::ControlSlot(number);
  // Focusing a number that was never created leaves the focus where it was.
  if (slot != nullptr && slot->Kind != ObjectKind::None) data.Focused = number;
}

int64_t WaitForEvent() {
  if (data.Events.empty()) {
    scripted::Fail("the program waits for an event, but the script has none left");
    return kCloseEvent;  // ends the loop so the failing test finishes
  }
  // Copied before the pop, which destroys the queued element.
  const scripted::ScriptedEvent event = data.Events.front();
  data.Events.pop_front();
  data.LastSource = event.Source;
  return event.Kind;
}

int64_t EventSource() { return data.LastSource; }

int ShowMessage(const Text& title, const Text& text, int buttons) {
  // Recorded before an answer is looked for, so even an unexpected box appears in Messages().
  data.Messages.push_back({title, text, buttons});
  const std::string shown =
      "message box \"" + scripted::Printable(title) + "\": \"" + scripted::Printable(text) + "\"";
  scripted::Answer answer;
  if (!data.MessageAnswers.empty()) {
    answer = std::move(data.MessageAnswers.front());
    data.MessageAnswers.pop_front();
  } else if (data.DefaultAnswer) {
    // A box with only OK cannot take the default Yes or No, so it gets OK instead.
    answer.Value = buttons == kButtonsOk ? kAnswerOk : *data.DefaultAnswer;
  } else {
    scripted::Fail("unexpected " + shown);
    return 0;
  }
  // An OK box accepts only kAnswerOk, any other box only Yes or No. A misfit is reported, yet
  // still returned if the handler comes back.
  const bool fits = buttons == kButtonsOk ? answer.Value == kAnswerOk
                                          : answer.Value == kAnswerYes || answer.Value == kAnswerNo;
  if (!fits) {
    scripted::Fail("answer " + std::to_string(answer.Value) + " does not fit the buttons of " +
                   shown);
  }
  // These events join the queue before WhileUp runs, so any it pushes come after them. The answer
  // is already off the queue, so WhileUp may queue further ones.
  for (const scripted::ScriptedEvent& event : answer.RaisedWhileUp) data.Events.push_back(event);
  if (answer.WhileUp) answer.WhileUp();
  return answer.Value;
}

Text FolderDialog(const Text& prompt, const Text& initialPath) {
  if (data.BrowserAnswers.empty()) {
    scripted::Fail("unexpected folder browser, starting at \"" + scripted::Printable(initialPath) +
                   "\"");
    return Text();
  }
  const scripted::BrowserAnswer answer = data.BrowserAnswers.front();
  data.BrowserAnswers.pop_front();
  if (answer.Outcome == scripted::BrowserOutcome::Unavailable) return Text();
  // Reached only for a browser that was shown, cancelled ones included; unlike a message box, an
  // unexpected one is not recorded.
  data.Browsers.push_back({prompt, initialPath});
  return answer.Path;
}

}  // namespace platform
