// SPDX-License-Identifier: GPL-3.0-or-later
// What the factory presets do, measured through the built bundle as
// kaliro-render runs it and with its meters: the impulse response's decay
// time, onset and brightness, and on each piece of programme material the
// change of integrated loudness (ITU-R BS.1770) and of sample peak from the
// input to the output. The bounds every preset keeps, and the README's
// preset tables written from the measurements.
#pragma once

#include "programmematerial.h"

#include "factorypresets.h"
#include "pluginhost.h"

#include <optional>
#include <string>
#include <vector>

namespace kaliro {
namespace tools {
class Parameters;
}
namespace test {

/** An insert preset's output is never more than this much louder than its
    input, on any material, and on average over the materials within this
    much of it. */
constexpr double kLoudnessRiseLimitLu = 1.0;
constexpr double kMeanLoudnessChangeLimitLu = 1.0;
/** Nor is its sample peak more than this above the input's. */
constexpr double kPeakRiseLimitDb = 1.0;

/** Two presets differ clearly when one's decay time or brightness is at
    least this factor of the other's, or their onsets this far apart. */
constexpr double kDistinctRatio = 1.2;
constexpr double kDistinctOnsetSeconds = 0.020;

struct MaterialLevels
{
	Levels input, output;

	double loudnessChange () const { return output.loudnessLufs - input.loudnessLufs; }
	double peakChange () const { return output.peakDbfs - input.peakDbfs; }
};

struct PresetMeasurement
{
	std::optional<double> decaySeconds; // none when the response does not decay far enough
	double onsetSeconds = 0.0;
	double brightnessHz = 0.0;
	std::vector<MaterialLevels> levels; // one per material, in their order

	double meanLoudnessChange () const;
	double largestLoudnessChange () const;
	double largestPeakChange () const;
};

/** Renders the impulse response and every material with values, through a
    new instance of the module's processor each: 48 kHz, blocks of 512,
    32-bit samples, after a second of pre-roll, as kaliro-render does. The
    levels are the output's over the material's length (its peak also over
    the second after it). */
PresetMeasurement measurePreset (const host::Module& module, const std::vector<Material>& materials,
                                 const Steinberg::Vst::PresetValues& values);

/** A send preset has no dry signal (Mix at 100 %): its output is not
    matched to its input's loudness. */
bool isSendPreset (const Steinberg::Vst::FactoryPreset& preset);

/** Whether two presets differ clearly in at least one measured property. */
bool differClearly (const PresetMeasurement& a, const PresetMeasurement& b);

/** The README's preset tables: each preset's purpose and settings (as the
    controller shows them), then its measurements. */
std::string readmePresetTables (const tools::Parameters& parameters,
                                const std::vector<Steinberg::Vst::FactoryPreset>& presets,
                                const std::vector<PresetMeasurement>& measurements,
                                const std::vector<Material>& materials);

/** The generated part of the README (between its two marker lines), or
    none when the markers are missing. */
std::optional<std::string> generatedPart (const std::string& readme);
/** readme with its generated part replaced by tables; none when the
    markers are missing. */
std::optional<std::string> withGeneratedPart (const std::string& readme, const std::string& tables);

} // namespace test
} // namespace kaliro
