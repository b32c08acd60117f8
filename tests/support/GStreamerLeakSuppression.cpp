// Linked into the suites that start GStreamer. GLib's table of quarks is
// replaced, and the old one dropped on purpose, once GStreamer has named more
// than its first block holds. GLib has no frame pointers, so the report stops
// at g_malloc.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name LeakSanitizer looks up
extern "C" const char* __lsan_default_suppressions() { return "leak:g_malloc\n"; }
