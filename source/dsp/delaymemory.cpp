// SPDX-License-Identifier: GPL-3.0-or-later
// The delay memory: seventeen rings of one common length that share one
// write index, and the delay lengths read from them.
#include "delaymemory.h"
#include "parameterapplication.h"
#include "plateengine.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace kaliro {
namespace dsp {

std::array<Ring*, 17> PlateEngine::allRings ()
{
	return {&predelayRing,     &diffuserInRing1,  &diffuserOutRing1, &diffuserInRing2,  &diffuserOutRing2,
	        &diffuserInRing3,  &diffuserOutRing3, &diffuserInRing4,  &diffuserOutRing4, &tankModInRingA,
	        &tankModOutRingA,  &tankDiffInRingA,  &tankDiffOutRingA, &tankModInRingB,   &tankModOutRingB,
	        &tankDiffInRingB,  &tankDiffOutRingB};
}

void PlateEngine::releaseRings ()
{
	prepared = false;
	for (Ring* ring : allRings ())
		*ring = nullptr;
	ringMemory.reset ();
}

bool PlateEngine::allocateRings (int32_t length)
{
	const auto ringSize = static_cast<size_t> (length);
	auto rings = allRings ();
	ringMemory.reset (new (std::nothrow) double[rings.size () * ringSize]);
	if (!ringMemory)
		return false;
	double* start = ringMemory.get ();
	for (Ring* ring : rings)
	{
		*ring = start;
		start += ringSize;
	}
	return true;
}

void PlateEngine::clearEngine (int32_t length)
{
	if (ringMemory)
		std::fill_n (ringMemory.get (), allRings ().size () * static_cast<size_t> (length), 0.0);
	inputLowpassPrevIn = 0.0;
	inputLowpassPrevOut = 0.0;
	interpInA = 0.0;
	interpInB = 0.0;
	interpOutA = 0.0;
	interpOutB = 0.0;
	dampingStateA = 0.0;
	dampingStateB = 0.0;
	midPrevIn = 0.0;
	midPrevOut = 0.0;
	sidePrevIn = 0.0;
	sidePrevOut = 0.0;
	writeIndex = 0;
	stretchEnd = 0;
	lfoCounter = 0;
	modulationReady = 0;
	modulationTaken = 0;
	lfoDepthMs = design::kModulationDepthMs;
	lfoPhaseStep = radiansPerHz * design::kModulationHzPerCount;
	inaudibleTicks = length;
}

void PlateEngine::sizeDelays ()
{
	const auto samples = [this] (double ms) { return static_cast<int32_t> (ms * samplesPerMs + 0.5); };

	diffuserMs1 = design::kInputDiffuserMs[0];
	diffuserMs2 = design::kInputDiffuserMs[1];
	diffuserMs3 = design::kInputDiffuserMs[2];
	diffuserMs4 = design::kInputDiffuserMs[3];
	modCentreMsA = design::kTankHalfA.modulationCentreMs;
	modCentreMsB = design::kTankHalfB.modulationCentreMs;

	diffuserLen1 = samples (diffuserMs1);
	diffuserLen2 = samples (diffuserMs2);
	diffuserLen3 = samples (diffuserMs3);
	diffuserLen4 = samples (diffuserMs4);

	tankDiffLenA = samples (design::kTankHalfA.diffuserMs);
	tankDelayLenA = samples (design::kTankHalfA.delayMs);
	crossFeedLenA = samples (design::kTankHalfA.crossFeedMs);
	tankDiffLenB = samples (design::kTankHalfB.diffuserMs);
	tankDelayLenB = samples (design::kTankHalfB.delayMs);
	crossFeedLenB = samples (design::kTankHalfB.crossFeedMs);

	int32_t* const left[] = {&leftTapLen1, &leftTapLen2, &leftTapLen3, &leftTapLen4, &leftTapLen5, &leftTapLen6, &leftTapLen7};
	int32_t* const right[] = {&rightTapLen1, &rightTapLen2, &rightTapLen3, &rightTapLen4,
	                          &rightTapLen5, &rightTapLen6, &rightTapLen7};
	for (int k = 0; k < 7; ++k)
	{
		*left[k] = samples (design::kLeftTaps[k].ms);
		*right[k] = samples (design::kRightTaps[k].ms);
	}

	crossFeedToA = 0.0;
	crossFeedToB = 0.0;
}

std::array<int32_t, 24> PlateEngine::fixedLengths () const
{
	return {diffuserLen1, diffuserLen2, diffuserLen3, diffuserLen4, tankDiffLenA, tankDelayLenA, crossFeedLenA,
	        tankDiffLenB, tankDelayLenB, crossFeedLenB, leftTapLen1, leftTapLen2, leftTapLen3, leftTapLen4,
	        leftTapLen5, leftTapLen6, leftTapLen7, rightTapLen1, rightTapLen2, rightTapLen3, rightTapLen4,
	        rightTapLen5, rightTapLen6, rightTapLen7};
}

int32_t PlateEngine::shortestTap () const
{
	return std::min ({leftTapLen1, leftTapLen2, leftTapLen3, leftTapLen4, leftTapLen5, leftTapLen6, leftTapLen7,
	                  rightTapLen1, rightTapLen2, rightTapLen3, rightTapLen4, rightTapLen5, rightTapLen6, rightTapLen7});
}

int32_t PlateEngine::ticksWithoutWrap (int32_t limit)
{
	if (writeIndex < stretchStart || writeIndex >= stretchEnd)
	{
		int32_t ticks = ringLength - writeIndex;
		// A read at distance d wraps when the write index reaches d.
		for (const int32_t distance : fixedLengths ())
			if (distance > writeIndex && distance - writeIndex < ticks)
				ticks = distance - writeIndex;
		stretchStart = writeIndex;
		stretchEnd = writeIndex + ticks;
		stretch = stretchPositions ();
	}
	return std::min (limit, stretchEnd - writeIndex);
}

PlateEngine::StretchPositions PlateEngine::stretchPositions () const
{
	const int32_t w = writeIndex;
	const double* modOutA = tankModOutRingA;
	const double* modOutB = tankModOutRingB;
	return {predelayRing + w,
	        {{diffuserInRing1 + w, diffuserInRing2 + w, diffuserInRing3 + w, diffuserInRing4 + w},
	         {diffuserOutRing1 + w, diffuserOutRing2 + w, diffuserOutRing3 + w, diffuserOutRing4 + w},
	         {readPosition (diffuserInRing1, diffuserLen1), readPosition (diffuserInRing2, diffuserLen2),
	          readPosition (diffuserInRing3, diffuserLen3), readPosition (diffuserInRing4, diffuserLen4)},
	         {readPosition (diffuserOutRing1, diffuserLen1), readPosition (diffuserOutRing2, diffuserLen2),
	          readPosition (diffuserOutRing3, diffuserLen3), readPosition (diffuserOutRing4, diffuserLen4)}},
	        tankModInRingA + w,
	        tankModOutRingA + w,
	        tankDiffInRingA + w,
	        tankDiffOutRingA + w,
	        tankModInRingB + w,
	        tankModOutRingB + w,
	        tankDiffInRingB + w,
	        tankDiffOutRingB + w,

	        readPosition (modOutA, tankDelayLenA),
	        readPosition (tankDiffInRingA, tankDiffLenA),
	        readPosition (tankDiffOutRingA, tankDiffLenA),
	        readPosition (modOutA, crossFeedLenA),
	        readPosition (modOutB, tankDelayLenB),
	        readPosition (tankDiffInRingB, tankDiffLenB),
	        readPosition (tankDiffOutRingB, tankDiffLenB),
	        readPosition (modOutB, crossFeedLenB),
	        {readPosition (tankDiffInRingA, leftTapLen1), readPosition (tankDiffInRingA, leftTapLen2),
	         readPosition (tankDiffOutRingA, leftTapLen3), readPosition (tankDiffOutRingA, leftTapLen4),
	         readPosition (modOutB, leftTapLen5), readPosition (tankDiffInRingB, leftTapLen6),
	         readPosition (tankDiffOutRingB, leftTapLen7)},
	        {readPosition (tankDiffInRingB, rightTapLen1), readPosition (tankDiffInRingB, rightTapLen2),
	         readPosition (tankDiffOutRingB, rightTapLen3), readPosition (tankDiffOutRingB, rightTapLen4),
	         readPosition (modOutA, rightTapLen5), readPosition (tankDiffInRingA, rightTapLen6),
	         readPosition (tankDiffOutRingA, rightTapLen7)}};
}

int32_t PlateEngine::longestDistance () const
{
	const auto longestPredelay = static_cast<int32_t> (samplesPerMs * predelayMsFor (1.0) + 0.5);
	// A modulated read takes the sample at its whole distance and the next
	// farther one; one more covers the rounding of the distance.
	const auto longestModulated =
	    static_cast<int32_t> ((std::max (modCentreMsA, modCentreMsB) + design::kModulationDepthMs) * samplesPerMs) + 2;
	const auto lengths = fixedLengths ();
	return std::max ({*std::max_element (lengths.begin (), lengths.end ()), longestPredelay,
	                  longestModulated});
}

} // namespace dsp
} // namespace kaliro
