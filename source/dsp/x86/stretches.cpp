// SPDX-License-Identifier: GPL-3.0-or-later
// Stretches of ticks in which no ring read or write wraps around its ring:
// inside one, every ring is read and written at one index that just counts
// up, so a run's ticks take their positions from the stretch's start. And
// what the fast path sets up at preparation.
#include "fastkernel.h"

#include <algorithm>

namespace kaliro {
namespace dsp {

void PlateEngine::prepareFastPath ()
{
	wideLanes = chosenForm == EngineForm::avx2;
	longestRun = longestRunFor ();
	tapsAhead = shortestTap () > 0;
}

void PlateEngine::clearFastPath ()
{
	stretchEnd = 0;
	modulationReady = 0;
	modulationTaken = 0;
}

int32_t PlateEngine::ticksWithoutWrap (int32_t limit)
{
	if (memory.writeIndex < stretchStart || memory.writeIndex >= stretchEnd)
	{
		int32_t ticks = memory.ringLength - memory.writeIndex;
		// A read at distance d wraps when the write index reaches d.
		for (const int32_t distance : fixedLengths ())
			if (distance > memory.writeIndex && distance - memory.writeIndex < ticks)
				ticks = distance - memory.writeIndex;
		stretchStart = memory.writeIndex;
		stretchEnd = memory.writeIndex + ticks;
		stretch = stretchPositions ();
	}
	return std::min (limit, stretchEnd - memory.writeIndex);
}

StretchPositions PlateEngine::stretchPositions () const
{
	const int32_t w = memory.writeIndex;
	const double* modOutA = tank.a.modOutRing;
	const double* modOutB = tank.b.modOutRing;
	return {input.predelayRing + w,
	        {{input.diffuserInRing[0] + w, input.diffuserInRing[1] + w, input.diffuserInRing[2] + w, input.diffuserInRing[3] + w},
	         {input.diffuserOutRing[0] + w, input.diffuserOutRing[1] + w, input.diffuserOutRing[2] + w, input.diffuserOutRing[3] + w},
	         {readPosition (input.diffuserInRing[0], input.diffuserLen[0]), readPosition (input.diffuserInRing[1], input.diffuserLen[1]),
	          readPosition (input.diffuserInRing[2], input.diffuserLen[2]), readPosition (input.diffuserInRing[3], input.diffuserLen[3])},
	         {readPosition (input.diffuserOutRing[0], input.diffuserLen[0]), readPosition (input.diffuserOutRing[1], input.diffuserLen[1]),
	          readPosition (input.diffuserOutRing[2], input.diffuserLen[2]), readPosition (input.diffuserOutRing[3], input.diffuserLen[3])}},
	        tank.a.modInRing + w,
	        tank.a.modOutRing + w,
	        tank.a.diffInRing + w,
	        tank.a.diffOutRing + w,
	        tank.b.modInRing + w,
	        tank.b.modOutRing + w,
	        tank.b.diffInRing + w,
	        tank.b.diffOutRing + w,

	        readPosition (modOutA, tank.a.delayLen),
	        readPosition (tank.a.diffInRing, tank.a.diffLen),
	        readPosition (tank.a.diffOutRing, tank.a.diffLen),
	        readPosition (modOutA, tank.a.crossFeedLen),
	        readPosition (modOutB, tank.b.delayLen),
	        readPosition (tank.b.diffInRing, tank.b.diffLen),
	        readPosition (tank.b.diffOutRing, tank.b.diffLen),
	        readPosition (modOutB, tank.b.crossFeedLen),
	        {readPosition (tank.a.diffInRing, taps.leftLen[0]), readPosition (tank.a.diffInRing, taps.leftLen[1]),
	         readPosition (tank.a.diffOutRing, taps.leftLen[2]), readPosition (tank.a.diffOutRing, taps.leftLen[3]),
	         readPosition (modOutB, taps.leftLen[4]), readPosition (tank.b.diffInRing, taps.leftLen[5]),
	         readPosition (tank.b.diffOutRing, taps.leftLen[6])},
	        {readPosition (tank.b.diffInRing, taps.rightLen[0]), readPosition (tank.b.diffInRing, taps.rightLen[1]),
	         readPosition (tank.b.diffOutRing, taps.rightLen[2]), readPosition (tank.b.diffOutRing, taps.rightLen[3]),
	         readPosition (modOutA, taps.rightLen[4]), readPosition (tank.a.diffInRing, taps.rightLen[5]),
	         readPosition (tank.a.diffOutRing, taps.rightLen[6])}};
}

} // namespace dsp
} // namespace kaliro
