// The real GTK window layer on a private virtual display: the main window, the menu bar and the
// eight controls as the program builds them, placement with and without a window manager,
// re-creation under a number, the keyboard, and the events WaitForEvent gives.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/state.h"
#include "gtk/gtk_support.h"
#include "platform/gtk/ui_state.h"
#include "platform/platform.h"
#include "support/event_order.h"

namespace {

using gtk_test::ChildrenOf;
using gtk_test::ControlEventsUntilClose;
using gtk_test::ExpectClientArea;
using gtk_test::FrameOf;
using gtk_test::HoldKey;
using gtk_test::PressKey;
using gtk_test::PumpUntil;
using gtk_test::Settle;
using gtk_test::Utf8;
using platform::gtk::ClientAreaWidget;
using platform::gtk::ControlWidget;
using platform::gtk::MainWindowWidget;
using platform::gtk::MenuBarWidget;

// The widget that has the keyboard focus for a control (the list's tree view for the list).
GtkWidget* Focusable(int number) {
  GtkWidget* control = ControlWidget(number);
  if (control != nullptr && GTK_IS_SCROLLED_WINDOW(control)) {
    return gtk_bin_get_child(GTK_BIN(control));
  }
  return control;
}

// Where a control lies in the client area (a GtkFixed has no window of its own, so allocations
// count from the top-level window).
GdkRectangle PlaceOf(GtkWidget* control) {
  GdkRectangle place{};
  gtk_widget_get_allocation(control, &place);
  gtk_widget_translate_coordinates(control, ClientAreaWidget(), 0, 0, &place.x, &place.y);
  return place;
}

// The program's own start-up and construction; shut-down without ending the process.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartUp();
    ASSERT_TRUE(app::BuildMainWindow());
    window_ = MainWindowWidget();
    ASSERT_NE(window_, nullptr);
    // The window is shown at once; mapping and the keyboard arrive from the X server.
    ASSERT_TRUE(PumpUntil([&] {
      return gtk_widget_get_mapped(window_) && gtk_window_has_toplevel_focus(GTK_WINDOW(window_));
    }));
    Settle();
  }
  void TearDown() override { platform::PlatformShutdown(); }

  GtkWidget* window_ = nullptr;
};

TEST_F(MainWindowTest, PlaceSizeTitleWithoutWindowManager) {
  // No window manager: no frame, so the window itself is the outer rectangle.
  const GdkRectangle frame = FrameOf(window_);
  EXPECT_EQ(frame.x, app::State.WindowX);
  EXPECT_EQ(frame.y, app::State.WindowY);
  EXPECT_EQ(app::State.WindowX, (app::State.DisplayWidth - 500) / 2);
  EXPECT_EQ(app::State.WindowY, (app::State.DisplayHeight - 300) / 2);
  ExpectClientArea(window_);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window_)), "Orvanta");
  EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(window_)));
  EXPECT_TRUE(gtk_widget_get_visible(window_));
  EXPECT_TRUE(gtk_window_is_active(GTK_WINDOW(window_)));
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(window_)), nullptr);
}

TEST_F(MainWindowTest, MenuBarHoldsFileAndHelpAndItemsGiveTheirIdentifiers) {
  const struct {
    std::string Title;
    std::vector<std::pair<int64_t, std::string>> Items;
  } menus[] = {{"File", {{0, "New"}, {2, "Load"}, {4, "Quit"}}},
               {"Help", {{1, "Help"}, {3, "About"}}}};
  const std::vector<GtkWidget*> titles = ChildrenOf(MenuBarWidget());
  ASSERT_EQ(titles.size(), 2u);
  for (size_t m = 0; m < titles.size(); ++m) {
    SCOPED_TRACE(menus[m].Title);
    EXPECT_EQ(gtk_menu_item_get_label(GTK_MENU_ITEM(titles[m])), menus[m].Title);
    GtkWidget* popup = gtk_menu_item_get_submenu(GTK_MENU_ITEM(titles[m]));
    ASSERT_NE(popup, nullptr);
    const std::vector<GtkWidget*> items = ChildrenOf(popup);
    ASSERT_EQ(items.size(), menus[m].Items.size());
    for (size_t k = 0; k < items.size(); ++k) {
      EXPECT_EQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[k])), menus[m].Items[k].second);
      EXPECT_FALSE(gtk_menu_item_get_use_underline(GTK_MENU_ITEM(items[k])));
      gtk_menu_item_activate(GTK_MENU_ITEM(items[k]));
      EXPECT_EQ(platform::WaitForEvent(), platform::kMenuEvent);
      EXPECT_EQ(platform::EventSource(), menus[m].Items[k].first);
    }
  }
}

enum class Kind { Button, Label, Field, List };

TEST_F(MainWindowTest, EachControlAsTheLayoutSays) {
  const Kind kinds[] = {Kind::Button, Kind::Button, Kind::Button, Kind::Label,
                        Kind::Label,  Kind::Field,  Kind::Field,  Kind::List};
  for (int number = 0; number < 8; ++number) {
    SCOPED_TRACE("control " + std::to_string(number));
    GtkWidget* control = ControlWidget(number);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(gtk_widget_get_parent(control), ClientAreaWidget());
    EXPECT_TRUE(gtk_widget_get_visible(control));
    const app::LayoutRow& row = app::State.LayoutTable[static_cast<size_t>(number)];
    const std::string text = platform::gtk::DisplayText(row.Text);
    const GdkRectangle place = PlaceOf(control);
    EXPECT_EQ(place.x, row.X);
    EXPECT_EQ(place.y, row.Y);
    switch (kinds[number]) {
      case Kind::Button:
        ASSERT_TRUE(GTK_IS_BUTTON(control));
        EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(control)), text);
        EXPECT_TRUE(gtk_widget_get_can_focus(control));
        break;
      case Kind::Label:
        ASSERT_TRUE(GTK_IS_LABEL(control));
        EXPECT_EQ(gtk_label_get_text(GTK_LABEL(control)), text);
        EXPECT_FALSE(gtk_label_get_use_markup(GTK_LABEL(control)));
        EXPECT_FALSE(gtk_label_get_use_underline(GTK_LABEL(control)));
        EXPECT_FALSE(gtk_widget_get_can_focus(control));
        break;
      case Kind::Field: {
        ASSERT_TRUE(GTK_IS_ENTRY(control));
        EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(control)), text);
        EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(control)));
        EXPECT_TRUE(gtk_widget_get_can_focus(control));
        // Selectable and copyable although not editable.
        gtk_editable_select_region(GTK_EDITABLE(control), 0, 3);
        gint start = 0, end = 0;
        EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(control), &start, &end));
        EXPECT_EQ(end - start, 3);
        // Drawn as read-only: the theme's window background, not the editable white.
        GtkStyleContext* style = gtk_widget_get_style_context(control);
        GdkRGBA windowColour{};
        ASSERT_TRUE(gtk_style_context_lookup_color(style, "theme_bg_color", &windowColour));
        GdkRGBA* background = nullptr;
        gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color",
                              &background, nullptr);
        ASSERT_NE(background, nullptr);
        EXPECT_TRUE(gdk_rgba_equal(background, &windowColour)) << gdk_rgba_to_string(background);
        gdk_rgba_free(background);
        break;
      }
      case Kind::List: {
        ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(control));
        GtkWidget* view = gtk_bin_get_child(GTK_BIN(control));
        ASSERT_TRUE(GTK_IS_TREE_VIEW(view));
        EXPECT_FALSE(gtk_widget_get_can_focus(view));  // of no size: nothing to see in focus
        // One item, and it is empty.
        GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
        ASSERT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 1);
        GtkTreeIter item{};
        ASSERT_TRUE(gtk_tree_model_get_iter_first(model, &item));
        gchar* itemText = nullptr;
        gtk_tree_model_get(model, &item, 0, &itemText, -1);
        EXPECT_STREQ(itemText, "");
        g_free(itemText);
        break;
      }
    }
    if (kinds[number] == Kind::List) {
      // GTK allocates at least 1 x 1; the list of no size is made invisible instead.
      EXPECT_LE(place.width, 1);
      EXPECT_LE(place.height, 1);
      EXPECT_EQ(gtk_widget_get_opacity(control), 0.0);
    } else {
      EXPECT_EQ(place.width, row.Width);
      EXPECT_EQ(place.height, row.Height);
    }
  }
}

TEST_F(MainWindowTest, TextThatIsNotUtf8IsShownWithReplacementCharacters) {
  // A file name byte that is not UTF-8 reaches the program as a lone surrogate.
  const platform::Text name = u"/photos/caf\xDCE9/";
  ASSERT_TRUE(platform::CreatePathField(5, {120, 25, 350, 19}, name, platform::kReadOnlyFlag));
  EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(ControlWidget(5))), Utf8(u"/photos/caf\uFFFD/"));
  ASSERT_TRUE(platform::CreateLabel(3, {120, 7, 280, 19}, u"\xDCFF\xDC80"));
  EXPECT_EQ(gtk_label_get_text(GTK_LABEL(ControlWidget(3))), Utf8(u"\uFFFD\uFFFD"));
  // Text that is valid stays as it is, a surrogate pair included.
  ASSERT_TRUE(platform::CreateButton(0, {10, 200, 100, 19}, u"\u00e9t\u00e9 \U0001F600"));
  EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(ControlWidget(0))), Utf8(u"\u00e9t\u00e9 \U0001F600"));
}

TEST_F(MainWindowTest, ImagesFolderButtonHasTheFocus) {
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window_)), ControlWidget(app::ImagesFolderButton));
  EXPECT_TRUE(gtk_widget_has_focus(ControlWidget(app::ImagesFolderButton)));
}

TEST_F(MainWindowTest, RecreatedFieldReplacesTheOldAndItsPendingEventsAreDropped) {
  GtkWidget* old = ControlWidget(5);
  g_object_ref(old);  // to look at it after it is gone
  // An event of the old field is waiting when the field is re-created.
  platform::FocusControl(5);
  Settle();
  ASSERT_TRUE(platform::CreatePathField(5, {120, 25, 350, 19}, u"/media/Photos/", 0x800));
  GtkWidget* fresh = ControlWidget(5);
  EXPECT_NE(fresh, old);
  EXPECT_EQ(gtk_widget_get_parent(old), nullptr);
  EXPECT_TRUE(gtk_widget_in_destruction(old) || !gtk_widget_get_realized(old));
  g_object_unref(old);
  EXPECT_EQ(gtk_widget_get_parent(fresh), ClientAreaWidget());
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(fresh)), "/media/Photos/");
  ASSERT_TRUE(PumpUntil([&] { return PlaceOf(fresh).width == 350; }));
  const GdkRectangle place = PlaceOf(fresh);
  EXPECT_EQ(place.x, 120);
  EXPECT_EQ(place.y, 25);
  EXPECT_EQ(place.width, 350);
  EXPECT_EQ(place.height, 19);
  // An event of the new one after that is delivered.
  platform::FocusControl(5);
  EXPECT_EQ(ControlEventsUntilClose(window_), std::vector<int64_t>{5});
}

TEST_F(MainWindowTest, RecreatedButtonGivesOnlyTheNewButtonsClicks) {
  GtkWidget* old = ControlWidget(0);
  gtk_button_clicked(GTK_BUTTON(old));  // queued, then stale
  ASSERT_TRUE(platform::CreateButton(0, {10, 200, 100, 19}, u"Go !"));
  gtk_button_clicked(GTK_BUTTON(ControlWidget(0)));
  EXPECT_EQ(platform::WaitForEvent(), platform::kControlEvent);
  EXPECT_EQ(platform::EventSource(), 0);
  EXPECT_EQ(ControlEventsUntilClose(window_), std::vector<int64_t>{});
}

TEST_F(MainWindowTest, CloseRequestGivesCloseEventAndTheWindowStays) {
  gtk_window_close(GTK_WINDOW(window_));
  EXPECT_EQ(platform::WaitForEvent(), platform::kCloseEvent);
  EXPECT_EQ(platform::EventSource(), 0);
  Settle();
  EXPECT_EQ(MainWindowWidget(), window_);
  EXPECT_TRUE(gtk_widget_get_visible(window_));
  EXPECT_TRUE(gtk_widget_get_mapped(window_));
}

TEST_F(MainWindowTest, MenuAndButtonCommandsBecomeEventsInOrder) {
  const std::vector<GtkWidget*> help =
      ChildrenOf(gtk_menu_item_get_submenu(GTK_MENU_ITEM(ChildrenOf(MenuBarWidget())[1])));
  const std::vector<GtkWidget*> file =
      ChildrenOf(gtk_menu_item_get_submenu(GTK_MENU_ITEM(ChildrenOf(MenuBarWidget())[0])));
  gtk_menu_item_activate(GTK_MENU_ITEM(help[1]));  // About, 3
  gtk_button_clicked(GTK_BUTTON(ControlWidget(0)));
  gtk_menu_item_activate(GTK_MENU_ITEM(file[2]));  // Quit, 4
  test_support::ExpectNextEvents(
      {{platform::kMenuEvent, 3}, {platform::kControlEvent, 0}, {platform::kMenuEvent, 4}});
}

TEST_F(MainWindowTest, SpaceAndEnterClickTheFocusedButton) {
  for (const guint key : {GDK_KEY_space, GDK_KEY_Return, GDK_KEY_KP_Enter}) {
    SCOPED_TRACE(gdk_keyval_name(key));
    PressKey(window_, key);
    EXPECT_EQ(ControlEventsUntilClose(window_), std::vector<int64_t>{app::ImagesFolderButton});
  }
}

// Held down past the X server's repeat delay (660 ms, then 25 a second), Space and Enter press
// the focused button once: the repeats are the same press.
TEST_F(MainWindowTest, AKeyHeldOnAButtonPressesItOnce) {
  for (const guint key : {GDK_KEY_space, GDK_KEY_Return}) {
    SCOPED_TRACE(gdk_keyval_name(key));
    HoldKey(window_, key, 1500);
    EXPECT_EQ(ControlEventsUntilClose(window_), std::vector<int64_t>{app::ImagesFolderButton});
  }
}

// Enter on a path field or the list runs no button (no default button), Escape runs nothing
// anywhere, and typing does not change a read-only field.
TEST_F(MainWindowTest, EnterOnFieldsAndListAndEscapeAnywhereRunNoButton) {
  for (const int number : {5, 6, 7, 1}) {
    platform::FocusControl(number);
    Settle();
    for (const guint key : {GDK_KEY_Return, GDK_KEY_Escape, GDK_KEY_x}) {
      if (number == 1 && key == GDK_KEY_Return) continue;  // a button's own Enter
      SCOPED_TRACE("control " + std::to_string(number) + " key " + gdk_keyval_name(key));
      PressKey(window_, key);
      for (const int64_t source : ControlEventsUntilClose(window_)) {
        EXPECT_GE(source, 5) << "ran button " << source;
      }
    }
  }
  const platform::Text start = app::State.LayoutTable[5].Text;
  EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(ControlWidget(5))), platform::gtk::DisplayText(start));
  EXPECT_EQ(MainWindowWidget(), window_);
}

// The list of no size is no stop: it would take the focus and show it nowhere.
TEST_F(MainWindowTest, TabAndShiftTabFollowCreationOrderSkipLabelsAndTheListAndWrap) {
  for (const int expected : {2, 5, 6, 0, 1, 2}) {
    PressKey(window_, GDK_KEY_Tab);
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window_)), Focusable(expected))
        << "Tab towards " << expected;
  }
  for (const int expected : {1, 0, 6, 5, 2, 1}) {
    PressKey(window_, GDK_KEY_Tab, true);
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window_)), Focusable(expected))
        << "Shift+Tab towards " << expected;
  }
}

// The objects `widget`'s accessible object points to by one kind of relation.
std::vector<AtkObject*> Related(GtkWidget* widget, AtkRelationType type) {
  std::vector<AtkObject*> targets;
  AtkRelationSet* relations = atk_object_ref_relation_set(gtk_widget_get_accessible(widget));
  if (relations == nullptr) return targets;
  if (AtkRelation* relation = atk_relation_set_get_relation_by_type(relations, type)) {
    GPtrArray* found = atk_relation_get_target(relation);
    for (guint i = 0; found != nullptr && i < found->len; ++i) {
      targets.push_back(static_cast<AtkObject*>(found->pdata[i]));
    }
  }
  g_object_unref(relations);
  return targets;
}

// A folder chosen makes its path field again (the program re-creates it even when the path
// did not change): the Tab order and the ties between each field and its label, which a screen
// reader has already read, stay as they were.
TEST_F(MainWindowTest, FieldsMadeAgainKeepTheirPlaceInTheTabOrderAndTheirLabels) {
  const auto expectAsAtStart = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const auto& [label, field] : {std::pair{3, 5}, std::pair{4, 6}}) {
      AtkObject* fieldObject = gtk_widget_get_accessible(ControlWidget(field));
      AtkObject* labelObject = gtk_widget_get_accessible(ControlWidget(label));
      EXPECT_EQ(Related(ControlWidget(label), ATK_RELATION_LABEL_FOR),
                std::vector<AtkObject*>{fieldObject})
          << "label " << label << " is the label for field " << field;
      EXPECT_EQ(Related(ControlWidget(field), ATK_RELATION_LABELLED_BY),
                std::vector<AtkObject*>{labelObject})
          << "field " << field << " is labelled by " << label;
    }
    platform::FocusControl(1);
    for (const int expected : {2, 5, 6, 0, 1}) {
      PressKey(window_, GDK_KEY_Tab);
      EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window_)), Focusable(expected))
          << "Tab towards " << expected;
    }
  };
  expectAsAtStart("at start");
  const auto row = [](int number) {
    const app::LayoutRow& r = app::State.LayoutTable[static_cast<size_t>(number)];
    return platform::Rect{r.X, r.Y, r.Width, r.Height};
  };
  ASSERT_TRUE(platform::CreatePathField(5, row(5), u"/media/", platform::kReadOnlyFlag));
  expectAsAtStart("after the images folder was chosen");
  ASSERT_TRUE(platform::CreatePathField(6, row(6), u"/media/out/", platform::kReadOnlyFlag));
  ASSERT_TRUE(platform::CreatePathField(5, row(5), u"/media/", platform::kReadOnlyFlag));
  expectAsAtStart("after both folders were chosen, the images folder twice");
}

// Every object of the accessible tree below `object`, as a screen reader walks it.
void Walk(AtkObject* object, std::vector<AtkObject*>& found) {
  for (gint i = 0; i < atk_object_get_n_accessible_children(object); ++i) {
    AtkObject* child = atk_object_ref_accessible_child(object, i);
    if (child == nullptr) continue;
    found.push_back(child);
    Walk(child, found);
    g_object_unref(child);  // GTK keeps its widgets' accessible objects
  }
}

// The list of no size is nowhere a user could meet it: not in the focus, and not offered to a
// screen reader, which would announce "table with 1 row 1 column" where nothing is drawn.
TEST_F(MainWindowTest, TheListOfNoSizeNeverHasTheFocusAndIsNotOfferedAsATable) {
  GtkWidget* view = Focusable(7);
  for (int i = 0; i < 7; ++i) {
    PressKey(window_, GDK_KEY_Tab, i % 2 == 1 && i > 4);
    EXPECT_NE(gtk_window_get_focus(GTK_WINDOW(window_)), view) << "after Tab " << i;
  }
  AtkObject* list = gtk_widget_get_accessible(ControlWidget(7));
  EXPECT_EQ(atk_object_get_n_accessible_children(list), 0);
  AtkStateSet* states = atk_object_ref_state_set(list);
  for (const AtkStateType state : {ATK_STATE_VISIBLE, ATK_STATE_SHOWING, ATK_STATE_FOCUSABLE}) {
    EXPECT_FALSE(atk_state_set_contains_state(states, state)) << atk_state_type_get_name(state);
  }
  g_object_unref(states);
  std::vector<AtkObject*> everything;
  Walk(gtk_widget_get_accessible(window_), everything);
  EXPECT_GT(everything.size(), 8u);
  for (AtkObject* object : everything) {
    const AtkRole kind = atk_object_get_role(object);
    EXPECT_TRUE(kind != ATK_ROLE_TABLE && kind != ATK_ROLE_TREE_TABLE && kind != ATK_ROLE_LIST &&
                kind != ATK_ROLE_TABLE_CELL && !ATK_IS_TABLE(object))
        << "a " << atk_role_get_name(kind) << " in the main window";
  }
}

TEST_F(MainWindowTest, FocusComesBackAfterDeactivation) {
  platform::FocusControl(6);
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show_all(other);
  gtk_window_present(GTK_WINDOW(other));
  EXPECT_TRUE(PumpUntil([&] { return !gtk_window_has_toplevel_focus(GTK_WINDOW(window_)); }));
  gtk_window_present(GTK_WINDOW(window_));
  EXPECT_TRUE(PumpUntil([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(window_)); }));
  EXPECT_TRUE(gtk_widget_has_focus(ControlWidget(6)));
  gtk_widget_destroy(other);
}

// The primary monitor is number 0 and is the 1920 x 1080 screen of the virtual display, in
// logical pixels; indexes past either end have no size.
TEST(GtkDisplays, PrimaryIsTheScreenAndOutsideIndexesAreEmpty) {
  platform::PlatformStartup();
  const int64_t count = platform::CountDisplays();
  ASSERT_GE(count, 1);
  const platform::DisplaySize primary = platform::GetDisplaySize(0);
  const int scale =
      gdk_monitor_get_scale_factor(gdk_display_get_monitor(gdk_display_get_default(), 0));
  EXPECT_EQ(primary.Width, 1920 / scale);
  EXPECT_EQ(primary.Height, 1080 / scale);
  for (const int64_t outside : {int64_t{-1}, count, count + 5}) {
    const platform::DisplaySize none = platform::GetDisplaySize(outside);
    EXPECT_EQ(none.Width, 0) << "index " << outside;
    EXPECT_EQ(none.Height, 0) << "index " << outside;
  }
  platform::PlatformShutdown();
}

// A primary monitor that is not at the corner of the X screen (a laptop whose external screen,
// on the right, is primary): the window is placed by the rule inside that monitor's own
// rectangle. Xvfb has one output, and GDK counts only monitors that show an output, so the
// primary monitor takes it over and the top-left quarter of the screen is left without one.
TEST(GtkPlacement, TheWindowIsCentredOnThePrimaryMonitorWhereverItLies) {
  gtk_test::RandrMonitors monitors;
  ASSERT_TRUE(monitors.Add("EXTERNAL", {960, 540, 960, 540}, true, true));
  app::StartUp();
  EXPECT_EQ(app::State.DisplayWidth, 960);
  EXPECT_EQ(app::State.DisplayHeight, 540);
  ASSERT_TRUE(app::BuildMainWindow());
  GtkWidget* window = MainWindowWidget();
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(window); }));
  Settle();
  const GdkRectangle frame = FrameOf(window);
  EXPECT_EQ(frame.x, 960 + (960 - 500) / 2);
  EXPECT_EQ(frame.y, 540 + (540 - 300) / 2);
  platform::PlatformShutdown();
}

TEST(GtkWindowLayer, NoEventCanComeWithoutAWindow) {
  platform::PlatformStartup();
  EXPECT_EQ(platform::WaitForEvent(), platform::kCloseEvent);
  EXPECT_FALSE(platform::CreateButton(0, {0, 0, 10, 10}, u"x"));
  EXPECT_FALSE(platform::CreateMenuBar(0, 0));
  platform::PlatformShutdown();
}

}  // namespace
