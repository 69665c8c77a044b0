// A small GTK 3 window for the capture backends' tests: a text entry with a selection, no menu
// bar. Its application id names it.
#include <gtk/gtk.h>

static void activate(GtkApplication* application, gpointer data) {
    (void)data;
    GtkWidget* window = gtk_application_window_new(application);
    gtk_window_set_title(GTK_WINDOW(window), "Velloq GTK Fixture");
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 120);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), "gamma velloq delta");
    gtk_container_add(GTK_CONTAINER(window), entry);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(entry);
    gtk_editable_select_region(GTK_EDITABLE(entry), 6, 12); // "velloq"
}

int main(int argc, char** argv) {
    GtkApplication* application = gtk_application_new("org.velloq.GtkFixture", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
    const int status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    return status;
}
