// SPDX-License-Identifier: GPL-3.0-or-later
// The coefficients that follow the smoothed values (coefficients.cpp),
// for every tick of a run while the values glide: their powers taken many
// at a time in vectors. They give what the C library's powers give within
// about an ulp.
#include "coefficients.h"
#include "fastkernel.h"
#include "parameterapplication.h"

#include <algorithm>
#include <cmath>

namespace kaliro {
namespace dsp {

namespace {
/** How many decays decayForEach takes in one pass (an even number). */
constexpr int32_t kMostDecaysAtOnce = 64;
} // namespace

void decayForEach (const double* rvbTimesMs, double* decays, int32_t count)
{
	// The logarithms of all the pairs, then their powers: each pass's
	// iterations are independent, so the processor overlaps their long
	// chains. The range the power of a pair takes; anything else one at a
	// time.
	for (int32_t first = 0; first < count; first += kMostDecaysAtOnce)
	{
		const int32_t end = std::min (count, first + kMostDecaysAtOnce);
		__m128d logHigh[kMostDecaysAtOnce / 2];
		__m128d logLow[kMostDecaysAtOnce / 2];
		bool inRange[kMostDecaysAtOnce / 2];
		int32_t i = first;
		for (; i + 1 < end; i += 2)
		{
			const int32_t pair = (i - first) / 2;
			const __m128d times = _mm_loadu_pd (rvbTimesMs + i);
			inRange[pair] = _mm_movemask_pd (_mm_and_pd (_mm_cmpge_pd (times, _mm_set1_pd (1e-300)),
			                                             _mm_cmple_pd (times, _mm_set1_pd (1e300)))) == 3;
			if (inRange[pair])
				logarithmOfPair (times, logHigh[pair], logLow[pair]);
		}
		for (i = first; i + 1 < end; i += 2)
		{
			const int32_t pair = (i - first) / 2;
			if (inRange[pair])
			{
				alignas (16) double powers[2];
				_mm_store_pd (powers, powerFromLogarithm (logHigh[pair], logLow[pair], design::kDecay.exponent));
				decays[i] = decayFromPower (powers[0]);
				decays[i + 1] = decayFromPower (powers[1]);
			}
			else
			{
				decays[i] = decayFor (rvbTimesMs[i]);
				decays[i + 1] = decayFor (rvbTimesMs[i + 1]);
			}
		}
		if (i < end)
			decays[i] = decayFor (rvbTimesMs[i]);
	}
}

void PlateEngine::smoothedCoefficientsAhead (int32_t count, GlidingCoefficients& ticks)
{
	bool moved = false;
	for (int32_t i = 0; i < count; ++i)
	{
		moved = smoothingStep ();
		ticks.value[kMix][i] = mix;
		ticks.value[kLevel][i] = level;
		ticks.value[kDryGain][i] = 1.0 - mix;
		ticks.rvbTime[i] = rvbTime;
		ticks.diffusion[i] = diffusion;
	}
	smoothingSettled = !moved;
	dryGain = 1.0 - mix;
	diffusionGainsAhead (count, ticks);

	bool decayCurrent = true;
	for (int32_t i = 0; i < count; ++i)
		decayCurrent = decayCurrent && sameValue (ticks.rvbTime[i], decayComputedFor);
	if (decayCurrent)
	{
		std::fill_n (ticks.value[kDecay], count, tank.decay);
		return;
	}
	decayForEach (ticks.rvbTime, ticks.value[kDecay], count);
	tank.decay = ticks.value[kDecay][count - 1];
	decayComputedFor = ticks.rvbTime[count - 1];
}

void PlateEngine::diffusionGainsAhead (int32_t count, GlidingCoefficients& ticks)
{
	double* const gains[] = {&input.diffusion[0], &input.diffusion[1], &input.diffusion[2],
	                         &input.diffusion[3], &tank.decayDiffusion1, &tank.decayDiffusion2};
	bool current = true;
	for (int32_t i = 0; i < count; ++i)
		current = current && sameValue (ticks.diffusion[i], diffusionComputedFor);
	if (!current)
	{
		// The six exponents of every tick, a row of count per gain, then all
		// their powers at once (the row ends rounded up to whole vectors).
		constexpr int32_t room = 6 * kRunTicks + kWidestLanes;
		const double diffuserMs[4] = {input.diffuserMs[0], input.diffuserMs[1], input.diffuserMs[2], input.diffuserMs[3]};
		double exponents[room];
		double powers[room];
		int32_t outside[room];
		// The lanes past the last value take a harmless one.
		std::fill_n (exponents + 6 * count, kWidestLanes, 0.0);
		for (int32_t i = 0; i < count; ++i)
			diffusionExponents (ticks.diffusion[i], diffuserMs, exponents + i, count);
		const int32_t outsideCount = wideLanes ? tenToEachInQuads (exponents, powers, 6 * count, outside)
		                                       : tenToEachInLanes<PairLanes> (exponents, powers, 6 * count, outside);
		for (int32_t i = 0; i < outsideCount; ++i)
			powers[outside[i]] = std::pow (10.0, exponents[outside[i]]);
		for (int32_t i = 0; i < count; ++i)
		{
			const DiffusionGains tick = diffusionGainsOfPowers (powers + i, count);
			const double values[6] = {tick.input[0], tick.input[1], tick.input[2],
			                          tick.input[3], tick.decay1,   tick.decay2};
			for (int32_t g = 0; g < 6; ++g)
				ticks.value[kInputDiffusion1 + g][i] = values[g];
		}
		for (int32_t g = 0; g < 6; ++g)
			*gains[g] = ticks.value[kInputDiffusion1 + g][count - 1];
		diffusionComputedFor = ticks.diffusion[count - 1];
		return;
	}
	const double settled[6] = {*gains[0], *gains[1], *gains[2], *gains[3], *gains[4], *gains[5]};
	for (int32_t i = 0; i < count; ++i)
		for (int32_t g = 0; g < 6; ++g)
			ticks.value[kInputDiffusion1 + g][i] = settled[g];
}

SmoothedCoefficients PlateEngine::smoothedCoefficientsNow () const
{
	return {{mix, level, dryGain, tank.decay, input.diffusion[0], input.diffusion[1], input.diffusion[2], input.diffusion[3],
	         tank.decayDiffusion1, tank.decayDiffusion2}};
}

} // namespace dsp
} // namespace kaliro
