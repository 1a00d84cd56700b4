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
inline int32_t counterAfter (int32_t counter, int32_t steps)
{
	return static_cast<int32_t> (static_cast<uint32_t> (counter) + static_cast<uint32_t> (steps));
}

inline double PlateEngine::modulatedDistance (int32_t counter, int half) const
{
	const double phase = static_cast<double> (counter) * lfoPhaseStep;
	return half == 0 ? (std::sin (phase) * lfoDepthMs + modCentreMsA) * samplesPerMs
	                 : (std::sin (phase + kQuarterPeriod) * lfoDepthMs + modCentreMsB) * samplesPerMs;
}

inline void PlateEngine::modulationAhead ()
{
	const ModulationShape shape {lfoCounter, lfoPhaseStep, lfoDepthMs, modCentreMsA, modCentreMsB, samplesPerMs};
	uint8_t settled[kRunTicks];
	const int width = wideLanes ? kWidestLanes : PairLanes::width;
	if (wideLanes)
		modulatedDistancesInQuads (shape, kRunTicks, modulation.whole, modulation.eta, settled);
	else
		modulatedDistances<PairLanes> (shape, kRunTicks, modulation.whole, modulation.eta, settled);
	// The distance is rounded from the sine: where the C library's sine
	// could round to another one (a few in a hundred), that sine is taken,
	// after all the others so that they flow without a branch.
	const unsigned allSettled = (1u << (2 * width)) - 1u;
	for (int32_t group = 0; group * width < kRunTicks; ++group)
	{
		for (unsigned unsettled = ~unsigned {settled[group]} & allSettled; unsettled != 0; unsettled &= unsettled - 1)
		{
			const int lane = __builtin_ctz (unsettled);
			const int32_t tick = group * width + lane % width;
			const int half = lane / width;
			const int32_t slot = 2 * tick + half;
			const double distance = modulatedDistance (counterAfter (lfoCounter, 2 * tick), half);
			const auto whole = static_cast<int32_t> (distance);
			modulation.whole[slot] = whole;
			modulation.eta[slot] = (static_cast<double> (whole) - distance) + 1.0;
		}
	}
	modulationReady = kRunTicks;
	modulationTaken = 0;
}

namespace tank_detail {
/** The samples at two positions, one per half, side by side. */
inline __m128d pairOf (const double* sampleA, const double* sampleB)
{
	return _mm_loadh_pd (_mm_load_sd (sampleA), sampleB);
}

/** Where a tick's modulated reads fall in both halves' rings: the nearer
    and the farther sample, and the interpolation coefficients. */
struct ModulatedPositions
{
	int32_t nearerA;
	int32_t nearerB;
	int32_t fartherA;
	int32_t fartherB;
	__m128d eta;
};
} // namespace tank_detail

inline __m128d PlateEngine::modulatedRead (const double* ringA, const double* ringB,
                                           const tank_detail::ModulatedPositions& at, __m128d& memory)
{
	// First-order all-pass interpolation between the samples at distances
	// whole and whole + 1.
	using tank_detail::pairOf;
	const __m128d nearer = pairOf (ringA + at.nearerA, ringB + at.nearerB);
	const __m128d farther = pairOf (ringA + at.fartherA, ringB + at.fartherB);
	memory = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (nearer, memory), at.eta), farther);
	return memory;
}

template <bool gliding, typename Alongside>
KALIRO_ALWAYS_INLINE void PlateEngine::tankStep (int32_t from, int32_t to, const RunCoefficients<gliding>& coefficients,
                                                 ModulationSlice reads, const double* diffused, double dampingGainNow,
                                                 double dampingCoefNow, Alongside&& alongside)
{
	using tank_detail::pairOf;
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

		// Both modulated reads of a half share one distance.
		const int32_t now = writeIndex + tick;
		int32_t nearerA = now - reads.whole[2 * tick];
		if (nearerA < 0)
			nearerA += ringLength;
		int32_t nearerB = now - reads.whole[2 * tick + 1];
		if (nearerB < 0)
			nearerB += ringLength;
		const tank_detail::ModulatedPositions positions {nearerA, nearerB, nearerA == 0 ? ringLength - 1 : nearerA - 1,
		                                                 nearerB == 0 ? ringLength - 1 : nearerB - 1,
		                                                 _mm_load_pd (reads.eta + 2 * tick)};
		const __m128d a = modulatedRead (tankModInRingA, tankModInRingB, positions, interpIn);
		const __m128d b = modulatedRead (tankModOutRingA, tankModOutRingB, positions, interpOut);
		const __m128d y = _mm_add_pd (
		    _mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_sub_pd (b, x), coefficients.bothAt (kDecayDiffusion1, tick)), a),
		                dampingGains),
		    _mm_mul_pd (dampingCoefs, damping));
		damping = y;

		// The tank diffuser.
		const __m128d t = pairOf (run.tankDelayedA + at, run.tankDelayedB + at);
		const __m128d c = pairOf (run.tankDiffInDelayedA + at, run.tankDiffInDelayedB + at);
		const __m128d e = pairOf (run.tankDiffOutDelayedA + at, run.tankDiffOutDelayedB + at);
		const __m128d u = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (e, t), coefficients.bothAt (kDecayDiffusion2, tick)), c);

		storeLanes (x, run.tankModInA[at], run.tankModInB[at]);
		storeLanes (y, run.tankModOutA[at], run.tankModOutB[at]);
		storeLanes (t, run.tankDiffInA[at], run.tankDiffInB[at]);
		storeLanes (u, run.tankDiffOutA[at], run.tankDiffOutB[at]);

		// Each half feeds the other in the next tick.
		crossFeed =
		    _mm_mul_pd (pairOf (run.crossFeedFromB + at, run.crossFeedFromA + at), coefficients.bothAt (kDecay, tick));

		alongside (tick);
	}
	storeLanes (crossFeed, crossFeedToA, crossFeedToB);
	storeLanes (interpIn, interpInA, interpInB);
	storeLanes (interpOut, interpOutA, interpOutB);
	storeLanes (damping, dampingStateA, dampingStateB);
}

} // namespace dsp
} // namespace kaliro
