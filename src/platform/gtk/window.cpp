// The window layer: window 0 with its menu bar, controls 0-7, and the events the signal
// handlers queue for WaitForEvent.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/gtk/accessibility.h"
#include "platform/gtk/display_kind.h"
#include "platform/gtk/outside_destroy.h"
#include "platform/gtk/text_scale.h"
#include "platform/gtk/ui_state.h"
#include "platform/platform.h"

namespace platform {

namespace gtk {

namespace {

// WS_THICKFRAME: the only style bit that changes anything here, the sizing border.
constexpr uint32_t kSizingBorderStyle = 0x40000;

void CheckControlNumber(int number) {
  if (number < 0 || number >= kControlSlots) {
    std::fprintf(stderr, "gtk user interface: no control number %d\n", number);
    std::abort();
  }
}

ControlSlot& SlotOf(int number) {
  CheckControlNumber(number);
  return Ui().Controls[static_cast<size_t>(number)];
}

int Pixels(int64_t value) { return static_cast<int>(value); }

// A rectangle of the layout in logical pixels at the user's text factor.
Rect OnScreen(Rect rect) { return Scaled(rect, Ui().TextScale); }

void Push(int64_t kind, int64_t source, uint64_t creation) {
  // During shut-down the state is already gone while the widgets are destroyed.
  if (ui != nullptr) ui->Events.push_back({kind, source, creation});
}

// --- Signal handlers: one per kind of native event.

// What a control's handlers are given: its number and its creation. Freed with the connection.
struct ControlTag {
  int Number = 0;
  uint64_t Creation = 0;
};

void FreeTag(gpointer tag, GClosure*) { delete static_cast<ControlTag*>(tag); }

template <typename Handler>
void ConnectControl(gpointer emitter, const char* signal, Handler handler, int number,
                    uint64_t creation) {
  g_signal_connect_data(emitter, signal, G_CALLBACK(handler), new ControlTag{number, creation},
                        FreeTag, GConnectFlags{});
}

// Return and Space press a focused button once per press, as on Windows; GTK would activate it
// again at each of the key's repeats. Returning TRUE keeps the repeat from the button's bindings.
// https://docs.gtk.org/gtk3/signal.Widget.key-press-event.html
gboolean OnButtonKey(GtkWidget*, GdkEvent*, gpointer) { return HandlingKeyRepeat(); }

void OnClicked(GtkButton*, gpointer data) {
  const auto* tag = static_cast<const ControlTag*>(data);
  Push(kControlEvent, tag->Number, tag->Creation);
}

// The path fields and the list report taking the focus, as edit and list controls do on Windows;
// the program ignores those events by their source.
gboolean OnFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
  const auto* tag = static_cast<const ControlTag*>(data);
  Push(kControlEvent, tag->Number, tag->Creation);
  return FALSE;
}

void OnSelectionChanged(GtkTreeSelection*, gpointer data) {
  const auto* tag = static_cast<const ControlTag*>(data);
  Push(kControlEvent, tag->Number, tag->Creation);
}

void OnMenuItem(GtkMenuItem*, gpointer identifier) {
  Push(kMenuEvent, static_cast<int64_t>(reinterpret_cast<intptr_t>(identifier)), 0);
}

// The close box, the window menu's Close and Alt+F4. The window stays: the program decides, and
// destroys it at shut-down.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer) {
  Push(kCloseEvent, 0, 0);
  return TRUE;
}

// The window destroyed other than by the program (another X client's destruction is caught
// before GTK sees it, in outside_destroy.cpp): nothing can raise an event any more, so it counts
// as closed. At shut-down, when the program destroys it, the state is already gone; a window
// replaced by a new one is no longer the main window when it goes.
void OnDestroyed(GtkWidget* window, gpointer) {
  if (ui != nullptr && ui->MainWindow.Get() == window) Push(kCloseEvent, 0, 0);
}

// --- Controls

// The widget that takes the keyboard focus for a control: the tree view inside the list's
// scrolled window, the control itself otherwise.
GtkWidget* FocusTarget(GtkWidget* control) {
  if (GTK_IS_SCROLLED_WINDOW(control)) return gtk_bin_get_child(GTK_BIN(control));
  return control;
}

// Tab and Shift+Tab follow creation order, as the Windows dialog manager follows the order in
// which child windows were made; a GtkFixed on its own would go by position. A control made
// again under its number keeps its predecessor's place, so that choosing a folder (which makes
// the path field again) leaves the order as the user learnt it; the Windows backend keeps the
// z-order the same way.
// gtk_container_set_focus_chain is deprecated in 3.24 but is the way GTK 3 offers.
// https://docs.gtk.org/gtk3/method.Container.set_focus_chain.html
void UpdateFocusChain(UiState& state) {
  std::vector<const ControlSlot*> slots;
  for (const ControlSlot& slot : state.Controls) {
    if (slot.Widget) slots.push_back(&slot);
  }
  std::sort(slots.begin(), slots.end(),
            [](const ControlSlot* a, const ControlSlot* b) { return a->Order < b->Order; });
  GList* chain = nullptr;
  for (const ControlSlot* slot : slots) chain = g_list_append(chain, slot->Widget.Get());
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_container_set_focus_chain(GTK_CONTAINER(state.ClientArea), chain);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_list_free(chain);
}

// Places `control` (a fresh, floating widget) under `number`. `connect` attaches its signal
// handlers, given the new creation.
template <typename Connect>
bool MakeControl(int number, GtkWidget* control, Rect units, Connect connect) {
  CheckControlNumber(number);
  WidgetGuard fresh(control);  // owns the widget on every path
  UiState& state = Ui();
  if (!state.MainWindow) return false;
  const Rect rect = OnScreen(units);
  gtk_widget_set_size_request(control, Pixels(rect.Width), Pixels(rect.Height));
  gtk_style_context_add_provider(gtk_widget_get_style_context(control),
                                 GTK_STYLE_PROVIDER(state.Style.Get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  UseControlFont(state.Font, control);
  const uint64_t creation = ++state.LastCreation;
  connect(creation);
  gtk_fixed_put(GTK_FIXED(state.ClientArea), control, Pixels(rect.X), Pixels(rect.Y));
  gtk_widget_show_all(control);
  // The new control takes the number before the old one goes, so whatever the old one still
  // reports, now or from the queue, no longer matches its number's creation and is dropped.
  ControlSlot& slot = state.Controls[static_cast<size_t>(number)];
  WidgetGuard old = std::move(slot.Widget);
  slot.Widget = std::move(fresh);
  slot.Creation = creation;
  if (!old) slot.Order = creation;
  old.Reset();
  UpdateFocusChain(state);
  DescribeControls(state);
  return true;
}

// The font is chosen so that fixed texts fit; should one still not (a desktop font that is wide
// even at the smallest size tried), it is cut with an ellipsis instead of widening the control
// past its rectangle (a Windows control clips it).
void FitLabel(GtkWidget* label) { gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END); }

bool IsCurrent(const QueuedEvent& event) {
  if (event.Creation == 0) return true;
  if (event.Source < 0 || event.Source >= kControlSlots) return false;
  const ControlSlot& slot = ui->Controls[static_cast<size_t>(event.Source)];
  return slot.Widget && slot.Creation == event.Creation;
}

}  // namespace

GtkWidget* MainWindowWidget() {
  return ui ? static_cast<GtkWidget*>(ui->MainWindow.Get()) : nullptr;
}

GtkWidget* ClientAreaWidget() { return ui && ui->MainWindow ? ui->ClientArea : nullptr; }

GtkWidget* MenuBarWidget() { return ui && ui->MainWindow ? ui->MenuBar : nullptr; }

GtkWidget* ControlWidget(int number) {
  if (!ui || number < 0 || number >= kControlSlots) return nullptr;
  return static_cast<GtkWidget*>(ui->Controls[static_cast<size_t>(number)].Widget.Get());
}

}  // namespace gtk

using gtk::DisplayText;
using gtk::Ui;
using gtk::UiState;

bool CreateMainWindow(int number, Rect placeClientSize, const Text& title, uint32_t style) {
  if (number != 0) {
    std::fprintf(stderr, "gtk user interface: only window 0 exists, not %d\n", number);
    std::abort();
  }
  UiState& state = Ui();
  GtkWidget* window = gtk::NewAccessibleWindow();
  if (window == nullptr) return false;
  for (gtk::ControlSlot& slot : state.Controls) slot = gtk::ControlSlot{};
  state.MainWindow.Reset(window);
  gtk::StartControlFont(state.Font);
  gtk_window_set_title(GTK_WINDOW(window), DisplayText(title).c_str());
  gtk_window_set_resizable(GTK_WINDOW(window), (style & gtk::kSizingBorderStyle) != 0);
  // The user's text factor, as far as the window still fits the primary monitor's work area.
  const GdkRectangle primary = gtk::PrimaryMonitorArea();
  const double wanted = gtk::DesktopTextScale();
  state.TextScale = gtk::LayoutTextScale(wanted, {placeClientSize.Width, placeClientSize.Height},
                                         gtk::WorkAreaFor(nullptr));
  const Rect client = gtk::OnScreen(placeClientSize);
  // The column is held at the client size: the menu bar, added later, takes its height from the
  // client area below it instead of growing the window, as SetMenu does on Windows.
  state.Column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_size_request(state.Column, gtk::Pixels(client.Width), gtk::Pixels(client.Height));
  state.ClientArea = gtk_fixed_new();
  gtk_box_pack_end(GTK_BOX(state.Column), state.ClientArea, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), state.Column);
  state.MenuBar = nullptr;
  state.CurrentMenu = nullptr;
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk::OnDelete), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk::OnDestroyed), nullptr);
  if (gtk::OnX11()) {
    // With north-west gravity the outer top-left corner (the window manager's frame, or the
    // window itself when there is none) goes to (x, y) of the primary monitor, whose corner is
    // not the screen's when another monitor lies left of or above it.
    // https://docs.gtk.org/gtk3/method.Window.move.html
    gtk_window_set_gravity(GTK_WINDOW(window), GDK_GRAVITY_NORTH_WEST);
    // The program placed the window in the display's units at the desktop's factor (see
    // GetDisplaySize); centred there, it is centred here.
    const int64_t x =
        gtk::PlaceScaled(placeClientSize.X, placeClientSize.Width,
                         gtk::UnitsAt(primary.width, wanted), primary.width, state.TextScale);
    const int64_t y =
        gtk::PlaceScaled(placeClientSize.Y, placeClientSize.Height,
                         gtk::UnitsAt(primary.height, wanted), primary.height, state.TextScale);
    gtk_window_move(GTK_WINDOW(window), primary.x + gtk::Pixels(x), primary.y + gtk::Pixels(y));
  }
  // On Wayland a client has no say over where its window goes and monitors report no place on
  // a shared screen: the compositor places the window, which keeps its size.
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  gtk::WatchForOutsideDestroy(window);
  // No key reaches the program before its window exists.
  gtk::WatchKeys();
  return true;
}

bool CreateMenuBar(int menuNumber, int windowNumber) {
  if (menuNumber != 0 || windowNumber != 0) {
    std::fprintf(stderr, "gtk user interface: only menu bar 0 on window 0 exists\n");
    std::abort();
  }
  UiState& state = Ui();
  if (!state.MainWindow) return false;
  if (state.MenuBar != nullptr) gtk_widget_destroy(state.MenuBar);
  state.MenuBar = gtk_menu_bar_new();
  gtk_box_pack_start(GTK_BOX(state.Column), state.MenuBar, FALSE, FALSE, 0);
  gtk_widget_show(state.MenuBar);
  state.CurrentMenu = nullptr;
  return true;
}

void AddMenuTitle(const Text& title) {
  UiState& state = Ui();
  if (state.MenuBar == nullptr) return;
  GtkWidget* titleItem = gtk_menu_item_new_with_label(DisplayText(title).c_str());
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(titleItem), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(state.MenuBar), titleItem);
  gtk_widget_show_all(titleItem);
  state.CurrentMenu = menu;
}

void AddMenuItem(int64_t identifier, const Text& text) {
  UiState& state = Ui();
  if (state.CurrentMenu == nullptr) return;
  GtkWidget* item = gtk_menu_item_new_with_label(DisplayText(text).c_str());
  g_signal_connect(item, "activate", G_CALLBACK(gtk::OnMenuItem),
                   reinterpret_cast<gpointer>(static_cast<intptr_t>(identifier)));
  gtk_menu_shell_append(GTK_MENU_SHELL(state.CurrentMenu), item);
  gtk_widget_show(item);
}

bool CreateButton(int number, Rect rect, const Text& text) {
  GtkWidget* button = gtk_button_new_with_label(DisplayText(text).c_str());
  gtk::FitLabel(gtk_bin_get_child(GTK_BIN(button)));
  if (!gtk::MakeControl(number, button, rect, [&](uint64_t creation) {
        gtk::ConnectControl(button, "clicked", gtk::OnClicked, number, creation);
        g_signal_connect(button, "key-press-event", G_CALLBACK(gtk::OnButtonKey), nullptr);
      })) {
    return false;
  }
  gtk::FitFixedText(Ui().Font, button, gtk::OnScreen(rect), DisplayText(text));
  return true;
}

bool CreateLabel(int number, Rect rect, const Text& text) {
  // A plain label: no markup and no mnemonic, as SS_NOPREFIX; text at the top left.
  GtkWidget* label = gtk_label_new(DisplayText(text).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0F);
  gtk::FitLabel(label);
  if (!gtk::MakeControl(number, label, rect, [](uint64_t) {})) return false;
  gtk::FitFixedText(Ui().Font, label, gtk::OnScreen(rect), DisplayText(text));
  return true;
}

bool CreatePathField(int number, Rect rect, const Text& text, uint32_t flags) {
  GtkWidget* field = gtk::NewAccessibleEntry();
  gtk_entry_set_text(GTK_ENTRY(field), DisplayText(text).c_str());
  // One character keeps the entry from asking for a width of its own.
  gtk_entry_set_width_chars(GTK_ENTRY(field), 1);
  // Not editable still lets the text be selected and copied, like ES_READONLY.
  gtk_editable_set_editable(GTK_EDITABLE(field), (flags & kReadOnlyFlag) == 0);
  if ((flags & kReadOnlyFlag) != 0) {
    gtk_style_context_add_class(gtk_widget_get_style_context(field), GTK_STYLE_CLASS_READ_ONLY);
  }
  if (!gtk::MakeControl(number, field, rect, [&](uint64_t creation) {
        gtk::ConnectControl(field, "focus-in-event", gtk::OnFocusIn, number, creation);
      })) {
    return false;
  }
  gtk::FitFieldHeight(Ui().Font, field, gtk::OnScreen(rect));
  return true;
}

bool CreateList(int number, Rect rect) {
  GtkListStore* items = gtk_list_store_new(1, G_TYPE_STRING);
  GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(items));
  g_object_unref(items);  // the view holds it
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
  // Typing into the list would open a search popup that grabs the keyboard and the window's
  // close requests; a list box has no such thing.
  gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view), FALSE);
  gtk_tree_view_append_column(GTK_TREE_VIEW(view),
                              gtk_tree_view_column_new_with_attributes(
                                  "", gtk_cell_renderer_text_new(), "text", 0, nullptr));
  // A tree view alone wants at least 8 x 23 pixels; in a scrolled window that shows no bars the
  // rectangle decides.
  const bool unseen = rect.Width <= 0 || rect.Height <= 0;
  GtkWidget* list = unseen ? gtk::NewUnseenList() : gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(list), GTK_POLICY_EXTERNAL,
                                 GTK_POLICY_EXTERNAL);
  gtk_container_add(GTK_CONTAINER(list), view);
  if (unseen) {
    // GTK gives every widget at least 1 x 1 pixel: a list of no size has no frame and is made
    // invisible instead. Nobody can see it or click it, so it takes no focus either: a Tab stop
    // that shows nothing leaves a keyboard user lost, and a screen reader would announce an
    // empty table there. The Windows backend gives the zero-sized list box no Tab stop.
    gtk_widget_set_opacity(list, 0.0);
    gtk_widget_set_can_focus(list, FALSE);  // a scrolled window takes the focus itself too
    gtk_widget_set_can_focus(view, FALSE);
  } else {
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(list), GTK_SHADOW_IN);
  }
  return gtk::MakeControl(number, list, rect, [&](uint64_t creation) {
    gtk::ConnectControl(view, "focus-in-event", gtk::OnFocusIn, number, creation);
    gtk::ConnectControl(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), "changed",
                        gtk::OnSelectionChanged, number, creation);
  });
}

void AppendListItem(int number, int64_t position, const Text& text) {
  GtkWidget* control = static_cast<GtkWidget*>(gtk::SlotOf(number).Widget.Get());
  if (control == nullptr || !GTK_IS_SCROLLED_WINDOW(control)) return;
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(gtk::FocusTarget(control)));
  // Like LB_INSERTSTRING: -1 appends, a position past the end adds nothing.
  const gint count = gtk_tree_model_iter_n_children(model, nullptr);
  if (position < -1 || position > count) return;
  gtk_list_store_insert_with_values(GTK_LIST_STORE(model), nullptr, static_cast<gint>(position), 0,
                                    DisplayText(text).c_str(), -1);
}

void FocusControl(int number) {
  GtkWidget* control = static_cast<GtkWidget*>(gtk::SlotOf(number).Widget.Get());
  if (control != nullptr) gtk_widget_grab_focus(gtk::FocusTarget(control));
}

int64_t WaitForEvent() {
  UiState& state = Ui();
  gtk::CommandEnds();
  for (;;) {
    while (!state.Events.empty()) {
      const gtk::QueuedEvent event = state.Events.front();
      state.Events.pop_front();
      if (!gtk::IsCurrent(event)) continue;
      state.LastSource = event.Source;
      gtk::CommandStarts();
      return event.Kind;
    }
    if (!state.MainWindow) {
      // Without a window nothing can raise an event, so the program should end.
      state.LastSource = 0;
      return kCloseEvent;
    }
    gtk_main_iteration_do(TRUE);
  }
}

int64_t EventSource() { return Ui().LastSource; }

}  // namespace platform
