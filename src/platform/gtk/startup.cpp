// Start-up and shut-down of the GTK user interface, and the end of the process.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gtk/display_kind.h"
#include "platform/gtk/outside_destroy.h"
#include "platform/gtk/ui_state.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/posix/names.h"

namespace platform {

namespace gtk {

std::unique_ptr<UiState> ui;

UiState& Ui() {
  if (!ui) {
    std::fputs("gtk user interface used before PlatformStartup\n", stderr);
    std::abort();
  }
  return *ui;
}

std::string DisplayText(const Text& text) { return posix::Utf8FromText(text); }

namespace {

// Themes give buttons and entries minimum sizes (about 34 pixels of height, 150 of width) that
// would override the exact rectangles of the layout; the program's own controls drop them.
// https://docs.gtk.org/gtk3/css-properties.html
constexpr char kControlStyle[] =
    "button, entry { min-height: 0; min-width: 0; padding: 0 4px; }\n"
    "scrolledwindow { min-height: 0; min-width: 0; }\n"
    // A read-only edit control on Windows takes the dialog's colour instead of the white of one
    // that can be typed into; GTK draws a non-editable entry like an editable one, so it gets
    // the theme's window background (its insensitive one is all but white in Adwaita) while it
    // stays focusable and selectable.
    "entry.read-only { background-color: @theme_bg_color; }\n"
    // The theme's focus ring is a dotted line 3 pixels inside the border, which with no padding
    // touches the text and is all but invisible. A solid ring in the selection colour over the
    // border itself stays inside the rectangle and clear of the text.
    "button:focus { outline-style: solid; outline-width: 2px; outline-offset: -2px;"
    " outline-color: @theme_selected_bg_color; }\n";

// The window icon: the PNG sizes of the icon named orvanta that the Debian package installs into
// the hicolor theme (packaging/), read from the data folders where icon themes live. As on
// Windows, title bars and task switchers show it; without the files there is no icon. Only an
// X11 window carries an icon of its own (Wayland compositors take it from the desktop file).
// GTK's icon-name lookup would load and search the whole icon theme, Adwaita's index included,
// and render the scalable variant through librsvg, before the window can be shown; the sizes a
// window manager picks from are read directly instead, from the place every icon theme keeps
// them: <data folder>/icons/hicolor/<size>x<size>/apps/orvanta.png.
void SetDefaultIcon() {
  if (!OnX11()) return;
  std::vector<std::string> folders{g_get_user_data_dir()};
  for (const gchar* const* folder = g_get_system_data_dirs(); *folder != nullptr; ++folder) {
    folders.emplace_back(*folder);
  }
  GList* icons = nullptr;
  for (const int size : {16, 24, 32, 48, 64, 128}) {
    const std::string name =
        "icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/orvanta.png";
    for (const std::string& folder : folders) {
      gchar* path = g_build_filename(folder.c_str(), name.c_str(), nullptr);
      GdkPixbuf* icon = g_file_test(path, G_FILE_TEST_IS_REGULAR)
                            ? gdk_pixbuf_new_from_file(path, nullptr)
                            : nullptr;
      g_free(path);
      if (icon != nullptr) {
        icons = g_list_append(icons, icon);
        break;
      }
    }
  }
  if (icons == nullptr) return;
  gtk_window_set_default_icon_list(icons);  // holds its own references
  g_list_free_full(icons, g_object_unref);
}

}  // namespace

}  // namespace gtk

void PlatformStartup() {
  using gtk::ui;
  // Wayland when the session offers it: the program draws itself at the output's scale there,
  // where through XWayland it would be drawn at 1x and enlarged, blurred. X11 otherwise, and
  // also where no XWayland runs. GDK_BACKEND, when set, still picks among these two.
  // https://docs.gtk.org/gdk3/func.set_allowed_backends.html
  gdk_set_allowed_backends("wayland,x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    const std::string line = gtk::NoDisplayMessage(
        std::getenv("GDK_BACKEND"), std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
    std::fprintf(stderr, "%s\n", line.c_str());
    std::exit(1);
  }
  gtk::SetDefaultIcon();
  ui = std::make_unique<gtk::UiState>();
  GtkCssProvider* style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, gtk::kControlStyle, -1, nullptr);
  ui->Style.Reset(style);
  g_object_unref(style);  // the guard holds its own reference
}

void PlatformShutdown() {
  using gtk::ui;
  internal::ReleaseFileObjects();
  if (!ui) return;
  ui.reset();  // controls, then the window with its menu bar, then the style
  // The window is gone from the screen before the process goes on or ends.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
  gtk::StopWatchingForOutsideDestroy();
}

void EndProcess(int exitCode) { std::exit(exitCode); }

}  // namespace platform
