// SPDX-License-Identifier: GPL-3.0-or-later
// The plate reverb's state: parameter targets and smoothed values, the delay
// memory and its lengths, the coefficients, the filter and modulation
// memories and the pre-delay change sequence. Plain data; PlateEngine owns
// it and is the only writer.
#pragma once

#include <cstdint>

namespace kaliro {
namespace dsp {

/** One delay memory: ringLength samples written at the shared writeIndex
    (the engine owns the memory). */
using Ring = double*;

struct PlateState
{
	double sampleRate = 0.0;

	//--- Parameter targets and smoothed values ------------------------------
	double levelTarget = 0.0;
	double mixTarget = 0.0;
	double predelayMs = 0.0;
	double rvbTimeTarget = 0.0;
	double diffusionTarget = 0.0;
	double hfDampHz = 0.0;
	double lpCutHz = 0.0;
	double level = 0.0;
	double mix = 0.0;
	double rvbTime = 0.0;
	double diffusion = 0.0;

	//--- Delay memory --------------------------------------------------------
	int32_t writeIndex = 0;
	int32_t ringLength = 0;
	double dryGain = 0.0;
	double samplesPerMs = 0.0;
	double radiansPerHz = 0.0;
	double lastPredelayMs = 0.0;

	Ring predelayRing = nullptr;
	Ring diffuserInRing1 = nullptr;
	Ring diffuserOutRing1 = nullptr;
	Ring diffuserInRing2 = nullptr;
	Ring diffuserOutRing2 = nullptr;
	Ring diffuserInRing3 = nullptr;
	Ring diffuserOutRing3 = nullptr;
	Ring diffuserInRing4 = nullptr;
	Ring diffuserOutRing4 = nullptr;
	Ring tankModInRingA = nullptr;
	Ring tankModOutRingA = nullptr;
	Ring tankDiffInRingA = nullptr;
	Ring tankDiffOutRingA = nullptr;
	Ring tankModInRingB = nullptr;
	Ring tankModOutRingB = nullptr;
	Ring tankDiffInRingB = nullptr;
	Ring tankDiffOutRingB = nullptr;

	double inputDiffusion1 = 0.0;
	double inputDiffusion2 = 0.0;
	double inputDiffusion3 = 0.0;
	double inputDiffusion4 = 0.0;
	double decayDiffusion1 = 0.0;
	double decayDiffusion2 = 0.0;
	double decay = 0.0;
	double crossFeedToB = 0.0;
	double crossFeedToA = 0.0;
	double diffuserMs1 = 0.0;
	double diffuserMs2 = 0.0;
	double diffuserMs3 = 0.0;
	double diffuserMs4 = 0.0;
	double modCentreMsA = 0.0;
	double modCentreMsB = 0.0;

	int32_t predelaySamples = 0;
	int32_t diffuserLen1 = 0;
	int32_t diffuserLen2 = 0;
	int32_t diffuserLen3 = 0;
	int32_t diffuserLen4 = 0;
	int32_t tankDiffLenA = 0;
	int32_t tankDelayLenA = 0;
	int32_t crossFeedLenA = 0;
	int32_t tankDiffLenB = 0;
	int32_t tankDelayLenB = 0;
	int32_t crossFeedLenB = 0;
	int32_t leftTapLen1 = 0;
	int32_t leftTapLen2 = 0;
	int32_t leftTapLen3 = 0;
	int32_t leftTapLen4 = 0;
	int32_t leftTapLen5 = 0;
	int32_t leftTapLen6 = 0;
	int32_t leftTapLen7 = 0;
	int32_t rightTapLen1 = 0;
	int32_t rightTapLen2 = 0;
	int32_t rightTapLen3 = 0;
	int32_t rightTapLen4 = 0;
	int32_t rightTapLen5 = 0;
	int32_t rightTapLen6 = 0;
	int32_t rightTapLen7 = 0;

	//--- Filters and modulation ---------------------------------------------
	double inputLowpassGain = 0.0;
	double inputLowpassCoef = 0.0;
	double inputLowpassPrevIn = 0.0;
	double inputLowpassPrevOut = 0.0;
	double dampingGain = 0.0;
	double dampingCoef = 0.0;
	double dampingStateA = 0.0;
	double dampingStateB = 0.0;
	double midHighpassHz = 0.0;
	double sideHighpassHz = 0.0;
	double midHighpassGain = 0.0;
	double midHighpassCoef = 0.0;
	double midPrevIn = 0.0;
	double midPrevOut = 0.0;
	double sideHighpassGain = 0.0;
	double sideHighpassCoef = 0.0;
	double sidePrevIn = 0.0;
	double sidePrevOut = 0.0;
	double lfoDepthMs = 0.0;
	double interpInA = 0.0;
	double interpInB = 0.0;
	double interpOutA = 0.0;
	double interpOutB = 0.0;
	double lfoPhaseStep = 0.0;
	int32_t lfoCounter = 0;

	//--- Pre-delay change sequence and smoothing -----------------------------
	bool predelayChangePending = false;
	bool predelayFadingIn = false;
	double predelayFade = 0.0;
	double predelayGain = 0.0;
	int32_t holdCounter = 0;
	int32_t holdSamples = 0;
	double fadeInStep = 0.0;
	double fadeOutStep = 0.0;
	double smoothingInputCoef = 0.0;
	double smoothingFeedbackCoef = 0.0;
	double smoothingMs = 0.0;
};

} // namespace dsp
} // namespace kaliro
