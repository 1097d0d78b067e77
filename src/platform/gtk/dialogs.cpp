// The modal dialogs: the message box and the folder chooser, both transient for the main window.
// While one runs, GTK's modal grab keeps input away from the main window, as a disabled owner
// on Windows; events the program raises meanwhile wait in the queue until the command ends.
#include "platform/gtk/dialogs.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>

#include "platform/gtk/text_fit.h"
#include "platform/gtk/ui_state.h"
#include "platform/platform.h"
#include "platform/posix/names.h"

namespace platform {

namespace gtk {

std::optional<std::string> ChooserStartFolder(const Text& initialPath) {
  if (initialPath.empty()) return std::nullopt;
  return posix::PathFromText(initialPath);
}

Text ChosenFolderText(const std::string& folder) {
  Text path = posix::TextFromName(folder);
  if (path.empty() || path.back() != u'/') path += u'/';
  return path;
}

namespace {

// The width a folder name on the path bar is given at least before it is shortened, whatever
// the monitor; on a large one, a third of its width.
constexpr int kWidestFolderName = 200;

// What a box's frame and margins take beside its text, kept free on each side of the monitor.
constexpr int kBoxMargin = 64;

// The message area's labels wrap, inside long paths too, so the box is never wider than the
// work area of the monitor it opens on (its parent's), as a Windows message box wraps.
void KeepTextOnTheMonitor(GtkWidget* dialog, GtkWindow* parent) {
  const GdkRectangle area = WorkAreaFor(parent != nullptr ? GTK_WIDGET(parent) : nullptr);
  const int width = std::max(1, area.width - 2 * kBoxMargin);
  GtkWidget* messages = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GList* children = gtk_container_get_children(GTK_CONTAINER(messages));
  for (GList* child = children; child != nullptr; child = child->next) {
    if (GTK_IS_LABEL(child->data)) WrapLongText(GTK_WIDGET(child->data), width);
  }
  g_list_free(children);
}

// Path bar buttons name one folder each at its full width; a long folder name (255 bytes) would
// make the chooser wider than any monitor, its buttons out of reach. Such a name is shortened in
// the middle instead, as the chooser already does for file names in its list. Every other name
// keeps the whole width the path bar asks for it (that of the name in bold, so that it does not
// move when it becomes the open folder): an ellipsizing label alone would ask for no more than
// "…", and the path bar gives its buttons what they ask for.
void ShortenFolderNames(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) {
    gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_MIDDLE);
    int width = -1;
    int height = -1;
    gtk_widget_get_size_request(widget, &width, &height);
    int natural = 0;
    gtk_widget_get_preferred_width(widget, nullptr, &natural);
    const int widest = std::max(kWidestFolderName, WorkAreaFor(nullptr).width / 3);
    gtk_widget_set_size_request(widget, std::min(std::max(width, natural), widest), height);
  }
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child != nullptr; child = child->next) {
    ShortenFolderNames(GTK_WIDGET(child->data));
  }
  g_list_free(children);
}

void OnPathBarButtonAdded(GtkContainer*, GtkWidget* button, gpointer) {
  ShortenFolderNames(button);
}

// GtkPathBar is private to GTK: it is found by its type name and known only as a container.
void WatchPathBars(GtkWidget* widget) {
  if (g_strcmp0(G_OBJECT_TYPE_NAME(widget), "GtkPathBar") == 0) {
    g_signal_connect_after(widget, "add", G_CALLBACK(OnPathBarButtonAdded), nullptr);
    ShortenFolderNames(widget);
    return;
  }
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child != nullptr; child = child->next) {
    WatchPathBars(GTK_WIDGET(child->data));
  }
  g_list_free(children);
}

// The height of the dialog's own title bar: a header bar, which dialogs get on Wayland (and
// wherever the desktop asks for them), drawn by GTK inside the window. The window's size, as
// GTK gives and takes it, leaves that title bar out. 0 when the window manager draws the title.
// https://docs.gtk.org/gtk3/method.Window.get_size.html
int TitleBarHeight(GtkWidget* dialog) {
  GtkWidget* bar = gtk_window_get_titlebar(GTK_WINDOW(dialog));
  if (bar == nullptr || !gtk_widget_get_visible(bar)) return 0;
  int minimum = 0;
  gtk_widget_get_preferred_height(bar, &minimum, nullptr);
  return std::max(minimum, gtk_widget_get_allocated_height(bar));
}

// The frame the window manager draws around the dialog (X11): its rectangle on the screen, and
// the width and height it adds to the window's own. Nothing is added before the window is mapped
// and framed, without a window manager, and on Wayland, where the frame is the window.
struct Frame {
  GdkRectangle Place{0, 0, 0, 0};
  int Width = 0;
  int Height = 0;
};

Frame FrameAround(GtkWidget* dialog) {
  Frame frame;
  GdkWindow* window = gtk_widget_get_window(dialog);
  if (window == nullptr || !gtk_widget_get_mapped(dialog)) return frame;
  gdk_window_get_frame_extents(window, &frame.Place);
  frame.Width = std::max(0, frame.Place.width - gdk_window_get_width(window));
  frame.Height = std::max(0, frame.Place.height - gdk_window_get_height(window));
  return frame;
}

// The chooser restores a remembered size, or one made from the font, when it is shown; with
// larger text or on a small or scaled monitor that can be larger than the monitor itself. It
// is kept inside the work area with its title bar and the window manager's frame counted. The
// first chooser of a run needs the frame: the window manager fits a window that is too large
// when it maps it, but GTK asks once more for the size made from the font just after, which
// the window manager grants as asked (seen under openbox: 27 pixels past the bottom).
void OnChooserAllocated(GtkWidget* dialog, GdkRectangle*, gpointer) {
  const GdkRectangle area = WorkAreaFor(dialog);
  const int title = TitleBarHeight(dialog);
  const Frame frame = FrameAround(dialog);
  const int widest = area.width - frame.Width;
  const int tallest = area.height - frame.Height - title;
  if (widest <= 0 || tallest <= 0) return;
  gint width = 0;
  gint height = 0;
  gtk_window_get_size(GTK_WINDOW(dialog), &width, &height);
  if (width > widest || height > tallest) {
    width = std::min(width, widest);
    height = std::min(height, tallest);
    gtk_window_resize(GTK_WINDOW(dialog), width, height);
  }
  if (frame.Place.width == 0) return;
  // A frame placed partly off the work area comes back inside it; with the default north-west
  // gravity the position moved is the frame's top-left corner.
  // https://docs.gtk.org/gtk3/method.Window.move.html
  const int right = area.x + area.width - (width + frame.Width);
  const int bottom = area.y + area.height - (height + frame.Height + title);
  const int x = std::max(area.x, std::min(frame.Place.x, right));
  const int y = std::max(area.y, std::min(frame.Place.y, bottom));
  if (x != frame.Place.x || y != frame.Place.y) gtk_window_move(GTK_WINDOW(dialog), x, y);
}

// The window manager's own placing and sizing comes as a configure event, which need not be
// followed by a new allocation when GTK's size stays: the fit is checked then as well.
gboolean OnChooserConfigured(GtkWidget* dialog, GdkEventConfigure*, gpointer) {
  OnChooserAllocated(dialog, nullptr, nullptr);
  return FALSE;
}

void KeepChooserOnTheMonitor(GtkWidget* dialog) {
  WatchPathBars(dialog);
  g_signal_connect(dialog, "size-allocate", G_CALLBACK(OnChooserAllocated), nullptr);
  g_signal_connect(dialog, "configure-event", G_CALLBACK(OnChooserConfigured), nullptr);
}

// --- What the chooser answers

// GtkFileChooserEntry, the chooser's location entry, is private to GTK: known by its type name,
// as the path bar is.
bool IsLocationEntry(GtkWidget* widget) {
  return GTK_IS_ENTRY(widget) && g_strcmp0(G_OBJECT_TYPE_NAME(widget), "GtkFileChooserEntry") == 0;
}

// The location entry the chooser shows, or null.
GtkWidget* ShownLocationEntry(GtkWidget* widget) {
  if (IsLocationEntry(widget)) return gtk_widget_get_mapped(widget) ? widget : nullptr;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
    found = ShownLocationEntry(GTK_WIDGET(child->data));
  }
  g_list_free(children);
  return found;
}

constexpr char kKeepsTypedText[] = "orvanta-keeps-typed-text";

gboolean KeepTypedText(GtkEntryCompletion*, gchar*, gpointer) { return TRUE; }

// The location entry completes a folder's name inline, selected, as soon as the folder loads:
// after a typed ".../run4/" it shows ".../run4/img/" when img is the only folder inside, and
// Enter answers that. Inline completion is left out, so Enter answers what was typed; the list
// of completions below the entry and Tab, which completes on request, stay.
// https://docs.gtk.org/gtk3/signal.EntryCompletion.insert-prefix.html
void OnChooserFocus(GtkWindow*, GtkWidget* widget, gpointer) {
  if (widget == nullptr || !IsLocationEntry(widget)) return;
  GtkEntryCompletion* completion = gtk_entry_get_completion(GTK_ENTRY(widget));
  if (completion == nullptr || g_object_get_data(G_OBJECT(completion), kKeepsTypedText)) return;
  g_object_set_data(G_OBJECT(completion), kKeepsTypedText, GINT_TO_POINTER(1));
  g_signal_connect(completion, "insert-prefix", G_CALLBACK(KeepTypedText), nullptr);
}

// The folder a text typed into the location entry names: absolute, from the home folder with
// "~", or else inside the folder the chooser shows. In the file system's bytes.
std::string TypedPath(GtkFileChooser* chooser, const char* typed) {
  gchar* bytes = g_filename_from_utf8(typed, -1, nullptr, nullptr, nullptr);
  if (bytes == nullptr) return std::string();
  std::string path = bytes;
  g_free(bytes);
  if (path == "~" || path.rfind("~/", 0) == 0) return g_get_home_dir() + path.substr(1);
  if (!path.empty() && path.front() == '/') return path;
  gchar* current = gtk_file_chooser_get_current_folder(chooser);
  if (current == nullptr) return std::string();
  std::string folder = current;
  g_free(current);
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + path;
}

// The folder the chooser answers when the user confirms: the one typed into the location
// entry when it shows text, else the one selected or open. Empty when that is not a folder
// that exists: the Windows browser returns none of those, and the program would survey or
// write into a folder that is not there.
std::string ConfirmedFolder(GtkWidget* dialog) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  std::string path;
  GtkWidget* entry = ShownLocationEntry(dialog);
  const char* typed = entry != nullptr ? gtk_entry_get_text(GTK_ENTRY(entry)) : "";
  if (typed != nullptr && typed[0] != '\0') {
    path = TypedPath(chooser, typed);
  } else if (gchar* chosen = gtk_file_chooser_get_filename(chooser)) {
    path = chosen;
    g_free(chosen);
  }
  if (path.empty() || !g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) return std::string();
  return path;
}

// A confirmation that names no existing folder keeps the chooser open, as the Windows browser
// stays up; the bell and the typed text selected tell the user to type again.
bool Refused(GtkWidget* dialog) {
  gtk_widget_error_bell(dialog);
  if (GtkWidget* entry = ShownLocationEntry(dialog)) {
    gtk_widget_grab_focus(entry);
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
  }
  return false;
}

// The main window while it is shown, else none. A dialog is kept above it and centred on it.
GtkWindow* DialogParent() {
  GtkWidget* window = MainWindowWidget();
  if (window == nullptr || !gtk_widget_get_visible(window)) return nullptr;
  return GTK_WINDOW(window);
}

// Runs the dialog, which is already set up, until `answers` accepts a response, and gives the
// main window the focus back afterwards: with no window manager nobody else would.
template <typename Answers>
int RunModal(GtkWidget* dialog, GtkWindow* parent, Answers answers) {
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // Presenting a hidden window only shows it and leaves the focus to the window manager; shown
  // first, it asks for the focus itself, which a display without one needs.
  gtk_widget_show(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
  int response = GTK_RESPONSE_NONE;
  {
    const DialogInputFilter filter(dialog,
                                   GTK_IS_MESSAGE_DIALOG(dialog) ? kBoxReadingMilliseconds : 0);
    do {
      response = gtk_dialog_run(GTK_DIALOG(dialog));
    } while (!answers(response));
  }
  gtk_widget_hide(dialog);
  if (parent != nullptr) gtk_window_present(parent);
  return response;
}

}  // namespace

}  // namespace gtk

int ShowMessage(const Text& title, const Text& text, int buttons) {
  gtk::DialogComesUp();
  GtkWindow* parent = gtk::DialogParent();
  // GTK_MESSAGE_OTHER shows no icon; the text is plain, not markup, and keeps its line feeds.
  gtk::WidgetGuard box(gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT,
                                              GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s",
                                              gtk::DisplayText(text).c_str()));
  GtkWidget* dialog = static_cast<GtkWidget*>(box.Get());
  gtk_window_set_title(GTK_WINDOW(dialog), gtk::DisplayText(title).c_str());
  gtk::KeepTextOnTheMonitor(dialog, parent);
  const bool yesNo = buttons == kButtonsYesNo;
  // The buttons in the order of the Windows box, the first one the default.
  if (yesNo) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Yes", GTK_RESPONSE_YES);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_No", GTK_RESPONSE_NO);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
    // The Windows box has no Cancel and so no working close box: only Yes or No answer it.
    gtk_window_set_deletable(GTK_WINDOW(dialog), FALSE);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  }
  const int response = gtk::RunModal(dialog, parent, [yesNo](int answer) {
    // Escape or a close request leaves a Yes/No box up until Yes or No is chosen; a box
    // destroyed under the run (GTK_RESPONSE_NONE) can ask no more.
    return !yesNo || answer == GTK_RESPONSE_YES || answer == GTK_RESPONSE_NO ||
           answer == GTK_RESPONSE_NONE;
  });
  // Escape and the close box answer an OK box with OK, as on Windows.
  if (!yesNo) return kAnswerOk;
  return response == GTK_RESPONSE_YES ? kAnswerYes : kAnswerNo;
}

Text FolderDialog(const Text& prompt, const Text& initialPath) {
  gtk::DialogComesUp();
  GtkWindow* parent = gtk::DialogParent();
  gtk::WidgetGuard chooserGuard(gtk_file_chooser_dialog_new(
      gtk::DisplayText(prompt).c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
      GTK_RESPONSE_CANCEL, "_Select", gtk::kChooseFolderResponse, nullptr));
  GtkWidget* dialog = static_cast<GtkWidget*>(chooserGuard.Get());
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Enter in the location entry or on a folder asks for the default response (GTK's
  // "response-requested"), which is Select's.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), gtk::kChooseFolderResponse);
  gtk::KeepChooserOnTheMonitor(dialog);
  // Only folders with a local path can be answered with one.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // Opening the folder itself, rather than selecting it with set_filename, holds even when the
  // chooser loads slowly: set_filename races with the folder's loading and can overwrite what
  // the user typed. https://docs.gtk.org/gtk3/method.FileChooser.set_current_folder.html
  if (const auto start = gtk::ChooserStartFolder(initialPath)) {
    gtk_file_chooser_set_current_folder(chooser, start->c_str());
  }
  g_signal_connect(dialog, "set-focus", G_CALLBACK(gtk::OnChooserFocus), nullptr);
  // File names are the file system's own bytes here (GLib's filename encoding), not UTF-8.
  std::string chosen;
  gtk::RunModal(dialog, parent, [&](int answer) {
    if (answer != gtk::kChooseFolderResponse) return true;
    chosen = gtk::ConfirmedFolder(dialog);
    return !chosen.empty() || gtk::Refused(dialog);
  });
  if (chosen.empty()) return Text();  // cancelled or closed
  return gtk::ChosenFolderText(chosen);
}

}  // namespace platform
