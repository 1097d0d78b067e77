// The whole boundary between Orvanta's logic and the system it runs on.
// Everything the program does to the screen, the keyboard, the mouse and the disk goes through
// these free functions. Objects are addressed by small numbers the program chooses (window 0,
// menu bar 0, controls 0-7, folder scan 0, file 0), never by native handles, so this header
// needs no system header. Backends are picked at link time: win32 (the product), posix (the
// file system on Linux) and scripted (a user interface driven by tests).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// All text inside the program is UTF-16 code units: the program's rules count and compare
// units (cuts at 259 and 260 units, exact comparison), and Win32 takes it without conversion.
using Text = std::u16string;

// The separator the program puts after a folder name in the texts it builds ("img\",
// "images\"): a backslash on Windows, a slash on Linux. Defined by the file-system backend.
extern const char16_t kFolderSeparator;

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

// Prepares every platform service in one step; on Windows this initialises COM on the calling
// thread (the user-interface thread) and the common controls. Called once, first.
void PlatformStartup();

// Releases in one step everything that start-up and later calls made: the window with its menu
// bar and controls, any open numbered file or folder scan. Called once, last.
void PlatformShutdown();

// Ends the process with this exit code. The scripted backend records the code and returns.
void EndProcess(int exitCode);

// The working folder with exactly one trailing separator (a root such as C:\ or / keeps its
// single one); the empty text when it cannot be read.
Text WorkingFolder();

// ---------------------------------------------------------------------------------------------
// Displays

// Number of displays attached to the desktop; the primary display is number 0. Never fewer
// than one on Windows, where the screen size stands in when no display is reported.
int64_t CountDisplays();

struct DisplaySize {
  int64_t Width = 0;
  int64_t Height = 0;
};

// Size of that display in the units windows are placed in (the window layer's, below): its
// current mode at 100 %, the mode divided by the display's scale otherwise (1920 x 1080 at
// 150 % is 1280 x 720), and divided again by the user's text factor (the same display at 100 %
// with text 1.5 times the default is 1280 x 720 too). 0 x 0 for an index outside 0 .. count - 1.
DisplaySize GetDisplaySize(int64_t index);

// ---------------------------------------------------------------------------------------------
// Window layer. Positions and sizes are in units of 1/96 inch, which are pixels at 100 %: at
// 100 % nothing is converted; on a scaled display the backend turns them into the display's
// pixels (Windows by the window's DPI, rounding each rectangle's edges and lengths). Text the
// user asked to be larger grows them the same way, by the factor of the system's text size
// (Windows: the message font against its 9-point default; GTK: the font resolution over 96),
// as far as the window fits the display's work area; at factor 1 nothing changes.

struct Rect {
  int64_t X = 0;
  int64_t Y = 0;
  int64_t Width = 0;
  int64_t Height = 0;
};

// Opens a top-level window, shown at once and active. The client size is turned into the outer
// size for the style (without a menu bar) and the outer top-left corner goes to (X, Y).
// `style` is a Win32 window style, passed through unchanged. False when it cannot be made.
bool CreateMainWindow(int number, Rect placeClientSize, const Text& title, uint32_t style);

// Attaches a fresh, empty menu bar to that window without resizing the window. False on failure.
bool CreateMenuBar(int menuNumber, int windowNumber);

// Appends a drop-down menu to the menu bar and makes it the current one.
void AddMenuTitle(const Text& title);

// Appends a plain text item to the current drop-down menu; choosing it raises a MenuEvent
// whose source is `identifier`.
void AddMenuItem(int64_t identifier, const Text& text);

// The controls are children of window 0, placed in client coordinates, with their number as
// control identifier and the system message font. Creating a control under a number already
// in use makes the new control, destroys the old one and discards the events still waiting
// from it; the kind of a number is that of its last creation. Each returns false on failure.
bool CreateButton(int number, Rect rect, const Text& text);  // push button, tab stop
bool CreateLabel(int number, Rect rect, const Text& text);   // static text, no tab stop
bool CreatePathField(int number, Rect rect, const Text& text, uint32_t flags);  // one-line edit
bool CreateList(int number, Rect rect);  // list box, tab stop

// `flags` of CreatePathField: the field can be selected and copied but not typed into.
inline constexpr uint32_t kReadOnlyFlag = 0x800;

// Adds an item to a list; position -1 appends at the end. An empty text gives an empty item.
void AppendListItem(int number, int64_t position, const Text& text);

// Gives the keyboard focus to that control.
void FocusControl(int number);

// ---------------------------------------------------------------------------------------------
// Events

// The kinds of event the program acts on; the wait may return any other number as well
// (activation, moves, repaints), which the program ignores.
inline constexpr int64_t kControlEvent = 13100;  // source: the control's number
inline constexpr int64_t kMenuEvent = 13101;     // source: the menu item's identifier
inline constexpr int64_t kCloseEvent = 13116;    // source: the window's number; not destroyed

// Blocks until the next event and returns its kind. Events come out in the order they arose;
// one raised while a modal box or the folder browser is up comes out after it has closed.
int64_t WaitForEvent();

// The source of the event that WaitForEvent returned last.
int64_t EventSource();

// Called by a command that works for long (between the files it copies, every so many entries
// of a folder it walks) and by the file copy between blocks of one file's data, so that the
// system keeps seeing a live window: at most every few tens of milliseconds it paints what needs
// painting and answers the system's own requests, and once the command has worked for a moment
// it shows the busy cursor over the main window, until the command returns or a box or the
// folder browser comes up. Costs a clock reading otherwise.
// User input made meanwhile (keys, clicks, menu keys, the close box, Alt+F4, and clicks and
// commands posted to the window) is neither handled nor lost: it is held, out of reach of any
// box or folder browser that the command shows later, so that only input made while a dialog is
// up answers it. WaitForEvent handles it after the command, in the order made, each held input
// only after the command of the one before has returned. Pointer motion is dropped. Does
// nothing before the main window exists; the scripted backend only counts the calls.
void KeepWindowAlive();

// ---------------------------------------------------------------------------------------------
// Modal dialogs

inline constexpr int kButtonsOk = 0;     // an OK button
inline constexpr int kButtonsYesNo = 4;  // Yes and No buttons
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

// A modal message box with this title and text and no icon; returns the button pressed
// (kAnswerYes for Yes). Owned by the foreground window when it belongs to this process, else by
// none; while it is up, the thread's other visible, enabled top-level windows are disabled and
// its topmost windows made non-topmost, and both are undone when it closes.
int ShowMessage(const Text& title, const Text& text, int buttons);

// The system folder browser, modal and owned like a message box, with `prompt` above the tree
// and `initialPath` preselected (cut to 259 units; one trailing separator dropped from paths
// longer than 3 units). Returns the chosen folder's path ending in one separator, or the empty
// text when the user cancels or the browser cannot be shown.
Text FolderDialog(const Text& prompt, const Text& initialPath);

// ---------------------------------------------------------------------------------------------
// File system.

inline constexpr int64_t kProbeNothing = -1;
inline constexpr int64_t kProbeFolder = -2;

// -1 when nothing exists at the path (also for the empty path), -2 for a folder, otherwise the
// file's size in bytes. The whole path counts, however long (on Windows past 260 units too, as
// the copy and the numbered files reach it). Trailing separators are ignored; on Windows a
// drive form ("C:", "C:\") gives -2 when the drive exists and a network share root gives -2.
int64_t ProbePath(const Text& path);

// Creates one folder level (the parent must exist) after removing every trailing space and
// separator, under the whole remaining name however long. True when the folder was created;
// false when it was not, also when it existed.
bool MakeFolder(const Text& path);

// Opens a new file for writing with no sharing and binds it to `fileNumber`, closing what the
// number was bound to first. The content goes into a hidden temporary of its own beside the
// path and takes the path's name when the file is closed, replacing what was there as a name:
// a file under a hard or symbolic link is never written, and the name holds either the old file
// or the whole new content. An existing file is held until then (no sharing; on Linux a lock);
// its hidden and system attributes, and on Linux its permissions, go to the new file. False,
// with the number left free, when the file cannot be created or replaced (read-only, a folder
// of that name, a missing folder, locked by another program, bound to another number).
bool CreateNumberedFile(int fileNumber, const Text& path);

// Appends `text` as UTF-8 (no byte-order mark) followed by CR LF to the file bound to the
// number. Nothing happens when the number is free; failures are not reported.
void WriteNumberedLine(int fileNumber, const Text& text);

// Writes out what is pending, closes the file and frees the number; nothing when it is free.
void CloseNumberedFile(int fileNumber);

// Starts a flat walk over the entries of `folder` matching `pattern` (empty means "*.*") under
// scan number `scanNumber`, finishing a walk still open under that number first. One separator
// is put between folder and pattern unless the folder already ends with one. True when the
// walk opened; a folder that cannot be read (missing, a file, no access) gives false and the
// walk then yields no entries.
bool StartFolderScan(int scanNumber, const Text& folder, const Text& pattern);

// Makes the next entry current: true when there is one, false at the end of the folder, on a
// failure of the walk, and always for a number that is not open. "." and ".." are delivered
// where the file system has them; nothing is sorted.
bool NextFolderEntry(int scanNumber);

// The current entry's name without any folder part; empty for a number that is not open. The
// text stays valid until the walk under that number moves on or ends: a survey reads every
// entry of folders of a million, and a copy of each name would cost more than the walk itself.
const Text& FolderEntryName(int scanNumber);

// Ends the walk and frees the number; nothing for a number that is not open.
void FinishFolderScan(int scanNumber);

// Copies the file at `source` to `target`. A file already at the target is replaced only when
// the ProbePath call just before looked at this very path (whole, not cut) and reported a file:
// the one the user was asked about. Anything else found there (a file made since the probe
// found the name free, or one the probe could not see) stays as it is, and the copy fails. The
// source is never changed, and a file copied onto itself stays intact. False when the copy
// failed.
bool CopyFileOver(const Text& source, const Text& target);

// The copies that could not be made for a reason the user has to hear of: no room left, an
// input or output error, a drive that went away, a source that changed while it was read. The
// quiet refusals of CopyFileOver (a folder at the target or as the source, a copy onto itself,
// a file that is not the one the probe found) are not among them.
struct CopyFailures {
  int64_t Count = 0;
  Text First;  // the target of the first of them; empty when Count is 0
};

// Ends the copies' current batch: when it returns, every copy that CopyFileOver accepted since
// the last call is on the disk under its name, with its folder's entry, or counted here (a
// flush that fails leaves its batch's copies unnamed). Returns the failures since the last
// call, those CopyFileOver met itself included, and forgets them. Called before every question
// and at the end of the copy, so that what the user approved is safe while a box waits and when
// the command returns. Keeps the window alive while it waits for a slow drive.
CopyFailures SettleCopies();

}  // namespace platform
