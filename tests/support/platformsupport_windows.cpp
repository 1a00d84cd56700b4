// SPDX-License-Identifier: GPL-3.0-or-later
#include "platformsupport.h"

#include "pefile.h"

#include <malloc.h>
#include <windows.h>

#include <psapi.h>

namespace kaliro {
namespace test {

std::set<std::string> exportedNames (const std::string& libraryFile) { return readPeFile (libraryFile).exports; }

bool isLibraryLoaded (const std::string& libraryFile)
{
	std::wstring path (libraryFile.begin (), libraryFile.end ()); // the build's paths are ASCII
	for (auto& c : path)
		if (c == L'/')
			c = L'\\';
	return GetModuleHandleW (path.c_str ()) != nullptr;
}

// GDI+, the module's drawing library, is the system's and the host
// program's as well: it stays loaded.
void keepDrawingLibrariesLoaded () {}

std::size_t residentBytes ()
{
	PROCESS_MEMORY_COUNTERS counters {};
	counters.cb = sizeof (counters);
	if (!GetProcessMemoryInfo (GetCurrentProcess (), &counters, sizeof (counters)))
		return 0;
	return counters.WorkingSetSize;
}

std::size_t heapBytesInUse ()
{
	std::size_t used = 0;
	_HEAPINFO entry {};
	while (_heapwalk (&entry) == _HEAPOK)
		if (entry._useflag == _USEDENTRY)
			used += entry._size;
	return used;
}

namespace {

bool underWine () { return GetProcAddress (GetModuleHandleW (L"ntdll.dll"), "wine_get_version") != nullptr; }

long gdiObjectCount ()
{
	if (!underWine ())
		return static_cast<long> (GetGuiResources (GetCurrentProcess (), GR_GDIOBJECTS));
	// Wine answers GetGuiResources with 0. Its GDI handles are indexes into
	// one table, and an index without the upper (generation) bits names the
	// entry whatever its generation: count the entries in use.
	long count = 0;
	for (ULONG_PTR index = 1; index < 0x10000; ++index)
		if (GetObjectType (reinterpret_cast<HGDIOBJ> (index)))
			++count;
	return count;
}

BOOL CALLBACK countWindow (HWND, LPARAM counter)
{
	++*reinterpret_cast<long*> (counter);
	return TRUE;
}

// A top-level window and all windows inside it.
BOOL CALLBACK countWindowTree (HWND window, LPARAM counter)
{
	countWindow (window, counter);
	EnumChildWindows (window, countWindow, counter);
	return TRUE;
}

} // namespace

SystemResources systemResourcesInUse ()
{
	SystemResources resources;
	DWORD handles = 0;
	if (GetProcessHandleCount (GetCurrentProcess (), &handles))
		resources.handles = static_cast<long> (handles);
	resources.gdiObjects = gdiObjectCount ();
	EnumThreadWindows (GetCurrentThreadId (), countWindowTree, reinterpret_cast<LPARAM> (&resources.windows));
	return resources;
}

} // namespace test
} // namespace kaliro
