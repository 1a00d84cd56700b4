// SPDX-License-Identifier: GPL-3.0-or-later
// From normalized values to engine values: the laws, and the per-sample
// steps of their application: the glides of the smoothed values, and the
// pre-delay change sequence (fade out, silent hold in which the new length
// is taken, fade in), so that the delay never jumps inside a signal.
#pragma once

#include "plateengine.h"

#include <cstring>

namespace kaliro {
namespace dsp {

/** Same bits: then a pure function of the value gives the same result. */
inline bool sameValue (double a, double b)
{
	return std::memcmp (&a, &b, sizeof a) == 0;
}

/** The engine's value of a normalized value in [0, 1] by a law of the design. */
double engineValue (const design::EngineLaw& law, double norm);
/** The laws, from a normalized value in [0, 1]. */
double levelGainFor (double norm);
double predelayMsFor (double norm);
double rvbTimeMsFor (double norm);
double diffusionFor (double norm);
double hfDampHzFor (double norm);
double lpCutHzFor (double norm);

inline bool PlateEngine::smoothingStep ()
{
	const double before[] = {mix, diffusion, rvbTime, level};
	mix = smoothingInputCoef * mixTarget + smoothingFeedbackCoef * mix;
	diffusion = smoothingInputCoef * diffusionTarget + smoothingFeedbackCoef * diffusion;
	rvbTime = smoothingInputCoef * rvbTimeTarget + smoothingFeedbackCoef * rvbTime;
	level = smoothingInputCoef * levelTarget + smoothingFeedbackCoef * level;
	return !(sameValue (before[0], mix) && sameValue (before[1], diffusion) && sameValue (before[2], rvbTime) &&
	         sameValue (before[3], level));
}

inline void PlateEngine::predelayChangeStep ()
{
	if (predelayChangePending)
	{
		predelayFadingIn = false;
		predelayFade = predelayFade - fadeOutStep;
		if (!(predelayFade > 0.0))
		{
			predelayFade = 0.0;
			holdCounter = holdCounter - 1;
			if (holdCounter == 0)
			{
				holdCounter = holdSamples;
				predelayChangePending = false;
				predelayFadingIn = true;
				updateCoefficients (false);
			}
		}
	}
	else if (predelayFadingIn)
	{
		predelayFade = predelayFade + fadeInStep;
		if (predelayFade > 1.0)
		{
			predelayFade = 1.0;
			predelayFadingIn = false;
		}
	}
	predelayGain = predelayFade;
}

} // namespace dsp
} // namespace kaliro
