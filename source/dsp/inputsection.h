// SPDX-License-Identifier: GPL-3.0-or-later
// The input section: the two channels summed and faded by the pre-delay
// gain, low-pass filtered, pre-delayed and smeared by four all-pass
// diffusers in series; the result feeds both tank halves.
#pragma once

#include "delaymemory.h"
#include "parameterapplication.h"
#include "vectormath.h"

#include <cmath>

namespace kaliro {
namespace dsp {

template <typename SampleType>
inline void PlateEngine::inputStage (const SampleType* inL, const SampleType* inR, int32_t count,
                                     RunSignals& signals)
{
	// Only a parameter application starts a pre-delay change: idle at the
	// start of a run, the sequence stays idle through it.
	const bool predelayIdle = !predelayChangePending && !predelayFadingIn && predelayGain == predelayFade;
	double gain = predelayGain;
	double lowpassGain = inputLowpassGain;
	double lowpassCoef = inputLowpassCoef;
	double prevIn = inputLowpassPrevIn;
	double prevOut = inputLowpassPrevOut;
	signals.coefficientsChangeAt = count;
	for (int32_t tick = 0; tick < count; ++tick)
	{
		// The whole run's input is read before any of its output is written
		// (in-place buffers).
		const double dryL = static_cast<double> (inL[tick]) + 1e-18; // keeps the recursions out of denormals
		const double dryR = static_cast<double> (inR[tick]) + 1e-18;
		signals.dryL[tick] = dryL;
		signals.dryR[tick] = dryR;
		if (!predelayIdle)
		{
			const bool holding = predelayChangePending;
			predelayChangeStep ();
			gain = predelayGain;
			if (holding && !predelayChangePending)
			{
				// The hold has ended: the new length and coefficients from this tick on.
				signals.coefficientsChangeAt = tick;
				lowpassGain = inputLowpassGain;
				lowpassCoef = inputLowpassCoef;
			}
		}
		double sum = dryL + dryR;
		// One bad sample from upstream would otherwise circulate in the tank
		// until the next activation; the dry path still carries it.
		if (!std::isfinite (sum))
			sum = 0.0;
		const double s = sum * gain;
		const double y = (s + prevIn) * lowpassGain + lowpassCoef * prevOut;
		prevIn = s;
		prevOut = y;
		signals.predelayIn[tick] = y * gain; // the fade acts before and after the filter
	}
	inputLowpassPrevIn = prevIn;
	inputLowpassPrevOut = prevOut;
}

template <bool gliding>
inline void PlateEngine::diffusionStage (int32_t count, int32_t predelayBefore,
                                         const RunCoefficients<gliding>& coefficients, RunSignals& signals)
{
	// The run enters the pre-delay ring after it is read: a read the length
	// of the ring back finds what was there before the run, a read shorter
	// than the run (even 0) what the input stage has just made.
	for (int32_t tick = 0; tick < count; ++tick)
	{
		const int32_t distance = tick < signals.coefficientsChangeAt ? predelayBefore : predelaySamples;
		if (distance <= tick)
		{
			signals.diffused[tick] = signals.predelayIn[tick - distance];
			continue;
		}
		int32_t index = writeIndex + tick - distance;
		if (index < 0)
			index += ringLength;
		signals.diffused[tick] = predelayRing[index];
	}
	double* const predelayWrite = stretch.predelay + (writeIndex - stretchStart);
	for (int32_t tick = 0; tick < count; ++tick)
		predelayWrite[tick] = signals.predelayIn[tick];

	// The diffusers as wide as the processor goes.
	DiffuserGains gains {};
	for (int d = 0; d < 4; ++d)
	{
		const auto which = static_cast<SmoothedCoefficient> (kInputDiffusion1 + d);
		gains.perTick[d] = coefficients.perTick.value[which];
		gains.steady[d] = _mm_cvtsd_f64 (coefficients.steady[which]);
	}
	const int32_t at = writeIndex - stretchStart;
	int32_t done = 0;
	if (wideLanes && count >= kWidestLanes)
		done = diffuseInQuads (stretch.diffusers, gains, gliding, at, count, signals.diffused);
	if (count - done >= PairLanes::width)
		done = diffuseInLanes<PairLanes, gliding> (stretch.diffusers, gains, at, done, count, signals.diffused);
	diffuseInLanes<SingleLane, gliding> (stretch.diffusers, gains, at, done, count, signals.diffused);
}

} // namespace dsp
} // namespace kaliro
