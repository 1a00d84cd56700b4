// SPDX-License-Identifier: GPL-3.0-or-later
// Every factory preset rendered through the built bundle on programme
// material and measured, so that an edit of the table cannot break unseen
// what the presets promise: insert presets keep the input's loudness and
// peaks, every two presets sound clearly different, "Default" is where the
// plug-in starts, a short bright plate is there for percussion, and the
// README's tables are these measurements.
#include "bundle.h"
#include "presetmeasurements.h"
#include "programmematerial.h"
#include "scratchfolder.h"
#include "toolrunner.h"

#include "common/parameters.h"
#include "hostobjects.h"
#include "processorstate.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Steinberg;
using namespace Steinberg::Vst;
using kaliro::test::Material;
using kaliro::test::PresetMeasurement;

namespace {

/** The materials and every preset's measurements, made once for all tests. */
struct Measured
{
	std::vector<Material> materials;
	std::vector<PresetMeasurement> presets;
	std::string problem;
};

const Measured& measured ()
{
	static const Measured result = [] {
		Measured made;
		try
		{
			kaliro::test::ScratchFolder scratch;
			made.materials = kaliro::test::programmeMaterials (scratch.path ());
			for (const FactoryPreset& preset : factoryPresets ())
				made.presets.push_back (
				    kaliro::test::measurePreset (kaliro::test::loadedModule (), made.materials, preset.values));
		}
		catch (const std::exception& error)
		{
			made.problem = error.what ();
		}
		return made;
	}();
	return result;
}

/** The values a new instance of the processor starts with, from its state. */
ProcessorParams initialValues ()
{
	auto plugin = kaliro::test::createPlugin ();
	const std::vector<unsigned char> bytes = plugin->componentState ();
	kaliro::host::HostStream stream (bytes.data (), static_cast<TSize> (bytes.size ()));
	ProcessorParams params;
	EXPECT_EQ (readProcessorState (params, &stream), kResultOk);
	return params;
}

bool holdsInitialValues (const FactoryPreset& preset)
{
	static const ProcessorParams initial = initialValues ();
	const PresetValues values = {initial.levelNorm,     initial.mixNorm,    initial.predelayNorm, initial.rvbTimeNorm,
	                             initial.diffusionNorm, initial.hfDampNorm, initial.lpCutNorm};
	return preset.values == values;
}

const FactoryPreset* findPreset (const std::string& name)
{
	for (const FactoryPreset& preset : factoryPresets ())
		if (name == preset.name)
			return &preset;
	return nullptr;
}

TEST (FactoryPresetTable, DefaultHoldsTheValuesTheProcessorStartsWith)
{
	// The editor's selector names the preset whose values are the current
	// ones: at first load it shows "Default".
	const FactoryPreset* preset = findPreset ("Default");
	ASSERT_NE (preset, nullptr);
	EXPECT_TRUE (holdsInitialValues (*preset));
}

TEST (FactoryPresetTable, InsertPresetsKeepTheInputsLoudnessAndPeaksOnProgrammeMaterial)
{
	const Measured& all = measured ();
	ASSERT_EQ (all.problem, "");
	using namespace kaliro::test;
	const auto& presets = factoryPresets ();
	for (std::size_t p = 0; p < presets.size (); ++p)
	{
		// The send preset feeds a return track: no dry signal to match.
		if (isSendPreset (presets[p]))
			continue;
		const PresetMeasurement& preset = all.presets[p];
		for (std::size_t m = 0; m < all.materials.size (); ++m)
		{
			const MaterialLevels& levels = preset.levels[m];
			EXPECT_LE (levels.loudnessChange (), kLoudnessRiseLimitLu)
			    << presets[p].name << " is louder than its input on " << all.materials[m].name;
			EXPECT_LE (levels.peakChange (), kPeakRiseLimitDb)
			    << presets[p].name << " peaks above its input on " << all.materials[m].name;
		}
		// "Default" keeps the design's Level and Mix (0 dB, 50 %), and with
		// them the quieter sound of a half-wet mix.
		if (!holdsInitialValues (presets[p]))
		{
			EXPECT_LE (std::abs (preset.meanLoudnessChange ()), kMeanLoudnessChangeLimitLu)
			    << presets[p].name << ": the loudness changes by " << preset.meanLoudnessChange ()
			    << " LU on average";
		}
	}
}

TEST (FactoryPresetTable, EveryTwoPresetsDifferClearlyInDecayOnsetOrBrightness)
{
	const Measured& all = measured ();
	ASSERT_EQ (all.problem, "");
	const auto& presets = factoryPresets ();
	for (std::size_t a = 0; a < presets.size (); ++a)
	{
		EXPECT_TRUE (all.presets[a].decaySeconds) << presets[a].name << ": no decay time measured";
		for (std::size_t b = a + 1; b < presets.size (); ++b)
			EXPECT_TRUE (kaliro::test::differClearly (all.presets[a], all.presets[b]))
			    << presets[a].name << " and " << presets[b].name << " are alike: decay "
			    << all.presets[a].decaySeconds.value_or (0.0) << " / " << all.presets[b].decaySeconds.value_or (0.0)
			    << " s, onset " << all.presets[a].onsetSeconds << " / " << all.presets[b].onsetSeconds
			    << " s, brightness " << all.presets[a].brightnessHz << " / " << all.presets[b].brightnessHz << " Hz";
	}
}

TEST (FactoryPresetTable, HoldsAShortBrightPlateForPercussion)
{
	const Measured& all = measured ();
	ASSERT_EQ (all.problem, "");
	const auto& presets = factoryPresets ();
	const FactoryPreset* defaults = findPreset ("Default");
	ASSERT_NE (defaults, nullptr);
	const double defaultBrightness = all.presets[static_cast<std::size_t> (defaults - presets.data ())].brightnessHz;
	bool found = false;
	for (std::size_t p = 0; p < presets.size (); ++p)
		found |= all.presets[p].decaySeconds && *all.presets[p].decaySeconds < 0.6 &&
		         all.presets[p].brightnessHz >= kaliro::test::kDistinctRatio * defaultBrightness;
	EXPECT_TRUE (found) << "no preset decays in under 0.6 s and is clearly brighter than Default";
}

TEST (FactoryPresetTable, TheReadmesTablesAreTheseMeasurements)
{
	const Measured& all = measured ();
	ASSERT_EQ (all.problem, "");
	auto plugin = kaliro::test::createPlugin ();
	const kaliro::tools::Parameters parameters (plugin->controller ());
	const std::string readme = kaliro::test::slurp (KALIRO_SOURCE_DIR "/README.md");
	const std::optional<std::string> written = kaliro::test::generatedPart (readme);
	ASSERT_TRUE (written) << "README.md has lost the marker lines around its preset tables";
	EXPECT_EQ (*written, kaliro::test::readmePresetTables (parameters, factoryPresets (), all.presets, all.materials))
	    << "the README's preset tables are out of date: cmake --build <build folder> --target readme-preset-tables "
	       "writes them";
}

} // namespace
