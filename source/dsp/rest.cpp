// SPDX-License-Identifier: GPL-3.0-or-later
// The engine at rest: once the reverberation has died away below what any
// output carries, silent input costs no ticks. What moves with time alone
// (the glides, the pre-delay change sequence, the modulation, the write
// index) moves on, so that sound coming back finds the engine where the
// ticks would have left it.
#include "parameterapplication.h"

#include <algorithm>
#include <cmath>

namespace kaliro {
namespace dsp {

namespace {
bool allInaudible (const double* values, int32_t count)
{
	for (int32_t i = 0; i < count; ++i)
		if (!(std::fabs (values[i]) <= PlateEngine::kInaudible))
			return false;
	return true;
}
} // namespace

std::array<double, 14> PlateEngine::networkMemories () const
{
	return {input.lowpass.prevIn, input.lowpass.prevOut, tank.a.crossFeedIn, tank.b.crossFeedIn,
	        tank.a.dampingState,  tank.b.dampingState,   tank.a.interpIn,    tank.b.interpIn,
	        tank.a.interpOut,     tank.b.interpOut,      wet.mid.prevIn,     wet.mid.prevOut,
	        wet.side.prevIn,      wet.side.prevOut};
}

void PlateEngine::watchDecay (int32_t ticks)
{
	if (!prepared || ticks <= 0)
		return;
	// Every ring is written in every tick: the block's ticks wrote the
	// slots just before the write index, from the ring's end on where
	// they wrap.
	const int32_t ringLength = memory.ringLength;
	const int32_t writeIndex = memory.writeIndex;
	const int32_t span = std::min (ticks, ringLength);
	const int32_t beforeIndex = std::min (span, writeIndex);
	const int32_t fromEnd = span - beforeIndex;
	const auto rings = allRings ();
	// The tank's rings first: while anything rings, they do, and the first
	// audible value ends the look.
	for (auto ring = rings.rbegin (); ring != rings.rend (); ++ring)
	{
		const double* const samples = **ring;
		if (!allInaudible (samples + (writeIndex - beforeIndex), beforeIndex) ||
		    !allInaudible (samples + (ringLength - fromEnd), fromEnd))
		{
			inaudibleTicks = 0;
			return;
		}
	}
	inaudibleTicks = span >= ringLength - inaudibleTicks ? ringLength : inaudibleTicks + span;
}

bool PlateEngine::hasDecayed () const
{
	if (!prepared || inaudibleTicks < memory.ringLength)
		return false;
	const auto memories = networkMemories ();
	return allInaudible (memories.data (), static_cast<int32_t> (memories.size ()));
}

void PlateEngine::restThrough (int32_t frames)
{
	if (!prepared || frames <= 0)
		return;
	// The smoothing and the pre-delay change steps depend on nothing the
	// network computes: each takes its own steps, one per tick, until it
	// comes to rest. A glide that moved leaves smoothingSettled false, so
	// that the next tick computes its coefficients afresh.
	if (!smoothingSettled)
		for (int32_t tick = 0; tick < frames && smoothingStep (); ++tick)
		{
		}
	for (int32_t tick = 0; tick < frames && (predelayChangePending || predelayFadingIn); ++tick)
		predelayChangeStep ();

	memory.writeIndex = static_cast<int32_t> ((static_cast<int64_t> (memory.writeIndex) + frames) % memory.ringLength);
	tank.lfoCounter =
	    static_cast<int32_t> (static_cast<uint32_t> (tank.lfoCounter) + 2u * static_cast<uint32_t> (frames));
#if KALIRO_FAST_PATH
	// Its next run starts a stretch of its own and takes the modulation
	// from the counter as it now stands.
	clearFastPath ();
#endif
}

} // namespace dsp
} // namespace kaliro
