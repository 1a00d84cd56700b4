// SPDX-License-Identifier: GPL-3.0-or-later
// The input section: the two channels summed and faded by the pre-delay
// gain, low-pass filtered, pre-delayed and smeared by four all-pass
// diffusers in series; the result feeds both tank halves.
#pragma once

#include "delaymemory.h"

#include <cmath>

namespace kaliro {
namespace dsp {

inline double PlateEngine::inputSection (double inL, double inR)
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
	predelayRing[writeIndex] = y * gain; // the fade acts before and after the filter
	return diffuseInput (readRing (predelayRing, predelaySamples));
}

inline double PlateEngine::diffuseInput (double x)
{
	// Each diffuser keeps its input and its output history:
	// y = (y[n − D] − x) × g + x[n − D].
	const double in1 = readRing (diffuserInRing1, diffuserLen1);
	const double out1 = readRing (diffuserOutRing1, diffuserLen1);
	const double in2 = readRing (diffuserInRing2, diffuserLen2);
	const double out2 = readRing (diffuserOutRing2, diffuserLen2);
	const double in3 = readRing (diffuserInRing3, diffuserLen3);
	const double out3 = readRing (diffuserOutRing3, diffuserLen3);
	const double in4 = readRing (diffuserInRing4, diffuserLen4);
	const double out4 = readRing (diffuserOutRing4, diffuserLen4);

	const double y1 = (out1 - x) * inputDiffusion1 + in1;
	const double y2 = (out2 - y1) * inputDiffusion2 + in2;
	const double y3 = (out3 - y2) * inputDiffusion3 + in3;
	const double y4 = (out4 - y3) * inputDiffusion4 + in4;

	const int32_t w = writeIndex;
	diffuserInRing1[w] = x;
	diffuserOutRing1[w] = y1;
	diffuserInRing2[w] = y1;
	diffuserOutRing2[w] = y2;
	diffuserInRing3[w] = y2;
	diffuserOutRing3[w] = y3;
	diffuserInRing4[w] = y3;
	diffuserOutRing4[w] = y4;
	return y4;
}

} // namespace dsp
} // namespace kaliro
