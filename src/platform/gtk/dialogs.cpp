// The modal dialogs: the message box and the folder chooser, both transient for the main window.
// While one runs, GTK's modal grab keeps input away from the main window, as a disabled owner
// on Windows; events the program raises meanwhile wait in the queue until the command ends.
#include "platform/gtk/dialogs.h"

#include <gtk/gtk.h>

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
  do {
    response = gtk_dialog_run(GTK_DIALOG(dialog));
  } while (!answers(response));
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
      GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr));
  GtkWidget* dialog = static_cast<GtkWidget*>(chooserGuard.Get());
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // Only folders with a local path can be answered with one.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // Opening the folder itself, rather than selecting it with set_filename, holds even when the
  // chooser loads slowly: set_filename races with the folder's loading and can overwrite what
  // the user typed. https://docs.gtk.org/gtk3/method.FileChooser.set_current_folder.html
  if (const auto start = gtk::ChooserStartFolder(initialPath)) {
    gtk_file_chooser_set_current_folder(chooser, start->c_str());
  }
  const int response = gtk::RunModal(dialog, parent, [](int) { return true; });
  if (response != GTK_RESPONSE_ACCEPT) return Text();
  // File names are the file system's own bytes here (GLib's filename encoding), not UTF-8.
  gchar* chosen = gtk_file_chooser_get_filename(chooser);
  if (chosen == nullptr) return Text();  // no local path: handled like a cancel
  const gtk::GStringGuard chosenGuard(chosen);
  return gtk::ChosenFolderText(chosenGuard.Get());
}

}  // namespace platform
