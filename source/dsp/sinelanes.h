// SPDX-License-Identifier: GPL-3.0-or-later
// The modulation's sine and distances over any number of lanes, written once
// for a lane type that supplies the vector operations: two doubles in SSE2
// (vectormath.h), four in AVX2 (widemodulation.cpp, used where the processor
// has it). Every lane runs the same operations in the same order, so the
// results are the same whichever lane type computes them.
//
// Nothing here but templates on the lane type and plain data: a translation
// unit built for wider instructions instantiates them for its own lane type
// only, and shares no function with the others.
#pragma once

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

namespace sine_lanes {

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

/** sin (x + tail) for |x| ≤ π/4, |tail| below half an ulp of x. */
template <typename Lanes>
inline typename Lanes::Vector sineKernel (typename Lanes::Vector x, typename Lanes::Vector tail)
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
	return L::sub (x, correction);
}

/** cos (x + tail) for |x| ≤ π/4. */
template <typename Lanes>
inline typename Lanes::Vector cosineKernel (typename Lanes::Vector x, typename Lanes::Vector tail)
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
	return L::sub (a, L::sub (hz, L::sub (L::mul (z, r), L::mul (x, tail))));
}

} // namespace sine_lanes

/** Every lane within kSineReductionLimit. */
template <typename Lanes>
inline bool withinSineRange (typename Lanes::Vector x)
{
	return Lanes::maskOf (Lanes::lessOrEqual (sine_lanes::magnitude<Lanes> (x), Lanes::splat (kSineReductionLimit))) ==
	       Lanes::allLanes;
}

/** sin of every lane, each |x| ≤ kSineReductionLimit (withinSineRange). */
template <typename Lanes>
inline typename Lanes::Vector sineOfLanes (typename Lanes::Vector x)
{
	using L = Lanes;
	using namespace sine_lanes;
	// x − n × π/2 with π/2 in three pieces of 33 bits: n × piece is exact,
	// and so is the first difference; the rest carries its error along.
	const auto quadrant = L::roundToCounts (L::mul (x, L::splat (6.36619772367581382433e-01)));
	const auto n = L::countsToDouble (quadrant);
	const auto r1 = L::sub (x, L::mul (n, L::splat (1.57079632673412561417e+00)));
	const auto w1 = L::mul (n, L::splat (6.07710050630396597660e-11));
	const auto r2 = L::sub (r1, w1);
	const auto w2 = L::sub (L::mul (n, L::splat (2.02226624879595063154e-21)), L::sub (L::sub (r1, r2), w1));
	const auto reduced = L::sub (r2, w2);
	const auto tail = L::sub (L::sub (r2, reduced), w2);

	// Quadrants 1 and 3 take the cosine, 2 and 3 the negative. Lanes in
	// quadrants of one parity need one kernel only.
	const auto odd = L::laneBitSet (quadrant, 1);
	const int oddLanes = L::maskOf (odd);
	typename L::Vector value;
	if (oddLanes == 0)
		value = sineKernel<L> (reduced, tail);
	else if (oddLanes == L::allLanes)
		value = cosineKernel<L> (reduced, tail);
	else
		value = select<L> (odd, cosineKernel<L> (reduced, tail), sineKernel<L> (reduced, tail));
	return L::bitXor (value, L::bitAnd (L::laneBitSet (quadrant, 2), L::splat (-0.0)));
}

/** The distances of the modulated reads of both halves for count ticks
    (rounded up to whole vectors; the slots have room): tick t's of half A
    into distance[2t], of half B into distance[2t + 1]. Where the C
    library's sine, an ulp from ours, could round to another distance, the
    slot is listed in unsettled instead, to be taken with that sine; returns
    how many are listed. */
template <typename Lanes>
inline int32_t modulatedDistances (const ModulationShape& shape, int32_t count, double* distance, int32_t* unsettled)
{
	using L = Lanes;
	const auto quarter = L::splat (1.570796326794897); // half B a quarter period ahead
	const auto depth = L::splat (shape.depthMs);
	const auto perMs = L::splat (shape.samplesPerMs);
	const auto centreA = L::splat (shape.centreMsA);
	const auto centreB = L::splat (shape.centreMsB);
	const auto step = L::splat (shape.phaseStep);
	// The margin covers the C library's sine and ours each an ulp or so from
	// the true one: a distance the same at both ends of it is the one the C
	// library's sine gives.
	const auto marginScale = L::splat (0x1p-51);
	const auto marginFloor = L::splat (0x1p-64);
	int32_t unsettledCount = 0;
	const auto markUnless = [&] (int settled, int32_t firstSlot) {
		for (int lane = 0; lane < L::width; ++lane)
		{
			unsettled[unsettledCount] = firstSlot + 2 * lane;
			unsettledCount += (settled >> lane) & 1 ? 0 : 1;
		}
	};
	for (int32_t tick = 0; tick < count; tick += L::width)
	{
		// Two counts per tick: the tank's and the kernel's.
		const auto phasesA = L::mul (L::countsFrom (shape.counter, tick), step);
		const auto phasesB = L::add (phasesA, quarter);
		const int32_t slot = 2 * tick;
		if (!withinSineRange<L> (phasesA) || !withinSineRange<L> (phasesB))
		{
			markUnless (0, slot);
			markUnless (0, slot + 1);
			continue;
		}
		const auto sineA = sineOfLanes<L> (phasesA);
		const auto sineB = sineOfLanes<L> (phasesB);
		const auto distanceFor = [&] (typename L::Vector sine, typename L::Vector centre) {
			return L::mul (L::add (L::mul (sine, depth), centre), perMs);
		};
		L::storeInterleaved (distance + slot, distanceFor (sineA, centreA), distanceFor (sineB, centreB));
		const auto settledLanes = [&] (typename L::Vector sine, typename L::Vector centre) {
			const auto margin = L::add (L::mul (sine_lanes::magnitude<L> (sine), marginScale), marginFloor);
			return L::maskOf (
			    L::equal (distanceFor (L::sub (sine, margin), centre), distanceFor (L::add (sine, margin), centre)));
		};
		markUnless (settledLanes (sineA, centreA), slot);
		markUnless (settledLanes (sineB, centreB), slot + 1);
	}
	return unsettledCount;
}

/** modulatedDistances in four lanes (AVX2); only where the processor has
    them (processorHasAvx2). */
int32_t modulatedDistancesInQuads (const ModulationShape& shape, int32_t count, double* distance, int32_t* unsettled);

/** The processor runs AVX2 and the system keeps its registers. */
bool processorHasAvx2 ();

} // namespace dsp
} // namespace kaliro
