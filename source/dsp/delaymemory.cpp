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

// The seventeen rings in one fixed order: allocateRings hands out the block in this order and
// releaseRings nulls each one, so a ring added to a section must be listed here or it is never
// given memory.
std::array<Ring*, 17> PlateEngine::allRings ()
{
	return {&input.predelayRing,     &input.diffuserInRing[0],  &input.diffuserOutRing[0], &input.diffuserInRing[1],  &input.diffuserOutRing[1],
	        &input.diffuserInRing[2],  &input.diffuserOutRing[2], &input.diffuserInRing[3],  &input.diffuserOutRing[3], &tank.a.modInRing,
	        &tank.a.modOutRing,  &tank.a.diffInRing,  &tank.a.diffOutRing, &tank.b.modInRing,   &tank.b.modOutRing,
	        &tank.b.diffInRing,  &tank.b.diffOutRing};
}

void PlateEngine::releaseRings ()
{
	// Cleared first, so processBlock returns early instead of running on rings whose memory is
	// about to be freed.
	prepared = false;
	for (Ring* ring : allRings ())
		*ring = nullptr;
	ringMemory.reset ();
}

bool PlateEngine::allocateRings (int32_t length)
{
	const auto ringSize = static_cast<size_t> (length);
	auto rings = allRings ();
	// The nothrow form turns a failed allocation into a null pointer and a false return; prepare
	// then releases everything and reports outOfMemory.
	ringMemory.reset (new (std::nothrow) double[rings.size () * ringSize]);
	if (!ringMemory)
		return false;
	double* start = ringMemory.get ();
	// Each ring gets the next ringSize samples of the one block; with a length of 12000, ring
	// index 2 starts 24000 samples in.
	for (Ring* ring : rings)
	{
		*ring = start;
		start += ringSize;
	}
	return true;
}

void PlateEngine::clearEngine (int32_t length)
{
	// After a failed allocation there is no memory to zero, but the filters, tank state and write
	// index are still reset.
	if (ringMemory)
		std::fill_n (ringMemory.get (), allRings ().size () * static_cast<size_t> (length), 0.0);
	input.reset ();
	tank.reset (radiansPerHz);
	wet.reset ();
	memory.writeIndex = 0;
	inaudibleTicks = length;
#if KALIRO_FAST_PATH
	clearFastPath ();
#endif
}

void PlateEngine::sizeDelays ()
{
	input.prepare (samplesPerMs);
	tank.prepare (samplesPerMs);
	taps.prepare (samplesPerMs);
}

std::array<int32_t, 24> PlateEngine::fixedLengths () const
{
	return {input.diffuserLen[0], input.diffuserLen[1], input.diffuserLen[2], input.diffuserLen[3], tank.a.diffLen, tank.a.delayLen, tank.a.crossFeedLen,
	        tank.b.diffLen, tank.b.delayLen, tank.b.crossFeedLen, taps.leftLen[0], taps.leftLen[1], taps.leftLen[2], taps.leftLen[3],
	        taps.leftLen[4], taps.leftLen[5], taps.leftLen[6], taps.rightLen[0], taps.rightLen[1], taps.rightLen[2], taps.rightLen[3],
	        taps.rightLen[4], taps.rightLen[5], taps.rightLen[6]};
}

int32_t PlateEngine::shortestTap () const
{
	return std::min ({taps.leftLen[0], taps.leftLen[1], taps.leftLen[2], taps.leftLen[3], taps.leftLen[4], taps.leftLen[5], taps.leftLen[6],
	                  taps.rightLen[0], taps.rightLen[1], taps.rightLen[2], taps.rightLen[3], taps.rightLen[4], taps.rightLen[5], taps.rightLen[6]});
}

int32_t PlateEngine::longestDistance () const
{
	// The law's top value, 250 ms; at 48 kHz, 48 × 250 + 0.5 truncates to 12000 samples.
	const auto longestPredelay = static_cast<int32_t> (samplesPerMs * predelayMsFor (1.0) + 0.5);
	// A modulated read takes the sample at its whole distance and the next
	// farther one; one more covers the rounding of the distance.
	const auto longestModulated =
	    static_cast<int32_t> ((std::max (tank.a.modCentreMs, tank.b.modCentreMs) + design::kModulationDepthMs) * samplesPerMs) + 2;
	const auto lengths = fixedLengths ();
	// The largest distance any read takes; prepare makes the ring at least one sample longer. At
	// 48 kHz the modulated term is trunc((30.51 + 0.3) × 48) + 2 = 1480, below the pre-delay's
	// 12000.
	return std::max ({*std::max_element (lengths.begin (), lengths.end ()), longestPredelay,
	                  longestModulated});
}

} // namespace dsp
} // namespace kaliro
