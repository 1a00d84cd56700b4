// SPDX-License-Identifier: GPL-3.0-or-later
// Sine, exponential, logarithm and power on two doubles at once (SSE2, which
// every x86-64 processor has). Each lane is within about an ulp of the C
// library's function: the argument reductions keep more than double
// precision, so the whole range a caller admits is as good as its middle.
// Outside that range the caller uses the C library.
#pragma once

#include "sinelanes.h"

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
	/** a0 b0 a1 b1 */
	static void storeInterleaved (double* to, Vector a, Vector b)
	{
		_mm_storeu_pd (to, _mm_unpacklo_pd (a, b));
		_mm_storeu_pd (to + 2, _mm_unpackhi_pd (a, b));
	}
};

inline bool withinSineRange (__m128d x)
{
	return withinSineRange<PairLanes> (x);
}

namespace vectormath_detail {

inline __m128d select (__m128d mask, __m128d ifSet, __m128d otherwise)
{
	return sine_lanes::select<PairLanes> (mask, ifSet, otherwise);
}

template <size_t count>
inline __m128d polynomial (__m128d z, const double (&coefficients)[count])
{
	return sine_lanes::polynomial<PairLanes> (z, coefficients);
}

/** The high half (26 bits) of a split of value into two halves whose
    products with another such half are exact. */
constexpr double highHalf (double value)
{
	return value * 134217729.0 - (value * 134217729.0 - value); // 2^27 + 1
}

/** Exact product of a with a constant: the rounded product and its error. */
inline void twoProduct (__m128d a, double constant, __m128d& product, __m128d& error)
{
	const __m128d scaled = _mm_mul_pd (a, _mm_set1_pd (134217729.0));
	const __m128d aHigh = _mm_sub_pd (scaled, _mm_sub_pd (scaled, a));
	const __m128d aLow = _mm_sub_pd (a, aHigh);
	const __m128d high = _mm_set1_pd (highHalf (constant));
	const __m128d low = _mm_set1_pd (constant - highHalf (constant));
	product = _mm_mul_pd (a, _mm_set1_pd (constant));
	error = _mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_sub_pd (_mm_mul_pd (aHigh, high), product), _mm_mul_pd (aHigh, low)),
	                                _mm_mul_pd (aLow, high)),
	                    _mm_mul_pd (aLow, low));
}

} // namespace vectormath_detail

/** sin of both lanes, each |x| ≤ kSineReductionLimit (withinSineRange). */
inline __m128d sineOfPair (__m128d x)
{
	return sineOfLanes<PairLanes> (x);
}

/** Largest |hi| for which exponentialOfPair's result is a normal number. */
constexpr double kExponentLimit = 700.0;

/** e^(hi + lo) of both lanes, |hi| ≤ kExponentLimit, |lo| tiny against hi. */
inline __m128d exponentialOfPair (__m128d hi, __m128d lo)
{
	// hi + lo = k × ln 2 + r with |r| ≤ ln 2 / 2; ln 2 in two pieces, the
	// first with trailing zeros so that k × piece is exact.
	const __m128i k = _mm_cvtpd_epi32 (_mm_mul_pd (hi, _mm_set1_pd (1.44269504088896338700e+00)));
	const __m128d kd = _mm_cvtepi32_pd (k);
	const __m128d high = _mm_sub_pd (hi, _mm_mul_pd (kd, _mm_set1_pd (6.93147180369123816490e-01)));
	const __m128d low = _mm_sub_pd (_mm_mul_pd (kd, _mm_set1_pd (1.90821492927058770002e-10)), lo);
	const __m128d r = _mm_sub_pd (high, low);
	const __m128d t = _mm_mul_pd (r, r);
	const __m128d p =
	    vectormath_detail::polynomial (t, {4.13813679705723846039e-08, -1.65339022054652515390e-06,
	                                       6.61375632143793436117e-05, -2.77777777770155933842e-03,
	                                       1.66666666666666019037e-01});
	const __m128d c = _mm_sub_pd (r, _mm_mul_pd (t, p));
	// e^r = 1 − ((low − r × c / (2 − c)) − high)
	const __m128d quotient = _mm_div_pd (_mm_mul_pd (r, c), _mm_sub_pd (_mm_set1_pd (2.0), c));
	const __m128d y = _mm_sub_pd (_mm_set1_pd (1.0), _mm_sub_pd (_mm_sub_pd (low, quotient), high));
	// × 2^k, built in the exponent field
	const __m128i biased = _mm_add_epi32 (k, _mm_set1_epi32 (1023));
	const __m128i scale = _mm_slli_epi64 (_mm_unpacklo_epi32 (biased, _mm_setzero_si128 ()), 52);
	return _mm_mul_pd (y, _mm_castsi128_pd (scale));
}

/** Largest |y| for which tenToThePair is used. */
constexpr double kTenPowerLimit = 300.0;

/** 10^y of both lanes, |y| ≤ kTenPowerLimit: y × ln 10 is formed with its
    rounding error, which the exponential takes in. */
inline __m128d tenToThePair (__m128d y)
{
	__m128d product;
	__m128d error;
	// ln 10 = 2.302585092994046 − 2.1707562233822494e-16
	vectormath_detail::twoProduct (y, 2.302585092994046, product, error);
	error = _mm_add_pd (error, _mm_mul_pd (y, _mm_set1_pd (-2.1707562233822494e-16)));
	return exponentialOfPair (product, error);
}

/** ln x of both lanes as hi + lo, each x positive, finite and normal:
    the sum carries a few more bits than a double, which a power of x
    needs (its relative error is the logarithm's absolute one). */
inline void logarithmOfPair (__m128d x, __m128d& hi, __m128d& lo)
{
	using namespace vectormath_detail;
	// x = 2^k × m with m in [√2/2, √2): ln x = k ln 2 + ln m, and ln m from
	// s = f / (2 + f), f = m − 1.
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

/** x^p of both lanes, each x positive, finite and normal, with
    |p × ln x| ≤ kExponentLimit. */
inline __m128d powerOfPair (__m128d x, double p)
{
	__m128d product;
	__m128d error;
	__m128d logHigh;
	__m128d logLow;
	logarithmOfPair (x, logHigh, logLow);
	vectormath_detail::twoProduct (logHigh, p, product, error);
	error = _mm_add_pd (error, _mm_mul_pd (logLow, _mm_set1_pd (p)));
	return exponentialOfPair (product, error);
}

//--- One value at a time, with the C library outside the ranges -------------

inline double sine (double x)
{
	const __m128d pair = _mm_set1_pd (x);
	return withinSineRange (pair) ? _mm_cvtsd_f64 (sineOfPair (pair)) : std::sin (x);
}

/** 10^y for a y formed as the caller's expression gives it. */
inline double tenTo (double y)
{
	if (!(std::fabs (y) <= kTenPowerLimit))
		return std::pow (10.0, y);
	return _mm_cvtsd_f64 (tenToThePair (_mm_set1_pd (y)));
}

/** 10^y of each of count values (count even), two at a time. */
inline void tenToEach (const double* y, double* result, int count)
{
	for (int i = 0; i < count; i += 2)
	{
		const __m128d pair = _mm_loadu_pd (y + i);
		const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), pair);
		if (_mm_movemask_pd (_mm_cmple_pd (magnitude, _mm_set1_pd (kTenPowerLimit))) == 3)
			_mm_storeu_pd (result + i, tenToThePair (pair));
		else
		{
			result[i] = tenTo (y[i]);
			result[i + 1] = tenTo (y[i + 1]);
		}
	}
}

} // namespace dsp
} // namespace kaliro
