// SPDX-License-Identifier: GPL-3.0-or-later
// The delay memory: seventeen rings of one common length that share one
// write index, and the delay lengths read from them.
#include "plateengine.h"

#include <algorithm>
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
		ring->reset ();
}

bool PlateEngine::allocateRings (int32_t length)
{
	for (Ring* ring : allRings ())
	{
		ring->reset (new (std::nothrow) double[static_cast<size_t> (length)]);
		if (!*ring)
			return false;
	}
	return true;
}

void PlateEngine::clearEngine (int32_t length)
{
	for (Ring* ring : allRings ())
		if (*ring)
			std::fill_n (ring->get (), length, 0.0);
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
	lfoCounter = 0;
	lfoDepthMs = 0.3;
	lfoPhaseStep = radiansPerHz * 0.4;
}

void PlateEngine::sizeDelays ()
{
	const auto samples = [this] (double ms) { return static_cast<int32_t> (ms * samplesPerMs + 0.5); };

	diffuserMs1 = 4.771;
	diffuserMs2 = 3.595;
	diffuserMs3 = 12.735;
	diffuserMs4 = 9.307;
	modCentreMsA = 30.51;
	modCentreMsB = 22.58;

	diffuserLen1 = samples (diffuserMs1);
	diffuserLen2 = samples (diffuserMs2);
	diffuserLen3 = samples (diffuserMs3);
	diffuserLen4 = samples (diffuserMs4);

	tankDiffLenA = samples (89.244);
	tankDelayLenA = samples (141.696);
	crossFeedLenA = samples (106.28);
	tankDiffLenB = samples (60.482);
	tankDelayLenB = samples (149.625);
	crossFeedLenB = samples (124.996);

	leftTapLen1 = samples (8.938);
	leftTapLen2 = samples (99.938);
	leftTapLen3 = samples (64.279);
	leftTapLen4 = samples (67.068);
	leftTapLen5 = samples (66.866);
	leftTapLen6 = samples (6.283);
	leftTapLen7 = samples (35.819);
	rightTapLen1 = samples (11.861);
	rightTapLen2 = samples (121.871);
	rightTapLen3 = samples (41.262);
	rightTapLen4 = samples (89.816);
	rightTapLen5 = samples (70.932);
	rightTapLen6 = samples (11.256);
	rightTapLen7 = samples (4.066);

	crossFeedToA = 0.0;
	crossFeedToB = 0.0;
}

} // namespace dsp
} // namespace kaliro
