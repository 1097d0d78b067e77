// The main window under a window manager, openbox on the test's private display: the frame's
// top-left corner is where the program asked. A program of its own: GDK remembers for the rest
// of the process whether a window manager runs.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/state.h"
#include "gtk/gtk_support.h"
#include "platform/gtk/ui_state.h"
#include "platform/platform.h"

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

}  // namespace
