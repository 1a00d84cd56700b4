// SPDX-License-Identifier: GPL-3.0-or-later
// The tank: two cross-coupled halves, each a sine-modulated all-pass with
// the damping low-pass inside its loop (its output ring doubles as the
// half's delay line), then a tank diffuser. The taps that form the wet
// pair from its rings are the kernel's output stage.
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

namespace tank_detail {
/** The samples at two positions, one per half, side by side. */
inline __m128d pairOf (const double* sampleA, const double* sampleB)
{
	return _mm_loadh_pd (_mm_load_sd (sampleA), sampleB);
}

inline void storePair (double* sampleA, double* sampleB, __m128d pair)
{
	_mm_store_sd (sampleA, pair);
	_mm_storeh_pd (sampleB, pair);
}
} // namespace tank_detail

template <bool gliding>
inline void PlateEngine::tankStage (int32_t from, int32_t to, const RunCoefficients<gliding>& coefficients,
                                    const ModulatedDistance* modulationA, const ModulatedDistance* modulationB,
                                    const double* diffused, double dampingGainNow, double dampingCoefNow)
{
	using tank_detail::pairOf;
	using tank_detail::storePair;
	// The halves run the same arithmetic on their own values: half A in the
	// low lane, half B in the high one. They meet only through the
	// cross-feed, which reaches the other half a tick later.
	const StretchPositions& run = stretch;
	const int32_t intoStretch = writeIndex - stretchStart;
	__m128d crossFeed = _mm_set_pd (crossFeedToB, crossFeedToA);
	__m128d interpIn = _mm_set_pd (interpInB, interpInA);
	__m128d interpOut = _mm_set_pd (interpOutB, interpOutA);
	__m128d damping = _mm_set_pd (dampingStateB, dampingStateA);
	const __m128d dampingGains = _mm_set1_pd (dampingGainNow);
	const __m128d dampingCoefs = _mm_set1_pd (dampingCoefNow);
	for (int32_t tick = from; tick < to; ++tick)
	{
		const int32_t at = intoStretch + tick;
		const __m128d x = _mm_add_pd (_mm_set1_pd (diffused[tick]), crossFeed);

		// Both modulated reads of a half share one distance: first-order
		// all-pass interpolation between the samples at whole and whole + 1.
		const int32_t now = writeIndex + tick;
		int32_t nearerA = now - modulationA[tick].whole;
		if (nearerA < 0)
			nearerA += ringLength;
		int32_t nearerB = now - modulationB[tick].whole;
		if (nearerB < 0)
			nearerB += ringLength;
		const int32_t fartherA = nearerA == 0 ? ringLength - 1 : nearerA - 1;
		const int32_t fartherB = nearerB == 0 ? ringLength - 1 : nearerB - 1;
		const __m128d eta = _mm_set_pd (modulationB[tick].eta, modulationA[tick].eta);
		const __m128d a =
		    _mm_add_pd (_mm_mul_pd (_mm_sub_pd (pairOf (tankModInRingA + nearerA, tankModInRingB + nearerB), interpIn),
		                            eta),
		                pairOf (tankModInRingA + fartherA, tankModInRingB + fartherB));
		interpIn = a;
		const __m128d b = _mm_add_pd (
		    _mm_mul_pd (_mm_sub_pd (pairOf (tankModOutRingA + nearerA, tankModOutRingB + nearerB), interpOut), eta),
		    pairOf (tankModOutRingA + fartherA, tankModOutRingB + fartherB));
		interpOut = b;
		const __m128d y = _mm_add_pd (
		    _mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_sub_pd (b, x), _mm_set1_pd (coefficients.decayDiffusion1.at (tick))), a),
		                dampingGains),
		    _mm_mul_pd (dampingCoefs, damping));
		damping = y;

		// The tank diffuser.
		const __m128d t = pairOf (run.tankDelayedA + at, run.tankDelayedB + at);
		const __m128d c = pairOf (run.tankDiffInDelayedA + at, run.tankDiffInDelayedB + at);
		const __m128d e = pairOf (run.tankDiffOutDelayedA + at, run.tankDiffOutDelayedB + at);
		const __m128d u = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (e, t), _mm_set1_pd (coefficients.decayDiffusion2.at (tick))), c);

		storePair (run.tankModInA + at, run.tankModInB + at, x);
		storePair (run.tankModOutA + at, run.tankModOutB + at, y);
		storePair (run.tankDiffInA + at, run.tankDiffInB + at, t);
		storePair (run.tankDiffOutA + at, run.tankDiffOutB + at, u);

		// Each half feeds the other in the next tick.
		crossFeed = _mm_mul_pd (pairOf (run.crossFeedFromB + at, run.crossFeedFromA + at),
		                        _mm_set1_pd (coefficients.decay.at (tick)));
	}
	alignas (16) double lanes[2];
	const auto keep = [&lanes] (__m128d pair, double& a, double& b) {
		_mm_store_pd (lanes, pair);
		a = lanes[0];
		b = lanes[1];
	};
	keep (crossFeed, crossFeedToA, crossFeedToB);
	keep (interpIn, interpInA, interpInB);
	keep (interpOut, interpOutA, interpOutB);
	keep (damping, dampingStateA, dampingStateB);
}

} // namespace dsp
} // namespace kaliro
