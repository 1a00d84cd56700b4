// SPDX-License-Identifier: GPL-3.0-or-later
// The input section (inputsection.h) over a run: the input filter tick by
// tick, then the pre-delay reads and the diffusers as wide as the
// processor goes.
#pragma once

#include "fastkernel.h"
#include "parameterapplication.h"

#include <cmath>

namespace kaliro {
namespace dsp {

template <typename SampleType>
inline void PlateEngine::inputDry (const SampleType* inL, const SampleType* inR, int32_t count, RunSignals& signals)
{
	// The whole run's input is read before any of its output is written
	// (in-place buffers).
	for (int32_t tick = 0; tick < count; ++tick)
	{
		signals.dryL[tick] = static_cast<double> (inL[tick]) + design::kInputOffset;
		signals.dryR[tick] = static_cast<double> (inR[tick]) + design::kInputOffset;
	}
}

inline bool PlateEngine::predelaySettled () const
{
	// Only a parameter application starts a pre-delay change: idle at the
	// start of a run, the sequence stays idle through it.
	return !predelayChangePending && !predelayFadingIn && predelayGain == predelayFade;
}

inline void PlateEngine::inputStage (int32_t count, RunSignals& signals)
{
	const bool settled = predelaySettled ();
	// A copy, kept in registers through the run.
	InputLowpass lowpass = input.lowpass;
	double fade = predelayGain;
	signals.coefficientsChangeAt = count;
	for (int32_t tick = 0; tick < count; ++tick)
	{
		if (!settled)
		{
			const bool holding = predelayChangePending;
			predelayChangeStep ();
			fade = predelayGain;
			if (holding && !predelayChangePending)
			{
				// The hold has ended: the new length and coefficients from this tick on.
				signals.coefficientsChangeAt = tick;
				lowpass.gain = input.lowpass.gain;
				lowpass.coef = input.lowpass.coef;
			}
		}
		signals.predelayIn[tick] = lowpass.step (signals.dryL[tick], signals.dryR[tick], fade);
	}
	input.lowpass.prevIn = lowpass.prevIn;
	input.lowpass.prevOut = lowpass.prevOut;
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
		const int32_t distance = tick < signals.coefficientsChangeAt ? predelayBefore : input.predelaySamples;
		if (distance <= tick)
		{
			signals.diffused[tick] = signals.predelayIn[tick - distance];
			continue;
		}
		int32_t index = memory.writeIndex + tick - distance;
		if (index < 0)
			index += memory.ringLength;
		signals.diffused[tick] = input.predelayRing[index];
	}

	// The diffusers as wide as the processor goes.
	DiffuserGains gains {};
	for (int d = 0; d < 4; ++d)
	{
		const auto which = static_cast<SmoothedCoefficient> (kInputDiffusion1 + d);
		gains.perTick[d] = coefficients.perTick.value[which];
		gains.steady[d] = _mm_cvtsd_f64 (coefficients.steady[which]);
	}
	const int32_t at = memory.writeIndex - stretchStart;
	const DiffuserRings& rings = stretch.diffusers;
	double* const signal = signals.diffused;
	inWidestLanes (
	    wideLanes, count, [&] (int32_t) { return diffuseInQuads (rings, gains, gliding, at, count, signal); },
	    [&] (int32_t from) { return diffuseInLanes<PairLanes, gliding> (rings, gains, at, from, count, signal); },
	    [&] (int32_t from) { return diffuseInLanes<SingleLane, gliding> (rings, gains, at, from, count, signal); });
}

inline void PlateEngine::predelayWrite (int32_t count, const RunSignals& signals)
{
	double* const slots = stretch.predelay + (memory.writeIndex - stretchStart);
	for (int32_t tick = 0; tick < count; ++tick)
		slots[tick] = signals.predelayIn[tick];
}

} // namespace dsp
} // namespace kaliro
