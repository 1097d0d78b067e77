// The start-up benchmark's yardstick: the least a GTK 3 program does to put one window on the
// screen. Same toolkit, same backend, same window size as orvanta; no menu, no controls.
// Built a second time with MINIMAL_WITH_TEXT: the same window showing one line of text, which
// splits what drawing text costs at all (fonts, shaping) from what orvanta itself adds.
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  // As orvanta does: GDK's X11 backend only, so both are measured on the same path.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) return 1;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Minimal");
  gtk_window_set_default_size(GTK_WINDOW(window), 500, 300);
#ifdef MINIMAL_WITH_TEXT
  gtk_container_add(GTK_CONTAINER(window), gtk_label_new("Images folder :"));
#endif
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
