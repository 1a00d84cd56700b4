// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: writes every factory preset as a .vstpreset file into
// FOLDER/<vendor>/<plug-in>/, the layout of the VST 3 preset folders, after
// removing the preset files an earlier run left there.
//   kaliro-write-factory-presets FOLDER
#include "factorypresets.h"
#include "presetfile.h"
#include "version.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace Steinberg::Vst;
namespace fs = std::filesystem;

int main (int argc, char** argv)
{
	if (argc != 2)
	{
		std::fprintf (stderr, "usage: %s FOLDER\n", argv[0]);
		return 2;
	}
	const fs::path folder = fs::path (argv[1]) / KALIRO_VENDOR / KALIRO_PRODUCT_NAME;
	std::error_code error;
	fs::create_directories (folder, error);
	if (error)
	{
		std::fprintf (stderr, "cannot make %s: %s\n", folder.string ().c_str (), error.message ().c_str ());
		return 1;
	}
	// A renamed or removed preset must not linger in the build.
	for (const auto& entry : fs::directory_iterator (folder))
		if (entry.path ().extension () == ".vstpreset")
			fs::remove (entry.path ());

	for (const FactoryPreset& preset : factoryPresets ())
	{
		const std::vector<unsigned char> bytes = presetFileBytes (presetState (preset.values));
		const fs::path path = folder / (std::string (preset.name) + ".vstpreset");
		std::ofstream file (path, std::ios::binary);
		file.write (reinterpret_cast<const char*> (bytes.data ()), static_cast<std::streamsize> (bytes.size ()));
		file.close ();
		if (bytes.empty () || !file)
		{
			std::fprintf (stderr, "cannot write %s\n", path.string ().c_str ());
			return 1;
		}
	}
	return 0;
}
