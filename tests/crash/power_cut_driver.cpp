// One "Go !" of the real program over the scripted user interface and the real file system,
// stopped dead at a chosen moment so that tests/crash/power-cut can cut the power there.
// Usage: power_cut_driver IMAGES SAVE CONTROL MOMENT ANSWERS
//   MOMENT  none, work:N (at the program's N-th KeepWindowAlive), question:K (while the K-th
//           question about a picture is up) or after (once the program has ended)
//   ANSWERS by-name (Yes to replacing a picture whose name starts with "yes", No to the others,
//           Yes to test2.txt) or no (No to every question)
// At the moment it prints "cut" on its standard output, waits for CONTROL/cut-done and ends at
// once, as a machine that lost its power would: nothing after that point runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "orvanta.h"
#include "platform/scripted/scripted.h"
#include "support/temp_folder.h"
#include "tasks/folder_scan.h"

namespace {

namespace ui = platform::scripted;
using platform::Text;
using testing_support::PathOf;
using testing_support::TextOf;

std::filesystem::path control;

[[noreturn]] void CutHere() {
  std::puts("cut");
  std::fflush(stdout);
  for (int i = 0; i < 6000 && !std::filesystem::exists(control / "cut-done"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::_Exit(0);
}

Text AsFolder(const char* argument) {
  Text folder = TextOf(std::filesystem::path(argument));
  if (folder.empty() || folder.back() != platform::kFolderSeparator) {
    folder += platform::kFolderSeparator;
  }
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s IMAGES SAVE CONTROL MOMENT ANSWERS\n", argv[0]);
    return 2;
  }
  const Text images = AsFolder(argv[1]);
  const Text save = AsFolder(argv[2]);
  control = argv[3];
  const std::string moment = argv[4];
  const bool byName = std::string(argv[5]) == "by-name";
  ui::SetFailureHandler([](const std::string& what) {
    std::fprintf(stderr, "power_cut_driver: %s\n", what.c_str());
    std::_Exit(3);
  });

  const Text imageFolder = save + u"img" + platform::kFolderSeparator;
  const bool imgExists = std::filesystem::is_directory(PathOf(imageFolder));
  ui::AnswerMessage(platform::kAnswerOk);  // the survey
  if (imgExists) ui::AnswerMessage(platform::kAnswerOk);  // "Directory already exists !"
  int question = 0;
  const int cutAtQuestion = moment.rfind("question:", 0) == 0 ? std::stoi(moment.substr(9)) : 0;
  tasks::ScanFolder(images, [&](const Text& name) {
    if (tasks::ImageKindOf(tasks::ExtensionOf(name)) == tasks::ImageKind::Other) return;
    if (!imgExists || !std::filesystem::is_regular_file(PathOf(imageFolder + name))) return;
    ++question;
    const bool yes = byName && name.rfind(u"yes", 0) == 0;
    std::function<void()> whileUp;
    if (question == cutAtQuestion) whileUp = [] { CutHere(); };
    ui::AnswerMessage(yes ? platform::kAnswerYes : platform::kAnswerNo, {}, whileUp);
  });
  // What follows the questions: a box about copies that failed (OK) and the question about
  // test2.txt.
  ui::AnswerEveryMessage(byName ? platform::kAnswerYes : platform::kAnswerNo);
  if (moment.rfind("work:", 0) == 0) {
    const int at = std::stoi(moment.substr(5));
    ui::WhileWorking([at](int count) {
      if (count == at) CutHere();
    });
  }

  ui::Click(1);
  ui::AnswerBrowser(images);
  ui::Click(2);
  ui::AnswerBrowser(save);
  ui::Click(0);
  ui::CloseWindow();
  app::RunOrvanta();
  if (moment == "after") CutHere();
  std::puts("done");
  return 0;
}
