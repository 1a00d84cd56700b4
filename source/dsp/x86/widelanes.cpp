// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's vector maths four lanes at a time. This file alone is built
// for AVX2 and is called only where the processor has it; its lane type has
// internal linkage, so nothing built here stands in for the baseline code.
#include "lanemath.h"

#include <immintrin.h>

namespace kaliro {
namespace dsp {

namespace {

/** Four doubles in AVX2. */
struct QuadLanes
{
	using Vector = __m256d;
	using Counts = __m128i; // four 32-bit counts
	static constexpr int width = 4;
	static constexpr int allLanes = 15;

	static Vector splat (double value) { return _mm256_set1_pd (value); }
	static Vector splatBits (uint64_t bits)
	{
		return _mm256_castsi256_pd (_mm256_set1_epi64x (static_cast<long long> (bits)));
	}
	static Vector add (Vector a, Vector b) { return _mm256_add_pd (a, b); }
	static Vector sub (Vector a, Vector b) { return _mm256_sub_pd (a, b); }
	static Vector mul (Vector a, Vector b) { return _mm256_mul_pd (a, b); }
	static Vector max (Vector a, Vector b) { return _mm256_max_pd (a, b); }
	static Vector div (Vector a, Vector b) { return _mm256_div_pd (a, b); }
	static Vector bitAnd (Vector a, Vector b) { return _mm256_and_pd (a, b); }
	static Vector bitOr (Vector a, Vector b) { return _mm256_or_pd (a, b); }
	static Vector bitXor (Vector a, Vector b) { return _mm256_xor_pd (a, b); }
	static Vector andNot (Vector a, Vector b) { return _mm256_andnot_pd (a, b); }
	static Vector less (Vector a, Vector b) { return _mm256_cmp_pd (a, b, _CMP_LT_OS); }
	static Vector lessOrEqual (Vector a, Vector b) { return _mm256_cmp_pd (a, b, _CMP_LE_OS); }
	static Vector greater (Vector a, Vector b) { return _mm256_cmp_pd (a, b, _CMP_GT_OS); }
	static Vector equal (Vector a, Vector b) { return _mm256_cmp_pd (a, b, _CMP_EQ_OQ); }
	static int maskOf (Vector mask) { return _mm256_movemask_pd (mask); }
	static Counts roundToCounts (Vector x) { return _mm256_cvtpd_epi32 (x); }
	static Vector countsToDouble (Counts counts) { return _mm256_cvtepi32_pd (counts); }
	/** 2^count, built in the exponent field. */
	static Vector powerOfTwo (Counts counts)
	{
		const __m128i biased = _mm_add_epi32 (counts, _mm_set1_epi32 (1023));
		return _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_cvtepu32_epi64 (biased), 52));
	}
	static Vector load (const double* from) { return _mm256_loadu_pd (from); }
	static void store (double* to, Vector v) { _mm256_storeu_pd (to, v); }
	static Vector laneBitSet (Counts counts, int bit)
	{
		const __m256i flag = _mm256_and_si256 (_mm256_cvtepi32_epi64 (counts), _mm256_set1_epi64x (bit));
		return _mm256_castsi256_pd (_mm256_cmpeq_epi64 (flag, _mm256_set1_epi64x (bit)));
	}
	static Vector countsFrom (int32_t counter, int32_t first)
	{
		const __m128i offsets = _mm_set_epi32 (2 * first + 6, 2 * first + 4, 2 * first + 2, 2 * first);
		return _mm256_cvtepi32_pd (_mm_add_epi32 (_mm_set1_epi32 (counter), offsets));
	}
	static Counts truncateToCounts (Vector x) { return _mm256_cvttpd_epi32 (x); }
	static void storeCounts (int32_t* to, Counts counts) { _mm_storeu_si128 (reinterpret_cast<__m128i*> (to), counts); }
	/** a0 b0 a1 b1, then a2 b2 a3 b3 */
	static void interleave (Vector a, Vector b, Vector& first, Vector& second)
	{
		const __m256d low = _mm256_unpacklo_pd (a, b);  // a0 b0 a2 b2
		const __m256d high = _mm256_unpackhi_pd (a, b); // a1 b1 a3 b3
		first = _mm256_permute2f128_pd (low, high, 0x20);
		second = _mm256_permute2f128_pd (low, high, 0x31);
	}
};

/** After four-lane code, the baseline code that follows pays no penalty
    for the registers' dirty upper halves. */
struct UpperHalvesCleared
{
	~UpperHalvesCleared () { _mm256_zeroupper (); }
};

} // namespace

int32_t tenToEachInQuads (const double* y, double* result, int32_t count, int32_t* outside)
{
	const UpperHalvesCleared cleared;
	return tenToEachInLanes<QuadLanes> (y, result, count, outside);
}

int32_t tapSumsInQuads (const double* const (&left)[7], const double* const (&right)[7], int32_t at, int32_t count,
                        double* sums, double* differences)
{
	const UpperHalvesCleared cleared;
	return tapSumsInLanes<QuadLanes> (left, right, at, 0, count, sums, differences);
}

int32_t diffuseInQuads (const DiffuserRings& rings, const DiffuserGains& gains, bool perTick, int32_t at, int32_t count,
                        double* signal)
{
	const UpperHalvesCleared cleared;
	return perTick ? diffuseInLanes<QuadLanes, true> (rings, gains, at, 0, count, signal)
	               : diffuseInLanes<QuadLanes, false> (rings, gains, at, 0, count, signal);
}

void modulatedDistancesInQuads (const ModulationShape& shape, int32_t count, int32_t* whole, double* eta,
                                uint8_t* settled)
{
	const UpperHalvesCleared cleared;
	modulatedDistances<QuadLanes> (shape, count, whole, eta, settled);
}

} // namespace dsp
} // namespace kaliro
