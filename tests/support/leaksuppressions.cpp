// SPDX-License-Identifier: GPL-3.0-or-later
// What LeakSanitizer is not to report in programs that draw the editor. The
// sanitizer's runtime looks the function up: it has to be exported.
extern "C" __attribute__ ((visibility ("default"))) const char* __lsan_default_suppressions ();

extern "C" const char* __lsan_default_suppressions ()
{
	// fontconfig (under cairo's text) caches patterns for the life of the
	// process and links them by encoded offsets the leak checker cannot follow.
	return "leak:libfontconfig.so\n";
}
