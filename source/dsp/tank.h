// SPDX-License-Identifier: GPL-3.0-or-later
// The tank: two cross-coupled halves, each a sine-modulated all-pass with
// the damping low-pass inside its loop (its output ring doubles as the
// half's delay line), then a tank diffuser; fourteen taps form the wet pair,
// whose sum and difference are high-passed.
#pragma once

#include "delaymemory.h"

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

inline void PlateEngine::modulationAhead (int32_t count, ModulatedDistance* modulationA,
                                            ModulatedDistance* modulationB) const
{
	// The tick reads the counter before its own increment; the kernel adds
	// the second one: two per tick.
	int32_t counter = lfoCounter;
	for (int32_t i = 0; i < count; ++i)
	{
		const double phase = static_cast<double> (counter) * lfoPhaseStep;
		modulationA[i] = modulatedDistance (phase, modCentreMsA);
		modulationB[i] = modulatedDistance (phase + 1.570796326794897, modCentreMsB); // a quarter period ahead
		counter = wrappingIncrement (wrappingIncrement (counter));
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

inline void PlateEngine::tankStep (double inA, double inB, ModulatedDistance modulationA,
                                     ModulatedDistance modulationB, double& tapL, double& tapR)
{
	// Half A. Both modulated reads of a half share one phase.
	const double xA = inA + crossFeedToA;
	const double aA = modulatedRead (tankModInRingA, modulationA, interpInA);
	const double bA = modulatedRead (tankModOutRingA, modulationA, interpOutA);
	const double yA = ((bA - xA) * decayDiffusion1 + aA) * dampingGain + dampingCoef * dampingStateA;
	dampingStateA = yA;
	const double tA = readRing (tankModOutRingA, tankDelayLenA);
	const double cA = readRing (tankDiffInRingA, tankDiffLenA);
	const double eA = readRing (tankDiffOutRingA, tankDiffLenA);
	const double uA = (eA - tA) * decayDiffusion2 + cA;

	// Half B.
	const double xB = inB + crossFeedToB;
	const double aB = modulatedRead (tankModInRingB, modulationB, interpInB);
	const double bB = modulatedRead (tankModOutRingB, modulationB, interpOutB);
	const double yB = ((bB - xB) * decayDiffusion1 + aB) * dampingGain + dampingCoef * dampingStateB;
	dampingStateB = yB;
	const double tB = readRing (tankModOutRingB, tankDelayLenB);
	const double cB = readRing (tankDiffInRingB, tankDiffLenB);
	const double eB = readRing (tankDiffOutRingB, tankDiffLenB);
	const double uB = (eB - tB) * decayDiffusion2 + cB;

	const int32_t w = writeIndex;
	tankModInRingA[w] = xA;
	tankModOutRingA[w] = yA;
	tankDiffInRingA[w] = tA;
	tankDiffOutRingA[w] = uA;
	tankModInRingB[w] = xB;
	tankModOutRingB[w] = yB;
	tankDiffInRingB[w] = tB;
	tankDiffOutRingB[w] = uB;

	lfoCounter = wrappingIncrement (lfoCounter);

	// Each half feeds the other in the next tick.
	crossFeedToB = readRing (tankModOutRingA, crossFeedLenA) * decay;
	crossFeedToA = readRing (tankModOutRingB, crossFeedLenB) * decay;

	tapL = readRing (tankDiffInRingA, leftTapLen2) + readRing (tankDiffInRingA, leftTapLen1) -
	       readRing (tankDiffOutRingA, leftTapLen3) + readRing (tankDiffOutRingA, leftTapLen4) -
	       readRing (tankModOutRingB, leftTapLen5) - readRing (tankDiffInRingB, leftTapLen6) -
	       readRing (tankDiffOutRingB, leftTapLen7);
	tapR = readRing (tankDiffInRingB, rightTapLen2) + readRing (tankDiffInRingB, rightTapLen1) -
	       readRing (tankDiffOutRingB, rightTapLen3) + readRing (tankDiffOutRingB, rightTapLen4) -
	       readRing (tankModOutRingA, rightTapLen5) - readRing (tankDiffInRingA, rightTapLen6) -
	       readRing (tankDiffOutRingA, rightTapLen7);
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
