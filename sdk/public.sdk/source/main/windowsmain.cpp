// SPDX-License-Identifier: GPL-3.0-or-later
// Module entry for Windows hosts: the library entry records where the library
// lies; InitDll first and ExitDll last, counted like every platform's entry
// (moduleinit.cpp). exports.def names what the library exports.
#include "public.sdk/source/main/moduleinit.h"

#include <string>
#include <windows.h>

// libstdc++, linked into the library, keeps an emergency pool for exceptions
// (some 70 kB) that it allocates when the library loads and frees only when
// asked to.
namespace __gnu_cxx {
void __freeres ();
}

extern "C" {
bool InitDll ();
bool ExitDll ();
BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID reserved);
}

namespace Steinberg {

void* moduleHandle = nullptr;

namespace {
std::string modulePath;
std::string resourcePath;

std::string toUtf8 (const std::wstring& text)
{
	const int size = WideCharToMultiByte (CP_UTF8, 0, text.data (), static_cast<int> (text.size ()),
	                                      nullptr, 0, nullptr, nullptr);
	std::string utf8 (static_cast<size_t> (size > 0 ? size : 0), '\0');
	if (size > 0)
		WideCharToMultiByte (CP_UTF8, 0, text.data (), static_cast<int> (text.size ()), utf8.data (),
		                     size, nullptr, nullptr);
	return utf8;
}

// The library file's full path; empty when Windows cannot tell it.
std::wstring libraryFile (HINSTANCE instance)
{
	std::wstring file (MAX_PATH, L'\0');
	for (;;)
	{
		const DWORD length = GetModuleFileNameW (instance, file.data (), static_cast<DWORD> (file.size ()));
		if (length == 0)
			return {};
		if (length < file.size ())
		{
			file.resize (length);
			return file;
		}
		if (file.size () >= 32768) // longer than any Windows path
			return {};
		file.resize (file.size () * 2);
	}
}

// Contents\x86_64-win\KV_KALIROPlate.vst3 -> Contents\x86_64-win\ and,
// for the editor's files, Contents\Resources\. A path without a backslash is
// kept uncut and gives no resource folder.
void recordLibrary (HINSTANCE instance)
{
	moduleHandle = instance;
	const std::wstring file = libraryFile (instance);
	const auto backslash = file.rfind (L'\\');
	modulePath = toUtf8 (backslash == std::wstring::npos ? file : file.substr (0, backslash + 1));
	resourcePath.clear ();
	if (backslash == std::wstring::npos || backslash == 0)
		return;
	const auto parentBackslash = file.rfind (L'\\', backslash - 1);
	if (parentBackslash != std::wstring::npos)
		resourcePath = toUtf8 (file.substr (0, parentBackslash + 1)) + "Resources\\";
}
} // namespace

const std::string& getModulePath () { return modulePath; }
const std::string& getModuleResourcePath () { return resourcePath; }

} // namespace Steinberg

// Loader lock held: record, or give back memory, and run nothing else.
BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID reserved)
{
	if (reason == DLL_PROCESS_ATTACH)
		Steinberg::recordLibrary (instance);
	// Unloaded while the process goes on (a host that reloads or scans
	// plug-ins): the pool would be lost at every load otherwise.
	if (reason == DLL_PROCESS_DETACH && !reserved)
		__gnu_cxx::__freeres ();
	return TRUE;
}

bool InitDll () { return Steinberg::enterModule (); }

bool ExitDll () { return Steinberg::leaveModule (); }
