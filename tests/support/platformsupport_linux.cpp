// SPDX-License-Identifier: GPL-3.0-or-later
#include "platformsupport.h"

#include <cstdio>
#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <sstream>
#include <unistd.h>

namespace kaliro {
namespace test {

std::set<std::string> exportedNames (const std::string& libraryFile)
{
	std::set<std::string> names;
	const std::string command = "nm -D --defined-only '" + libraryFile + "'";
	FILE* pipe = popen (command.c_str (), "r");
	if (!pipe)
		return names;
	char line[512];
	while (fgets (line, sizeof (line), pipe))
	{
		std::istringstream fields (line);
		std::string address, type, name;
		if (fields >> address >> type >> name)
			names.insert (name);
	}
	pclose (pipe);
	return names;
}

bool isLibraryLoaded (const std::string& libraryFile)
{
	void* handle = dlopen (libraryFile.c_str (), RTLD_NOW | RTLD_NOLOAD);
	if (handle)
		dlclose (handle);
	return handle != nullptr;
}

void keepDrawingLibrariesLoaded ()
{
	// pixman, loaded with the module for the editor's drawing.
	dlopen ("libpixman-1.so.0", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

std::size_t residentBytes ()
{
	std::size_t pages = 0, resident = 0;
	if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
	{
		if (std::fscanf (statm, "%zu %zu", &pages, &resident) != 2)
			resident = 0;
		std::fclose (statm);
	}
	return resident * static_cast<std::size_t> (sysconf (_SC_PAGESIZE));
}

std::size_t heapBytesInUse ()
{
	const struct mallinfo2 info = mallinfo2 ();
	return info.uordblks + info.hblkhd;
}

SystemResources systemResourcesInUse ()
{
	SystemResources resources;
	if (DIR* directory = opendir ("/proc/self/fd"))
	{
		while (readdir (directory))
			++resources.handles;
		closedir (directory);
	}
	return resources;
}

} // namespace test
} // namespace kaliro
