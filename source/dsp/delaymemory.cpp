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
	InputSection& in = input;
	return {&in.predelayRing,       &in.diffuserInRing[0], &in.diffuserOutRing[0], &in.diffuserInRing[1],
	        &in.diffuserOutRing[1], &in.diffuserInRing[2], &in.diffuserOutRing[2], &in.diffuserInRing[3],
	        &in.diffuserOutRing[3], &tank.a.modInRing,     &tank.a.modOutRing,     &tank.a.diffInRing,
	        &tank.a.diffOutRing,    &tank.b.modInRing,     &tank.b.modOutRing,     &tank.b.diffInRing,
	        &tank.b.diffOutRing};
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
	std::array<int32_t, 24> lengths {};
	auto next = std::copy (std::begin (input.diffuserLen), std::end (input.diffuserLen), lengths.begin ());
	for (const TankHalf* half : {&tank.a, &tank.b})
		for (const int32_t length : {half->diffLen, half->delayLen, half->crossFeedLen})
			*next++ = length;
	next = std::copy (std::begin (taps.leftLen), std::end (taps.leftLen), next);
	std::copy (std::begin (taps.rightLen), std::end (taps.rightLen), next);
	return lengths;
}

int32_t PlateEngine::shortestTap () const
{
	return std::min (*std::min_element (std::begin (taps.leftLen), std::end (taps.leftLen)),
	                 *std::min_element (std::begin (taps.rightLen), std::end (taps.rightLen)));
}

int32_t PlateEngine::longestDistance () const
{
	const auto longestPredelay = static_cast<int32_t> (samplesPerMs * predelayMsFor (1.0) + 0.5);
	// A modulated read takes the sample at its whole distance and the next
	// farther one; one more covers the rounding of the distance.
	const double longestCentre = std::max (tank.a.modCentreMs, tank.b.modCentreMs);
	const auto longestModulated =
	    static_cast<int32_t> ((longestCentre + design::kModulationDepthMs) * samplesPerMs) + 2;
	const auto lengths = fixedLengths ();
	return std::max ({*std::max_element (lengths.begin (), lengths.end ()), longestPredelay, longestModulated});
}

} // namespace dsp
} // namespace kaliro
