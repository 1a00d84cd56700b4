// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's life: preparation for a sample rate (the activation
// sequence) and release of its memory.
#include "plateengine.h"
#include "lanemath.h"

#include <cpuid.h>

#include <algorithm>
#include <cmath>

namespace kaliro {
namespace dsp {

namespace {
// Beyond this span the rings' length and indices would not fit their 32-bit
// integers.
constexpr double kMaxRingSpan = 2.0e9;
// The modulation counter's largest magnitude.
constexpr double kMaxCounter = 2147483648.0;
} // namespace

PlateEngine::PlateEngine ()
{
	smoothingMs = design::kSmoothingMs;
	midHighpassHz = design::kMidHighpassHz;
	sideHighpassHz = design::kSideHighpassHz;
}

PrepareResult PlateEngine::prepare (double rate)
{
	releaseRings ();
	sampleRate = rate;
	writeIndex = 0;
	samplesPerMs = sampleRate * 0.001;
	radiansPerHz = design::kTwoPi / sampleRate;

	// Any positive rate works whose rings can be indexed and whose
	// modulation phase stays a number over the counter's whole range.
	const double span = samplesPerMs * design::kRingSpanMs;
	if (!(sampleRate > 0.0 && span < kMaxRingSpan && std::isfinite (radiansPerHz * 0.4 * kMaxCounter)))
		return PrepareResult::unusableSampleRate;

	sizeDelays ();
	const auto whole = static_cast<int32_t> (span);
	ringLength = whole + static_cast<int32_t> (static_cast<double> (whole) * design::kRingSpanExtra);
	// At low rates the thousandth is less than a sample: every distance
	// read must still lie inside the ring.
	ringLength = std::max (ringLength, longestDistance () + 1);
	if (!allocateRings (ringLength))
	{
		releaseRings ();
		return PrepareResult::outOfMemory;
	}
	clearEngine (ringLength);
	activationCoefficients ();
	wideLanes = !baselineOnly && processorHasAvx2 ();
	longestRun = longestRunFor ();
	tapsAhead = shortestTap () > 0;
	prepared = true;
	return PrepareResult::ready;
}

void PlateEngine::release () { releaseRings (); }

bool processorHasAvx2 ()
{
	unsigned eax = 0;
	unsigned ebx = 0;
	unsigned ecx = 0;
	unsigned edx = 0;
	if (!__get_cpuid (1, &eax, &ebx, &ecx, &edx))
		return false;
	const unsigned osSavesRegisters = 1u << 27;
	const unsigned avx = 1u << 28;
	if ((ecx & (osSavesRegisters | avx)) != (osSavesRegisters | avx))
		return false;
	// The system must save the vector registers' upper halves on a switch.
	unsigned low = 0;
	unsigned high = 0;
	__asm__ ("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
	static_cast<void> (high);
	if ((low & 6u) != 6u)
		return false;
	if (!__get_cpuid_count (7, 0, &eax, &ebx, &ecx, &edx))
		return false;
	return (ebx & (1u << 5)) != 0;
}

} // namespace dsp
} // namespace kaliro
