// SPDX-License-Identifier: GPL-3.0-or-later
#include "bundlesearch.h"

#include "error.h"
#include "texttools.h"

#include "pluginhost.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kaliro {
namespace tools {

namespace {

namespace fs = std::filesystem;

// Paths travel as UTF-8, as the host's loader takes them.
fs::path fromUtf8 (const std::string& path) { return fs::u8path (path); }

bool isFolder (const std::string& path)
{
	std::error_code error;
	return fs::is_directory (fromUtf8 (path), error);
}

#ifdef _WIN32
constexpr char kListSeparator = ';';
constexpr char kFolderSeparator = '\\';

/** An environment variable as UTF-8; empty when it is not set. */
std::string environmentText (const char* name)
{
	const std::wstring wideName (name, name + std::char_traits<char>::length (name)); // ASCII
	const wchar_t* value = _wgetenv (wideName.c_str ());
	if (!value || !*value)
		return {};
	const int size = WideCharToMultiByte (CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
	std::string text (static_cast<std::size_t> (size > 0 ? size : 1), '\0');
	WideCharToMultiByte (CP_UTF8, 0, value, -1, text.data (), size, nullptr, nullptr);
	text.resize (text.size () - 1);
	return text;
}
#else
constexpr char kListSeparator = ':';
constexpr char kFolderSeparator = '/';

std::string environmentText (const char* name)
{
	const char* value = std::getenv (name);
	return value ? value : "";
}
#endif

} // namespace

std::vector<std::string> bundleFolders ()
{
	std::vector<std::string> folders;
	const std::string list = environmentText ("VST3_PATH");
	for (std::size_t start = 0; start <= list.size ();)
	{
		const auto end = std::min (list.find (kListSeparator, start), list.size ());
		if (end > start)
			folders.push_back (list.substr (start, end - start));
		start = end + 1;
	}
#ifdef _WIN32
	// Where Windows hosts look: Common Files\VST3 (that of 64-bit programs).
	if (const std::string common = environmentText ("CommonProgramFiles"); !common.empty ())
		folders.push_back (common + kFolderSeparator + "VST3");
#else
	if (const std::string home = environmentText ("HOME"); !home.empty ())
		folders.push_back (home + "/.vst3");
	folders.push_back ("/usr/local/lib/vst3");
	folders.push_back ("/usr/lib/vst3");
#endif
	return folders;
}

std::string findBundle (const std::string& explicitPath, const std::string& bundleName)
{
	if (!explicitPath.empty ())
	{
		std::error_code error;
		const auto status = fs::status (fromUtf8 (explicitPath), error);
		if (!fs::exists (status))
			throw Error ("no bundle at " + quoted (explicitPath, 200));
		if (!fs::is_directory (status))
			throw Error (quoted (explicitPath, 200) + " is not a VST 3 bundle (a folder such as " + bundleName + ")");
		return explicitPath;
	}
	const std::vector<std::string> folders = bundleFolders ();
	std::string searched;
	for (std::size_t i = 0; i < folders.size (); ++i)
	{
		const std::string candidate = folders[i] + kFolderSeparator + bundleName;
		if (isFolder (candidate))
			return candidate;
		searched += (i == 0 ? "" : i + 1 == folders.size () ? " and " : ", ") + folders[i];
	}
#ifdef _WIN32
	const char* const installIt = "run the installer";
#else
	const char* const installIt = "bash scripts/install.sh";
#endif
	throw Error ("cannot find " + bundleName + " in " + searched + "; install it (" + installIt +
	             "), add its folder to VST3_PATH or give --bundle PATH");
}

void loadBundle (host::Module& module, const std::string& bundle)
{
	std::string error;
	if (!module.load (bundle, error))
		throw Error (error);
#ifndef _WIN32
	// The editor's drawing library (pixman, under cairo) keeps its start-up
	// allocations for the life of the process: it stays loaded, as in a
	// host that draws with cairo, instead of leaving them behind when the
	// module is unloaded.
	dlopen ("libpixman-1.so.0", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

std::string bundleSearchHelp (const std::string& bundleName)
{
#ifdef _WIN32
	return "The plug-in is " + bundleName + ", taken from --bundle, else from the\n"
	       "  first of these folders that holds it: those listed in VST3_PATH\n"
	       "  (separated by ';'), C:\\Program Files\\Common Files\\VST3.\n";
#else
	return "The plug-in is " + bundleName + ", taken from --bundle, else from the\n"
	       "  first of these folders that holds it: those listed in VST3_PATH\n"
	       "  (separated by ':'), ~/.vst3, /usr/local/lib/vst3, /usr/lib/vst3.\n";
#endif
}

} // namespace tools
} // namespace kaliro
