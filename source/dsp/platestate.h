// SPDX-License-Identifier: GPL-3.0-or-later
// The plate reverb's state: parameter targets and smoothed values, the delay
// memory, each stage of the network with its rings, lengths, coefficients
// and memories (input section, tank, output taps, wet filters), and the
// pre-delay change sequence. Plain data; PlateEngine owns it and is the
// only writer.
#pragma once

#include "delaymemory.h"
#include "inputsection.h"
#include "tank.h"

#include <cstdint>

namespace kaliro {
namespace dsp {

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

	//--- Delay memory and what the sample rate fixes --------------------------
	DelayMemory memory;
	double dryGain = 0.0;
	double samplesPerMs = 0.0;
	double radiansPerHz = 0.0;
	double lastPredelayMs = 0.0;

	//--- The network, stage by stage -----------------------------------------
	InputSection input;
	Tank tank;
	OutputTaps taps;
	WetFilters wet;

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
