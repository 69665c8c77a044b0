// Leak-checker exceptions for this test program. fontconfig keeps its configuration for the
// life of the process (loaded the first time Qt draws text), which the leak checker reports
// at exit although nothing is lost.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
