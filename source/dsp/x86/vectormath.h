// SPDX-License-Identifier: GPL-3.0-or-later
// Sine, exponential, logarithm and power on two doubles at once (SSE2, which
// every x86-64 processor has). Each lane is within about an ulp of the C
// library's function: the argument reductions keep more than double
// precision, so the whole range a caller admits is as good as its middle.
// Outside that range the caller uses the C library.
#pragma once

#include "lanemath.h"

#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kaliro {
namespace dsp {

/** Two doubles in SSE2: the lane type of the engine's vector maths. */
struct PairLanes
{
	using Vector = __m128d;
	using Counts = __m128i; // 32-bit counts in the low two lanes
	static constexpr int width = 2;
	static constexpr int allLanes = 3;

	static Vector splat (double value) { return _mm_set1_pd (value); }
	static Vector splatBits (uint64_t bits) { return _mm_castsi128_pd (_mm_set1_epi64x (static_cast<long long> (bits))); }
	static Vector add (Vector a, Vector b) { return _mm_add_pd (a, b); }
	static Vector sub (Vector a, Vector b) { return _mm_sub_pd (a, b); }
	static Vector mul (Vector a, Vector b) { return _mm_mul_pd (a, b); }
	static Vector max (Vector a, Vector b) { return _mm_max_pd (a, b); }
	static Vector div (Vector a, Vector b) { return _mm_div_pd (a, b); }
	static Vector bitAnd (Vector a, Vector b) { return _mm_and_pd (a, b); }
	static Vector bitOr (Vector a, Vector b) { return _mm_or_pd (a, b); }
	static Vector bitXor (Vector a, Vector b) { return _mm_xor_pd (a, b); }
	/** ~a & b */
	static Vector andNot (Vector a, Vector b) { return _mm_andnot_pd (a, b); }
	static Vector less (Vector a, Vector b) { return _mm_cmplt_pd (a, b); }
	static Vector lessOrEqual (Vector a, Vector b) { return _mm_cmple_pd (a, b); }
	static Vector greater (Vector a, Vector b) { return _mm_cmpgt_pd (a, b); }
	static Vector equal (Vector a, Vector b) { return _mm_cmpeq_pd (a, b); }
	static int maskOf (Vector mask) { return _mm_movemask_pd (mask); }
	/** Rounded to the nearest (even) count. */
	static Counts roundToCounts (Vector x) { return _mm_cvtpd_epi32 (x); }
	static Vector countsToDouble (Counts counts) { return _mm_cvtepi32_pd (counts); }
	/** 2^count, built in the exponent field. */
	static Vector powerOfTwo (Counts counts)
	{
		const __m128i biased = _mm_add_epi32 (counts, _mm_set1_epi32 (1023));
		return _mm_castsi128_pd (_mm_slli_epi64 (_mm_unpacklo_epi32 (biased, _mm_setzero_si128 ()), 52));
	}
	static Vector load (const double* from) { return _mm_loadu_pd (from); }
	static void store (double* to, Vector v) { _mm_storeu_pd (to, v); }
	/** A mask of each lane whose count has the given bit set. */
	static Vector laneBitSet (Counts counts, int bit)
	{
		const __m128i wide = _mm_unpacklo_epi32 (counts, counts);
		const __m128i flag = _mm_and_si128 (wide, _mm_set1_epi32 (bit));
		return _mm_castsi128_pd (_mm_cmpeq_epi32 (flag, _mm_set1_epi32 (bit)));
	}
	/** counter + 2 × (first + lane), counting modulo 2^32, as doubles. */
	static Vector countsFrom (int32_t counter, int32_t first)
	{
		const __m128i base = _mm_set1_epi32 (counter);
		const __m128i offsets = _mm_set_epi32 (0, 0, 2 * first + 2, 2 * first);
		return _mm_cvtepi32_pd (_mm_add_epi32 (base, offsets));
	}
	static Counts truncateToCounts (Vector x) { return _mm_cvttpd_epi32 (x); }
	static void storeCounts (int32_t* to, Counts counts) { _mm_storel_epi64 (reinterpret_cast<__m128i*> (to), counts); }
	/** a0 b0, then a1 b1 */
	static void interleave (Vector a, Vector b, Vector& first, Vector& second)
	{
		first = _mm_unpacklo_pd (a, b);
		second = _mm_unpackhi_pd (a, b);
	}
};

/** The two lanes of a pair into two doubles. */
inline void storeLanes (__m128d pair, double& low, double& high)
{
	_mm_store_sd (&low, pair);
	_mm_storeh_pd (&high, pair);
}

namespace vectormath_detail {

inline __m128d select (__m128d mask, __m128d ifSet, __m128d otherwise)
{
	return lane_math::select<PairLanes> (mask, ifSet, otherwise);
}

template <size_t count>
inline __m128d polynomial (__m128d z, const double (&coefficients)[count])
{
	return lane_math::polynomial<PairLanes> (z, coefficients);
}

/** Exact product of a with a constant: the rounded product and its error. */
inline void twoProduct (__m128d a, double constant, __m128d& product, __m128d& error)
{
	lane_math::twoProduct<PairLanes> (a, constant, product, error);
}

} // namespace vectormath_detail

/** e^(hi + lo) of both lanes, |hi| ≤ kExponentLimit, |lo| tiny against hi. */
inline __m128d exponentialOfPair (__m128d hi, __m128d lo)
{
	return exponentialOfLanes<PairLanes> (hi, lo);
}

/** ln x of both lanes as hi + lo, each x positive, finite and normal:
    the sum carries a few more bits than a double, which a power of x
    needs (its relative error is the logarithm's absolute one). */
inline void logarithmOfPair (__m128d x, __m128d& hi, __m128d& lo)
{
	using namespace vectormath_detail;
	// x = 2^k × m with m in [√2/2, √2): ln x = k ln 2 + ln m, and ln m from
	// s = f / (2 + f), f = m − 1. After fdlibm's e_log.c: Lg1 to Lg7 fit
	// R (z) ≈ Lg1 z + … + Lg7 z⁷, z = s², by a Remez fit on [0, 0.1716]
	// whose error is below 2^−58.45, taken in two halves (t1, t2) by odd and
	// even powers; ln 2 as in the exponential; and e_log.c's thresholds on
	// the mantissa's high word: 0x95f64 moves m at or above √2 to the next
	// binade, 0x6147a and 0x6b851 mark where the square term is split off.
	const __m128i bits = _mm_castpd_si128 (x);
	const __m128i highWords = _mm_shuffle_epi32 (bits, _MM_SHUFFLE (3, 1, 3, 1));
	__m128i k = _mm_sub_epi32 (_mm_srli_epi32 (highWords, 20), _mm_set1_epi32 (1023));
	const __m128i mantissaHigh = _mm_and_si128 (highWords, _mm_set1_epi32 (0x000fffff));
	const __m128i aboveRootTwo = _mm_and_si128 (_mm_add_epi32 (mantissaHigh, _mm_set1_epi32 (0x95f64)),
	                                            _mm_set1_epi32 (0x100000));
	const __m128i newHigh = _mm_or_si128 (mantissaHigh, _mm_xor_si128 (aboveRootTwo, _mm_set1_epi32 (0x3ff00000)));
	k = _mm_add_epi32 (k, _mm_srli_epi32 (aboveRootTwo, 20));
	const __m128i lowWords = _mm_and_si128 (bits, _mm_set1_epi64x (0xFFFFFFFFll));
	const __m128d m = _mm_castsi128_pd (_mm_or_si128 (lowWords, _mm_unpacklo_epi32 (_mm_setzero_si128 (), newHigh)));

	const __m128d f = _mm_sub_pd (m, _mm_set1_pd (1.0));
	const __m128d s = _mm_div_pd (f, _mm_add_pd (_mm_set1_pd (2.0), f));
	const __m128d dk = _mm_cvtepi32_pd (k);
	const __m128d z = _mm_mul_pd (s, s);
	const __m128d w = _mm_mul_pd (z, z);
	const __m128d t1 =
	    _mm_mul_pd (w, polynomial (w, {1.531383769920937332e-01, 2.222219843214978396e-01, 3.999999999940941908e-01}));
	const __m128d t2 = _mm_mul_pd (z, polynomial (w, {1.479819860511658591e-01, 1.818357216161805012e-01,
	                                                   2.857142874366239149e-01, 6.666666666666735130e-01}));
	const __m128d R = _mm_add_pd (t2, t1);
	const __m128d kHigh = _mm_mul_pd (dk, _mm_set1_pd (6.93147180369123816490e-01));
	const __m128d kLow = _mm_mul_pd (dk, _mm_set1_pd (1.90821492927058770002e-10));

	// ln x = k ln 2 + f + correction: k × ln2 high and f are exact, so
	// only the small correction is rounded. Away from m = 1 the square
	// term is split off for accuracy.
	const __m128i i = _mm_or_si128 (_mm_sub_epi32 (mantissaHigh, _mm_set1_epi32 (0x6147a)),
	                                _mm_sub_epi32 (_mm_set1_epi32 (0x6b851), mantissaHigh));
	const __m128i farLanes = _mm_cmpgt_epi32 (i, _mm_setzero_si128 ());
	const __m128d far = _mm_castsi128_pd (_mm_unpacklo_epi32 (farLanes, farLanes));
	const __m128d hfsq = _mm_mul_pd (_mm_mul_pd (_mm_set1_pd (0.5), f), f);
	const __m128d farCorrection = _mm_sub_pd (_mm_mul_pd (s, _mm_add_pd (hfsq, R)), hfsq);
	const __m128d nearCorrection = _mm_sub_pd (_mm_setzero_pd (), _mm_mul_pd (s, _mm_sub_pd (f, R)));
	const __m128d correction = _mm_add_pd (select (far, farCorrection, nearCorrection), kLow);
	// kHigh + f with its rounding error, then the correction
	const __m128d sum = _mm_add_pd (kHigh, f);
	const __m128d fPart = _mm_sub_pd (sum, kHigh);
	const __m128d sumError = _mm_add_pd (_mm_sub_pd (kHigh, _mm_sub_pd (sum, fPart)), _mm_sub_pd (f, fPart));
	const __m128d rest = _mm_add_pd (correction, sumError);
	hi = _mm_add_pd (sum, rest);
	lo = _mm_add_pd (_mm_sub_pd (sum, hi), rest);
}

/** x^p of both lanes from ln x as logarithmOfPair gives it, with
    |p × ln x| ≤ kExponentLimit. */
inline __m128d powerFromLogarithm (__m128d logHigh, __m128d logLow, double p)
{
	__m128d product;
	__m128d error;
	vectormath_detail::twoProduct (logHigh, p, product, error);
	error = _mm_add_pd (error, _mm_mul_pd (logLow, _mm_set1_pd (p)));
	return exponentialOfPair (product, error);
}

} // namespace dsp
} // namespace kaliro
