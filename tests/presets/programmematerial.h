// SPDX-License-Identifier: GPL-3.0-or-later
// Short pieces of programme material to judge presets on, as a producer
// would: a sustained chord pad, speech, a drum pattern and plucked notes,
// each stereo at 48 kHz with its sample peak at -3 dBFS. The speech is
// spoken by espeak-ng and resampled by sox; the others are synthesised
// here, with fixed seeds, so every run gets the same samples. Each comes
// with its loudness and peak.
#pragma once

#include <string>
#include <vector>

namespace kaliro {
namespace test {

constexpr double kMaterialSampleRate = 48000.0;
constexpr double kMaterialPeakDbfs = -3.0;

/** Integrated loudness (ITU-R BS.1770, kaliro-render's meter) and sample
    peak of a stereo signal at the materials' rate. */
struct Levels
{
	double loudnessLufs = 0.0;
	double peakDbfs = 0.0;
};
Levels levelsOf (const std::vector<double>& left, const std::vector<double>& right);

struct Material
{
	std::string name;
	std::vector<double> left, right;
	Levels levels;
};

/** Pad, speech, drums and plucks, in that order. The speech's files are
    made in scratchFolder. Throws std::runtime_error when espeak-ng or sox
    is missing or fails. */
std::vector<Material> programmeMaterials (const std::string& scratchFolder);

} // namespace test
} // namespace kaliro
