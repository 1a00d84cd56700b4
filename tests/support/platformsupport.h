// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests ask of the system that differs from platform to platform.
// One implementation per platform.
#pragma once

#include <cstddef>
#include <ostream>
#include <set>
#include <string>

namespace kaliro {
namespace test {

/** The names a library file exports (its dynamic symbol table on Linux, its
    export directory on Windows), read from the file; empty if unreadable. */
std::set<std::string> exportedNames (const std::string& libraryFile);

/** Whether the library file is loaded into this process now. */
bool isLibraryLoaded (const std::string& libraryFile);

/** Libraries the module loads for drawing that keep start-up allocations
    for the life of the process: keep them loaded, as a host that draws with
    them does, so that leak checkers do not report them once the module is
    unloaded. Call after loading the module. */
void keepDrawingLibrariesLoaded ();

/** The process's resident memory in bytes (/proc/self/statm on Linux, the
    working set on Windows). */
std::size_t residentBytes ();

/** Bytes the C library's heap has handed out and not taken back. */
std::size_t heapBytesInUse ();

/** What the process holds of the system, to compare before and after:
    open descriptors (Linux); handles, GDI objects and the thread's
    windows (Windows). What a platform lacks counts 0. */
struct SystemResources
{
	long handles = 0;
	long gdiObjects = 0;
	long windows = 0;

	bool operator== (const SystemResources& other) const
	{
		return handles == other.handles && gdiObjects == other.gdiObjects && windows == other.windows;
	}
};

inline std::ostream& operator<< (std::ostream& out, const SystemResources& resources)
{
	return out << resources.handles << " handles, " << resources.gdiObjects << " GDI objects, " << resources.windows
	           << " windows";
}

SystemResources systemResourcesInUse ();

} // namespace test
} // namespace kaliro
