// Small owners of GTK objects, so that every exit path releases them.
#pragma once

#include <gtk/gtk.h>

#include <utility>

namespace platform::gtk {

// Holds one reference to a GObject (a CSS provider, a widget) and drops it when done. Widgets
// are also destroyed: a top-level window is kept alive by GTK itself until then, and a child is
// taken out of its container.
template <bool kDestroyWidget>
class ObjectRef {
 public:
  ObjectRef() = default;
  // Takes a reference of its own; a floating reference is sunk, so the guard then owns it.
  explicit ObjectRef(gpointer object) { Reset(object); }
  ~ObjectRef() { Reset(); }
  ObjectRef(ObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ObjectRef& operator=(ObjectRef&& other) noexcept {
    if (this != &other) {
      Reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ObjectRef(const ObjectRef&) = delete;
  ObjectRef& operator=(const ObjectRef&) = delete;

  gpointer Get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void Reset(gpointer object = nullptr) {
    if (object != nullptr) g_object_ref_sink(object);
    gpointer old = std::exchange(object_, object);
    if (old == nullptr) return;
    if constexpr (kDestroyWidget) gtk_widget_destroy(GTK_WIDGET(old));
    g_object_unref(old);
  }

 private:
  gpointer object_ = nullptr;
};

using ObjectGuard = ObjectRef<false>;
using WidgetGuard = ObjectRef<true>;

// A string GLib allocated for the caller, freed with g_free.
class GStringGuard {
 public:
  explicit GStringGuard(gchar* text) : text_(text) {}
  ~GStringGuard() { g_free(text_); }
  GStringGuard(const GStringGuard&) = delete;
  GStringGuard& operator=(const GStringGuard&) = delete;
  const gchar* Get() const { return text_; }

 private:
  gchar* text_;
};

}  // namespace platform::gtk
