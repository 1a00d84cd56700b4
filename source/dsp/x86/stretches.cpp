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
	const InputSection& in = input;
	const auto inDelayed = [&] (int k) { return readPosition (in.diffuserInRing[k], in.diffuserLen[k]); };
	const auto outDelayed = [&] (int k) { return readPosition (in.diffuserOutRing[k], in.diffuserLen[k]); };
	return {in.predelayRing + w,
	        {{in.diffuserInRing[0] + w, in.diffuserInRing[1] + w, in.diffuserInRing[2] + w, in.diffuserInRing[3] + w},
	         {in.diffuserOutRing[0] + w, in.diffuserOutRing[1] + w, in.diffuserOutRing[2] + w, in.diffuserOutRing[3] + w},
	         {inDelayed (0), inDelayed (1), inDelayed (2), inDelayed (3)},
	         {outDelayed (0), outDelayed (1), outDelayed (2), outDelayed (3)}},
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
