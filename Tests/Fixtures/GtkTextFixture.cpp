// A small GTK 3 window for the capture backends' tests: a text entry with a selection, no menu
// bar. Its application id names it.
//
// With "--fields FILE" the window also holds a password entry, a read-only entry and a label,
// and FILE is kept up to date with the centre of each widget in root coordinates, one
// "name x y" line each, so a test can point at them.
//
// With "--embedded" the window holds a focused text view instead, which embeds an entry as a
// browser's document embeds its objects: the view's selection reads as one U+FFFC, and the
// entry, which selects "velloq", sent the last change of a text selection: the entry clears and
// makes its selection again every half second, as an accessibility client may start listening
// after the first time. (GTK's view leaves an embedded widget out of its accessible text, so the
// character a browser reports is written into the text.)
//
// With "--web-area" the window holds a focused button beside a page whose accessible role is a
// browser's document ("document web") and which holds an entry, the next in the focus chain: the
// browser's toolbar and its page.
//
// With "--sheet" the window holds two lists of one column, each with two of its three rows
// selected: a focused one inside a container whose accessible role is a spreadsheet's document
// (its table, as a spreadsheet's grid with a range of cells selected), and a plain one after it
// in the focus chain (a file list with rows selected).
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static const char* fieldsFile = nullptr;
static bool embedded = false;
static bool webArea = false;
static bool sheet = false;
static GtkWidget* embeddedEntry = nullptr;
static GtkWidget* fields[4];
static const char* fieldNames[4] = {"entry", "password", "readonly", "label"};

static gboolean writeFields(gpointer data) {
    GtkWidget* window = GTK_WIDGET(data);
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    if (!gdkWindow) return G_SOURCE_CONTINUE;
    int originX = 0, originY = 0;
    gdk_window_get_origin(gdkWindow, &originX, &originY);
    char text[512] = "";
    for (int i = 0; i < 4; ++i) {
        GtkAllocation allocation;
        gtk_widget_get_allocation(fields[i], &allocation);
        int x = 0, y = 0;
        if (!gtk_widget_translate_coordinates(fields[i], window, allocation.width / 2, allocation.height / 2, &x, &y)) {
            return G_SOURCE_CONTINUE;
        }
        char line[96];
        snprintf(line, sizeof line, "%s %d %d\n", fieldNames[i], originX + x, originY + y);
        strncat(text, line, sizeof text - strlen(text) - 1);
    }
    // Written whole and renamed, so a reader never sees half a file.
    char temporary[4096];
    snprintf(temporary, sizeof temporary, "%s.tmp", fieldsFile);
    if (g_file_set_contents(temporary, text, -1, nullptr)) rename(temporary, fieldsFile);
    return G_SOURCE_CONTINUE;
}

static gboolean selectInEmbedded(gpointer) {
    gtk_editable_select_region(GTK_EDITABLE(embeddedEntry), 0, 0);
    gtk_editable_select_region(GTK_EDITABLE(embeddedEntry), 6, 12);  // "velloq"
    return G_SOURCE_CONTINUE;
}

static void activateEmbedding(GtkWidget* window) {
    GtkWidget* view = gtk_text_view_new();
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter at;
    gtk_text_buffer_set_text(buffer, "before \xEF\xBF\xBC after ", -1);
    gtk_text_buffer_get_end_iter(buffer, &at);
    GtkTextChildAnchor* anchor = gtk_text_buffer_create_child_anchor(buffer, &at);
    embeddedEntry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(embeddedEntry), "inner velloq words");
    gtk_text_view_add_child_at_anchor(GTK_TEXT_VIEW(view), embeddedEntry, anchor);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    // Only the entry publishes PRIMARY: a buffer that loses PRIMARY clears its own selection.
    gtk_text_buffer_remove_selection_clipboard(buffer, gtk_widget_get_clipboard(view, GDK_SELECTION_PRIMARY));
    gtk_widget_grab_focus(view);
    GtkTextIter start, end;
    gtk_text_buffer_get_iter_at_offset(buffer, &start, 7);
    end = start;
    gtk_text_iter_forward_char(&end);  // the object replacement character
    gtk_text_buffer_select_range(buffer, &start, &end);
    selectInEmbedded(nullptr);
    g_timeout_add(500, selectInEmbedded, nullptr);
}

static void activateWebArea(GtkWidget* window) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    GtkWidget* button = gtk_button_new_with_label("Reload");
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    atk_object_set_role(gtk_widget_get_accessible(page), ATK_ROLE_DOCUMENT_WEB);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), "page velloq words");
    gtk_box_pack_start(GTK_BOX(page), entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), page, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(button);
}

static GtkWidget* selectedList(const char* const rows[3]) {
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    for (int i = 0; i < 3; ++i) gtk_list_store_insert_with_values(store, nullptr, -1, 0, rows[i], -1);
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_tree_view_append_column(GTK_TREE_VIEW(list), gtk_tree_view_column_new_with_attributes(
                                                         "Cells", gtk_cell_renderer_text_new(), "text", 0, nullptr));
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_MULTIPLE);
    GtkTreePath* first = gtk_tree_path_new_from_indices(0, -1);
    GtkTreePath* second = gtk_tree_path_new_from_indices(1, -1);
    gtk_tree_selection_select_range(selection, first, second);
    gtk_tree_path_free(first);
    gtk_tree_path_free(second);
    return list;
}

static void activateSheet(GtkWidget* window) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    GtkWidget* document = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    atk_object_set_role(gtk_widget_get_accessible(document), ATK_ROLE_DOCUMENT_SPREADSHEET);
    static const char* const cells[3] = {"Gamma", "velloq", "delta"};
    static const char* const files[3] = {"first file", "second file", "third file"};
    GtkWidget* grid = selectedList(cells);
    gtk_box_pack_start(GTK_BOX(document), grid, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), document, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), selectedList(files), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(grid);
}

static void activate(GtkApplication* application, gpointer data) {
    (void)data;
    GtkWidget* window = gtk_application_window_new(application);
    gtk_window_set_title(GTK_WINDOW(window), "Velloq GTK Fixture");
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 120);
    if (embedded) {
        activateEmbedding(window);
        return;
    }
    if (webArea) {
        activateWebArea(window);
        return;
    }
    if (sheet) {
        activateSheet(window);
        return;
    }
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), "gamma velloq delta");
    if (fieldsFile) {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        GtkWidget* password = gtk_entry_new();
        gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
        gtk_entry_set_text(GTK_ENTRY(password), "secret");
        GtkWidget* readOnly = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(readOnly), "read only words");
        gtk_editable_set_editable(GTK_EDITABLE(readOnly), FALSE);
        GtkWidget* label = gtk_label_new("A label with some words");
        fields[0] = entry;
        fields[1] = password;
        fields[2] = readOnly;
        fields[3] = label;
        for (GtkWidget* field : fields) gtk_box_pack_start(GTK_BOX(box), field, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(window), box);
        g_timeout_add(100, writeFields, window);
    } else {
        gtk_container_add(GTK_CONTAINER(window), entry);
    }
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(entry);
    gtk_editable_select_region(GTK_EDITABLE(entry), 6, 12); // "velloq"
}

int main(int argc, char** argv) {
    // Our own option is taken out before GTK sees the rest.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--fields") == 0 && i + 1 < argc) {
            fieldsFile = argv[++i];
        } else if (strcmp(argv[i], "--embedded") == 0) {
            embedded = true;
        } else if (strcmp(argv[i], "--web-area") == 0) {
            webArea = true;
        } else if (strcmp(argv[i], "--sheet") == 0) {
            sheet = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    GtkApplication* application = gtk_application_new("org.velloq.GtkFixture", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
    const int status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    return status;
}
