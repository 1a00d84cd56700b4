// SPDX-License-Identifier: GPL-3.0-or-later
// The engine at rest: once the reverberation has died away below what any
// output carries, silent input costs no ticks. What moves with time alone
// (the glides, the pre-delay change sequence, the modulation, the write
// index) moves on, so that sound coming back finds the engine where the
// ticks would have left it.
#include "parameterapplication.h"

#include <algorithm>
#include <cmath>
#include <iterator>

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

void PlateEngine::watchDecay (int32_t ticks)
{
	if (!prepared || ticks <= 0)
		return;
	// Every ring is written in every tick: the block's ticks wrote the
	// slots just before the write index, from the ring's end on where
	// they wrap.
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
	if (!prepared || inaudibleTicks < ringLength)
		return false;
	const double memories[] = {inputLowpassPrevIn, inputLowpassPrevOut, crossFeedToA, crossFeedToB,
	                           dampingStateA,      dampingStateB,       interpInA,    interpInB,
	                           interpOutA,         interpOutB,          midPrevIn,    midPrevOut,
	                           sidePrevIn,         sidePrevOut};
	return allInaudible (memories, static_cast<int32_t> (std::size (memories)));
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

	writeIndex = static_cast<int32_t> ((static_cast<int64_t> (writeIndex) + frames) % ringLength);
	lfoCounter = static_cast<int32_t> (static_cast<uint32_t> (lfoCounter) + 2u * static_cast<uint32_t> (frames));
	// The next run starts a stretch of its own and takes its modulation
	// from the counter as it now stands.
	stretchEnd = 0;
	modulationReady = 0;
	modulationTaken = 0;
}

} // namespace dsp
} // namespace kaliro
