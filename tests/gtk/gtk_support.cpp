// Main-loop, keyboard and dialog helpers of the GTK window-layer tests.
#include "gtk/gtk_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

// Xlib defines None and other short macros that clash with GoogleTest: included after it.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include "platform/gtk/ui_state.h"
#include "platform/platform.h"
#include "platform/posix/names.h"
#include "support/event_order.h"

namespace gtk_test {

namespace {

gboolean KeepTicking(gpointer) { return G_SOURCE_CONTINUE; }

constexpr int kTickMilliseconds = 10;

// Longer than the backend's allowance for reading a box, within which it takes no key.
constexpr gint64 kReadingMicroseconds = 300000;

}  // namespace

bool PumpUntil(const std::function<bool()>& done, int milliseconds) {
  // A ticking source wakes the blocking iteration, so the deadline is checked without spinning.
  const guint tick = g_timeout_add(kTickMilliseconds, KeepTicking, nullptr);
  const gint64 deadline = g_get_monotonic_time() + gint64{milliseconds} * 1000;
  bool held = done();
  while (!held && g_get_monotonic_time() < deadline) {
    gtk_main_iteration_do(TRUE);
    held = done();
  }
  g_source_remove(tick);
  return held;
}

void Settle() {
  gdk_display_sync(gdk_display_get_default());
  for (int i = 0; i < 10000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

void PressKey(GtkWidget* window, guint keyval, bool shift) {
  // Real input through the X server (XTEST) goes to the window that has the keyboard.
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(window)); }))
      << "the window does not have the keyboard";
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  const KeyCode key = XKeysymToKeycode(display, keyval);
  const KeyCode shiftKey = XKeysymToKeycode(display, XK_Shift_L);
  ASSERT_NE(key, 0) << "no key for " << gdk_keyval_name(keyval);
  if (shift) XTestFakeKeyEvent(display, shiftKey, True, CurrentTime);
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(display, shiftKey, False, CurrentTime);
  XSync(display, False);
  Settle();
}

void HoldKey(GtkWidget* window, guint keyval, int milliseconds) {
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(window)); }))
      << "the window does not have the keyboard";
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  const KeyCode key = XKeysymToKeycode(display, keyval);
  ASSERT_NE(key, 0) << "no key for " << gdk_keyval_name(keyval);
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XSync(display, False);
  PumpUntil([] { return false; }, milliseconds);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  XSync(display, False);
  Settle();
}

void PressChord(GtkWidget* window, guint modifier, guint keyval) {
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(window)); }))
      << "the window does not have the keyboard";
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  const KeyCode held = XKeysymToKeycode(display, modifier);
  const KeyCode key = XKeysymToKeycode(display, keyval);
  ASSERT_NE(key, 0) << "no key for " << gdk_keyval_name(keyval);
  XTestFakeKeyEvent(display, held, True, CurrentTime);
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  XTestFakeKeyEvent(display, held, False, CurrentTime);
  XSync(display, False);
  Settle();
}

void TypeText(GtkWidget* window, const std::string& text) {
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(window)); }))
      << "the window does not have the keyboard";
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  const KeyCode shiftKey = XKeysymToKeycode(display, XK_Shift_L);
  for (const char character : text) {
    const KeySym symbol = gdk_unicode_to_keyval(static_cast<guint32>(character));
    const KeyCode key = XKeysymToKeycode(display, symbol);
    ASSERT_NE(key, 0) << "no key for " << character;
    // The key's first symbol is the unshifted one; anything else on it needs Shift.
    const bool shift = XkbKeycodeToKeysym(display, key, 0, 0) != symbol;
    if (shift) XTestFakeKeyEvent(display, shiftKey, True, CurrentTime);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(display, shiftKey, False, CurrentTime);
    XSync(display, False);
    Settle();
  }
}

std::vector<GtkWidget*> ChildrenOf(GtkWidget* container) {
  std::vector<GtkWidget*> children;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* node = list; node != nullptr; node = node->next) {
    children.push_back(GTK_WIDGET(node->data));
  }
  g_list_free(list);
  return children;
}

GtkWidget* FindWindowOfType(GType type, GtkWidget* besides) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* node = windows; node != nullptr; node = node->next) {
    GtkWidget* window = GTK_WIDGET(node->data);
    if (window != besides && G_TYPE_CHECK_INSTANCE_TYPE(window, type) &&
        gtk_widget_get_visible(window)) {
      found = window;
      break;
    }
  }
  g_list_free(windows);
  return found;
}

std::vector<int64_t> ControlEventsUntilClose(GtkWidget* mainWindow) {
  Settle();
  gtk_window_close(GTK_WINDOW(mainWindow));
  // Waits for the close to be queued before waiting for events, so that a close that never
  // comes (a grab left behind, say) fails the test instead of blocking it.
  const auto closeQueued = [] {
    for (const auto& event : platform::gtk::ui->Events) {
      if (event.Kind == platform::kCloseEvent) return true;
    }
    return false;
  };
  if (!PumpUntil(closeQueued)) {
    ADD_FAILURE() << "the close request did not arrive";
    return {};
  }
  return test_support::ControlSourcesUntilClose();
}

DialogDriver::DialogDriver(GType type, std::function<void(GtkWidget*)> inspect)
    : type_(type), inspect_(std::move(inspect)) {
  source_ = g_timeout_add(kTickMilliseconds, Tick, this);
}

DialogDriver::~DialogDriver() {
  if (source_ != 0) g_source_remove(source_);
}

gboolean DialogDriver::Tick(gpointer data) {
  auto* self = static_cast<DialogDriver*>(data);
  GtkWidget* dialog = FindWindowOfType(self->type_, nullptr);
  // Ten seconds: the dialog did not come, or never got the keyboard. Ending its run lets the
  // test fail instead of hanging.
  if (++self->ticks_ > 1000) {
    if (dialog != nullptr) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_NONE);
    self->source_ = 0;
    return G_SOURCE_REMOVE;
  }
  if (dialog == nullptr || !gtk_widget_get_mapped(dialog) ||
      !gtk_window_has_toplevel_focus(GTK_WINDOW(dialog))) {
    return G_SOURCE_CONTINUE;
  }
  // A box takes keys only once the user can have read it, a moment after its first frame: a
  // frame drawn after it was found comes after its first.
  if (self->drawn_ == nullptr) {
    self->drawn_ = dialog;
    g_signal_connect(dialog, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer flag) {
                       *static_cast<bool*>(flag) = true;
                       return FALSE;
                     }),
                     &self->painted_);
    gtk_widget_queue_draw(dialog);
  }
  if (!self->painted_) return G_SOURCE_CONTINUE;
  if (self->paintedAt_ == 0) self->paintedAt_ = g_get_monotonic_time();
  if (g_get_monotonic_time() - self->paintedAt_ < kReadingMicroseconds) return G_SOURCE_CONTINUE;
  g_signal_handlers_disconnect_by_data(dialog, &self->painted_);
  self->found_ = true;
  self->source_ = 0;
  self->inspect_(dialog);
  return G_SOURCE_REMOVE;
}

namespace {

// A window manager that complies with EWMH names its check window on the root window. Asked on
// a connection of its own: GDK caches the answer.
bool WindowManagerRunning(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &count, &after, &data);
  if (data != nullptr) XFree(data);
  return status == Success && count == 1;
}

}  // namespace

WindowManager::WindowManager() {
  gchar* argv[] = {const_cast<gchar*>("openbox"), const_cast<gchar*>("--sm-disable"), nullptr};
  started_ = g_spawn_async(nullptr, argv, nullptr,
                           GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                       G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                           nullptr, nullptr, &pid_, nullptr);
  if (!started_) return;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  for (int i = 0; i < 1000 && !running_; ++i) {
    running_ = WindowManagerRunning(display);
    if (!running_) g_usleep(10000);
  }
  XCloseDisplay(display);
}

WindowManager::~WindowManager() {
  if (!started_) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  g_spawn_close_pid(pid_);
}

RandrMonitors::RandrMonitors() : display_(XOpenDisplay(nullptr)) {}

RandrMonitors::~RandrMonitors() {
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

bool RandrMonitors::Add(const char* name, GdkRectangle area, bool primary, bool withOutput) {
  auto* display = static_cast<Display*>(display_);
  if (display == nullptr) return false;
  XRRScreenResources* resources = XRRGetScreenResources(display, DefaultRootWindow(display));
  if (resources == nullptr) return false;
  const bool hasOutput = withOutput && resources->noutput > 0;
  XRRMonitorInfo* monitor = XRRAllocateMonitor(display, hasOutput ? 1 : 0);
  if (hasOutput) monitor->outputs[0] = resources->outputs[0];
  XRRFreeScreenResources(resources);
  monitor->name = XInternAtom(display, name, False);
  monitor->primary = primary ? True : False;
  monitor->x = area.x;
  monitor->y = area.y;
  monitor->width = area.width;
  monitor->height = area.height;
  // About 96 dpi, so that nothing derives another scale from it.
  monitor->mwidth = area.width * 254 / 960;
  monitor->mheight = area.height * 254 / 960;
  XRRSetMonitor(display, DefaultRootWindow(display), monitor);
  XRRFreeMonitors(monitor);
  XSync(display, False);
  return true;
}

void ExpectClientArea(GtkWidget* window) {
  GtkAllocation whole{}, bar{}, client{};
  gtk_widget_get_allocation(window, &whole);
  gtk_widget_get_allocation(platform::gtk::MenuBarWidget(), &bar);
  gtk_widget_get_allocation(platform::gtk::ClientAreaWidget(), &client);
  EXPECT_EQ(whole.width, 500);
  EXPECT_EQ(whole.height, 300);
  // The menu bar came after the window and took its height from the client area.
  EXPECT_GT(bar.height, 0);
  EXPECT_EQ(client.width, 500);
  EXPECT_EQ(client.y, bar.y + bar.height);
  EXPECT_EQ(client.height + bar.height, 300);
}

GdkRectangle FrameOf(GtkWidget* window) {
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gtk_widget_get_window(window), &frame);
  return frame;
}

std::string Utf8(const char16_t* text) { return platform::posix::Utf8FromText(text); }

}  // namespace gtk_test
