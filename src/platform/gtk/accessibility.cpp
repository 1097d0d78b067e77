// Names, relations and states for assistive technology (ATK, which GTK 3 puts on the AT-SPI
// bus). GTK gives an entry no name of its own and reports a non-editable entry as neither
// editable nor read-only, so a screen reader would say "text" and the path; and nothing in GTK
// marks a window busy, nor makes a screen reader say so. The win32 backend does the same for Active
// Accessibility.
#include "platform/gtk/accessibility.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <vector>

#include "platform/field_labels.h"

namespace platform::gtk {

namespace {

// Marks the main window's accessible object as busy while set (any non-null value).
constexpr char kBusyKey[] = "orvanta-busy";

// The name the main window's accessible object gives while it is busy (owned by the object).
constexpr char kBusyNameKey[] = "orvanta-busy-name";

// --- An entry whose accessible object adds the read-only state.

struct ReadOnlyEntryAccessible {
  GtkEntryAccessible Parent;
};
struct ReadOnlyEntryAccessibleClass {
  GtkEntryAccessibleClass ParentClass;
};

G_DEFINE_TYPE(ReadOnlyEntryAccessible, read_only_entry_accessible, GTK_TYPE_ENTRY_ACCESSIBLE)

// ATK_STATE_READ_ONLY is the state for a control that shows a value the user cannot change but
// can still read, focus and copy: what ES_READONLY is on Windows.
// https://docs.gtk.org/atk/enum.StateType.html
AtkStateSet* RefReadOnlyEntryStates(AtkObject* accessible) {
  AtkStateSet* states =
      ATK_OBJECT_CLASS(read_only_entry_accessible_parent_class)->ref_state_set(accessible);
  GtkWidget* entry = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  if (entry != nullptr && GTK_IS_EDITABLE(entry) &&
      !gtk_editable_get_editable(GTK_EDITABLE(entry))) {
    atk_state_set_add_state(states, ATK_STATE_READ_ONLY);
  }
  return states;
}

void read_only_entry_accessible_class_init(ReadOnlyEntryAccessibleClass* type) {
  ATK_OBJECT_CLASS(type)->ref_state_set = RefReadOnlyEntryStates;
}

void read_only_entry_accessible_init(ReadOnlyEntryAccessible*) {}

struct DescribedEntry {
  GtkEntry Parent;
};
struct DescribedEntryClass {
  GtkEntryClass ParentClass;
};

G_DEFINE_TYPE(DescribedEntry, described_entry, GTK_TYPE_ENTRY)

void described_entry_class_init(DescribedEntryClass* type) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(type),
                                       read_only_entry_accessible_get_type());
}

void described_entry_init(DescribedEntry*) {}

// --- A window whose accessible object adds the busy state.

struct BusyWindowAccessible {
  GtkWindowAccessible Parent;
};
struct BusyWindowAccessibleClass {
  GtkWindowAccessibleClass ParentClass;
};

G_DEFINE_TYPE(BusyWindowAccessible, busy_window_accessible, GTK_TYPE_WINDOW_ACCESSIBLE)

AtkStateSet* RefBusyWindowStates(AtkObject* accessible) {
  AtkStateSet* states =
      ATK_OBJECT_CLASS(busy_window_accessible_parent_class)->ref_state_set(accessible);
  if (g_object_get_data(G_OBJECT(accessible), kBusyKey) != nullptr) {
    atk_state_set_add_state(states, ATK_STATE_BUSY);
  }
  return states;
}

// While busy the window is named by its title and the state's own name, "busy" (ATK's name
// for ATK_STATE_BUSY): Orca 43 says nothing when a frame becomes busy, but speaks the new name
// of the active window when it changes. So the user hears "Orvanta busy" when a command has
// worked for a moment, and "Orvanta", the name back, when it is done; screen readers that do
// speak the busy state (as on Windows, where the win32 backend sets STATE_SYSTEM_BUSY) still
// have it. The title on the screen stays as it is.
// https://docs.gtk.org/atk/func.state_type_get_name.html
const gchar* BusyWindowName(AtkObject* accessible) {
  const gchar* name = ATK_OBJECT_CLASS(busy_window_accessible_parent_class)->get_name(accessible);
  if (g_object_get_data(G_OBJECT(accessible), kBusyKey) == nullptr) return name;
  gchar* busy =
      g_strjoin(" ", name != nullptr ? name : "", atk_state_type_get_name(ATK_STATE_BUSY), nullptr);
  g_object_set_data_full(G_OBJECT(accessible), kBusyNameKey, busy, g_free);
  return busy;
}

void busy_window_accessible_class_init(BusyWindowAccessibleClass* type) {
  ATK_OBJECT_CLASS(type)->ref_state_set = RefBusyWindowStates;
  ATK_OBJECT_CLASS(type)->get_name = BusyWindowName;
}

void busy_window_accessible_init(BusyWindowAccessible*) {}

struct DescribedWindow {
  GtkWindow Parent;
};
struct DescribedWindowClass {
  GtkWindowClass ParentClass;
};

G_DEFINE_TYPE(DescribedWindow, described_window, GTK_TYPE_WINDOW)

void described_window_class_init(DescribedWindowClass* type) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(type), busy_window_accessible_get_type());
}

void described_window_init(DescribedWindow*) {}

// --- A list of no size, kept out of the accessible tree.

// GTK would offer the tree view inside as a table of one row and one column, showing and
// focusable, at a place where nothing is drawn. Its scrolled window reports no children and
// is neither visible nor showing, as the list is to the eye; clients skip it.
struct UnseenListAccessible {
  GtkScrolledWindowAccessible Parent;
};
struct UnseenListAccessibleClass {
  GtkScrolledWindowAccessibleClass ParentClass;
};

G_DEFINE_TYPE(UnseenListAccessible, unseen_list_accessible, GTK_TYPE_SCROLLED_WINDOW_ACCESSIBLE)

gint UnseenListChildren(AtkObject*) { return 0; }

AtkObject* UnseenListChild(AtkObject*, gint) { return nullptr; }

AtkStateSet* RefUnseenListStates(AtkObject* accessible) {
  AtkStateSet* states =
      ATK_OBJECT_CLASS(unseen_list_accessible_parent_class)->ref_state_set(accessible);
  for (const AtkStateType state : {ATK_STATE_VISIBLE, ATK_STATE_SHOWING, ATK_STATE_FOCUSABLE}) {
    atk_state_set_remove_state(states, state);
  }
  return states;
}

void unseen_list_accessible_class_init(UnseenListAccessibleClass* type) {
  AtkObjectClass* object = ATK_OBJECT_CLASS(type);
  object->get_n_children = UnseenListChildren;
  object->ref_child = UnseenListChild;
  object->ref_state_set = RefUnseenListStates;
}

void unseen_list_accessible_init(UnseenListAccessible*) {}

struct UnseenList {
  GtkScrolledWindow Parent;
};
struct UnseenListClass {
  GtkScrolledWindowClass ParentClass;
};

G_DEFINE_TYPE(UnseenList, unseen_list, GTK_TYPE_SCROLLED_WINDOW)

void unseen_list_class_init(UnseenListClass* type) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(type), unseen_list_accessible_get_type());
}

void unseen_list_init(UnseenList*) {}

// Makes `relation` of `source` point at `target` alone. GTK fills a label's label-for and a
// field's labelled-by once, when first asked, and keeps them: after the other end is destroyed
// (a field made again when a folder is chosen) the relation stays, empty, and GTK adds no new
// one, so a screen reader would lose the label. The stale one is replaced here.
void RelateOnly(GtkWidget* source, AtkRelationType relation, GtkWidget* target) {
  AtkObject* from = gtk_widget_get_accessible(source);
  AtkObject* to = gtk_widget_get_accessible(target);
  AtkRelationSet* relations = atk_object_ref_relation_set(from);
  if (relations == nullptr) return;
  AtkRelation* current = atk_relation_set_get_relation_by_type(relations, relation);
  GPtrArray* targets = current != nullptr ? atk_relation_get_target(current) : nullptr;
  const bool right = targets != nullptr && targets->len == 1 && targets->pdata[0] == to;
  if (!right) {
    if (current != nullptr) atk_relation_set_remove(relations, current);
    atk_relation_set_add_relation_by_type(relations, relation, to);
  }
  g_object_unref(relations);
}

// A control's rectangle in the client area: its place in the GtkFixed and the size it asked for.
Rect PlaceOf(GtkWidget* fixed, GtkWidget* control) {
  gint x = 0;
  gint y = 0;
  gtk_container_child_get(GTK_CONTAINER(fixed), control, "x", &x, "y", &y, nullptr);
  gint width = 0;
  gint height = 0;
  gtk_widget_get_size_request(control, &width, &height);
  return {x, y, width, height};
}

}  // namespace

GtkWidget* NewAccessibleWindow() {
  return GTK_WIDGET(
      g_object_new(described_window_get_type(), "type", GTK_WINDOW_TOPLEVEL, nullptr));
}

GtkWidget* NewAccessibleEntry() {
  return GTK_WIDGET(g_object_new(described_entry_get_type(), nullptr));
}

GtkWidget* NewUnseenList() {
  return GTK_WIDGET(g_object_new(unseen_list_get_type(), "hadjustment", nullptr, "vadjustment",
                                 nullptr, nullptr));
}

void DescribeControls(UiState& state) {
  if (state.ClientArea == nullptr) return;
  std::vector<GtkWidget*> labels;
  std::vector<Rect> labelPlaces;
  for (const ControlSlot& slot : state.Controls) {
    auto* control = static_cast<GtkWidget*>(slot.Widget.Get());
    if (control != nullptr && GTK_IS_LABEL(control)) {
      labels.push_back(control);
      labelPlaces.push_back(PlaceOf(state.ClientArea, control));
    }
  }
  for (const ControlSlot& slot : state.Controls) {
    auto* field = static_cast<GtkWidget*>(slot.Widget.Get());
    if (field == nullptr || !GTK_IS_ENTRY(field)) continue;
    const int found = LabelAbove(PlaceOf(state.ClientArea, field), labelPlaces);
    if (found < 0) continue;
    GtkWidget* label = labels[static_cast<size_t>(found)];
    // The label's mnemonic widget gives both relations (GTK's label reports label-for, the field
    // labelled-by) and lets go of a field when it is destroyed; the label has no mnemonic key.
    // https://docs.gtk.org/gtk3/method.Label.set_mnemonic_widget.html
    if (gtk_label_get_mnemonic_widget(GTK_LABEL(label)) != field) {
      gtk_label_set_mnemonic_widget(GTK_LABEL(label), field);
    }
    RelateOnly(label, ATK_RELATION_LABEL_FOR, field);
    RelateOnly(field, ATK_RELATION_LABELLED_BY, label);
    // Screen readers take a field's name from the relation, other clients from the name only.
    atk_object_set_name(gtk_widget_get_accessible(field), gtk_label_get_text(GTK_LABEL(label)));
  }
}

void ReportBusy(bool busy) {
  GtkWidget* window = MainWindowWidget();
  if (window == nullptr || gtk_widget_in_destruction(window)) return;
  AtkObject* accessible = gtk_widget_get_accessible(window);
  if (accessible == nullptr) return;
  const bool was = g_object_get_data(G_OBJECT(accessible), kBusyKey) != nullptr;
  if (was == busy) return;
  g_object_set_data(G_OBJECT(accessible), kBusyKey, busy ? GINT_TO_POINTER(1) : nullptr);
  atk_object_notify_state_change(accessible, ATK_STATE_BUSY, busy);
  // ATK turns the notification into the accessible-name property change that clients hear.
  g_object_notify(G_OBJECT(accessible), "accessible-name");
}

}  // namespace platform::gtk
