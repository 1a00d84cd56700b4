// SPDX-License-Identifier: GPL-3.0-or-later
#include "presetmeasurements.h"

#include "common/parameters.h"
#include "render/decay.h"
#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace kaliro {
namespace test {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Renders at the materials' sample rate, leaving every other setting at RenderSetup's defaults.
render::RenderSetup renderSetup ()
{
	render::RenderSetup setup;
	setup.sampleRate = kMaterialSampleRate;
	return setup;
}

// Builds one value per preset parameter, with ID i taking values[i], for IDs 0 up to
// kPresetParameterCount.
std::vector<tools::ParameterValue> parameterValues (const PresetValues& values)
{
	std::vector<tools::ParameterValue> list;
	for (ParamID id = 0; id < static_cast<ParamID> (kPresetParameterCount); ++id)
		list.push_back ({id, values[id]});
	return list;
}

// Plays one material through a fresh plug-in instance, so no reverberation carries over from
// another material, and measures input levels against output levels.
MaterialLevels renderMaterial (const host::Module& module, const Material& material,
                               const std::vector<tools::ParameterValue>& values)
{
	auto plugin = render::createPlugin (module);
	render::Renderer renderer (*plugin, renderSetup (), values);
	const auto frames = static_cast<std::int64_t> (material.left.size ());
	std::vector<double> left, right;
	std::size_t position = 0;
	// Feeds up to count frames from where the last read stopped: fewer near the end, and 0 once
	// the material is used up.
	auto read = [&] (double* l, double* r, std::int32_t count) {
		const auto n = static_cast<std::int32_t> (std::min<std::size_t> (count, material.left.size () - position));
		std::copy_n (material.left.begin () + static_cast<std::ptrdiff_t> (position), n, l);
		std::copy_n (material.right.begin () + static_cast<std::ptrdiff_t> (position), n, r);
		position += static_cast<std::size_t> (n);
		return n;
	};
	auto keep = [&] (const double* l, const double* r, std::int32_t count) {
		left.insert (left.end (), l, l + count);
		right.insert (right.end (), r, r + count);
	};
	// One second's worth of frames is rendered after the material, so the tail counts toward the
	// peak.
	const auto secondAfter = static_cast<std::int64_t> (kMaterialSampleRate);
	render::renderStream (renderer, read, frames, secondAfter, keep, nullptr, nullptr);

	// The peak over the second after the material too; the loudness over
	// the material's length.
	const double outputPeak = levelsOf (left, right).peakDbfs;
	left.resize (material.left.size ());
	right.resize (material.right.size ());
	return {material.levels, {levelsOf (left, right).loudnessLufs, outputPeak}};
}

// Formats one double; any text longer than 63 characters is cut off.
std::string format (const char* pattern, double value)
{
	char text[64];
	std::snprintf (text, sizeof (text), pattern, value);
	return text;
}

/** A change in tenths, with its sign; one that rounds to nothing has none. */
std::string signedTenths (double value)
{
	// For example, 0.26 gives +0.3, and -0.04 gives -0.0, which becomes 0.0.
	const std::string text = format ("%+.1f", value);
	return text == "+0.0" || text == "-0.0" ? "0.0" : text;
}

// Both markers are matched exactly, trailing newline included.
const char* const kBeginMarker = "<!-- preset tables: written by `cmake --build build --target readme-preset-tables` "
                                 "from source/factorypresets.cpp and the presets' measurements; not edited by hand -->\n";
const char* const kEndMarker = "<!-- end of the preset tables -->\n";

} // namespace

// Returns the mean of the per-material loudness changes, or 0 with no materials.
double PresetMeasurement::meanLoudnessChange () const
{
	double sum = 0.0;
	for (const auto& level : levels)
		sum += level.loudnessChange ();
	return levels.empty () ? 0.0 : sum / static_cast<double> (levels.size ());
}

// With no materials, the result stays at -HUGE_VAL; the same holds for largestPeakChange.
double PresetMeasurement::largestLoudnessChange () const
{
	double largest = -HUGE_VAL;
	for (const auto& level : levels)
		largest = std::max (largest, level.loudnessChange ());
	return largest;
}

double PresetMeasurement::largestPeakChange () const
{
	double largest = -HUGE_VAL;
	for (const auto& level : levels)
		largest = std::max (largest, level.peakChange ());
	return largest;
}

// Measures the preset's impulse response, then each material. The response is rendered over the
// renderer's tail (at least one frame) and analysed from its direct frames on. The block scope
// frees that plug-in before the materials, each of which gets its own.
PresetMeasurement measurePreset (const host::Module& module, const std::vector<Material>& materials,
                                 const PresetValues& presetValues)
{
	const std::vector<tools::ParameterValue> values = parameterValues (presetValues);
	PresetMeasurement measurement;
	{
		auto plugin = render::createPlugin (module);
		render::Renderer renderer (*plugin, renderSetup (), values);
		const render::ImpulseResponse response =
		    render::renderImpulseResponse (renderer, std::max<std::int64_t> (1, renderer.tailFrames ()));
		const render::DecayAnalysis decay =
		    render::analyseDecay (response.left, response.right, response.sampleRate, response.directFrames);
		// decaySeconds stays empty when no decay was measured, while onset and brightness fall
		// back to 0.
		if (decay.measured)
			measurement.decaySeconds = decay.decaySeconds;
		measurement.onsetSeconds =
		    render::onsetSeconds (response.left, response.right, response.sampleRate, response.directFrames)
		        .value_or (0.0);
		measurement.brightnessHz =
		    render::brightnessHz (response.left, response.right, response.sampleRate, response.directFrames)
		        .value_or (0.0);
	}
	for (const Material& material : materials)
		measurement.levels.push_back (renderMaterial (module, material, values));
	return measurement;
}

// A preset counts as a send preset only when its Mix value is exactly 1.0.
bool isSendPreset (const FactoryPreset& preset) { return preset.values[kMixId] == 1.0; }

// Two presets differ clearly when any one measure does: the decay ratio, the onset gap or the
// brightness ratio. The ratio is larger over smaller, so order doesn't matter; decays of 2.0 and
// 2.5 s give 1.25. Decay is compared only when both were measured, and brightness only when both
// are above 0, which keeps the division away from zero.
bool differClearly (const PresetMeasurement& a, const PresetMeasurement& b)
{
	auto ratio = [] (double x, double y) { return std::max (x, y) / std::min (x, y); };
	return (a.decaySeconds && b.decaySeconds && ratio (*a.decaySeconds, *b.decaySeconds) >= kDistinctRatio) ||
	       std::abs (a.onsetSeconds - b.onsetSeconds) >= kDistinctOnsetSeconds ||
	       (a.brightnessHz > 0.0 && b.brightnessHz > 0.0 && ratio (a.brightnessHz, b.brightnessHz) >= kDistinctRatio);
}

// Builds the README's two Markdown tables: the presets' parameter values, then their measurements,
// with presets and measurements matched by index.
std::string readmePresetTables (const tools::Parameters& parameters, const std::vector<FactoryPreset>& presets,
                                const std::vector<PresetMeasurement>& measurements,
                                const std::vector<Material>& materials)
{
	std::string text = "\n| preset | made for |";
	// Column titles are added in ID order; an ID missing from parameters gets no column, and an ID
	// listed twice gets two.
	for (ParamID id = 0; id < static_cast<ParamID> (kPresetParameterCount); ++id)
		for (const auto& info : parameters.all ())
			if (info.id == id)
				text += " " + info.title + " |";
	// The name and purpose columns are left-aligned, and each parameter column is right-aligned.
	text += "\n|---|---|";
	for (int id = 0; id < kPresetParameterCount; ++id)
		text += "---:|";
	text += "\n";
	for (const FactoryPreset& preset : presets)
	{
		text += std::string ("| ") + preset.name + " | " + preset.purpose + " |";
		for (ParamID id = 0; id < static_cast<ParamID> (kPresetParameterCount); ++id)
			text += " " + parameters.display (id, preset.values[id]) + " |";
		text += "\n";
	}

	text += "\nMeasured through the plug-in at 48 kHz: the impulse response's decay time (T60), onset\n"
	        "(the reverberation reaching -20 dB of its peak) and brightness (spectral centroid), as\n"
	        "`kaliro-render --ir` prints them; the change of integrated loudness (LU, ITU-R BS.1770) from\n"
	        "input to output on each material at -3 dBFS peak, and its mean; the largest change of sample\n"
	        "peak (dB) among the materials.\n\n"
	        "| preset | decay | onset | brightness |";
	for (const Material& material : materials)
		text += " " + material.name + " |";
	text += " mean | peak |\n|---|---:|---:|---:|";
	// The decay, onset and brightness columns are set in the line above; this adds one column per
	// material and two more for mean and peak.
	for (std::size_t i = 0; i < materials.size () + 2; ++i)
		text += "---:|";
	text += "\n";
	for (std::size_t p = 0; p < presets.size (); ++p)
	{
		const PresetMeasurement& measured = measurements[p];
		// For example, an onset of 0.0123 s shows as 12 ms and a brightness of 2430 Hz as 2.4 kHz,
		// while an unmeasured decay shows as -.
		text += std::string ("| ") + presets[p].name + " | " +
		        (measured.decaySeconds ? format ("%.2f s", *measured.decaySeconds) : std::string ("-")) + " | " +
		        format ("%.0f ms", measured.onsetSeconds * 1000.0) + " | " +
		        format ("%.1f kHz", measured.brightnessHz / 1000.0) + " |";
		for (const MaterialLevels& level : measured.levels)
			text += " " + signedTenths (level.loudnessChange ()) + " |";
		text += " " + signedTenths (measured.meanLoudnessChange ()) + " | " +
		        signedTenths (measured.largestPeakChange ()) + " |\n";
	}
	text += "\n";
	return text;
}

// Returns the text strictly between the first begin marker and the first end marker, excluding the
// begin marker's own line; returns none when either marker is missing or the end marker comes
// first.
std::optional<std::string> generatedPart (const std::string& readme)
{
	const std::size_t begin = readme.find (kBeginMarker);
	const std::size_t end = readme.find (kEndMarker);
	if (begin == std::string::npos || end == std::string::npos || end < begin)
		return std::nullopt;
	const std::size_t start = begin + std::string (kBeginMarker).size ();
	return readme.substr (start, end - start);
}

// Replaces what lies between the markers with tables, keeping both markers and everything around
// them; returns none under the same conditions as generatedPart.
std::optional<std::string> withGeneratedPart (const std::string& readme, const std::string& tables)
{
	const std::size_t begin = readme.find (kBeginMarker);
	const std::size_t end = readme.find (kEndMarker);
	if (begin == std::string::npos || end == std::string::npos || end < begin)
		return std::nullopt;
	const std::size_t start = begin + std::string (kBeginMarker).size ();
	return readme.substr (0, start) + tables + readme.substr (end);
}

} // namespace test
} // namespace kaliro
