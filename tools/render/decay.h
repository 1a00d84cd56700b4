// SPDX-License-Identifier: GPL-3.0-or-later
// Decay time of an impulse response from its energy decay curve (backward
// integration of the squared response), the way room acoustics measures a
// reverberation time: a straight line fitted to the curve between -5 and
// -35 dB and extrapolated to a fall of 60 dB.
#pragma once

#include <cstddef>
#include <vector>

namespace kaliro {
namespace render {

struct DecayAnalysis
{
	/** Energy still to come at each frame, in dB of the whole (0 up to the
	    first frame analysed). */
	std::vector<double> curveDb;
	std::size_t firstFrame = 0;
	bool measured = false;     // the response falls from -5 to below -45 dB
	double decaySeconds = 0.0; // the time to fall by 60 dB
	double fitStartSeconds = 0.0, fitEndSeconds = 0.0;
	double slopeDbPerSecond = 0.0, interceptDb = 0.0; // the fitted line
};

constexpr double kFitStartDb = -5.0;
constexpr double kFitEndDb = -35.0;
/** How far past -35 dB the fitted line must reach within the response. */
constexpr double kTruncationMarginDb = 10.0;
/** The curve's floor, for silence and the end of the response. */
constexpr double kFloorDb = -200.0;

/** Analyses the energy of both channels together from firstFrame on; the
    frames before it (the direct sound of an impulse response) are left out,
    so that the curve and the decay time are the reverberation's. Times are
    counted from frame 0 all the same. */
DecayAnalysis analyseDecay (const std::vector<double>& left, const std::vector<double>& right, double sampleRate,
                            std::size_t firstFrame = 0);

} // namespace render
} // namespace kaliro
