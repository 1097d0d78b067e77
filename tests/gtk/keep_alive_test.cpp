// The GTK window layer while a command works for long: the window manager's ping is answered,
// the user's input waits for the command's end in its order, the busy cursor comes and goes,
// and a main window destroyed by another client closes the program without a warning.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Xlib defines None and other short macros that clash with GoogleTest: included after it.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

#include "app/main_window.h"
#include "app/state.h"
#include "gtk/gtk_support.h"
#include "platform/gtk/ui_state.h"
#include "platform/platform.h"
#include "support/event_order.h"

namespace {

using gtk_test::PumpUntil;
using gtk_test::Settle;
using platform::FocusControl;
using platform::gtk::ControlWidget;
using platform::gtk::MainWindowWidget;

// A command that works for long: short steps of work, the window kept alive between them, as
// the copy does between files. Ends when `done` holds, or after ten seconds; true when it held.
bool WorkUntil(const std::function<bool()>& done) {
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (g_get_monotonic_time() < deadline) {
    if (done()) return true;
    g_usleep(2000);
    platform::KeepWindowAlive();
  }
  return done();
}

Window XidOf(GtkWidget* window) { return gdk_x11_window_get_xid(gtk_widget_get_window(window)); }

// Another X client, as the window manager or a tool like xdotool is: a connection of its own,
// used from one thread only.
class OtherClient {
 public:
  OtherClient() : display_(XOpenDisplay(nullptr)) {}
  ~OtherClient() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;
  Display* Get() const { return display_; }

  // Sends _NET_WM_PING as a window manager does and waits up to five seconds for the answer,
  // which the client sends to the root window (the window managers' EWMH conventions).
  bool Ping(Window window, long stamp) {
    const Window root = DefaultRootWindow(display_);
    const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
    XSelectInput(display_, root, SubstructureNotifyMask);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
    const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (g_get_monotonic_time() < deadline) {
      while (XPending(display_) > 0) {
        XEvent answer{};
        XNextEvent(display_, &answer);
        if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
            static_cast<Atom>(answer.xclient.data.l[0]) == ping &&
            answer.xclient.data.l[1] == stamp) {
          return true;
        }
      }
      g_usleep(5000);
    }
    return false;
  }

 private:
  Display* display_;
};

// The windows inside `window` that carry a cursor of their own, with that cursor.
void OwnCursors(GdkWindow* window, std::vector<std::pair<GdkWindow*, GdkCursor*>>& out) {
  for (GList* child = gdk_window_peek_children(window); child != nullptr; child = child->next) {
    auto* childWindow = static_cast<GdkWindow*>(child->data);
    if (GdkCursor* cursor = gdk_window_get_cursor(childWindow)) {
      out.emplace_back(childWindow, cursor);
    }
    OwnCursors(childWindow, out);
  }
}

class KeepAliveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartUp();
    ASSERT_TRUE(app::BuildMainWindow());
    window_ = MainWindowWidget();
    ASSERT_TRUE(PumpUntil([&] {
      return gtk_widget_get_mapped(window_) && gtk_window_has_toplevel_focus(GTK_WINDOW(window_));
    }));
    Settle();
  }
  void TearDown() override { platform::PlatformShutdown(); }

  // "Go !" is clicked and the program takes the event: its command starts.
  static void StartCommand() {
    gtk_button_clicked(GTK_BUTTON(ControlWidget(0)));
    ASSERT_EQ(platform::WaitForEvent(), platform::kControlEvent);
  }

  GtkWidget* window_ = nullptr;
};

TEST_F(KeepAliveTest, TheWindowManagersPingIsAnsweredWhileTheCommandWorks) {
  StartCommand();
  const Window xid = XidOf(window_);
  std::atomic<int> answered{0};
  std::atomic<bool> probed{false};
  std::thread windowManager([&] {
    OtherClient other;
    for (long stamp = 1; stamp <= 3 && other.Get() != nullptr; ++stamp) {
      if (other.Ping(xid, stamp)) ++answered;
    }
    probed = true;
  });
  // The command goes on until the probes are done, so every answer came while it worked.
  const bool finished = WorkUntil([&] { return probed.load(); });
  windowManager.join();
  EXPECT_TRUE(finished);
  EXPECT_EQ(answered.load(), 3);
}

TEST_F(KeepAliveTest, ClicksAndTheCloseBoxDuringTheCommandComeAfterItInOrder) {
  StartCommand();
  // A real click on "Go !" through the X server, then the close box as the window manager
  // reports it (WM_DELETE_WINDOW).
  GtkWidget* go = ControlWidget(0);
  GtkAllocation place{};
  gtk_widget_get_allocation(go, &place);
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(go), &x, &y);
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XTestFakeMotionEvent(display, -1, x + place.x + place.width / 2, y + place.y + place.height / 2,
                       CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);  // the click reaches the server before the close request
  {
    OtherClient windowManager;
    ASSERT_NE(windowManager.Get(), nullptr);
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = XidOf(window_);
    close.xclient.message_type = XInternAtom(windowManager.Get(), "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] =
        static_cast<long>(XInternAtom(windowManager.Get(), "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(windowManager.Get(), close.xclient.window, False, NoEventMask, &close);
    XSync(windowManager.Get(), False);
  }
  // The command works on until the window layer has seen the close request...
  const auto& held = platform::gtk::ui->Alive.HeldInput;
  ASSERT_TRUE(WorkUntil([&] { return !held.empty() && held.back()->type == GDK_DELETE; }));
  // ...and none of it was handled meanwhile.
  EXPECT_TRUE(platform::gtk::ui->Events.empty());
  // Once the command has returned: the click, then the close.
  EXPECT_EQ(test_support::ControlSourcesUntilClose(), std::vector<int64_t>{0});
}

TEST_F(KeepAliveTest, BusyCursorWhileWorkingNormalUnderABoxAndAfterTheCommand) {
  GdkWindow* top = gtk_widget_get_window(window_);
  std::vector<std::pair<GdkWindow*, GdkCursor*>> own;
  OwnCursors(top, own);
  ASSERT_FALSE(own.empty()) << "the path fields show a text cursor of their own";
  EXPECT_EQ(gdk_window_get_cursor(top), nullptr);

  // What a screen reader hears of it: the window's name, which Orca speaks when the active
  // window's name changes (it says nothing of the busy state itself).
  AtkObject* accessible = gtk_widget_get_accessible(window_);
  std::vector<std::string> names;
  const gulong renamed = g_signal_connect(
      accessible, "property-change::accessible-name",
      G_CALLBACK(+[](AtkObject* object, gpointer, gpointer heard) {
        static_cast<std::vector<std::string>*>(heard)->push_back(atk_object_get_name(object));
      }),
      &names);

  StartCommand();
  ASSERT_TRUE(WorkUntil([&] { return gdk_window_get_cursor(top) != nullptr; }));
  GdkCursor* busy = gdk_window_get_cursor(top);
  for (const auto& [window, cursor] : own) EXPECT_EQ(gdk_window_get_cursor(window), busy);
  EXPECT_TRUE(atk_state_set_contains_state(atk_object_ref_state_set(accessible), ATK_STATE_BUSY));
  EXPECT_STREQ(atk_object_get_name(accessible), "Orvanta busy");
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window_)), "Orvanta");

  // A box in the middle of the command: the normal cursor while it is up.
  bool normalUnderBox = false;
  gtk_test::DialogDriver driver(GTK_TYPE_MESSAGE_DIALOG, [&](GtkWidget* box) {
    normalUnderBox = gdk_window_get_cursor(top) == nullptr;
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  });
  platform::ShowMessage(u"Information", u"Directory already exists !", platform::kButtonsOk);
  EXPECT_TRUE(driver.Found());
  EXPECT_TRUE(normalUnderBox);

  // The work goes on after the box, busy again; the next wait brings everything back.
  ASSERT_TRUE(WorkUntil([&] { return gdk_window_get_cursor(top) != nullptr; }));
  gtk_button_clicked(GTK_BUTTON(ControlWidget(0)));
  EXPECT_EQ(platform::WaitForEvent(), platform::kControlEvent);
  EXPECT_EQ(gdk_window_get_cursor(top), nullptr);
  for (const auto& [window, cursor] : own) EXPECT_EQ(gdk_window_get_cursor(window), cursor);
  EXPECT_STREQ(atk_object_get_name(accessible), "Orvanta");
  g_signal_handler_disconnect(accessible, renamed);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Orvanta busy", "Orvanta", "Orvanta busy", "Orvanta"}));
}

// What assistive technology hears of the keyboard: the listener a screen reader's bridge
// registers (atk_add_key_event_listener), recording each key event it is offered; it takes the
// key `taken` as a screen reader takes its own commands.
class KeyListener {
 public:
  explicit KeyListener(guint taken) : taken_(taken) {
    id_ = atk_add_key_event_listener(Heard, this);
  }
  ~KeyListener() { atk_remove_key_event_listener(id_); }
  KeyListener(const KeyListener&) = delete;
  KeyListener& operator=(const KeyListener&) = delete;
  // Each key event heard: the key and whether it was a press.
  const std::vector<std::pair<guint, bool>>& Heard() const { return heard_; }

 private:
  static gint Heard(AtkKeyEventStruct* event, gpointer self) {
    auto& listener = *static_cast<KeyListener*>(self);
    listener.heard_.emplace_back(event->keyval, event->type == ATK_KEY_EVENT_PRESS);
    return event->keyval == listener.taken_ ? TRUE : FALSE;
  }
  guint taken_;
  guint id_ = 0;
  std::vector<std::pair<guint, bool>> heard_;
};

void SendKey(Display* display, guint keyval, bool press) {
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, keyval), press ? True : False, CurrentTime);
}

TEST_F(KeepAliveTest, AssistiveTechnologyHearsEachKeyOnceAsItComesWhileTheCommandWorks) {
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  KeyListener screenReader(GDK_KEY_KP_Enter);
  FocusControl(1);
  Settle();
  StartCommand();
  // Tab for the program, then the screen reader's "where am I" (KP_Enter, which it takes), and
  // Insert pressed before the command (in a box, say) released during it.
  SendKey(display, GDK_KEY_Insert, true);
  XSync(display, False);
  Settle();
  const size_t before = screenReader.Heard().size();
  SendKey(display, GDK_KEY_Tab, true);
  SendKey(display, GDK_KEY_Tab, false);
  SendKey(display, GDK_KEY_KP_Enter, true);
  SendKey(display, GDK_KEY_KP_Enter, false);
  SendKey(display, GDK_KEY_Insert, false);
  XSync(display, False);
  const std::vector<std::pair<guint, bool>> expected = {
      {GDK_KEY_Tab, true},       {GDK_KEY_Tab, false},    {GDK_KEY_KP_Enter, true},
      {GDK_KEY_KP_Enter, false}, {GDK_KEY_Insert, false},
  };
  auto heardDuringWork = [&] {
    return std::vector<std::pair<guint, bool>>(screenReader.Heard().begin() + before,
                                               screenReader.Heard().end());
  };
  EXPECT_TRUE(WorkUntil([&] { return heardDuringWork().size() >= expected.size(); }));
  EXPECT_EQ(heardDuringWork(), expected);
  // The program's own keys wait for the command's end; the screen reader's command is not its.
  const auto& held = platform::gtk::ui->Alive.HeldInput;
  std::vector<guint> heldKeys;
  for (const GdkEvent* event : held) {
    if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) {
      heldKeys.push_back(event->key.keyval);
    }
  }
  EXPECT_EQ(heldKeys, (std::vector<guint>{GDK_KEY_Tab, GDK_KEY_Tab, GDK_KEY_Insert}));
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window_)), ControlWidget(1));
  // The command ends: Tab moves the focus now, and nobody hears the held keys a second time.
  EXPECT_EQ(gtk_test::ControlEventsUntilClose(window_), std::vector<int64_t>{});
  EXPECT_EQ(heardDuringWork(), expected);
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window_)), ControlWidget(2));
}

TEST_F(KeepAliveTest, AClickOnTheMainWindowUnderABoxBringsTheBoxBack) {
  StartCommand();
  bool back = false;
  gtk_test::DialogDriver driver(GTK_TYPE_MESSAGE_DIALOG, [&](GtkWidget* box) {
    // What sway does with a click on the main window: raises it over the box and gives it the
    // keyboard. Then the click itself, on "Go !".
    gtk_window_present(GTK_WINDOW(window_));
    GtkWidget* go = ControlWidget(0);
    GtkAllocation place{};
    gtk_widget_get_allocation(go, &place);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(go), &x, &y);
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XTestFakeMotionEvent(display, -1, x + place.x + 2, y + place.y + 2, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    PumpUntil([] { return false; }, 300);
    back = gtk_window_has_toplevel_focus(GTK_WINDOW(box)) &&
           !gtk_window_has_toplevel_focus(GTK_WINDOW(window_));
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  });
  platform::ShowMessage(u"Information", u"Directory already exists !", platform::kButtonsOk);
  EXPECT_TRUE(driver.Found());
  EXPECT_TRUE(back) << "the box has the keyboard again, over the main window";
  // The click did nothing else: no second "Go !".
  EXPECT_EQ(gtk_test::ControlEventsUntilClose(window_), std::vector<int64_t>{});
}

// Counts what GDK, GTK and GLib warn about while it is installed.
class WarningCounter {
 public:
  WarningCounter() {
    for (const char* domain : kDomains) {
      handlers_.push_back(g_log_set_handler(
          domain, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL), Count, &count_));
    }
  }
  ~WarningCounter() {
    for (size_t i = 0; i < handlers_.size(); ++i) g_log_remove_handler(kDomains[i], handlers_[i]);
  }
  WarningCounter(const WarningCounter&) = delete;
  WarningCounter& operator=(const WarningCounter&) = delete;
  int Count() const { return count_; }

 private:
  static void Count(const gchar*, GLogLevelFlags, const gchar* message, gpointer count) {
    ADD_FAILURE() << "warned: " << message;
    ++*static_cast<int*>(count);
  }
  static constexpr const char* kDomains[] = {"Gdk", "Gtk", "GLib-GObject", "GLib"};
  std::vector<guint> handlers_;
  int count_ = 0;
};

TEST_F(KeepAliveTest, MainWindowDestroyedByAnotherClientDuringTheCommandClosesWithoutWarnings) {
  const WarningCounter warnings;
  StartCommand();
  {
    // What `xdotool windowclose` does.
    OtherClient tool;
    ASSERT_NE(tool.Get(), nullptr);
    XDestroyWindow(tool.Get(), XidOf(window_));
    XSync(tool.Get(), False);
  }
  // The command goes on over the vanished window, then the program is told it closed.
  ASSERT_TRUE(WorkUntil([] { return !platform::gtk::ui->Events.empty(); }));
  int morePumps = 0;
  WorkUntil([&] { return ++morePumps > 200; });
  EXPECT_EQ(platform::WaitForEvent(), platform::kCloseEvent);
  platform::PlatformShutdown();
  EXPECT_EQ(warnings.Count(), 0);
}

}  // namespace
