// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the README's preset tables from the factory preset table and the
// presets' measurements through the bundle, between the README's marker
// lines. Run by the build target readme-preset-tables.
//   kaliro-readme-preset-tables BUNDLE README SCRATCH_FOLDER
#include "presetmeasurements.h"

#include "common/parameters.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace kaliro;
namespace fs = std::filesystem;

int main (int argc, char** argv)
{
	if (argc != 4)
	{
		std::fprintf (stderr, "usage: %s BUNDLE README SCRATCH_FOLDER\n", argv[0]);
		return 2;
	}
	try
	{
		host::Module module;
		std::string error;
		if (!module.load (argv[1], error))
			throw std::runtime_error (error);
		auto plugin = host::Plugin::create (module, error);
		if (!plugin)
			throw std::runtime_error (error);
		const tools::Parameters parameters (plugin->controller ());

		const fs::path scratch = fs::path (argv[3]) / "readme-preset-tables";
		fs::create_directories (scratch);
		const std::vector<test::Material> materials = test::programmeMaterials (scratch.string ());
		fs::remove_all (scratch);
		std::vector<test::PresetMeasurement> measurements;
		for (const auto& preset : Steinberg::Vst::factoryPresets ())
			measurements.push_back (test::measurePreset (module, materials, preset.values));

		std::ifstream in (argv[2], std::ios::binary);
		const std::string readme{std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ()};
		const std::optional<std::string> updated = test::withGeneratedPart (
		    readme, test::readmePresetTables (parameters, Steinberg::Vst::factoryPresets (), measurements, materials));
		if (!in || !updated)
			throw std::runtime_error (std::string (argv[2]) + " holds no marker lines for the preset tables");
		if (*updated == readme)
		{
			std::printf ("%s: the preset tables are up to date\n", argv[2]);
			return 0;
		}
		std::ofstream out (argv[2], std::ios::binary | std::ios::trunc);
		out << *updated;
		out.close ();
		if (!out)
			throw std::runtime_error (std::string ("cannot write ") + argv[2]);
		std::printf ("%s: preset tables written\n", argv[2]);
		return 0;
	}
	catch (const std::exception& error)
	{
		std::fprintf (stderr, "%s: %s\n", argv[0], error.what ());
		return 1;
	}
}
