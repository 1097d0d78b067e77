// The message box and the folder chooser on a private virtual display: a driver inside the
// dialog's own modal loop finds the dialog, checks it, and answers it with the buttons, the
// keyboard or a close request.
#include <gtk/gtk.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gtk/gtk_support.h"
#include "platform/gtk/dialogs.h"
#include "platform/gtk/ui_state.h"
#include "platform/platform.h"
#include "platform/posix/names.h"

namespace {

using gtk_test::ChildrenOf;
using gtk_test::DialogDriver;
using gtk_test::PressKey;
using gtk_test::PumpUntil;
using gtk_test::Utf8;
using platform::Text;

// The texts of the visible labels in the box's message area, top to bottom.
std::vector<std::string> MessageTexts(GtkWidget* box) {
  std::vector<std::string> texts;
  for (GtkWidget* child :
       ChildrenOf(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box)))) {
    if (GTK_IS_LABEL(child) && gtk_widget_get_visible(child)) {
      texts.emplace_back(gtk_label_get_text(GTK_LABEL(child)));
    }
  }
  return texts;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::PlatformStartup();
    ASSERT_TRUE(platform::CreateMainWindow(0, {100, 100, 500, 300}, u"Orvanta", 0xCB0000));
    ASSERT_TRUE(platform::CreateMenuBar(0, 0));
    platform::AddMenuTitle(u"Help");
    platform::AddMenuItem(3, u"About");
    ASSERT_TRUE(platform::CreateButton(0, {10, 200, 100, 19}, u"Go !"));
    window_ = platform::gtk::MainWindowWidget();
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(window_)); }));
  }
  void TearDown() override { platform::PlatformShutdown(); }

  // What every dialog shares: modal, kept above the main window.
  void ExpectModalOverMainWindow(GtkWidget* dialog) {
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window_));
  }

  GtkWidget* window_ = nullptr;
};

TEST_F(DialogTest, MessageBoxShowsTitleTextAndButtonsInOrderAndGivesTheAnswer) {
  const struct {
    int Buttons;
    GtkResponseType Press;
    int Answer;
    std::vector<std::string> Labels;
  } cases[] = {{platform::kButtonsOk, GTK_RESPONSE_OK, platform::kAnswerOk, {"OK"}},
               {platform::kButtonsYesNo, GTK_RESPONSE_YES, platform::kAnswerYes, {"_Yes", "_No"}},
               {platform::kButtonsYesNo, GTK_RESPONSE_NO, platform::kAnswerNo, {"_Yes", "_No"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE("answer " + std::to_string(c.Answer));
    std::string title;
    std::vector<std::string> texts, labels;
    bool hasImage = true;
    std::vector<int> buttonX;
    DialogDriver driver(GTK_TYPE_MESSAGE_DIALOG, [&](GtkWidget* box) {
      ExpectModalOverMainWindow(box);
      title = gtk_window_get_title(GTK_WINDOW(box));
      texts = MessageTexts(box);
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      GtkWidget* image = gtk_message_dialog_get_image(GTK_MESSAGE_DIALOG(box));
      G_GNUC_END_IGNORE_DEPRECATIONS
      hasImage = image != nullptr && gtk_widget_get_visible(image);
      for (const GtkResponseType response : {GTK_RESPONSE_OK, GTK_RESPONSE_YES, GTK_RESPONSE_NO}) {
        GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), response);
        if (button == nullptr) continue;
        labels.emplace_back(gtk_button_get_label(GTK_BUTTON(button)));
        GtkAllocation place{};
        gtk_widget_get_allocation(button, &place);
        buttonX.push_back(place.x);
      }
      gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), c.Press)));
    });
    const int answer = platform::ShowMessage(u" Information ", u"Folder:\nfiles: 3", c.Buttons);
    ASSERT_TRUE(driver.Found());
    EXPECT_EQ(answer, c.Answer);
    EXPECT_EQ(title, " Information ");
    EXPECT_EQ(texts, std::vector<std::string>{"Folder:\nfiles: 3"});
    EXPECT_FALSE(hasImage);
    EXPECT_EQ(labels, c.Labels);
    // [Yes][No], left to right.
    if (buttonX.size() == 2) {
      EXPECT_LT(buttonX[0], buttonX[1]);
    }
    EXPECT_TRUE(gtk_window_has_toplevel_focus(GTK_WINDOW(window_)) ||
                PumpUntil([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(window_)); }));
  }
}

TEST_F(DialogTest, EscapeAndCloseAnswerAnOkBoxWithOk) {
  const struct {
    const char* What;
    void (*Dismiss)(GtkWidget*);
  } ways[] = {
      {"Escape", [](GtkWidget* box) { PressKey(box, GDK_KEY_Escape); }},
      {"close box", [](GtkWidget* box) { gtk_window_close(GTK_WINDOW(box)); }},
      {"Enter", [](GtkWidget* box) { PressKey(box, GDK_KEY_Return); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.What);
    DialogDriver driver(GTK_TYPE_MESSAGE_DIALOG, way.Dismiss);
    EXPECT_EQ(platform::ShowMessage(u"About...", u"Brannoc", platform::kButtonsOk),
              platform::kAnswerOk);
    EXPECT_TRUE(driver.Found());
  }
}

// The Windows Yes/No box has no Cancel, so it cannot be dismissed: Escape and a close request
// leave it up, and only Yes or No answer it. Enter takes the default, Yes.
TEST_F(DialogTest, YesNoBoxStaysUpOnEscapeAndCloseUntilAnswered) {
  bool stayedUp = false, deletable = true;
  DialogDriver driver(GTK_TYPE_MESSAGE_DIALOG, [&](GtkWidget* box) {
    deletable = gtk_window_get_deletable(GTK_WINDOW(box));
    PressKey(box, GDK_KEY_Escape);
    gtk_window_close(GTK_WINDOW(box));
    // Whatever the two did has run once this is done.
    PumpUntil([] { return false; }, 300);
    stayedUp = gtk_widget_get_mapped(box);
    gtk_button_clicked(
        GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_NO)));
  });
  EXPECT_EQ(platform::ShowMessage(u"Information", u"Replace?", platform::kButtonsYesNo),
            platform::kAnswerNo);
  ASSERT_TRUE(driver.Found());
  EXPECT_TRUE(stayedUp);
  EXPECT_FALSE(deletable);

  DialogDriver enter(GTK_TYPE_MESSAGE_DIALOG,
                     [](GtkWidget* box) { PressKey(box, GDK_KEY_Return); });
  EXPECT_EQ(platform::ShowMessage(u"Information", u"Replace?", platform::kButtonsYesNo),
            platform::kAnswerYes);
  EXPECT_TRUE(enter.Found());
}

TEST_F(DialogTest, EventsRaisedWhileTheBoxIsUpComeAfterwardsInOrder) {
  GtkWidget* go = platform::gtk::ControlWidget(0);
  DialogDriver driver(GTK_TYPE_MESSAGE_DIALOG, [&](GtkWidget* box) {
    GtkWidget* help = ChildrenOf(platform::gtk::MenuBarWidget()).at(0);
    GtkWidget* about = ChildrenOf(gtk_menu_item_get_submenu(GTK_MENU_ITEM(help))).at(0);
    gtk_menu_item_activate(GTK_MENU_ITEM(about));
    gtk_button_clicked(GTK_BUTTON(go));
    // A close request on the main window while the box is up is dropped by GTK's modal grab, as
    // the close box of a disabled owner does nothing on Windows.
    gtk_window_close(GTK_WINDOW(window_));
    PumpUntil([] { return false; }, 100);
    gtk_button_clicked(
        GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK)));
  });
  EXPECT_EQ(platform::ShowMessage(u"About...", u"Brannoc", platform::kButtonsOk),
            platform::kAnswerOk);
  ASSERT_TRUE(driver.Found());
  EXPECT_EQ(platform::WaitForEvent(), platform::kMenuEvent);
  EXPECT_EQ(platform::EventSource(), 3);
  EXPECT_EQ(platform::WaitForEvent(), platform::kControlEvent);
  EXPECT_EQ(platform::EventSource(), 0);
  gtk_test::Settle();
  EXPECT_TRUE(platform::gtk::ui->Events.empty()) << "the close request came through the grab";
  // After the box, the main window takes close requests again.
  gtk_window_close(GTK_WINDOW(window_));
  EXPECT_EQ(platform::WaitForEvent(), platform::kCloseEvent);
}

// A folder tree in a fresh temporary folder: Photos with a subfolder, and a folder whose name is
// not UTF-8 (Latin-1 "café").
// The work area of the monitor a dialog is on, and whether the dialog lies within it.
::testing::AssertionResult InsideItsMonitor(GtkWidget* dialog) {
  GdkDisplay* display = gdk_display_get_default();
  GdkRectangle area{};
  gdk_monitor_get_workarea(
      gdk_display_get_monitor_at_window(display, gtk_widget_get_window(dialog)), &area);
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gtk_widget_get_window(dialog), &frame);
  if (frame.width <= area.width && frame.height <= area.height && frame.x >= area.x &&
      frame.y >= area.y && frame.x + frame.width <= area.x + area.width &&
      frame.y + frame.height <= area.y + area.height) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << frame.width << "x" << frame.height << "+" << frame.x
                                       << "+" << frame.y << " outside the work area " << area.width
                                       << "x" << area.height << "+" << area.x << "+" << area.y;
}

// A path has no spaces to wrap at: the box breaks it inside and stays on its monitor, with the
// whole text still in it.
TEST_F(DialogTest, ABoxQuotingALongPathFitsTheMonitor) {
  // The longest folder name a file system allows gives the longest run with no break at all.
  std::string path = "/media/" + std::string(255, 'W') + "/";
  path += std::string(330 - path.size() - 1, 'e') + "/";
  const std::string text = "The folder " + path + " cannot be read.";
  std::vector<std::string> shown;
  bool inside = false;
  DialogDriver driver(GTK_TYPE_MESSAGE_DIALOG, [&](GtkWidget* box) {
    PumpUntil([&] { return InsideItsMonitor(box); }, 3000);
    EXPECT_TRUE(InsideItsMonitor(box));
    inside = InsideItsMonitor(box);
    shown = MessageTexts(box);
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  });
  platform::ShowMessage(u"Orvanta", platform::posix::TextFromName(text), platform::kButtonsOk);
  ASSERT_TRUE(driver.Found());
  EXPECT_TRUE(inside);
  EXPECT_EQ(shown, std::vector<std::string>{text});
}

class ChooserTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    gchar* made = g_dir_make_tmp("orvanta-chooser-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    root_ = made;
    g_free(made);
    for (const std::string& name :
         {std::string("/Photos"), std::string("/Photos/2024"), std::string("/caf\xE9")}) {
      ASSERT_EQ(::mkdir((root_ + name).c_str(), 0755), 0) << name;
    }
  }

  // The chooser is up and has opened `folder`.
  static bool ShowsFolder(GtkWidget* chooser, const std::string& folder) {
    return PumpUntil([&] {
      gchar* current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
      const bool same = current != nullptr && folder == current;
      g_free(current);
      return same;
    });
  }

  static void Press(GtkWidget* chooser, int response) {
    gtk_button_clicked(
        GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), response)));
  }

  void TearDown() override {
    DialogTest::TearDown();
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }

  std::string root_;
};

TEST_F(ChooserTest, OpensAtTheInitialFolderAndReturnsItWithOneSlash) {
  const std::string photos = root_ + "/Photos";
  bool opened = false;
  std::string title;
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  DialogDriver driver(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* chooser) {
    ExpectModalOverMainWindow(chooser);
    title = gtk_window_get_title(GTK_WINDOW(chooser));
    action = gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser));
    opened = ShowsFolder(chooser, photos);
    Press(chooser, platform::gtk::kChooseFolderResponse);
  });
  // The initial path ends in a slash, as the program's paths do.
  const Text chosen = platform::FolderDialog(u" Choisissez un r\u00e9pertoire ",
                                             platform::posix::TextFromName(photos + "/"));
  ASSERT_TRUE(driver.Found());
  EXPECT_TRUE(opened);
  EXPECT_EQ(title, Utf8(u" Choisissez un r\u00e9pertoire "));
  EXPECT_EQ(action, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_EQ(chosen, platform::posix::TextFromName(photos + "/"));
}

TEST_F(ChooserTest, ASelectedSubfolderAndTheRootAreReturnedWithOneSlash) {
  const std::string photos = root_ + "/Photos";
  DialogDriver driver(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* chooser) {
    ShowsFolder(chooser, photos);
    // A selection made while the folder still loads is dropped, so it is made again until it
    // holds, as a user clicks again.
    PumpUntil([&] {
      gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), (photos + "/2024").c_str());
      gchar* selected = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
      const bool done = selected != nullptr && photos + "/2024" == selected;
      g_free(selected);
      return done;
    });
    Press(chooser, platform::gtk::kChooseFolderResponse);
  });
  EXPECT_EQ(platform::FolderDialog(u"prompt", platform::posix::TextFromName(photos)),
            platform::posix::TextFromName(photos + "/2024/"));
  EXPECT_TRUE(driver.Found());

  DialogDriver atRoot(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* chooser) {
    ShowsFolder(chooser, "/");
    Press(chooser, platform::gtk::kChooseFolderResponse);
  });
  EXPECT_EQ(platform::FolderDialog(u"prompt", u"/"), u"/");
  EXPECT_TRUE(atRoot.Found());
}

// A folder whose name is not UTF-8 is opened and returned byte for byte: the path stays the
// lossless text, never the display form.
TEST_F(ChooserTest, AFolderNameThatIsNotUtf8RoundTrips) {
  const std::string cafe = root_ + "/caf\xE9";
  const Text cafeText = platform::posix::TextFromName(cafe + "/");
  ASSERT_NE(cafeText.find(u'\xDCE9'), Text::npos);
  bool opened = false;
  DialogDriver driver(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* chooser) {
    opened = ShowsFolder(chooser, cafe);
    Press(chooser, platform::gtk::kChooseFolderResponse);
  });
  EXPECT_EQ(platform::FolderDialog(u"prompt", cafeText), cafeText);
  EXPECT_TRUE(driver.Found());
  EXPECT_TRUE(opened);
}

// The path bar names the open folder on a button of its own; a 255-byte name must neither push
// the chooser off the monitor nor its Select button out of it.
TEST_F(ChooserTest, AFolderWithTheLongestNameOpensOnTheMonitor) {
  const std::string longest = root_ + "/" + std::string(255, 'W');
  ASSERT_EQ(::mkdir(longest.c_str(), 0755), 0);
  bool opened = false;
  bool selectShown = false;
  DialogDriver driver(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* chooser) {
    opened = ShowsFolder(chooser, longest);
    // The path bar gets its buttons while the folder loads; the size follows.
    PumpUntil([&] { return InsideItsMonitor(chooser); }, 3000);
    EXPECT_TRUE(InsideItsMonitor(chooser));
    GtkWidget* select = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser),
                                                           platform::gtk::kChooseFolderResponse);
    GtkAllocation button{};
    gtk_widget_get_allocation(select, &button);
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(select, chooser, 0, 0, &x, &y);
    selectShown = gtk_widget_get_mapped(select) && x >= 0 &&
                  x + button.width <= gtk_widget_get_allocated_width(chooser);
    Press(chooser, platform::gtk::kChooseFolderResponse);
  });
  EXPECT_EQ(platform::FolderDialog(u"prompt", platform::posix::TextFromName(longest)),
            platform::posix::TextFromName(longest + "/"));
  ASSERT_TRUE(driver.Found());
  EXPECT_TRUE(opened);
  EXPECT_TRUE(selectShown);
}

// The path bar's buttons, the ones it shows: each names a folder of the open path.
std::vector<GtkWidget*> PathBarLabels(GtkWidget* widget) {
  std::vector<GtkWidget*> labels;
  if (g_strcmp0(G_OBJECT_TYPE_NAME(widget), "GtkPathBar") == 0) {
    for (GtkWidget* button : ChildrenOf(widget)) {
      if (!GTK_IS_TOGGLE_BUTTON(button) || !gtk_widget_get_mapped(button)) continue;
      std::vector<GtkWidget*> pending{button};
      while (!pending.empty()) {
        GtkWidget* part = pending.back();
        pending.pop_back();
        if (GTK_IS_LABEL(part) && gtk_widget_get_visible(part)) labels.push_back(part);
        if (GTK_IS_CONTAINER(part)) {
          for (GtkWidget* child : ChildrenOf(part)) pending.push_back(child);
        }
      }
    }
    return labels;
  }
  if (GTK_IS_CONTAINER(widget)) {
    for (GtkWidget* child : ChildrenOf(widget)) {
      for (GtkWidget* label : PathBarLabels(child)) labels.push_back(label);
    }
  }
  return labels;
}

// The width `label` needs for its whole text in its own font and weight (the open folder's
// name is bold), however the label is drawn now.
int NaturalTextWidth(GtkWidget* label) {
  PangoLayout* layout = gtk_widget_create_pango_layout(label, gtk_label_get_text(GTK_LABEL(label)));
  pango_layout_set_attributes(layout,
                              pango_layout_get_attributes(gtk_label_get_layout(GTK_LABEL(label))));
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  g_object_unref(layout);
  return width;
}

// The path bar tells the user where the chooser is: every folder name on it is drawn whole,
// not as "…". The controls' own style and the shortening of very long names must leave the
// usual names alone.
TEST_F(ChooserTest, ThePathBarShowsEveryFolderNameWhole) {
  const std::string folder = root_ + "/Photos/2024";
  std::vector<std::string> cut;
  std::vector<std::string> names;
  DialogDriver driver(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* chooser) {
    ShowsFolder(chooser, folder);
    // The buttons come while the folder loads: wait for the open folder's own one.
    PumpUntil([&] {
      for (GtkWidget* label : PathBarLabels(chooser)) {
        if (g_strcmp0(gtk_label_get_text(GTK_LABEL(label)), "2024") == 0) return true;
      }
      return false;
    });
    PumpUntil([] { return false; }, 300);  // allocated and drawn
    for (GtkWidget* label : PathBarLabels(chooser)) {
      const std::string text = gtk_label_get_text(GTK_LABEL(label));
      names.push_back(text);
      GtkAllocation allocation{};
      gtk_widget_get_allocation(label, &allocation);
      if (pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label))) ||
          allocation.width < NaturalTextWidth(label)) {
        cut.push_back(text + " (" + std::to_string(allocation.width) + " of " +
                      std::to_string(NaturalTextWidth(label)) + " px)");
      }
    }
    Press(chooser, GTK_RESPONSE_CANCEL);
  });
  platform::FolderDialog(u"prompt", platform::posix::TextFromName(folder));
  ASSERT_TRUE(driver.Found());
  EXPECT_NE(std::find(names.begin(), names.end(), "Photos"), names.end()) << names.size();
  EXPECT_NE(std::find(names.begin(), names.end(), "2024"), names.end());
  EXPECT_TRUE(cut.empty()) << "cut: " << cut.front();
}

TEST_F(ChooserTest, CancelEscapeAndCloseGiveTheEmptyText) {
  const std::string photos = root_ + "/Photos";
  const struct {
    const char* What;
    void (*Dismiss)(GtkWidget*);
  } ways[] = {
      {"Cancel", [](GtkWidget* c) { Press(c, GTK_RESPONSE_CANCEL); }},
      {"Escape", [](GtkWidget* c) { PressKey(c, GDK_KEY_Escape); }},
      {"close box", [](GtkWidget* c) { gtk_window_close(GTK_WINDOW(c)); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.What);
    DialogDriver driver(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* chooser) {
      ShowsFolder(chooser, photos);
      way.Dismiss(chooser);
    });
    EXPECT_EQ(platform::FolderDialog(u"prompt", platform::posix::TextFromName(photos)), Text());
    EXPECT_TRUE(driver.Found());
    EXPECT_TRUE(gtk_widget_get_visible(window_));
  }
}

// A path typed into the chooser's location entry (Ctrl+L), in place of what it shows, and
// confirmed with Enter.
void TypeAndConfirm(GtkWidget* chooser, const std::string& path) {
  gtk_test::PressChord(chooser, GDK_KEY_Control_L, GDK_KEY_l);
  gtk_test::PressChord(chooser, GDK_KEY_Control_L, GDK_KEY_a);
  gtk_test::TypeText(chooser, path);
  PumpUntil([] { return false; }, 500);  // the folder named so far loads and completes
  PressKey(chooser, GDK_KEY_Return);
}

// A folder typed is the folder answered: with its trailing "/" too, where the chooser opens it
// and would complete or select the one subfolder inside.
TEST_F(ChooserTest, AFolderTypedIsTheFolderAnsweredWithOrWithoutItsSlash) {
  for (const std::string typed : {"/Photos", "/Photos/", "/Photos/2024/"}) {
    SCOPED_TRACE(typed);
    DialogDriver driver(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* chooser) {
      ShowsFolder(chooser, root_);
      TypeAndConfirm(chooser, root_ + typed);
    });
    std::string expected = root_ + typed;
    if (expected.back() != '/') expected += '/';
    EXPECT_EQ(platform::FolderDialog(u"prompt", platform::posix::TextFromName(root_)),
              platform::posix::TextFromName(expected));
    ASSERT_TRUE(driver.Found());
  }
}

TEST(ChooserPieces, ChosenFolderGetsOneTrailingSlash) {
  const struct {
    std::string Folder;
    Text Expected;
  } cases[] = {
      {"/media/Photos", u"/media/Photos/"},
      {"/media/Photos/", u"/media/Photos/"},
      {"/", u"/"},
      {"/home/caf\xE9", u"/home/caf\xDCE9/"},
      {"/home/\xC3\xA9t\xC3\xA9", u"/home/\u00e9t\u00e9/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::gtk::ChosenFolderText(c.Folder), c.Expected) << c.Folder;
  }
}

TEST(ChooserPieces, StartFolderIsTheWholePathInFileSystemBytes) {
  EXPECT_EQ(platform::gtk::ChooserStartFolder(u"/home/caf\xDCE9/"), "/home/caf\xE9/");
  const Text longPath = u"/" + Text(300, u'a') + u"/";
  EXPECT_EQ(platform::gtk::ChooserStartFolder(longPath), "/" + std::string(300, 'a') + "/");
  EXPECT_EQ(platform::gtk::ChooserStartFolder(u""), std::nullopt);
  EXPECT_EQ(platform::gtk::ChooserStartFolder(Text(u"/a\0b", 4)), std::nullopt);
}

}  // namespace
