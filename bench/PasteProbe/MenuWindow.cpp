// A GTK 3 window with a menu bar (File, Edit with Cut, Copy and Paste, View, Help) over a text
// entry, for the paste probe's benchmark. Its title names it.
#include <gtk/gtk.h>

// The loop over items has no count and stops at the null pointer, so an array without that last
// entry would be read past its end.
static void addMenu(GtkWidget* bar, const char* title, const char* const* items, GtkAccelGroup* accelerators) {
    GtkWidget* menu = gtk_menu_new();
    for (const char* const* item = items; *item; ++item) {
        GtkWidget* entry = gtk_menu_item_new_with_label(*item);
        // Just the item labelled exactly "Paste" gets a shortcut; of the four lists below, only
        // Edit has one, as its fifth entry.
        if (g_str_equal(*item, "Paste")) {
            // The key reaches the item through the accelerator group, which works only once
            // activate() has added it to the window; GTK_ACCEL_VISIBLE also draws the shortcut
            // beside the label.
            gtk_widget_add_accelerator(entry, "activate", accelerators, GDK_KEY_v, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    GtkWidget* top = gtk_menu_item_new_with_label(title);
    // The submenu hangs from its title item, and only that item goes into the bar.
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
}

static void activate(GtkApplication* application, gpointer) {
    // Tying the window to the application keeps g_application_run going until it closes.
    GtkWidget* window = gtk_application_window_new(application);
    gtk_window_set_title(GTK_WINDOW(window), "Velloq Menu Window");
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 160);
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window), accelerators);
    GtkWidget* bar = gtk_menu_bar_new();
    static const char* const file[] = {"New", "Open", "Save", "Save As", "Print", "Close", "Quit", nullptr};
    static const char* const edit[] = {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All", nullptr};
    static const char* const view[] = {"Zoom In", "Zoom Out", "Full Screen", nullptr};
    static const char* const help[] = {"Contents", "About", nullptr};
    addMenu(bar, "File", file, accelerators);
    addMenu(bar, "Edit", edit, accelerators);
    addMenu(bar, "View", view, accelerators);
    addMenu(bar, "Help", help, accelerators);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), "alpha velloq beta");
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    // GTK 3 widgets start hidden, so this shows the whole tree at once.
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(entry);
}

int main(int argc, char** argv) {
    // Non-unique makes each launch its own instance, instead of passing its activation to one
    // already running.
    GtkApplication* application = gtk_application_new("org.velloq.MenuWindow", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
    const int status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    return status;
}
