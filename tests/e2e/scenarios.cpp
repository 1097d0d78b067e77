// The end-to-end scenarios: what a user does with orvanta.exe and what must come of it, step by
// step. Run by scripts/e2e-run, which prepares the working folder (and the sample images made
// by scripts/e2e-make-images) and takes the screenshots this driver asks for.
// Usage: orvanta_e2e.exe SCENARIO PROGRAM.exe [SCREENSHOT_FOLDER]
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <map>
#include <set>

#include "driver.h"
#include "soak.h"

namespace e2e {
namespace {

// Menu item identifiers of File > New, Help > Help, File > Load, Help > About, File > Quit.
enum MenuItem { kNew = 0, kHelp = 1, kLoad = 2, kAbout = 3, kQuit = 4 };
// Control numbers.
enum ControlNumber {
  kGo = 0,
  kImagesButton = 1,
  kSaveButton = 2,
  kImagesField = 5,
  kSaveField = 6
};

const std::wstring kPrompt = L" Choisissez un r\u00e9pertoire ";

struct Context {
  std::wstring exe;
  std::wstring work;  // the program's working folder, with a trailing backslash
  std::wstring shots;
};

std::wstring Hex(DWORD value) {
  wchar_t text[16];
  std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(value));
  return text;
}

struct ControlRow {
  int id;
  const wchar_t* className;
  const wchar_t* text;  // nullptr: checked elsewhere (the path fields)
  RECT rect;            // client coordinates
  DWORD style;          // the bits that must be set
};

void ExpectMainWindowAtStart(Program& app, const Context& context) {
  const HWND main = app.MainWindow();
  ExpectEqual(app.TextOf(main), L"Orvanta", "window title");

  const DWORD style = static_cast<DWORD>(::GetWindowLongW(main, GWL_STYLE));
  const DWORD frame = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME |
                      WS_POPUP | WS_CHILD;
  ExpectEqual(Hex(style & frame), Hex(0xCB0000),
              "window style (caption, system menu, min/max, no sizing border)");

  // Outer corner at ((screen - 500) / 2, (screen - 300) / 2); outer size that of a 500 x 300
  // client area without a menu bar; the menu bar then takes its height from the client area.
  const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
  RECT outer;
  ::GetWindowRect(main, &outer);
  ExpectEqual(outer.left, (screenWidth - 500) / 2, "window left edge");
  ExpectEqual(outer.top, (screenHeight - 300) / 2, "window top edge");
  RECT adjusted{0, 0, 500, 300};
  ::AdjustWindowRectEx(&adjusted, 0xCB0000, FALSE, 0);
  ExpectEqual(outer.right - outer.left, adjusted.right - adjusted.left, "window outer width");
  ExpectEqual(outer.bottom - outer.top, adjusted.bottom - adjusted.top, "window outer height");
  RECT client;
  ::GetClientRect(main, &client);
  POINT origin{0, 0};
  ::ClientToScreen(main, &origin);
  const long menuBar = origin.y - outer.top + adjusted.top;
  ExpectEqual(client.right, 500, "client width");
  if (menuBar <= 0 || menuBar > 60) Fail("no menu bar above the client area");
  ExpectEqual(client.bottom, 300 - menuBar, "client height (300 minus the menu bar)");
  Log("window at " + std::to_string(outer.left) + "," + std::to_string(outer.top) + ", client " +
      std::to_string(client.right) + " x " + std::to_string(client.bottom) + ", menu bar " +
      std::to_string(menuBar));

  const DWORD button = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP;
  const DWORD label = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_NOPREFIX;
  const DWORD field = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY;
  // The list hides its scroll bars while its one item fits, which clears WS_VSCROLL and
  // WS_HSCROLL from its style: they cannot be seen from outside. Of no size, it is no tab stop.
  const DWORD list =
      WS_CHILD | WS_VISIBLE | WS_GROUP | LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;
  const ControlRow rows[] = {
      {0, L"Button", L"Go !", {10, 200, 110, 219}, button},
      {1, L"Button", L"Images folder", {10, 25, 110, 44}, button},
      {2, L"Button", L"Save files folder", {10, 70, 110, 89}, button},
      {3, L"Static", L"Images folder :", {120, 7, 400, 26}, label},
      {4, L"Static", L"Save files folder :", {120, 52, 400, 71}, label},
      {5, L"Edit", nullptr, {120, 25, 470, 44}, field},
      {6, L"Edit", nullptr, {120, 70, 470, 89}, field},
      {7, L"ListBox", L"", {0, 0, 0, 0}, list},
  };
  int children = 0;
  for (HWND child = ::GetWindow(main, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    ++children;
  }
  ExpectEqual(children, 8, "number of controls");
  for (const ControlRow& row : rows) {
    const std::string name = "control " + std::to_string(row.id);
    const HWND control = app.Control(row.id);
    wchar_t className[64] = {};
    ::GetClassNameW(control, className, 64);
    ExpectEqual(className, row.className, name + " class");
    if (row.text != nullptr) ExpectEqual(app.TextOf(control), row.text, name + " text");
    RECT rect;
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&rect), 2);
    const auto box = [](const RECT& r) {
      return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L" " +
             std::to_wstring(r.right - r.left) + L"x" + std::to_wstring(r.bottom - r.top);
    };
    ExpectEqual(box(rect), box(row.rect), name + " place and size");
    const DWORD actual = static_cast<DWORD>(::GetWindowLongW(control, GWL_STYLE));
    ExpectEqual(Hex(actual & row.style), Hex(row.style), name + " style bits");
  }
  ExpectEqual(app.ControlText(kImagesField), context.work + L"images\\", "images folder field");
  ExpectEqual(app.ControlText(kSaveField), context.work + L"files\\", "save folder field");
  DWORD_PTR items = 0;
  ::SendMessageTimeoutW(app.Control(7), LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &items);
  ExpectEqual(static_cast<long long>(items), 1, "items in the hidden list");
  DWORD_PTR itemLength = 1;
  ::SendMessageTimeoutW(app.Control(7), LB_GETTEXTLEN, 0, 0, SMTO_ABORTIFHUNG, 5000, &itemLength);
  ExpectEqual(static_cast<long long>(itemLength), 0, "length of the list's item");

  ExpectEqual(app.MenuDump(),
              L"File\n"
              L"  0 New\n"
              L"  2 Load\n"
              L"  4 Quit\n"
              L"Help\n"
              L"  1 Help\n"
              L"  3 About\n",
              "menu bar");
  ExpectEqual(app.FocusedControl(), kImagesButton, "control with the keyboard focus");
  Log("start-up: title, place, size, eight controls, path fields, menus and focus as expected");
}

// Start-up as the user finds it; Space on the focused "Images folder" runs its command.
void StartUp(const Context& context) {
  Program app(context.exe, context.work, context.shots);
  ExpectMainWindowAtStart(app, context);
  app.Screenshot("main-window-at-start");

  const HWND fieldBefore = app.Control(kImagesField);
  app.PressSpace();
  FolderBrowser browser = app.ExpectFolderBrowser();
  ExpectEqual(browser.Prompt(), kPrompt, "prompt of the folder browser");
  browser.Cancel();
  app.ExpectBox(L" Information ", L"Selection canceled !", Buttons::Ok).Press(Answer::Ok);
  // The images folder named at start-up does not exist: the survey counts nothing.
  app.ExpectBox(L" Files number ", L"Number of files : 0\n0 PNG\n0 JPG", Buttons::Ok)
      .Press(Answer::Ok);
  app.ExpectNothingMoreShown();
  ExpectEqual(app.ControlText(kImagesField), context.work + L"images\\", "images folder field");
  if (app.Control(kImagesField) == fieldBefore) Fail("the images folder field was not re-created");

  app.ChooseMenu(kQuit);
  app.ExpectExit(0);
}

// The menus, File > Quit, and a second run ended by the close box.
void Menus(const Context& context) {
  {
    Program app(context.exe, context.work, context.shots);
    app.ChooseMenu(kNew);
    app.ExpectBox(L"New...", L"Project ?", Buttons::Ok).Press(Answer::Ok);
    app.ChooseMenu(kLoad);
    app.ExpectBox(L"Load...", L"Project ?", Buttons::Ok).Press(Answer::Ok);
    app.ChooseMenu(kHelp);
    app.ExpectBox(L"Help...", L"... me !", Buttons::Ok).Press(Answer::Ok);
    app.ChooseMenu(kAbout);
    app.ExpectBox(L"About...", L"Brannoc", Buttons::Ok).Press(Answer::Ok);
    // An identifier that no item has does nothing.
    app.ChooseMenu(5);
    app.ExpectNothingMoreShown();
    app.ChooseMenu(kQuit);
    app.ExpectExit(0);
  }
  {
    Program app(context.exe, context.work, context.shots);
    app.PressCloseBox();
    app.ExpectExit(0);
  }
}

// The sample images folder that scripts/e2e-make-images fills: real JPEG and PNG files with
// non-ASCII names, files that are not images by their names, and a folder named like an image.
const std::wstring kImagesFolderName = L"photos \u00e9t\u00e9";
const std::vector<std::wstring> kImages = {
    L"rouge.jpg",        L"\u00cele.PNG",   L"\u00e9t\u00e9 2023.jpeg", L"\u0141\u00f3d\u017a.JPEG",
    L"\u5199\u771f.png", L"archive.tar.png"};
// Besides: vue.Jpg, anim.gif, notes.txt and the folder shots.png (with inside.jpg).
constexpr const wchar_t* kSurvey = L"Number of files : 10\n4 PNG\n3 JPG";

std::wstring Question(const std::wstring& name) {
  return L"File '" + name + L"' already exists !\nOverwrite ?";
}

// One "Go !" after the first: the folder exists, then one question per image already in
// img\ (in the order the folder gives them), then the question about test2.txt.
void GoAgain(Program& app, const std::wstring& testFile, const std::set<std::wstring>& replace,
             Answer testFileAnswer, bool screenshot) {
  app.Click(kGo);
  app.ExpectBox(L"Information", L"Directory already exists !", Buttons::Ok).Press(Answer::Ok);
  std::set<std::wstring> asked;
  while (asked.size() < kImages.size()) {
    Box question = app.NextBox();
    const auto image = std::find_if(kImages.begin(), kImages.end(), [&](const std::wstring& n) {
      return question.Text() == Question(n);
    });
    if (image == kImages.end() || asked.count(*image) != 0) {
      Fail("expected an overwrite question for one of the images not asked yet, got \"" +
           Shown(question.Title()) + "\": \"" + Shown(question.Text()) + "\"");
    }
    question.Expect(L" Information ", Question(*image), Buttons::YesNo);
    asked.insert(*image);
    if (screenshot && asked.size() == 1) app.Screenshot("overwrite-question");
    question.Press(replace.count(*image) != 0 ? Answer::Yes : Answer::No);
  }
  app.ExpectBox(L" Information ", Question(testFile), Buttons::YesNo).Press(testFileAnswer);
  if (testFileAnswer == Answer::No) {
    app.ExpectBox(L" Information ", L"Creating file cancelled !", Buttons::Ok).Press(Answer::Ok);
  }
  app.ExpectNothingMoreShown();
}

std::string Contents(const std::wstring& path) {
  const auto bytes = ReadBytes(path);
  if (!bytes) Fail("missing file " + Utf8(path));
  return *bytes;
}

void ExpectFile(const std::wstring& path, const std::string& expected, const std::string& what) {
  const std::string actual = Contents(path);
  if (actual != expected) {
    Fail(what + " (" + Utf8(path) + "): " + std::to_string(actual.size()) + " bytes, expected " +
         std::to_string(expected.size()) + (actual.size() < 40 ? " (\"" + actual + "\")" : ""));
  }
}

// The typical run: choose the images folder (once cancelled), the save folder, then "Go !"
// three times with different answers.
void TypicalRun(const Context& context) {
  const std::wstring images = context.work + kImagesFolderName + L"\\";
  const std::wstring save = context.work + L"sortie\\";
  const std::wstring img = save + L"img\\";
  const std::wstring testFile = save + L"test2.txt";
  const std::string testLine = "test OK ! +++\r\n";

  Program app(context.exe, context.work, context.shots);

  app.Click(kImagesButton);
  FolderBrowser cancelled = app.ExpectFolderBrowser();
  ExpectEqual(cancelled.Prompt(), kPrompt, "prompt of the folder browser");
  cancelled.Cancel();
  app.ExpectBox(L" Information ", L"Selection canceled !", Buttons::Ok).Press(Answer::Ok);
  app.ExpectBox(L" Files number ", L"Number of files : 0\n0 PNG\n0 JPG", Buttons::Ok)
      .Press(Answer::Ok);
  app.ExpectNothingMoreShown();
  ExpectEqual(app.ControlText(kImagesField), context.work + L"images\\", "images folder field");

  app.Click(kImagesButton);
  FolderBrowser imagesBrowser = app.ExpectFolderBrowser();
  ExpectEqual(imagesBrowser.Prompt(), kPrompt, "prompt of the folder browser");
  imagesBrowser.Select(context.work + kImagesFolderName, kImagesFolderName);
  imagesBrowser.Ok();
  Box survey = app.ExpectBox(L" Files number ", kSurvey, Buttons::Ok);
  app.Screenshot("survey-box");
  survey.Press(Answer::Ok);
  app.ExpectNothingMoreShown();
  ExpectEqual(app.ControlText(kImagesField), images, "images folder field");

  // The save folder: the browser starts on the folder in the field ("files", made beforehand).
  app.Click(kSaveButton);
  FolderBrowser saveBrowser = app.ExpectFolderBrowser();
  ExpectEqual(saveBrowser.Prompt(), kPrompt, "prompt of the folder browser");
  ExpectEqual(saveBrowser.FolderName(), L"files", "folder preselected in the browser");
  saveBrowser.Select(context.work + L"sortie", L"sortie");
  saveBrowser.Ok();
  app.ExpectNothingMoreShown();  // no survey for the save folder
  ExpectEqual(app.ControlText(kSaveField), save, "save folder field");
  ExpectEqual(app.ControlText(kImagesField), images, "images folder field");
  app.Screenshot("main-window");

  // First "Go !": silent; img\ made, the six images copied, test2.txt written.
  app.Click(kGo);
  app.ExpectNothingMoreShown();
  std::vector<std::wstring> expected = kImages;
  std::sort(expected.begin(), expected.end());
  const std::vector<std::wstring> copied = FolderEntries(img);
  if (copied != expected) {
    std::string names;
    for (const auto& name : copied) names += " '" + Utf8(name) + "'";
    Fail("img\\ should hold the six images, holds" + names);
  }
  for (const auto& name : kImages) {
    ExpectFile(img + name, Contents(images + name), "copy of " + Utf8(name));
  }
  ExpectFile(testFile, testLine, "test2.txt");
  Log("first Go !: no box, img\\ holds the six images, test2.txt holds its 15 bytes");

  // Second "Go !": marks in every copy and in test2.txt show what was replaced.
  for (const auto& name : kImages) WriteBytes(img + name, "old " + Utf8(name));
  WriteBytes(testFile, "kept by No\r\n");
  const std::set<std::wstring> replace = {kImages[0], kImages[2], kImages[4]};
  GoAgain(app, testFile, replace, Answer::No, true);
  for (const auto& name : kImages) {
    const bool replaced = replace.count(name) != 0;
    ExpectFile(img + name, replaced ? Contents(images + name) : "old " + Utf8(name),
               replaced ? "image replaced after Yes" : "image kept after No");
  }
  ExpectFile(testFile, "kept by No\r\n", "test2.txt kept after No");
  Log("second Go !: Yes replaced, No kept, test2.txt untouched");

  // Third "Go !": No to every image, Yes to test2.txt.
  GoAgain(app, testFile, {}, Answer::Yes, false);
  ExpectFile(testFile, testLine, "test2.txt rewritten after Yes");
  ExpectFile(img + kImages[1], "old " + Utf8(kImages[1]), "image kept after No");
  if (ReadBytes(img + L"shots.png")) Fail("the folder shots.png was copied as a file");
  Log("third Go !: test2.txt rewritten to its 15 bytes");

  app.ChooseMenu(kQuit);
  app.ExpectExit(0);
}

// "Go !" with the save folder on a nearly full drive. scripts/e2e-run maps a small drive whose
// root is the program's working folder: files\img\a.jpg of 300 KiB, a filler that leaves
// 64 KiB free, and images\ (a link to a folder elsewhere) with a 2 MiB a.jpg, a 1 MiB b.jpg
// and an 8 KiB c.png. Yes to replacing a.jpg: the new one does not fit, and the old one must
// stay byte for byte, with no partial copy and no temporary file anywhere in img\.
void FullDrive(const Context& context) {
  const wchar_t* drive = ::_wgetenv(L"ORVANTA_SMALL_DRIVE");
  if (drive == nullptr || *drive == L'\0') Fail("no small drive: run through scripts/e2e-run");
  const std::wstring root = drive;
  const std::wstring save = root + L"files\\";
  const std::wstring img = save + L"img\\";
  const std::string before = Contents(img + L"a.jpg");

  Program app(context.exe, root, context.shots);
  ExpectEqual(app.ControlText(kSaveField), save, "save folder field");
  app.Click(kGo);
  app.ExpectBox(L"Information", L"Directory already exists !", Buttons::Ok).Press(Answer::Ok);
  Box question = app.ExpectBox(L" Information ", Question(L"a.jpg"), Buttons::YesNo);
  app.Screenshot("full-drive-question");
  question.Press(Answer::Yes);
  // The two pictures that found no room (the new a.jpg, b.jpg) are told once, after the copy.
  Box told = app.ExpectBox(L" Information ", L"2 files could not be copied !", Buttons::Ok);
  app.Screenshot("full-drive-told");
  told.Press(Answer::Ok);
  app.ExpectNothingMoreShown();

  ExpectFile(img + L"a.jpg", before, "a.jpg after Yes with no room for the new one");
  const std::vector<std::wstring> left = FolderEntries(img);
  if (left != std::vector<std::wstring>{L"a.jpg", L"c.png"}) {
    std::string names;
    for (const auto& name : left) names += " '" + Utf8(name) + "'";
    Fail("img\\ should hold a.jpg and c.png only, holds" + names);
  }
  ExpectFile(img + L"c.png", Contents(root + L"images\\c.png"), "c.png, which fits");
  ExpectFile(save + L"test2.txt", "test OK ! +++\r\n", "test2.txt");
  Log("full drive: told of 2 pictures, a.jpg kept byte for byte, b.jpg not there, no temporary "
      "file, c.png copied");

  app.ChooseMenu(kQuit);
  app.ExpectExit(0);
}

// A long "Go !": scripts/e2e-run fills images\ with thousands of pictures, which Wine copies at
// a few milliseconds each. While the copy runs, the window answers what another program asks it
// (WM_NULL with SMTO_ABORTIFHUNG, as the system's hung-window test; WM_GETTEXT), a click on
// "Go !" and the close box come after the copy, in that order, and every copy is whole.
void Alive(const Context& context) {
  const std::wstring images = context.work + L"images\\";
  const std::wstring save = context.work + L"files\\";
  const std::wstring img = save + L"img\\";
  const std::vector<std::wstring> names = FolderEntries(images);
  const std::set<std::wstring> wanted(names.begin(), names.end());

  Program app(context.exe, context.work, context.shots);
  const auto copied = [&] {
    const std::vector<std::wstring> there = FolderEntries(img);
    return std::count_if(there.begin(), there.end(),
                         [&](const std::wstring& name) { return wanted.count(name) != 0; });
  };
  const auto waitForCopies = [&](const std::string& what) {
    const auto deadline = Clock::now() + kStepTimeout;
    while (copied() == 0) {
      app.CheckAlive(what);
      if (Clock::now() > deadline) Fail("no copy within 15 s: " + what);
      ::Sleep(20);
    }
  };
  long long slowest = 0;
  const auto probe = [&](const std::string& when) {
    const auto started = Clock::now();
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(app.MainWindow(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result)) {
      Fail("the window did not answer WM_NULL within 1 s " + when);
    }
    slowest = std::max<long long>(
        slowest,
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
  };
  const auto stillCopying = [&](const std::string& what) {
    const auto done = static_cast<size_t>(copied());
    if (done >= names.size()) Fail("the copy was over before " + what + ": too short");
    Log(what + " with " + std::to_string(done) + " of " + std::to_string(names.size()) +
        " pictures copied");
  };
  // The whole copy is watched, however long this machine takes for it, with a probe every tenth
  // of a second; then the step after it has the usual time. Once the last picture is there the
  // program may end (after the close box), so a window gone at that point is no failure.
  const auto probeUntilCopied = [&](const std::string& what, bool mayEnd) {
    const auto deadline = Clock::now() + std::chrono::minutes(3);
    while (static_cast<size_t>(copied()) < names.size()) {
      if (Clock::now() > deadline) Fail("the copy took over 3 minutes: " + what);
      if (!mayEnd) app.CheckAlive(what);
      DWORD_PTR result = 0;
      const auto started = Clock::now();
      if (!::SendMessageTimeoutW(app.MainWindow(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000,
                                 &result)) {
        if (mayEnd && static_cast<size_t>(copied()) == names.size()) break;
        Fail("the window did not answer WM_NULL within 1 s " + what);
      }
      slowest = std::max<long long>(
          slowest,
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
      ::Sleep(100);
    }
  };
  const auto expectWholeCopies = [&](const std::string& what) {
    for (const auto& name : names) ExpectFile(img + name, Contents(images + name), what);
  };

  app.Click(kGo);
  waitForCopies("the first copies");
  probe("during the copy");
  app.Screenshot("copying");
  probe("during the copy");
  app.Click(kGo);  // reads the button's text with WM_GETTEXT meanwhile
  probe("during the copy");
  stillCopying("the click and the probes");
  probeUntilCopied("during the rest of the copy", false);

  // The click made during the copy: a second "Go !", once the first one has ended.
  Box again = app.ExpectBox(L"Information", L"Directory already exists !", Buttons::Ok);
  expectWholeCopies("copy of the first Go !");
  ExpectFile(save + L"test2.txt", "test OK ! +++\r\n", "test2.txt of the first Go !");
  Log("first Go !: " + std::to_string(names.size()) +
      " pictures copied, every probe answered (slowest " + std::to_string(slowest) + " ms)");
  // So the second one copies them all again and writes test2.txt again, without questions. A
  // box would take the close request below out of the queue with its own message loop and drop
  // it for the main window, which it disables, as Windows does with a click on a window that
  // is disabled; the GTK program keeps it (tests/e2e-linux).
  for (const auto& name : names) ::DeleteFileW((img + name).c_str());
  ::DeleteFileW((save + L"test2.txt").c_str());
  again.Press(Answer::Ok);

  waitForCopies("the second copies");
  probe("during the second copy");
  app.PressCloseBox();
  app.Screenshot("copying-after-close-box");
  probe("during the second copy");
  stillCopying("the close box and the probes");
  probeUntilCopied("during the rest of the second copy", true);

  // The close box pressed during the copy ends the program after the whole command.
  app.ExpectExit(0);
  expectWholeCopies("copy of the second Go !");
  ExpectFile(save + L"test2.txt", "test OK ! +++\r\n", "test2.txt of the second Go !");
  Log("second Go !: every picture copied again (slowest probe " + std::to_string(slowest) +
      " ms), then the close");
}

// The pictures that scripts/e2e-run puts into images\ for the long copies, and how many of
// them are in img\ by now.
class LongCopy {
 public:
  explicit LongCopy(const Context& context)
      : images(context.work + L"images\\"),
        save(context.work + L"files\\"),
        img(save + L"img\\"),
        names(FolderEntries(images)) {
    if (names.size() < 1000) Fail("images\\ holds too few pictures for a long copy");
  }
  // The first copies come within a step's time; the whole copy may take as long as this machine
  // needs (a shared machine may copy a few hundred a second), up to the scenario's limit.
  void WaitUntilCopied(Program& app, size_t count, const std::string& what) const {
    const bool whole = count == names.size();
    const auto deadline = Clock::now() + (whole ? std::chrono::milliseconds(150000) : kStepTimeout);
    // The copies take their names batch by batch, once each batch is on the disk: the first
    // ones show as staged files before, which is enough to know that the copy is under way.
    while ((whole ? CopiedSoFar() : CopiedSoFar() + StagedSoFar()) < count) {
      app.CheckAlive(what);
      if (Clock::now() > deadline) Fail("no copies came in time: " + what);
      ::Sleep(100);
    }
  }
  // Under load Wine now and then loses a click injected into a window just made (3 of 8 runs
  // of twoclicks on a busy machine, with the program of before the copy batches too): "Go !" is
  // clicked again only when it has visibly not run within 3 s: no img folder made (or, where
  // img was there already, no "Directory already exists !" box).
  void ClickGo(Program& app) const {
    const bool imgThere = ::GetFileAttributesW(img.c_str()) != INVALID_FILE_ATTRIBUTES;
    for (int attempt = 0; attempt < 3; ++attempt) {
      app.ClickWithMouse(kGo);
      const auto deadline = Clock::now() + std::chrono::seconds(3);
      while (Clock::now() < deadline) {
        if (imgThere ? app.DialogUp()
                     : ::GetFileAttributesW(img.c_str()) != INVALID_FILE_ATTRIBUTES) {
          return;
        }
        app.CheckAlive("the start of \"Go !\"");
        ::Sleep(50);
      }
      Log("\"Go !\" did not run: the click was lost, so it is clicked again");
    }
    Fail("\"Go !\" did not run after three clicks");
  }
  // Input counts as made during the copy only while pictures are still to come.
  void ExpectStillCopying(const std::string& what) const {
    const size_t done = CopiedSoFar();
    if (done + 1 >= names.size()) Fail("the copy was nearly over before " + what + ": too short");
    Log(what + " with " + std::to_string(done) + " of " + std::to_string(names.size()) +
        " pictures copied");
  }
  void RemovePictures(size_t keep) const {
    for (size_t i = 0; i + keep < names.size(); ++i) ::DeleteFileW((images + names[i]).c_str());
  }

  const std::wstring images;
  const std::wstring save;
  const std::wstring img;
  const std::vector<std::wstring> names;

 private:
  // Present under its name: cheap enough to ask ten times a second.
  size_t CopiedSoFar() const {
    size_t count = 0;
    for (const auto& name : FolderEntries(img)) {
      count += std::binary_search(names.begin(), names.end(), name) ? 1 : 0;
    }
    return count;
  }
  // Written into the staging folder and waiting for their batch to be named.
  size_t StagedSoFar() const {
    size_t count = 0;
    for (const auto& entry : FolderEntries(img)) {
      if (entry.rfind(L"~orvanta-", 0) != 0) continue;
      for (const auto& staged : FolderEntries(img + entry + L"\\")) {
        count += staged == L"lock" ? 0 : 1;
      }
    }
    return count;
  }
};

// Type-ahead during a long "Go !" that will ask a question: scripts/e2e-run put the last
// picture into img\ already, with the user's own content. Enter and Space (a user pressing
// "Go !" again because nothing seems to happen) and a click on "Save files folder", all made
// while the copy runs, must not answer the question when it comes: it waits for its own answer,
// No keeps the user's file, and the three are handled afterwards, each after the command of the
// one before: two more "Go !" and then the folder browser.
void TypeAhead(const Context& context) {
  const LongCopy copy(context);
  const std::wstring last = copy.names.back();
  const std::string usersOwn = Contents(copy.img + last);

  Program app(context.exe, context.work, context.shots);
  copy.ClickGo(app);
  app.ExpectBox(L"Information", L"Directory already exists !", Buttons::Ok).Press(Answer::Ok);
  copy.WaitUntilCopied(app, 2, "the first copies");
  app.PressKey(VK_RETURN, "Enter");
  ::Sleep(150);
  app.PressSpace();
  ::Sleep(150);
  app.ClickWithMouse(kSaveButton);
  ::Sleep(150);
  copy.ExpectStillCopying("Enter, Space and the click");

  // Every other picture is copied before the question about the last one comes.
  copy.WaitUntilCopied(app, copy.names.size(), "the copies before the question");
  Box question = app.NextBox();
  if (question.Text() != Question(last)) {
    Fail("the question about " + Utf8(last) + " did not wait for its answer (next box: \"" +
         Shown(question.Text()) + "\"); the user's picture was " +
         (ReadBytes(copy.img + last) == usersOwn ? "kept" : "replaced"));
  }
  question.Expect(L" Information ", Question(last), Buttons::YesNo);
  app.Screenshot("question-waits");
  ::Sleep(1500);
  if (!::IsWindow(question.Handle()) || !::IsWindowVisible(question.Handle())) {
    Fail("the question was answered by input made before it came");
  }
  ExpectFile(copy.img + last, usersOwn, "the user's picture while the question is up");
  for (size_t i = 0; i + 1 < copy.names.size(); ++i) {
    ExpectFile(copy.img + copy.names[i], Contents(copy.images + copy.names[i]), "copy");
  }
  // The two "Go !" that follow then ask about the last picture only.
  copy.RemovePictures(1);
  question.Press(Answer::No);

  for (const char* key : {"Enter", "Space"}) {
    Log(std::string("the ") + key + " made during the copy: \"Go !\" again");
    app.ExpectBox(L"Information", L"Directory already exists !", Buttons::Ok).Press(Answer::Ok);
    app.ExpectBox(L" Information ", Question(last), Buttons::YesNo).Press(Answer::No);
    app.ExpectBox(L" Information ", Question(copy.save + L"test2.txt"), Buttons::YesNo)
        .Press(Answer::No);
    app.ExpectBox(L" Information ", L"Creating file cancelled !", Buttons::Ok).Press(Answer::Ok);
  }
  Log("the click made during the copy: \"Save files folder\"");
  app.ExpectFolderBrowser().Cancel();
  app.ExpectBox(L" Information ", L"Selection canceled !", Buttons::Ok).Press(Answer::Ok);
  app.ExpectNothingMoreShown();
  ExpectFile(copy.img + last, usersOwn, "the user's picture after three times No");
  ExpectFile(copy.save + L"test2.txt", "test OK ! +++\r\n", "test2.txt of the first Go !");

  app.ChooseMenu(kQuit);
  app.ExpectExit(0);
}

// Two clicks made during a long "Go !", "Save files folder" then "Go !": both run afterwards,
// in order, the second only once the command of the first has returned, so the box that the
// first shows does not take the second.
void TwoClicks(const Context& context) {
  const LongCopy copy(context);

  Program app(context.exe, context.work, context.shots);
  copy.ClickGo(app);
  copy.WaitUntilCopied(app, 1, "the first copies");
  app.ClickWithMouse(kSaveButton);
  ::Sleep(150);
  app.ClickWithMouse(kGo);
  ::Sleep(150);
  copy.ExpectStillCopying("the two clicks");
  copy.WaitUntilCopied(app, copy.names.size(), "the whole copy");

  Log("the first click made during the copy: \"Save files folder\"");
  app.ExpectFolderBrowser().Cancel();
  Box canceled = app.ExpectBox(L" Information ", L"Selection canceled !", Buttons::Ok);
  // The second "Go !" then has nothing to copy and writes test2.txt again without a question.
  copy.RemovePictures(0);
  ::DeleteFileW((copy.save + L"test2.txt").c_str());
  canceled.Press(Answer::Ok);
  Log("the second click made during the copy: \"Go !\"");
  app.ExpectBox(L"Information", L"Directory already exists !", Buttons::Ok).Press(Answer::Ok);
  app.ExpectNothingMoreShown();
  ExpectFile(copy.save + L"test2.txt", "test OK ! +++\r\n", "test2.txt of the second Go !");

  app.ChooseMenu(kQuit);
  app.ExpectExit(0);
}

// Tab then Space typed during a long "Go !", whose button has the focus from the click: once the
// copy is over, Tab moves the focus to "Images folder" and Space presses that button, as the
// two keys do when nothing holds them. The folder browser comes; "Go !" does not run again.
void TypedTab(const Context& context) {
  const LongCopy copy(context);

  Program app(context.exe, context.work, context.shots);
  copy.ClickGo(app);
  copy.WaitUntilCopied(app, 1, "the first copies");
  app.PressKey(VK_TAB, "Tab");
  ::Sleep(150);
  app.PressSpace();
  ::Sleep(150);
  copy.ExpectStillCopying("Tab and Space");
  copy.WaitUntilCopied(app, copy.names.size(), "the whole copy");

  Log("Space after Tab during the copy: \"Images folder\"");
  app.ExpectFolderBrowser().Cancel();
  app.ExpectBox(L" Information ", L"Selection canceled !", Buttons::Ok).Press(Answer::Ok);
  // The images folder stays as it was and is surveyed again.
  const std::wstring count = std::to_wstring(copy.names.size());
  app.ExpectBox(L" Files number ", L"Number of files : " + count + L"\n0 PNG\n" + count + L" JPG",
                Buttons::Ok)
      .Press(Answer::Ok);
  app.ExpectNothingMoreShown();

  app.ChooseMenu(kQuit);
  app.ExpectExit(0);
}

// One big picture, as a panorama or a scan is: scripts/e2e-run puts it alone in images\ and
// mounts a slow exFAT drive (FUSE) on files\. The window answers WM_NULL with SMTO_ABORTIFHUNG
// all through the copy of that one file, and the close box pressed meanwhile ends the program
// only after the whole command, with the picture whole.
void BigPicture(const Context& context) {
  const std::wstring images = context.work + L"images\\";
  const std::wstring save = context.work + L"files\\";
  const std::wstring img = save + L"img\\";
  const std::vector<std::wstring> names = FolderEntries(images);
  if (names.size() != 1) Fail("images\\ should hold one picture");
  const std::wstring picture = img + names[0];
  const auto copied = [&] {
    return ::GetFileAttributesW(picture.c_str()) != INVALID_FILE_ATTRIBUTES;
  };

  Program app(context.exe, context.work, context.shots);
  app.Click(kGo);
  const auto deadline = Clock::now() + kStepTimeout;
  while (::GetFileAttributesW(img.c_str()) == INVALID_FILE_ATTRIBUTES) {
    app.CheckAlive("the img folder");
    if (Clock::now() > deadline) Fail("no img folder within 15 s");
    ::Sleep(20);
  }
  // A probe every tenth of a second until the picture has its name, however long this machine
  // takes for it. Once it is there the program may end (after the close box), so a window gone
  // at that point is no failure.
  int answered = 0;
  long long slowest = 0;
  const auto copyStarted = Clock::now();
  const auto copyDeadline = copyStarted + std::chrono::minutes(6);
  while (!copied()) {
    if (Clock::now() > copyDeadline) Fail("the copy took over 6 minutes");
    DWORD_PTR result = 0;
    const auto started = Clock::now();
    if (!::SendMessageTimeoutW(app.MainWindow(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result)) {
      if (copied()) break;
      Fail("the window did not answer WM_NULL within 1 s during the copy of one picture (" +
           std::to_string(answered) + " answered before)");
    }
    slowest = std::max<long long>(
        slowest,
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
    if (++answered == 10) {
      app.Screenshot("copying");
      app.PressCloseBox();
    }
    ::Sleep(100);
  }
  if (answered < 10) {
    Fail("the copy was over after " + std::to_string(answered) + " probes: too short");
  }
  Log(std::to_string(answered) + " probes answered during the copy of one picture, " +
      std::to_string(
          std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - copyStarted).count()) +
      " s (slowest " + std::to_string(slowest) + " ms)");

  // The close box pressed during the copy: after the whole command, test2.txt included.
  app.ExpectExit(0);
  ExpectFile(save + L"test2.txt", "test OK ! +++\r\n", "test2.txt");
  // Reading the whole gigabyte back through FUSE under Wine took minutes: the size, and a block
  // every 64 MiB and at the end, tell a whole copy from a cut or shifted one.
  const auto blockAt = [](const std::wstring& path, int64_t offset) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("cannot read " + Utf8(path));
    std::string block(64 * 1024, '\0');
    LARGE_INTEGER at{};
    at.QuadPart = offset;
    DWORD got = 0;
    if (!::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ||
        !::ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
      got = 0;
    }
    ::CloseHandle(file);
    block.resize(got);
    return block;
  };
  const auto sizeOf = [](const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return int64_t{-1};
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                data.nFileSizeLow);
  };
  const std::wstring source = images + names[0];
  const int64_t size = sizeOf(source);
  if (sizeOf(picture) != size) Fail("the big picture has another size than its source");
  constexpr int64_t kStride = int64_t{64} << 20;
  for (int64_t offset = 0; offset < size + kStride; offset += kStride) {
    const int64_t at = std::min(offset, size > 65536 ? size - 65536 : 0);
    if (blockAt(picture, at) != blockAt(source, at)) {
      Fail("the big picture differs from its source at byte " + std::to_string(at));
    }
  }
  Log(Utf8(names[0]) + " copied whole (" + std::to_string(size >> 20) + " MiB), then the close");
}

const std::map<std::string, void (*)(const Context&)> kScenarios = {
    // Not part of make e2e: make soak runs it through scripts/soak-run.
    {"soak", [](const Context& c) { Soak(c.exe, c.work, c.shots); }},
    {"startup", StartUp},
    {"menus", Menus},
    {"typical", TypicalRun},
    {"fulldrive", FullDrive},
    {"alive", Alive},
    {"typeahead", TypeAhead},
    {"twoclicks", TwoClicks},
    {"typedtab", TypedTab},
    {"bigpicture", BigPicture},
};

}  // namespace
}  // namespace e2e

int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  const std::string name = argc > 1 ? e2e::Utf8(argv[1]) : "";
  const auto scenario = e2e::kScenarios.find(name);
  if (argc < 3 || scenario == e2e::kScenarios.end()) {
    std::fprintf(stderr,
                 "usage: orvanta_e2e SCENARIO PROGRAM.exe [SCREENSHOT_FOLDER]\n"
                 "scenarios: startup menus typical fulldrive alive typeahead twoclicks "
                 "typedtab bigpicture\n");
    return 2;
  }
  e2e::Context context;
  context.exe = e2e::WindowsPath(argv[2]);
  context.work = e2e::CurrentFolder();
  if (argc > 3) {
    context.shots = e2e::WindowsPath(argv[3]);
    if (context.shots.back() != L'\\') context.shots += L'\\';
  }
  try {
    scenario->second(context);
  } catch (const e2e::Failure& failure) {
    e2e::Log("FAILED " + name + ": " + failure.what());
    return 1;
  }
  e2e::Log("PASSED " + name);
  return 0;
}
