// SPDX-License-Identifier: GPL-3.0-or-later
// Module entry for Linux hosts: ModuleEntry first, ModuleExit last, with the
// reference counting of the module entry on every platform. A Windows build
// puts InitDll/ExitDll, its library entry and its version resource beside this.
#include "public.sdk/source/main/moduleinit.h"
#include "pluginterfaces/base/fplatform.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>

extern "C" {
SMTG_EXPORT_SYMBOL bool ModuleEntry (void* sharedLibraryHandle);
SMTG_EXPORT_SYMBOL bool ModuleExit ();
}

namespace Steinberg {

void* moduleHandle = nullptr;

namespace {
int moduleCounter = 0;
std::string modulePath;
std::string resourcePath;

// Folder of this library's file from its own address, so that the answer does
// not depend on how the host spelled the path it loaded.
void recordModulePaths ()
{
	Dl_info info {};
	if (!dladdr (reinterpret_cast<void*> (&ModuleEntry), &info) || !info.dli_fname)
		return;
	char resolved[PATH_MAX];
	std::string file = realpath (info.dli_fname, resolved) ? resolved : info.dli_fname;
	const auto slash = file.rfind ('/');
	if (slash == std::string::npos)
		return;
	modulePath = file.substr (0, slash + 1);
	// Contents/<platform>/lib.so -> Contents/Resources/
	std::string contents = file.substr (0, slash);
	const auto parentSlash = contents.rfind ('/');
	if (parentSlash != std::string::npos)
		resourcePath = contents.substr (0, parentSlash + 1) + "Resources/";
}
} // namespace

const std::string& getModulePath () { return modulePath; }
const std::string& getModuleResourcePath () { return resourcePath; }

} // namespace Steinberg

bool ModuleEntry (void* sharedLibraryHandle)
{
	using namespace Steinberg;
	if (++moduleCounter == 1)
	{
		moduleHandle = sharedLibraryHandle;
		recordModulePaths ();
		return InitModule ();
	}
	return true;
}

bool ModuleExit ()
{
	using namespace Steinberg;
	if (--moduleCounter == 0)
	{
		const bool result = DeinitModule ();
		moduleHandle = nullptr;
		return result;
	}
	return moduleCounter > 0;
}
