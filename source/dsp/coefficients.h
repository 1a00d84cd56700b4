// SPDX-License-Identifier: GPL-3.0-or-later
// The per-sample coefficient refresh. The smoothed values settle on fixed
// numbers soon after a change, so the powers are evaluated only when their
// input differs from the one they were computed from: the result is the
// same as evaluating them every sample.
#pragma once

#include "plugprocessor.h"

#include <cstdint>
#include <cstring>

namespace Steinberg {
namespace Vst {

/** Same bits: then a pure function of the value gives the same result. */
inline bool sameValue (double a, double b)
{
	uint64_t bitsA = 0;
	uint64_t bitsB = 0;
	std::memcpy (&bitsA, &a, sizeof a);
	std::memcpy (&bitsB, &b, sizeof b);
	return bitsA == bitsB;
}

inline void PlugProcessor::updateSmoothedCoefficients ()
{
	dryGain = 1.0 - mix;
	if (!sameValue (rvbTime, decayComputedFor))
		computeDecay ();
	if (!sameValue (diffusion, diffusionComputedFor))
		computeDiffusionCoefficients ();
}

} // namespace Vst
} // namespace Steinberg
