// The main window and the folder chooser under a window manager, openbox on the test's private
// display: the frame's top-left corner is where the program asked, and the chooser's frame
// stays on the monitor. A program of its own: GDK remembers for the rest
// of the process whether a window manager runs.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/main_window.h"
#include "app/state.h"
#include "gtk/gtk_support.h"
#include "platform/gtk/ui_state.h"
#include "platform/platform.h"
#include "platform/posix/names.h"

namespace {

using gtk_test::ExpectClientArea;
using gtk_test::FrameOf;
using gtk_test::PumpUntil;
using platform::gtk::MainWindowWidget;
using platform::gtk::MenuBarWidget;

TEST(WindowManagerTest, PlacementUnderOpenbox) {
  if (g_find_program_in_path("openbox") == nullptr) GTEST_SKIP() << "openbox is not installed";
  // Running before the program starts, as on a desktop: GDK reads what the window manager
  // supports once and then only every few seconds.
  const gtk_test::WindowManager manager;
  ASSERT_TRUE(manager.Running()) << "openbox did not take the display";
  app::StartUp();
  ASSERT_TRUE(app::BuildMainWindow());
  GtkWidget* window = MainWindowWidget();
  // The window manager frames the window and then places the frame.
  const bool placed = PumpUntil([&] {
    const GdkRectangle frame = FrameOf(window);
    GtkAllocation inner{};
    gtk_widget_get_allocation(window, &inner);
    return gtk_widget_get_mapped(window) && frame.height > inner.height &&
           frame.x == app::State.WindowX && frame.y == app::State.WindowY &&
           gtk_widget_get_allocated_height(MenuBarWidget()) > 1;
  });
  const GdkRectangle frame = FrameOf(window);
  EXPECT_TRUE(placed) << "frame at " << frame.x << "," << frame.y << " size " << frame.width << "x"
                      << frame.height;
  // The client area lies inside the frame, below its title bar.
  gint clientX = 0, clientY = 0;
  gdk_window_get_origin(gtk_widget_get_window(window), &clientX, &clientY);
  EXPECT_GE(clientX, frame.x);
  EXPECT_GT(clientY, frame.y);
  ExpectClientArea(window);
  platform::PlatformShutdown();
}

// The first folder chooser of a run lies inside the monitor's work area, the window manager's
// frame included, whatever the text factor and scale: ctest runs this once more at
// GDK_DPI_SCALE=1.5 and at GDK_SCALE=2, where the chooser's size made from the font is larger
// than the monitor.
TEST(WindowManagerTest, TheFirstChooserFitsTheWorkAreaWithItsFrame) {
  if (g_find_program_in_path("openbox") == nullptr) GTEST_SKIP() << "openbox is not installed";
  const gtk_test::WindowManager manager;
  ASSERT_TRUE(manager.Running()) << "openbox did not take the display";
  app::StartUp();
  ASSERT_TRUE(app::BuildMainWindow());
  ASSERT_TRUE(PumpUntil([] { return gtk_widget_get_mapped(MainWindowWidget()); }));
  const std::string folder = std::filesystem::temp_directory_path().string();
  GdkRectangle frame{};
  GdkRectangle area{};
  gtk_test::DialogDriver driver(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* chooser) {
    // Framed, placed and sized once, then asked for the font's size again: wait until the frame
    // has kept its place and size for a second.
    gint64 since = g_get_monotonic_time();
    GdkRectangle last = FrameOf(chooser);
    PumpUntil(
        [&] {
          const GdkRectangle now = FrameOf(chooser);
          if (!gdk_rectangle_equal(&now, &last)) {
            last = now;
            since = g_get_monotonic_time();
          }
          return g_get_monotonic_time() - since > 1000000;
        },
        8000);
    frame = FrameOf(chooser);
    gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(gdk_display_get_default(),
                                                               gtk_widget_get_window(chooser)),
                             &area);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  });
  platform::FolderDialog(u"prompt", platform::posix::TextFromName(folder));
  ASSERT_TRUE(driver.Found());
  std::printf("work area %dx%d at %d,%d; chooser's frame %dx%d at %d,%d\n", area.width, area.height,
              area.x, area.y, frame.width, frame.height, frame.x, frame.y);
  GdkRectangle inside{};
  ASSERT_TRUE(gdk_rectangle_intersect(&frame, &area, &inside));
  EXPECT_TRUE(gdk_rectangle_equal(&inside, &frame))
      << "frame " << frame.width << "x" << frame.height << " at " << frame.x << "," << frame.y
      << " in a work area of " << area.width << "x" << area.height;
  platform::PlatformShutdown();
}

}  // namespace
