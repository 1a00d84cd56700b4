// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's life: preparation for a sample rate (the activation
// sequence) and release of its memory.
#include "plateengine.h"

#include <cmath>

namespace kaliro {
namespace dsp {

namespace {
// Below 4000 Hz the longest pre-delay would not fit the ring; above this the
// lengths would not fit their 32-bit counters.
constexpr double kMinRingSpan = 1000.0;
constexpr double kMaxRingSpan = 1.0e9;
} // namespace

PlateEngine::PlateEngine ()
{
	smoothingMs = 50.0;
	midHighpassHz = 20.0;
	sideHighpassHz = 60.0;
}

PrepareResult PlateEngine::prepare (double rate)
{
	sampleRate = rate;
	writeIndex = 0;
	samplesPerMs = sampleRate * 0.001;
	radiansPerHz = 6.283185307179586 / sampleRate;

	const double span = samplesPerMs * 250.0;
	if (!(span >= kMinRingSpan && span <= kMaxRingSpan))
	{
		releaseRings ();
		return PrepareResult::unusableSampleRate;
	}
	const auto whole = static_cast<int32_t> (span);
	ringLength = whole + static_cast<int32_t> (static_cast<double> (whole) * 0.001);
	releaseRings ();
	if (!allocateRings (ringLength))
	{
		releaseRings ();
		return PrepareResult::outOfMemory;
	}
	clearEngine (ringLength);
	sizeDelays ();
	activationCoefficients ();
	prepared = true;
	return PrepareResult::ready;
}

void PlateEngine::release () { releaseRings (); }

} // namespace dsp
} // namespace kaliro
