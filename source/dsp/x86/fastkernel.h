// SPDX-License-Identifier: GPL-3.0-or-later
// What the fast path's stages share: the coefficients through a run in
// vector registers, the choice of lane width, the mid/side high-passes side
// by side.
#pragma once

#include "plateengine.h"
#include "runaccess.h"
#include "vectormath.h"

#include <emmintrin.h>

#include <cstdint>

namespace kaliro {
namespace dsp {

// The tank's loop and the taps run once per run, for runs as short as one
// sample: a call costs more there than the inlined body saves in code size.
#if defined(__GNUC__)
#define KALIRO_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
#define KALIRO_ALWAYS_INLINE inline
#endif

/** The coefficients through a run: a value per tick while gliding, one
    value for all of them once settled (chosen when compiling, so a
    settled run pays nothing for the glides). */
template <bool gliding>
struct RunCoefficients
{
	/** While gliding. */
	explicit RunCoefficients (const GlidingCoefficients& values) : perTick (values) {}
	/** Once settled. */
	RunCoefficients (const GlidingCoefficients& values, const SmoothedCoefficients& settled) : perTick (values)
	{
		// Settled values are taken into registers once, not every tick.
		for (int c = 0; c < kSmoothedCoefficients; ++c)
			steady[c] = _mm_set1_pd (settled.value[c]);
	}
	/** Ticks tick and tick + 1. */
	__m128d pairAt (SmoothedCoefficient c, int32_t tick) const
	{
		return gliding ? _mm_loadu_pd (perTick.value[c] + tick) : steady[c];
	}
	/** Tick tick's in both lanes. */
	__m128d bothAt (SmoothedCoefficient c, int32_t tick) const
	{
		return gliding ? _mm_set1_pd (perTick.value[c][tick]) : steady[c];
	}
	const GlidingCoefficients& perTick;
	__m128d steady[kSmoothedCoefficients] {};
};

/** Ticks 0 to count in the widest lanes that fit: four where wide (the
    processor has them) and four ticks are left, then two, then one. Each
    call takes the ticks from the one it is given on, as many as fill its
    lanes, and returns the tick after the last it took. */
template <typename InQuads, typename InPairs, typename InOnes>
inline void inWidestLanes (bool wide, int32_t count, InQuads&& inQuads, InPairs&& inPairs, InOnes&& inOnes)
{
	int32_t done = 0;
	if (wide && count >= kWidestLanes)
		done = inQuads (done);
	if (count - done >= PairLanes::width)
		done = inPairs (done);
	inOnes (done);
}

/** decayFor of each of count reverb times, two at a time (a single one
    takes the C library's power, which answers sooner). */
void decayForEach (const double* rvbTimesMs, double* decays, int32_t count);

namespace kernel_detail {
/** The two high-passes of the wet pair (tank.h's WetFilters): mid in the
    low lane, side in the high one. */
struct MidSideHighpass
{
	__m128d prevIn;
	__m128d prevOut;
	__m128d gains;
	__m128d coefs;

	/** Tap sum and difference in, mid and side out. */
	__m128d step (__m128d sumAndDifference)
	{
		const __m128d out = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (sumAndDifference, prevIn), gains),
		                                _mm_mul_pd (coefs, prevOut));
		prevIn = sumAndDifference;
		prevOut = out;
		return out;
	}
};
} // namespace kernel_detail

} // namespace dsp
} // namespace kaliro
