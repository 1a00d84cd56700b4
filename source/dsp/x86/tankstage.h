// SPDX-License-Identifier: GPL-3.0-or-later
// The tank (tank.h) over a run: both halves side by side in one vector,
// tick by tick; the modulated distances taken ahead for many ticks at once.
#pragma once

#include "fastkernel.h"

#include <cmath>
#include <cstdint>

namespace kaliro {
namespace dsp {

inline double PlateEngine::modulatedDistance (int32_t counter, int half) const
{
	const double phase = static_cast<double> (counter) * tank.lfoPhaseStep;
	return half == 0 ? (std::sin (phase) * tank.lfoDepthMs + tank.a.modCentreMs) * samplesPerMs
	                 : (std::sin (phase + kQuarterPeriod) * tank.lfoDepthMs + tank.b.modCentreMs) * samplesPerMs;
}

inline void PlateEngine::modulationAhead ()
{
	const ModulationShape shape {tank.lfoCounter, tank.lfoPhaseStep, tank.lfoDepthMs, tank.a.modCentreMs, tank.b.modCentreMs, samplesPerMs};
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
			const double distance = modulatedDistance (counterAfter (tank.lfoCounter, 2 * tick), half);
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

/** Both halves' modulated reads of one ring pair at a tick; memory is the
    interpolators' last output. */
inline __m128d modulatedRead (const double* ringA, const double* ringB, const ModulatedPositions& at, __m128d& memory)
{
	// First-order all-pass interpolation between the samples at distances
	// whole and whole + 1.
	using tank_detail::pairOf;
	const __m128d nearer = pairOf (ringA + at.nearerA, ringB + at.nearerB);
	const __m128d farther = pairOf (ringA + at.fartherA, ringB + at.fartherB);
	memory = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (nearer, memory), at.eta), farther);
	return memory;
}
} // namespace tank_detail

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
	const int32_t intoStretch = memory.writeIndex - stretchStart;
	__m128d crossFeed = _mm_set_pd (tank.b.crossFeedIn, tank.a.crossFeedIn);
	__m128d interpIn = _mm_set_pd (tank.b.interpIn, tank.a.interpIn);
	__m128d interpOut = _mm_set_pd (tank.b.interpOut, tank.a.interpOut);
	__m128d damping = _mm_set_pd (tank.b.dampingState, tank.a.dampingState);
	const __m128d dampingGains = _mm_set1_pd (dampingGainNow);
	const __m128d dampingCoefs = _mm_set1_pd (dampingCoefNow);
	for (int32_t tick = from; tick < to; ++tick)
	{
		const int32_t at = intoStretch + tick;
		const __m128d x = _mm_add_pd (_mm_set1_pd (diffused[tick]), crossFeed);

		// Both modulated reads of a half share one distance.
		const int32_t now = memory.writeIndex + tick;
		int32_t nearerA = now - reads.whole[2 * tick];
		if (nearerA < 0)
			nearerA += memory.ringLength;
		int32_t nearerB = now - reads.whole[2 * tick + 1];
		if (nearerB < 0)
			nearerB += memory.ringLength;
		const tank_detail::ModulatedPositions positions {nearerA, nearerB, nearerA == 0 ? memory.ringLength - 1 : nearerA - 1,
		                                                 nearerB == 0 ? memory.ringLength - 1 : nearerB - 1,
		                                                 _mm_load_pd (reads.eta + 2 * tick)};
		const __m128d a = tank_detail::modulatedRead (tank.a.modInRing, tank.b.modInRing, positions, interpIn);
		const __m128d b = tank_detail::modulatedRead (tank.a.modOutRing, tank.b.modOutRing, positions, interpOut);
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
	storeLanes (crossFeed, tank.a.crossFeedIn, tank.b.crossFeedIn);
	storeLanes (interpIn, tank.a.interpIn, tank.b.interpIn);
	storeLanes (interpOut, tank.a.interpOut, tank.b.interpOut);
	storeLanes (damping, tank.a.dampingState, tank.b.dampingState);
}

} // namespace dsp
} // namespace kaliro
