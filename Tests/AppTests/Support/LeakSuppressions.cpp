// Leak-checker exceptions for this test program, each a library's own:
// - fontconfig keeps its configuration for the life of the process (loaded the first time Qt
//   draws text), which the leak checker reports at exit although nothing is lost.
// - libatspi, when a message to an application's own connection passes its time-out, drops one
//   of its two references to the pending call; the other goes only when the late answer is
//   dispatched. An application that ends first (a fixture stopped at a test's end) leaves the
//   call, its time-out and its closure behind. A loaded machine makes the last message before a
//   job's deadline miss its few milliseconds now and then. The cluster hangs off the pending call,
//   so naming its allocation covers the rest.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:_dbus_pending_call_new_unlocked\n";
}
