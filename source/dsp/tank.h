// SPDX-License-Identifier: GPL-3.0-or-later
// The tank: two cross-coupled halves, each a sine-modulated all-pass with
// the damping low-pass inside its loop (its output ring doubles as the
// half's delay line), then a tank diffuser; fourteen taps form the wet pair,
// whose sum and difference are high-passed.
#pragma once

#include "delaymemory.h"
#include "vectormath.h"

#include <cmath>
#include <cstdint>

namespace kaliro {
namespace dsp {

/** The modulation counter counts modulo 2^32 and is read as signed. */
inline int32_t wrappingIncrement (int32_t counter)
{
	return static_cast<int32_t> (static_cast<uint32_t> (counter) + 1u);
}

inline PlateEngine::ModulatedDistance PlateEngine::modulatedDistance (double phase, double centreMs) const
{
	const double distance = (std::sin (phase) * lfoDepthMs + centreMs) * samplesPerMs;
	const auto whole = static_cast<int32_t> (distance);
	return {whole, (static_cast<double> (whole) - distance) + 1.0};
}

inline void PlateEngine::modulatedDistancePair (__m128d phases, double centreMs0, double centreMs1,
                                                 ModulatedDistance& distance0, ModulatedDistance& distance1) const
{
	alignas (16) double phase[2];
	_mm_store_pd (phase, phases);
	const double centreMs[2] = {centreMs0, centreMs1};
	if (!withinSineRange (phases))
	{
		distance0 = modulatedDistance (phase[0], centreMs0);
		distance1 = modulatedDistance (phase[1], centreMs1);
		return;
	}
	const __m128d depth = _mm_set1_pd (lfoDepthMs);
	const __m128d centre = _mm_set_pd (centreMs1, centreMs0);
	const __m128d perMs = _mm_set1_pd (samplesPerMs);
	const auto distanceFor = [&] (__m128d sine) {
		return _mm_mul_pd (_mm_add_pd (_mm_mul_pd (sine, depth), centre), perMs);
	};
	// The distance is rounded from the sine; where the C library's sine,
	// an ulp away, could round to another distance, that sine is taken:
	// the distance is then the one the C library gives.
	const __m128d sine = sineOfPair (phases);
	const __m128d margin = _mm_add_pd (_mm_mul_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), sine), _mm_set1_pd (0x1p-51)),
	                                   _mm_set1_pd (0x1p-64));
	__m128d distance = distanceFor (sine);
	const int settled = _mm_movemask_pd (
	    _mm_cmpeq_pd (distanceFor (_mm_sub_pd (sine, margin)), distanceFor (_mm_add_pd (sine, margin))));
	if (settled != 3)
	{
		alignas (16) double lanes[2];
		_mm_store_pd (lanes, distance);
		for (int lane = 0; lane < 2; ++lane)
			if ((settled & (1 << lane)) == 0)
				lanes[lane] = (std::sin (phase[lane]) * lfoDepthMs + centreMs[lane]) * samplesPerMs;
		distance = _mm_load_pd (lanes);
	}
	const __m128i whole = _mm_cvttpd_epi32 (distance);
	alignas (16) int32_t wholes[4];
	alignas (16) double etas[2];
	_mm_store_si128 (reinterpret_cast<__m128i*> (wholes), whole);
	_mm_store_pd (etas, _mm_add_pd (_mm_sub_pd (_mm_cvtepi32_pd (whole), distance), _mm_set1_pd (1.0)));
	distance0 = {wholes[0], etas[0]};
	distance1 = {wholes[1], etas[1]};
}

inline void PlateEngine::modulationAhead (int32_t count, ModulatedDistance* modulationA,
                                            ModulatedDistance* modulationB) const
{
	// Two ticks at a time, each half on its own: two phases of a half lie
	// close together and nearly always take the same kernel of the sine.
	// The tick reads the counter before its own increment; the kernel adds
	// the second one: two per tick.
	const __m128d quarter = _mm_set1_pd (1.570796326794897); // half B a quarter period ahead
	int32_t counter = lfoCounter;
	int32_t i = 0;
	for (; i + 1 < count; i += 2)
	{
		const int32_t next = wrappingIncrement (wrappingIncrement (counter));
		const __m128d phases =
		    _mm_mul_pd (_mm_cvtepi32_pd (_mm_set_epi32 (0, 0, next, counter)), _mm_set1_pd (lfoPhaseStep));
		modulatedDistancePair (phases, modCentreMsA, modCentreMsA, modulationA[i], modulationA[i + 1]);
		modulatedDistancePair (_mm_add_pd (phases, quarter), modCentreMsB, modCentreMsB, modulationB[i],
		                       modulationB[i + 1]);
		counter = wrappingIncrement (wrappingIncrement (next));
	}
	if (i < count)
	{
		// A single tick gains nothing from the pairs but waits longer for them.
		const double phase = static_cast<double> (counter) * lfoPhaseStep;
		modulationA[i] = modulatedDistance (phase, modCentreMsA);
		modulationB[i] = modulatedDistance (phase + 1.570796326794897, modCentreMsB);
	}
}

inline double PlateEngine::modulatedRead (const double* ring, ModulatedDistance distance, double& memory) const
{
	// First-order all-pass interpolation between the samples at distances
	// whole and whole + 1.
	int32_t index = writeIndex - distance.whole;
	if (index < 0)
		index += ringLength;
	const double nearer = ring[index];
	const double farther = ring[index == 0 ? ringLength - 1 : index - 1];
	const double out = (nearer - memory) * distance.eta + farther;
	memory = out;
	return out;
}

inline void PlateEngine::tankStep (double inA, double inB, const SmoothedCoefficients& smoothed,
                                     const StretchPositions& run, int32_t tick,
                                     ModulatedDistance modulationA, ModulatedDistance modulationB, double& tapL,
                                     double& tapR)
{
	// Half A. Both modulated reads of a half share one phase.
	const double xA = inA + crossFeedToA;
	const double aA = modulatedRead (tankModInRingA, modulationA, interpInA);
	const double bA = modulatedRead (tankModOutRingA, modulationA, interpOutA);
	const double yA = ((bA - xA) * smoothed.decayDiffusion1 + aA) * dampingGain + dampingCoef * dampingStateA;
	dampingStateA = yA;
	const double tA = run.tankDelayedA[tick];
	const double cA = run.tankDiffInDelayedA[tick];
	const double eA = run.tankDiffOutDelayedA[tick];
	const double uA = (eA - tA) * smoothed.decayDiffusion2 + cA;

	// Half B.
	const double xB = inB + crossFeedToB;
	const double aB = modulatedRead (tankModInRingB, modulationB, interpInB);
	const double bB = modulatedRead (tankModOutRingB, modulationB, interpOutB);
	const double yB = ((bB - xB) * smoothed.decayDiffusion1 + aB) * dampingGain + dampingCoef * dampingStateB;
	dampingStateB = yB;
	const double tB = run.tankDelayedB[tick];
	const double cB = run.tankDiffInDelayedB[tick];
	const double eB = run.tankDiffOutDelayedB[tick];
	const double uB = (eB - tB) * smoothed.decayDiffusion2 + cB;

	run.tankModInA[tick] = xA;
	run.tankModOutA[tick] = yA;
	run.tankDiffInA[tick] = tA;
	run.tankDiffOutA[tick] = uA;
	run.tankModInB[tick] = xB;
	run.tankModOutB[tick] = yB;
	run.tankDiffInB[tick] = tB;
	run.tankDiffOutB[tick] = uB;

	// (The tank's step of the modulation counter is made by the kernel for
	// a whole run.)

	// Each half feeds the other in the next tick.
	crossFeedToB = run.crossFeedFromA[tick] * smoothed.decay;
	crossFeedToA = run.crossFeedFromB[tick] * smoothed.decay;

	const auto left = [&] (int k) { return run.leftTap[k - 1][tick]; };
	const auto right = [&] (int k) { return run.rightTap[k - 1][tick]; };
	tapL = left (2) + left (1) - left (3) + left (4) - left (5) - left (6) - left (7);
	tapR = right (2) + right (1) - right (3) + right (4) - right (5) - right (6) - right (7);
}

inline void PlateEngine::midSideStage (double tapL, double tapR, double& wetL, double& wetR)
{
	// Low frequencies leave the stereo difference (60 Hz) more than the
	// common part (20 Hz).
	const double sum = tapR + tapL;
	const double difference = tapL - tapR;
	const double mid = (sum - midPrevIn) * midHighpassGain + midHighpassCoef * midPrevOut;
	midPrevIn = sum;
	midPrevOut = mid;
	const double side = (difference - sidePrevIn) * sideHighpassGain + sideHighpassCoef * sidePrevOut;
	sidePrevIn = difference;
	sidePrevOut = side;
	wetL = (side + mid) * 0.5;
	wetR = (mid - side) * 0.5;
}

} // namespace dsp
} // namespace kaliro
