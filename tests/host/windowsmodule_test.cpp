// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows module as Windows and its hosts see it: the version resource
// that Explorer shows, the class ids in COM order, the libraries it needs on
// a user's machine, and the typeface its editor brings along.
#include "bundle.h"
#include "pefile.h"
#include "plugids.h"
#include "realtimeprobe.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <windows.h>

#include <cstring>
#include <cctype>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

using namespace Steinberg;
using kaliro::test::loadedModule;

namespace {

// Each character is widened by its value alone, so only ASCII paths come through unchanged, and
// forward slashes become backslashes for the wide Windows file calls.
std::wstring windowsPath (const std::string& path)
{
	std::wstring wide (path.begin (), path.end ()); // the build's paths are ASCII
	for (auto& c : wide)
		if (c == L'/')
			c = L'\\';
	return wide;
}

// Reads the whole version resource of the loaded module's file. The block comes back empty when
// the size query gives 0 (no resource, or the file cannot be read) or the read itself fails, and
// the test reports either case as "no version resource".
std::vector<unsigned char> versionBlock ()
{
	const std::wstring file = windowsPath (loadedModule ().libraryPath ());
	DWORD ignored = 0;
	const DWORD size = GetFileVersionInfoSizeW (file.c_str (), &ignored);
	std::vector<unsigned char> block (size);
	if (size == 0 || !GetFileVersionInfoW (file.c_str (), 0, size, block.data ()))
		block.clear ();
	return block;
}

/** The String entries of every StringTable in a version block, walked as
    the format lays them out: length, value length, type, key, value,
    children, each part aligned to 4 bytes. */
std::map<std::wstring, std::wstring> versionStrings (const std::vector<unsigned char>& block)
{
	std::map<std::wstring, std::wstring> strings;
	// Any offset whose two bytes would run past the block reads as 0, so a cut-off block ends text
	// reads and fails the length checks instead of reading beyond its end.
	const auto word = [&] (size_t at) {
		WORD value = 0;
		if (at + 2 <= block.size ())
			std::memcpy (&value, block.data () + at, 2);
		return value;
	};
	// Reads 16-bit units until a zero unit or maxChars of them; on Windows wchar_t is 16 bits, so
	// each unit maps to one character.
	const auto text = [&] (size_t at, size_t maxChars) {
		std::wstring result;
		for (size_t i = 0; i < maxChars && word (at + 2 * i) != 0; ++i)
			result += static_cast<wchar_t> (word (at + 2 * i));
		return result;
	};
	// Rounds up to the next multiple of 4: 13 gives 16, and 16 stays 16.
	const auto align = [] (size_t at) { return (at + 3) & ~size_t (3); };
	// depth 0 VS_VERSIONINFO, 1 StringFileInfo, 2 StringTable, 3 String
	std::function<void (size_t, size_t, int)> walk = [&] (size_t at, size_t end, int depth) {
		// An entry needs at least its 6-byte header of three WORDs.
		while (at + 6 <= end)
		{
			const size_t length = word (at);
			// A length shorter than the header, or one reaching past the parent, stops this level
			// entirely rather than skipping the one entry.
			if (length < 6 || at + length > end)
				return;
			const size_t valueLength = word (at + 2);
			const bool isText = word (at + 4) == 1;
			const std::wstring key = text (at + 6, (length - 6) / 2);
			// The value starts after the key and its zero terminator, aligned. For a 15-character
			// key at 0: 6 + 2 * 16 = 38, aligned to 40.
			const size_t value = align (at + 6 + 2 * (key.size () + 1));
			// Only StringFileInfo is entered at depth 1, so any other child there is skipped. The
			// children follow the value, whose length counts characters for text and bytes
			// otherwise; at depth 0 that skips the fixed file information.
			if (depth == 3)
				strings[key] = text (value, valueLength);
			else if (depth == 0 || (depth == 1 && key == L"StringFileInfo") || depth == 2)
				walk (align (value + valueLength * (isText ? 2 : 1)), at + length, depth + 1);
			// The next sibling starts at the aligned end of this one.
			at = align (at + length);
		}
	};
	walk (0, block.size (), 0);
	return strings;
}

TEST (WindowsModule, VersionResource)
{
	const auto block = versionBlock ();
	ASSERT_FALSE (block.empty ()) << "no version resource";

	VS_FIXEDFILEINFO* fixed = nullptr;
	UINT length = 0;
	// The root query "\\" gives the fixed-size structure with the numeric versions.
	ASSERT_TRUE (VerQueryValueW (block.data (), L"\\", reinterpret_cast<void**> (&fixed), &length));
	ASSERT_GE (length, sizeof (VS_FIXEDFILEINFO));
	EXPECT_EQ (fixed->dwSignature, 0xFEEF04BDu);
	EXPECT_EQ (fixed->dwFileVersionMS, 0x00010001u) << "1.1";
	EXPECT_EQ (fixed->dwFileVersionLS, 0x00000000u) << "0.0";
	EXPECT_EQ (fixed->dwProductVersionMS, 0x00010001u);
	EXPECT_EQ (fixed->dwProductVersionLS, 0x00000000u);

	// The translation value is one pair of WORDs, a language and a code page, hence exactly 4
	// bytes.
	WORD* translation = nullptr;
	ASSERT_TRUE (VerQueryValueW (block.data (), L"\\VarFileInfo\\Translation",
	                             reinterpret_cast<void**> (&translation), &length));
	ASSERT_EQ (length, 4u);
	EXPECT_EQ (translation[0], 0x0409) << "US English";
	EXPECT_EQ (translation[1], 1252) << "code page";

	// The table name 040904E4 joins language 0409 with code page 04E4, which is 1252 in
	// hexadecimal, matching the translation checked above.
	const std::map<std::wstring, std::wstring> expected {
	    {L"FileVersion", L"1.1.0"},
	    {L"ProductVersion", L"1.1.0"},
	    {L"OriginalFilename", L"KV_KALIROPlate.vst3"},
	    {L"FileDescription", L"kv KALIRO Plate VST3 x86_64-win"},
	    {L"InternalName", L"kv KALIRO Plate VST3 x86_64-win"},
	    {L"ProductName", L"kv KALIRO Plate"},
	    {L"CompanyName", L"ORVELA Soft"},
	};
	for (const auto& [name, value] : expected)
	{
		const std::wstring query = L"\\StringFileInfo\\040904E4\\" + name;
		wchar_t* found = nullptr;
		ASSERT_TRUE (VerQueryValueW (block.data (), query.c_str (), reinterpret_cast<void**> (&found), &length))
		    << std::string (name.begin (), name.end ());
		EXPECT_EQ (std::wstring (found), value) << std::string (name.begin (), name.end ());
	}
	// The block is walked here independently of VerQueryValueW. Comparing the maps also rejects
	// any string key beyond these seven.
	EXPECT_EQ (versionStrings (block), expected) << "exactly these seven strings, in the one table";
}

// The factory lists its classes by index: the processor at 0 and the controller at 1.
TEST (WindowsModule, ClassIdsInComOrder)
{
	// The text forms' first three groups stored little-endian, as COM does.
	const TUID processor = {char (0x86), char (0xB3), char (0x4C), char (0x89), char (0xD7), char (0xDF),
	                        char (0xF0), char (0x44), char (0x8E), char (0x51), char (0x44), char (0x6E),
	                        char (0x27), char (0x48), char (0x3E), char (0x93)};
	const TUID controller = {char (0x9A), char (0x7A), char (0x53), char (0x07), char (0x60), char (0x15),
	                         char (0xCE), char (0x45), char (0xBB), char (0x9F), char (0xEF), char (0x0E),
	                         char (0x5C), char (0xE5), char (0x35), char (0x63)};
	IPluginFactory* factory = loadedModule ().factory ();
	ASSERT_NE (factory, nullptr);
	PClassInfo info;
	ASSERT_EQ (factory->getClassInfo (0, &info), kResultOk);
	EXPECT_EQ (std::memcmp (info.cid, processor, sizeof (TUID)), 0);
	ASSERT_EQ (factory->getClassInfo (1, &info), kResultOk);
	EXPECT_EQ (std::memcmp (info.cid, controller, sizeof (TUID)), 0);

	// The same bytes as the shared constants in this platform's form, and as
	// a COM GUID of the same text.
	EXPECT_EQ (std::memcmp (Vst::kPlugControllerUID.toTUID (), controller, sizeof (TUID)), 0);
	// The GUID holds its first three groups as 32- and 16-bit integers, stored little-endian on
	// Windows, and the last eight as bytes in order. That is why a memcmp against the TUID bytes
	// matches.
	const GUID expected = {0x07537A9A, 0x1560, 0x45CE, {0xBB, 0x9F, 0xEF, 0x0E, 0x5C, 0xE5, 0x35, 0x63}};
	EXPECT_EQ (std::memcmp (&expected, controller, sizeof (GUID)), 0);

	auto plugin = kaliro::test::createPlugin ();
	ASSERT_TRUE (plugin);
	TUID named {};
	ASSERT_EQ (plugin->component ()->getControllerClassId (named), kResultOk);
	// The component's own controller class id must equal the one listed at index 1.
	EXPECT_EQ (std::memcmp (named, controller, sizeof (TUID)), 0) << "the processor names class 1";
}

TEST (WindowsModule, NeedsOnlyWindowsOwnLibraries)
{
	const auto file = kaliro::test::readPeFile (loadedModule ().libraryPath ());
	ASSERT_TRUE (file.valid);
	// The exports must be exactly these three names, with none missing and none extra.
	EXPECT_EQ (file.exports, (std::set<std::string> {"GetPluginFactory", "InitDll", "ExitDll"}));
	for (const std::string& name : file.imports)
	{
		std::string lower;
		// Import names are compared in lower case. The cast to unsigned char keeps std::tolower
		// defined for bytes above 127.
		for (char c : name)
			lower += static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
		// gdi32 and gdiplus for the editor's drawing, shell32 for the user's
		// Documents folder (presets), all in every Windows.
		EXPECT_TRUE (lower == "kernel32.dll" || lower == "user32.dll" || lower == "ole32.dll" ||
		             lower == "gdi32.dll" || lower == "gdiplus.dll" || lower == "shell32.dll" ||
		             lower == "msvcrt.dll" ||
		             lower.rfind ("api-ms-win-crt-", 0) == 0)
		    << name << " is not part of Windows";
	}
	EXPECT_EQ (file.timeDateStamp, 0u) << "a link time stamp makes every build differ";
}

TEST (WindowsModule, ProbesSeeTheModulesOwnCalls)
{
	// What the audio-thread test relies on: the module's imports are watched.
	PClassInfo info;
	ASSERT_EQ (loadedModule ().factory ()->getClassInfo (0, &info), kResultOk);
	FUnknown* object = nullptr;
	long allocations = 0;
	{
		// The probe counts only while this scope is open. The instance is released after the probe
		// ends, so its release is not counted.
		kaliro::test::RealtimeProbe probe;
		ASSERT_EQ (loadedModule ().factory ()->createInstance (info.cid, Vst::IComponent::iid,
		                                                      reinterpret_cast<void**> (&object)),
		           kResultOk);
		allocations = probe.allocations ();
	}
	EXPECT_GE (allocations, 1) << "the processor's creation allocates inside the module";
	object->release ();

	auto plugin = kaliro::test::createPlugin ();
	ASSERT_TRUE (plugin);
	ASSERT_EQ (plugin->setup (48000.0, 256), kResultOk);
	// The returned text describes the call seen while activating. The check wants it to begin with
	// the msvcrt.dll message, which rfind at position 0 tests as a prefix.
	const std::string seen = kaliro::test::runWithoutSystemCalls ([] {}, [&] { plugin->activate (true); });
	EXPECT_EQ (seen.rfind ("a system call was made: msvcrt.dll!", 0), 0u)
	    << "activation allocates the delay memory: " << seen;
}

TEST (WindowsModule, TheBundleBringsTheEditorsTypefaceAndItsLicence)
{
	// Windows has no DejaVu Sans; the editor loads these privately.
	namespace fs = std::filesystem;
	const fs::path resources = fs::path (kaliro::test::bundlePath ()) / "Contents" / "Resources";
	for (const char* name : {"plug.uidesc", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVu-LICENSE.txt"})
		EXPECT_TRUE (fs::is_regular_file (resources / name)) << name;
	// If the licence file is missing, the stream fails and the text stays empty, so the search
	// below fails as well.
	std::ifstream licence (resources / "DejaVu-LICENSE.txt");
	const std::string text ((std::istreambuf_iterator<char> (licence)), std::istreambuf_iterator<char> ());
	EXPECT_NE (text.find ("Bitstream"), std::string::npos);
}

} // namespace
