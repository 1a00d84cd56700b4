// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's vector maths over any number of lanes: the modulation's sine
// and distances, the diffusion's powers of ten, the taps and the input
// diffusers. Written once for a lane type that supplies the vector
// operations: two doubles in SSE2 (vectormath.h), four in AVX2
// (widelanes.cpp, used where the processor has it), one for the odd ticks
// at a run's end. Every lane runs the same operations in the same order, so
// the results are the same whichever lane type computes them.
//
// Where the constants come from. The sine, cosine, exponential and
// logarithm follow fdlibm (Sun Microsystems' freely distributable C maths
// library of 1993, the source of most C libraries' double functions): its
// argument reductions and its polynomial coefficients, which are Remez
// (minimax) fits whose intervals and error bounds are given where they are
// used. The anchored sine uses Taylor's series, ln 10 and the splitting
// constant of exact products are computed (see there). Each function is
// tested against the C library's over every argument the engine gives it
// (tests/unit/vectormath_test.cpp).
//
// Nothing here but templates on the lane type, plain data and functions of
// internal linkage (the one-lane type serves baseline code only): a
// translation unit built for wider instructions instantiates the templates
// for its own lane type only, and shares no function with the others.
#pragma once

#include "design.h"
#include "fastpath.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kaliro {
namespace dsp {

/** Largest |x| whose reduction by multiples of π/2 stays exact (the
    multiple has at most 19 bits). */
constexpr double kSineReductionLimit = 823549.6; // 2^19 × π/2, rounded down

/** What places the modulated reads: the counter at the run's first tick,
    the phase step per count, depth, centres and samples per ms. */
struct ModulationShape
{
	int32_t counter;
	double phaseStep;
	double depthMs;
	double centreMsA;
	double centreMsB;
	double samplesPerMs;
};

/** Half B's modulation runs this much phase ahead of half A's. */
constexpr double kQuarterPeriod = design::kHalfBPhaseLead;

namespace lane_math {

template <typename Lanes>
inline typename Lanes::Vector select (typename Lanes::Vector mask, typename Lanes::Vector ifSet,
                                      typename Lanes::Vector otherwise)
{
	return Lanes::bitOr (Lanes::bitAnd (mask, ifSet), Lanes::andNot (mask, otherwise));
}

template <typename Lanes>
inline typename Lanes::Vector magnitude (typename Lanes::Vector x)
{
	return Lanes::andNot (Lanes::splat (-0.0), x);
}

/** The polynomial in z with the given coefficients, highest first, by
    Horner's rule. */
template <typename Lanes, size_t count>
inline typename Lanes::Vector polynomial (typename Lanes::Vector z, const double (&coefficients)[count])
{
	typename Lanes::Vector sum = Lanes::splat (coefficients[0]);
	for (size_t i = 1; i < count; ++i)
		sum = Lanes::add (Lanes::splat (coefficients[i]), Lanes::mul (z, sum));
	return sum;
}

/** A value as lead − rest, the rest small against the lead: its last
    rounding still to come. */
template <typename Lanes>
struct TwoParts
{
	typename Lanes::Vector lead;
	typename Lanes::Vector rest;

	typename Lanes::Vector rounded () const { return Lanes::sub (lead, rest); }
	/** What rounded () leaves out, exactly. */
	typename Lanes::Vector roundingError (typename Lanes::Vector roundedValue) const
	{
		return Lanes::sub (Lanes::sub (lead, roundedValue), rest);
	}
};

/** sin (x + tail) for |x| ≤ π/4, |tail| below half an ulp of x. The
    coefficients are fdlibm's k_sin.c S1 to S6 (S1, of x², enters on its own
    below): sin x / x − 1 ≈ S1 x² + … + S6 x¹² by a Remez fit
    on |x| ≤ π/4 whose error is below 2^−58; tail enters to first order
    (cos x ≈ 1 − x²/2 over half an ulp). */
template <typename Lanes>
inline TwoParts<Lanes> sineKernelParts (typename Lanes::Vector x, typename Lanes::Vector tail)
{
	using L = Lanes;
	const auto z = L::mul (x, x);
	const auto v = L::mul (z, x);
	const auto r = polynomial<L> (z, {1.58969099521155010221e-10, -2.50507602534068634195e-08,
	                                  2.75573137070700676789e-06, -1.98412698298579493134e-04,
	                                  8.33333333332248946124e-03});
	// x − ((z × (tail / 2 − v × r) − tail) − v × S1)
	const auto inner = L::sub (L::mul (L::splat (0.5), tail), L::mul (v, r));
	const auto correction =
	    L::sub (L::sub (L::mul (z, inner), tail), L::mul (v, L::splat (-1.66666666666666324348e-01)));
	return {x, correction};
}

/** cos (x + tail) for |x| ≤ π/4. The coefficients are fdlibm's k_cos.c C1
    to C6: cos x − (1 − x²/2) ≈ C1 x⁴ + … + C6 x¹⁴ by a Remez fit on
    |x| ≤ π/4 whose error is below 2^−58; the split of 1 − x²/2 (qx: a
    quarter of |x| cut to 21 bits, 0.28125 above 0.78125, none below 0.3)
    is k_cos.c's too. */
template <typename Lanes>
inline TwoParts<Lanes> cosineKernelParts (typename Lanes::Vector x, typename Lanes::Vector tail)
{
	using L = Lanes;
	const auto z = L::mul (x, x);
	const auto r = L::mul (
	    z, polynomial<L> (z, {-1.13596475577881948265e-11, 2.08757232129817482790e-09, -2.75573143513906633035e-07,
	                          2.48015872894767294178e-05, -1.38888888888741095749e-03, 4.16666666666666019037e-02}));
	// 1 − z/2 loses bits when z/2 nears 1/4: a part qx of it is taken off
	// the 1 first, exactly.
	const auto size = magnitude<L> (x);
	const auto quarterHigh = L::bitAnd (L::mul (size, L::splat (0.25)), L::splatBits (0xFFFFFFFF00000000ull));
	auto qx = select<L> (L::greater (size, L::splat (0.78125)), L::splat (0.28125), quarterHigh);
	qx = L::andNot (L::less (size, L::splat (0.3)), qx);
	const auto hz = L::sub (L::mul (L::splat (0.5), z), qx);
	const auto a = L::sub (L::splat (1.0), qx);
	return {a, L::sub (hz, L::sub (L::mul (z, r), L::mul (x, tail)))};
}

template <typename Lanes>
inline typename Lanes::Vector sineKernel (typename Lanes::Vector x, typename Lanes::Vector tail)
{
	return sineKernelParts<Lanes> (x, tail).rounded ();
}

template <typename Lanes>
inline typename Lanes::Vector cosineKernel (typename Lanes::Vector x, typename Lanes::Vector tail)
{
	return cosineKernelParts<Lanes> (x, tail).rounded ();
}

/** The high half (26 bits) of a split of value into two halves whose
    products with another such half are exact: Veltkamp's split by
    2^27 + 1, as in Dekker's exact product (1971). */
static constexpr double highHalf (double value)
{
	return value * 134217729.0 - (value * 134217729.0 - value); // 2^27 + 1
}

/** Exact product of a with a constant: the rounded product and its error. */
template <typename Lanes>
inline void twoProduct (typename Lanes::Vector a, double constant, typename Lanes::Vector& product,
                        typename Lanes::Vector& error)
{
	using L = Lanes;
	const auto scaled = L::mul (a, L::splat (134217729.0));
	const auto aHigh = L::sub (scaled, L::sub (scaled, a));
	const auto aLow = L::sub (a, aHigh);
	const auto high = L::splat (highHalf (constant));
	const auto low = L::splat (constant - highHalf (constant));
	product = L::mul (a, L::splat (constant));
	error = L::add (L::add (L::add (L::sub (L::mul (aHigh, high), product), L::mul (aHigh, low)), L::mul (aLow, high)),
	                L::mul (aLow, low));
}

} // namespace lane_math

/** Largest |hi| for which exponentialOfLanes's result is a normal number. */
constexpr double kExponentLimit = 700.0;

/** e^(hi + lo) of every lane, |hi| ≤ kExponentLimit, |lo| tiny against hi.
    After fdlibm's e_exp.c: 1/ln 2, and ln 2 as ln2HI (its low 21 bits
    zero, so that k × ln2HI is exact) plus ln2LO; P1 to P5 fit
    R (r²) = r (e^r + 1) / (e^r − 1) ≈ 2 + P1 r² + … + P5 r¹⁰ by a Remez fit
    on |r| ≤ ln 2 / 2 whose error is below 2^−59, and e^r = 1 + 2r / (R − r)
    is formed as below to keep the last bits. */
template <typename Lanes>
inline typename Lanes::Vector exponentialOfLanes (typename Lanes::Vector hi, typename Lanes::Vector lo)
{
	using L = Lanes;
	// hi + lo = k × ln 2 + r with |r| ≤ ln 2 / 2; ln 2 in two pieces, the
	// first with trailing zeros so that k × piece is exact.
	const auto k = L::roundToCounts (L::mul (hi, L::splat (1.44269504088896338700e+00)));
	const auto kd = L::countsToDouble (k);
	const auto high = L::sub (hi, L::mul (kd, L::splat (6.93147180369123816490e-01)));
	const auto low = L::sub (L::mul (kd, L::splat (1.90821492927058770002e-10)), lo);
	const auto r = L::sub (high, low);
	const auto t = L::mul (r, r);
	const auto p = lane_math::polynomial<L> (t, {4.13813679705723846039e-08, -1.65339022054652515390e-06,
	                                              6.61375632143793436117e-05, -2.77777777770155933842e-03,
	                                              1.66666666666666019037e-01});
	const auto c = L::sub (r, L::mul (t, p));
	// e^r = 1 − ((low − r × c / (2 − c)) − high)
	const auto quotient = L::div (L::mul (r, c), L::sub (L::splat (2.0), c));
	const auto y = L::sub (L::splat (1.0), L::sub (L::sub (low, quotient), high));
	return L::mul (y, L::powerOfTwo (k));
}

/** Largest |y| for which tenToTheLanes is used. */
constexpr double kTenPowerLimit = 300.0;

/** 10^y of every lane, |y| ≤ kTenPowerLimit: y × ln 10 is formed with its
    rounding error, which the exponential takes in. */
template <typename Lanes>
inline typename Lanes::Vector tenToTheLanes (typename Lanes::Vector y)
{
	using L = Lanes;
	typename L::Vector product;
	typename L::Vector error;
	// ln 10 = 2.302585092994046 − 2.1707562233822494e-16: the double
	// nearest ln 10 (2.302585092994045684017991454684364…, to 60 digits by
	// Python's decimal module) and the remainder, rounded.
	lane_math::twoProduct<L> (y, 2.302585092994046, product, error);
	error = L::add (error, L::mul (y, L::splat (-2.1707562233822494e-16)));
	return exponentialOfLanes<L> (product, error);
}

/** 10^y of count values (rounded up to whole vectors; the arrays have
    room). A value beyond kTenPowerLimit is listed in outside instead, to be
    taken with the C library; returns how many are listed. */
template <typename Lanes>
inline int32_t tenToEachInLanes (const double* y, double* result, int32_t count, int32_t* outside)
{
	using L = Lanes;
	int32_t outsideCount = 0;
	for (int32_t i = 0; i < count; i += L::width)
	{
		const auto values = L::load (y + i);
		L::store (result + i, tenToTheLanes<L> (values));
		const int inside =
		    L::maskOf (L::lessOrEqual (lane_math::magnitude<L> (values), L::splat (kTenPowerLimit)));
		for (int lane = 0; lane < L::width; ++lane)
		{
			outside[outsideCount] = i + lane;
			outsideCount += (inside >> lane) & 1 ? 0 : 1;
		}
	}
	return outsideCount;
}

/** The value in the lowest lane. */
template <typename Lanes>
inline double lowestLane (typename Lanes::Vector v)
{
	double lanes[Lanes::width];
	Lanes::store (lanes, v);
	return lanes[0];
}

/** Every lane within kSineReductionLimit. */
template <typename Lanes>
inline bool withinSineRange (typename Lanes::Vector x)
{
	return Lanes::maskOf (Lanes::lessOrEqual (lane_math::magnitude<Lanes> (x), Lanes::splat (kSineReductionLimit))) ==
	       Lanes::allLanes;
}

/** An angle less whole quarter turns: reduced + tail (|reduced| ≤ π/4,
    the tail below half an ulp of it), and how many quarter turns. */
template <typename Lanes>
struct QuarterTurnsOff
{
	typename Lanes::Vector reduced;
	typename Lanes::Vector tail;
	typename Lanes::Counts quadrant;
};

/** x less the nearest multiple of π/2, |x| ≤ kSineReductionLimit. */
template <typename Lanes>
inline QuarterTurnsOff<Lanes> quarterTurnsOff (typename Lanes::Vector x)
{
	using L = Lanes;
	// x − n × π/2 with π/2 in three pieces of 33 bits: n × piece is exact,
	// and so is the first difference; the rest carries its error along.
	// 2/π and the pieces (pio2_1, pio2_2, pio2_2t) are fdlibm's
	// e_rem_pio2.c, whose medium-size reduction this is: π/2 to about
	// 118 bits, enough for every n below 2^20.
	const auto quadrant = L::roundToCounts (L::mul (x, L::splat (6.36619772367581382433e-01)));
	const auto n = L::countsToDouble (quadrant);
	const auto r1 = L::sub (x, L::mul (n, L::splat (1.57079632673412561417e+00)));
	const auto w1 = L::mul (n, L::splat (6.07710050630396597660e-11));
	const auto r2 = L::sub (r1, w1);
	const auto w2 = L::sub (L::mul (n, L::splat (2.02226624879595063154e-21)), L::sub (L::sub (r1, r2), w1));
	const auto reduced = L::sub (r2, w2);
	return {reduced, L::sub (L::sub (r2, reduced), w2), quadrant};
}

/** sin of the angle an argument reduction left. */
template <typename Lanes>
inline typename Lanes::Vector sineOfReduced (const QuarterTurnsOff<Lanes>& angle)
{
	using L = Lanes;
	using namespace lane_math;
	// Quadrants 1 and 3 take the cosine, 2 and 3 the negative. Lanes in
	// quadrants of one parity need one kernel only.
	const auto odd = L::laneBitSet (angle.quadrant, 1);
	const int oddLanes = L::maskOf (odd);
	typename L::Vector value;
	if (oddLanes == 0)
		value = sineKernel<L> (angle.reduced, angle.tail);
	else if (oddLanes == L::allLanes)
		value = cosineKernel<L> (angle.reduced, angle.tail);
	else
		value = select<L> (odd, cosineKernel<L> (angle.reduced, angle.tail), sineKernel<L> (angle.reduced, angle.tail));
	return L::bitXor (value, L::bitAnd (L::laneBitSet (angle.quadrant, 2), L::splat (-0.0)));
}

/** sin of every lane, each |x| ≤ kSineReductionLimit (withinSineRange). */
template <typename Lanes>
inline typename Lanes::Vector sineOfLanes (typename Lanes::Vector x)
{
	return sineOfReduced<Lanes> (quarterTurnsOff<Lanes> (x));
}

/** sin and cos of an angle, each as a rounded value and its rounding
    error, in every lane. */
template <typename Lanes>
struct SineAnchor
{
	typename Lanes::Vector sine;
	typename Lanes::Vector sineError;
	typename Lanes::Vector cosine;
	typename Lanes::Vector cosineError;
};

/** The anchor at x, |x| ≤ kSineReductionLimit. */
template <typename Lanes>
inline SineAnchor<Lanes> sineAnchorAt (double x)
{
	using L = Lanes;
	const QuarterTurnsOff<L> angle = quarterTurnsOff<L> (L::splat (x));
	const lane_math::TwoParts<L> sineParts = lane_math::sineKernelParts<L> (angle.reduced, angle.tail);
	const lane_math::TwoParts<L> cosineParts = lane_math::cosineKernelParts<L> (angle.reduced, angle.tail);
	const auto kernelSine = sineParts.rounded ();
	const auto kernelCosine = cosineParts.rounded ();
	SineAnchor<L> anchor {kernelSine, sineParts.roundingError (kernelSine), kernelCosine,
	                      cosineParts.roundingError (kernelCosine)};
	// Quadrant 1 turns sin into cos and cos into −sin; 2 negates both.
	if (L::maskOf (L::laneBitSet (angle.quadrant, 1)) != 0)
	{
		const auto negate = L::splat (-0.0);
		anchor = {anchor.cosine, anchor.cosineError, L::bitXor (anchor.sine, negate),
		          L::bitXor (anchor.sineError, negate)};
	}
	if (L::maskOf (L::laneBitSet (angle.quadrant, 2)) != 0)
	{
		const auto negate = L::splat (-0.0);
		anchor = {L::bitXor (anchor.sine, negate), L::bitXor (anchor.sineError, negate),
		          L::bitXor (anchor.cosine, negate), L::bitXor (anchor.cosineError, negate)};
	}
	return anchor;
}

/** Farthest an anchored sine reaches from its anchor. */
constexpr double kAnchorReach = 1.0 / 64.0;

/** sin (a + d) from the anchor at a, |d| ≤ kAnchorReach:
    sin a + (cos a × sin d + sin a × (cos d − 1)), the small sum first, with
    the anchor's rounding errors. */
template <typename Lanes>
inline typename Lanes::Vector anchoredSine (const SineAnchor<Lanes>& anchor, typename Lanes::Vector d)
{
	using L = Lanes;
	const auto z = L::mul (d, d);
	// Taylor's series: the first terms left out, d¹¹/11! and d¹⁰/10!, are
	// below 2^−90 and 2^−81 at |d| = 1/64, far below an ulp of the sum.
	const auto sineOfD = L::add (d, L::mul (L::mul (d, z), lane_math::polynomial<L> (
	                                                            z, {1.0 / 362880.0, -1.0 / 5040.0, 1.0 / 120.0,
	                                                                -1.0 / 6.0})));
	const auto cosineOfDLessOne =
	    L::mul (z, lane_math::polynomial<L> (z, {1.0 / 40320.0, -1.0 / 720.0, 1.0 / 24.0, -0.5}));
	const auto small = L::add (L::add (L::mul (anchor.cosine, sineOfD), L::mul (anchor.sine, cosineOfDLessOne)),
	                           L::add (L::mul (anchor.cosineError, sineOfD), anchor.sineError));
	return L::add (anchor.sine, small);
}

/** The most ticks modulatedDistances takes at once. */
constexpr int32_t kMostModulatedTicks = 64;

/** Where the modulated reads of both halves fall for count ticks (rounded
    up to whole vectors; the slots have room; at most kMostModulatedTicks):
    tick t's of half A in slot 2t,
    of half B in 2t + 1, as whole samples and interpolation coefficient (one
    minus the fraction). settled[g] has a bit for each read of the g-th
    vector of ticks, half A's in the low bits, whose distance is surely the
    one the C library's sine gives; the others are to be taken with it. */
template <typename Lanes>
inline void modulatedDistances (const ModulationShape& shape, int32_t count, int32_t* whole, double* eta,
                                uint8_t* settled)
{
	using L = Lanes;
	const auto quarter = L::splat (kQuarterPeriod);
	const auto depth = L::splat (shape.depthMs);
	const auto perMs = L::splat (shape.samplesPerMs);
	const auto centreA = L::splat (shape.centreMsA);
	const auto centreB = L::splat (shape.centreMsB);
	const auto step = L::splat (shape.phaseStep);
	const auto distanceFor = [&] (typename L::Vector sine, typename L::Vector centre) {
		return L::mul (L::add (L::mul (sine, depth), centre), perMs);
	};

	// Over a run the phases move little: where the counter neither wraps
	// nor passes near a phase of zero, each sine is taken from an anchor at
	// the run's first phase (the phase's distance from it is exact: the two
	// lie within a factor of two), else each on its own.
	const double firstPhaseA = static_cast<double> (shape.counter) * shape.phaseStep;
	const double firstPhaseB = firstPhaseA + kQuarterPeriod;
	const auto nearZero = [] (double phase) { return phase != 0.0 && !(std::fabs (phase) >= 4.0 * kAnchorReach); };
	const bool anchored = static_cast<int64_t> (shape.counter) + 2 * static_cast<int64_t> (count) <= INT32_MAX &&
	                      2.0 * count * shape.phaseStep <= kAnchorReach && !nearZero (firstPhaseA) &&
	                      !nearZero (firstPhaseB) && std::fabs (firstPhaseA) <= kSineReductionLimit &&
	                      std::fabs (firstPhaseB) <= kSineReductionLimit;
	SineAnchor<L> anchorA {};
	SineAnchor<L> anchorB {};
	if (anchored)
	{
		anchorA = sineAnchorAt<L> (firstPhaseA);
		anchorB = sineAnchorAt<L> (firstPhaseB);
	}

	// The margin covers the C library's sine and ours each an ulp or so from
	// the true one (2^−51 and 2^−50 relative: two and four ulps; 2^−64 at
	// zero, where both are exact to far below it): a distance the same at both ends of it is the one the C
	// library's sine gives. An anchored sine is as good as an ulp of the
	// anchor's; near a zero of the sine the anchor is small, the sum may
	// cancel, and the margin is doubled.
	const auto marginFloor = L::splat (0x1p-64);
	const auto scaleFor = [&] (const SineAnchor<L>& anchor) {
		return L::splat (anchored && !(std::fabs (lowestLane<L> (anchor.sine)) >= 0.125) ? 0x1p-50 : 0x1p-51);
	};
	const auto marginScaleA = scaleFor (anchorA);
	const auto marginScaleB = scaleFor (anchorB);
	const auto anchorSizeA = lane_math::magnitude<L> (anchorA.sine);
	const auto anchorSizeB = lane_math::magnitude<L> (anchorB.sine);
	const auto settledLanes = [&] (typename L::Vector sine, typename L::Vector centre, typename L::Vector anchorSize,
	                               typename L::Vector marginScale) {
		const auto size = L::max (lane_math::magnitude<L> (sine), anchorSize);
		const auto margin = L::add (L::mul (size, marginScale), marginFloor);
		return L::maskOf (
		    L::equal (distanceFor (L::sub (sine, margin), centre), distanceFor (L::add (sine, margin), centre)));
	};
	const auto place = [&] (int32_t slot, typename L::Vector distance) {
		const auto wholeSamples = L::truncateToCounts (distance);
		L::storeCounts (whole + slot, wholeSamples);
		L::store (eta + slot, L::add (L::sub (L::countsToDouble (wholeSamples), distance), L::splat (1.0)));
	};
	// The argument reductions, the sines, then the distances, each pass
	// over all the ticks: its iterations are short and independent, so the
	// processor overlaps many of them.
	constexpr int32_t groups = kMostModulatedTicks / L::width;
	// Half A's phases of a vector of ticks from tick on: two counts per
	// tick, the tank's and the kernel's.
	const auto phasesAt = [&] (int32_t tick) { return L::mul (L::countsFrom (shape.counter, tick), step); };
	typename L::Vector sinesA[groups];
	typename L::Vector sinesB[groups];
	if (anchored)
	{
		const auto firstA = L::splat (firstPhaseA);
		const auto firstB = L::splat (firstPhaseB);
		for (int32_t tick = 0; tick < count; tick += L::width)
		{
			const auto phasesA = phasesAt (tick);
			settled[tick / L::width] = 1;
			sinesA[tick / L::width] = anchoredSine<L> (anchorA, L::sub (phasesA, firstA));
			sinesB[tick / L::width] = anchoredSine<L> (anchorB, L::sub (L::add (phasesA, quarter), firstB));
		}
	}
	else
	{
		QuarterTurnsOff<L> anglesA[groups];
		QuarterTurnsOff<L> anglesB[groups];
		for (int32_t tick = 0; tick < count; tick += L::width)
		{
			const auto phasesA = phasesAt (tick);
			const auto phasesB = L::add (phasesA, quarter);
			const bool inRange = withinSineRange<L> (phasesA) && withinSineRange<L> (phasesB);
			settled[tick / L::width] = inRange ? 1 : 0;
			if (inRange)
			{
				anglesA[tick / L::width] = quarterTurnsOff<L> (phasesA);
				anglesB[tick / L::width] = quarterTurnsOff<L> (phasesB);
			}
		}
		for (int32_t tick = 0; tick < count; tick += L::width)
			if (settled[tick / L::width] != 0)
			{
				sinesA[tick / L::width] = sineOfReduced<L> (anglesA[tick / L::width]);
				sinesB[tick / L::width] = sineOfReduced<L> (anglesB[tick / L::width]);
			}
	}
	for (int32_t tick = 0; tick < count; tick += L::width)
	{
		uint8_t& groupSettled = settled[tick / L::width];
		if (groupSettled == 0)
			continue;
		const auto sineA = sinesA[tick / L::width];
		const auto sineB = sinesB[tick / L::width];
		typename L::Vector first;
		typename L::Vector second;
		L::interleave (distanceFor (sineA, centreA), distanceFor (sineB, centreB), first, second);
		place (2 * tick, first);
		place (2 * tick + L::width, second);
		groupSettled = static_cast<uint8_t> (settledLanes (sineA, centreA, anchorSizeA, marginScaleA) |
		                                     (settledLanes (sineB, centreB, anchorSizeB, marginScaleB) << L::width));
	}
}

/** The sum and difference of the wet pair's taps for the ticks from first
    on, as many as fill whole vectors before count; returns the tick after
    the last one taken. Each tap list holds its seven rings' read positions
    at the stretch's start; at is the first tick's place in the stretch. */
template <typename Lanes>
inline int32_t tapSumsInLanes (const double* const (&left)[7], const double* const (&right)[7], int32_t at,
                               int32_t first, int32_t count, double* sums, double* differences)
{
	using L = Lanes;
	int32_t tick = first;
	for (; tick + L::width <= count; tick += L::width)
	{
		// Tap 2 plus tap 1, then each further tap by its sign, in order.
		const auto tapSum = [&] (const double* const (&taps)[7], const design::Tap (&signs)[7]) {
			const auto tap = [&] (int k) { return L::load (taps[k] + at + tick); };
			auto sum = L::add (tap (1), tap (0));
			for (int k = 2; k < 7; ++k)
				sum = signs[k].sign > 0 ? L::add (sum, tap (k)) : L::sub (sum, tap (k));
			return sum;
		};
		const auto tapL = tapSum (left, design::kLeftTaps);
		const auto tapR = tapSum (right, design::kRightTaps);
		L::store (sums + tick, L::add (tapR, tapL));
		L::store (differences + tick, L::sub (tapL, tapR));
	}
	return tick;
}

/** The diffusers' gains through a run: a row of one per tick while they
    glide, else one each. */
struct DiffuserGains
{
	const double* perTick[4];
	double steady[4];
};

/** The four diffusers in series for the ticks from first on, as many as
    fill whole vectors before count: signal (from its first tick) in, what
    leaves the last diffuser out; returns the tick after the last one taken.
    Each diffuser keeps its input and its output history:
    y = (y[n − D] − x) × g + x[n − D]; its delay is as long as the run at
    least, so the histories of a vector's ticks are there before any of
    them is written. at is the run's place in the stretch. */
template <typename Lanes, bool perTick>
inline int32_t diffuseInLanes (const DiffuserRings& rings, const DiffuserGains& gains, int32_t at, int32_t first,
                               int32_t count, double* signal)
{
	using L = Lanes;
	typename L::Vector steady[4];
	for (int d = 0; d < 4; ++d)
		steady[d] = L::splat (gains.steady[d]);
	int32_t tick = first;
	for (; tick + L::width <= count; tick += L::width)
	{
		const int32_t i = at + tick;
		auto x = L::load (signal + tick);
		for (int d = 0; d < 4; ++d)
		{
			const auto gain = perTick ? L::load (gains.perTick[d] + tick) : steady[d];
			const auto y = L::add (L::mul (L::sub (L::load (rings.outDelayed[d] + i), x), gain),
			                       L::load (rings.inDelayed[d] + i));
			L::store (rings.in[d] + i, x);
			L::store (rings.out[d] + i, y);
			x = y;
		}
		L::store (signal + tick, x);
	}
	return tick;
}

/** One double: the lane type of the odd ticks at the end of a run. */
struct SingleLane
{
	using Vector = double;
	static constexpr int width = 1;
	static Vector splat (double value) { return value; }
	static Vector add (Vector a, Vector b) { return a + b; }
	static Vector sub (Vector a, Vector b) { return a - b; }
	static Vector mul (Vector a, Vector b) { return a * b; }
	static Vector load (const double* from) { return *from; }
	static void store (double* to, Vector v) { *to = v; }
};

/** modulatedDistances and tenToEachInLanes in four lanes (AVX2); only
    where the processor has them (processorHasAvx2). */
void modulatedDistancesInQuads (const ModulationShape& shape, int32_t count, int32_t* whole, double* eta,
                                uint8_t* settled);
int32_t tenToEachInQuads (const double* y, double* result, int32_t count, int32_t* outside);
int32_t tapSumsInQuads (const double* const (&left)[7], const double* const (&right)[7], int32_t at, int32_t count,
                        double* sums, double* differences);
int32_t diffuseInQuads (const DiffuserRings& rings, const DiffuserGains& gains, bool perTick, int32_t at, int32_t count,
                        double* signal);

} // namespace dsp
} // namespace kaliro
