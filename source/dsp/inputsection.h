// SPDX-License-Identifier: GPL-3.0-or-later
// The input section: the two channels summed and faded by the pre-delay
// gain, low-pass filtered, pre-delayed and smeared by four all-pass
// diffusers in series; the result feeds both tank halves.
#pragma once

#include "delaymemory.h"

#include <cmath>

namespace kaliro {
namespace dsp {

inline double PlateEngine::inputSection (double inL, double inR, const SmoothedCoefficients& smoothed,
                                         const StretchPositions& run, int32_t tick)
{
	double sum = inL + inR;
	// One bad sample from upstream would otherwise circulate in the tank
	// until the next activation; the dry path still carries it.
	if (!std::isfinite (sum))
		sum = 0.0;
	const double gain = predelayGain;
	const double s = sum * gain;
	const double y = (s + inputLowpassPrevIn) * inputLowpassGain + inputLowpassCoef * inputLowpassPrevOut;
	inputLowpassPrevIn = s;
	inputLowpassPrevOut = y;
	run.predelay[tick] = y * gain; // the fade acts before and after the filter
	return diffuseInput (readRing (predelayRing, predelaySamples), smoothed, run, tick);
}

inline double PlateEngine::diffuseInput (double x, const SmoothedCoefficients& smoothed, const StretchPositions& run,
                                         int32_t tick)
{
	// Each diffuser keeps its input and its output history:
	// y = (y[n − D] − x) × g + x[n − D].
	const double in1 = run.diffuserInDelayed[0][tick];
	const double out1 = run.diffuserOutDelayed[0][tick];
	const double in2 = run.diffuserInDelayed[1][tick];
	const double out2 = run.diffuserOutDelayed[1][tick];
	const double in3 = run.diffuserInDelayed[2][tick];
	const double out3 = run.diffuserOutDelayed[2][tick];
	const double in4 = run.diffuserInDelayed[3][tick];
	const double out4 = run.diffuserOutDelayed[3][tick];

	const double y1 = (out1 - x) * smoothed.inputDiffusion[0] + in1;
	const double y2 = (out2 - y1) * smoothed.inputDiffusion[1] + in2;
	const double y3 = (out3 - y2) * smoothed.inputDiffusion[2] + in3;
	const double y4 = (out4 - y3) * smoothed.inputDiffusion[3] + in4;

	run.diffuserIn[0][tick] = x;
	run.diffuserOut[0][tick] = y1;
	run.diffuserIn[1][tick] = y1;
	run.diffuserOut[1][tick] = y2;
	run.diffuserIn[2][tick] = y2;
	run.diffuserOut[2][tick] = y3;
	run.diffuserIn[3][tick] = y3;
	run.diffuserOut[3][tick] = y4;
	return y4;
}

} // namespace dsp
} // namespace kaliro
