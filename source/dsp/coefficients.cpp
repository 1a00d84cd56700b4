// SPDX-License-Identifier: GPL-3.0-or-later
// The coefficients: those fixed by the sample rate at activation, those of
// the unsmoothed parameters at each application, and those of the smoothed
// values, which the kernel refreshes when they move.
#include "coefficients.h"
#include "parameterapplication.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kaliro {
namespace dsp {

namespace {
using design::kTwoPi;

/** (1 − sin w) / cos w for the corner hz, which lies in (−1, 1) for a
    corner below the Nyquist frequency; false for one at or beyond it (a
    corner above half a low sample rate), where the filter would be
    unstable. */
bool cornerCoefficient (double hz, double rate, double& a)
{
	const double w = hz * kTwoPi / rate;
	a = (1.0 - std::sin (w)) / std::cos (w);
	return a > -1.0 && a < 1.0;
}
} // namespace

FirstOrder highpassAt (double hz, double rate)
{
	// Nothing lies above a corner beyond the Nyquist frequency: the filter
	// passes nothing, as it tends to when its corner nears Nyquist.
	double a = 0.0;
	if (!cornerCoefficient (hz, rate, a))
		return {0.0, 0.0};
	return {a, (1.0 + a) * 0.5};
}

FirstOrder inputLowpassAt (double hz, double rate)
{
	// Everything lies below a corner beyond the Nyquist frequency: it is
	// taken at Nyquist.
	double a = 0.0;
	if (!cornerCoefficient (hz, rate, a))
		cornerCoefficient (rate * 0.5, rate, a);
	return {a, (1.0 - a) * 0.5 * design::kInputLowpassGain};
}

FirstOrder dampingAt (double hz, double rate)
{
	// A corner beyond the Nyquist frequency would alias to a low one (at
	// 22050 Hz, 20000 Hz would damp like 2050 Hz): it is taken at Nyquist.
	const double q = std::cos (std::min (hz, rate * 0.5) * kTwoPi / rate);
	const double b = 2.0 - q;
	const double p = b - std::sqrt (b * b - 1.0);
	return {p, 1.0 - p};
}

double decayFromPower (double u)
{
	return (design::kDecay.slope * u - design::kDecay.offset) / (u + design::kDecay.pole);
}

double decayFor (double rvbTimeMs) { return decayFromPower (std::pow (rvbTimeMs, design::kDecay.exponent)); }

void diffusionExponents (double diffusion, const double (&diffuserMs)[4], double* exponents, int32_t stride)
{
	// At diffusion 0 the exponent is −∞ and the input gains are 0.
	const double perMs = (1.0 / design::kDiffusionEchoMs) / diffusion;
	for (int32_t i = 0; i < 4; ++i)
		exponents[i * stride] = design::kDiffusionEchoDecades * diffuserMs[i] * perMs;
	exponents[4 * stride] = diffusion * design::kModulatedAllpassGain.log10Base;
	exponents[5 * stride] = diffusion * design::kTankDiffuserGain.log10Base;
}

DiffusionGains diffusionGainsOfPowers (const double* powers, int32_t stride)
{
	DiffusionGains gains {};
	for (int32_t i = 0; i < 4; ++i)
	{
		const double bound = design::kInputDiffusionBound[i];
		gains.input[i] = powers[i * stride];
		if (!(gains.input[i] <= bound)) // a NaN takes the bound too
			gains.input[i] = bound;
	}
	gains.decay1 = design::kModulatedAllpassGain.atZero * powers[4 * stride];
	gains.decay2 = design::kTankDiffuserGain.atZero * powers[5 * stride];
	return gains;
}

DiffusionGains diffusionGainsFor (double diffusion, const double (&diffuserMs)[4])
{
	double exponents[6];
	double powers[6];
	diffusionExponents (diffusion, diffuserMs, exponents, 1);
	for (int32_t i = 0; i < 6; ++i)
		powers[i] = std::pow (10.0, exponents[i]);
	return diffusionGainsOfPowers (powers, 1);
}

void PlateEngine::activationCoefficients ()
{
	lastPredelayMs = design::kNoPredelaySeen;
	predelayFade = 1.0;
	predelayChangePending = false;
	predelayFadingIn = false;
	fadeInStep = (1.0 / design::kPredelayFadeInMs) / samplesPerMs;
	fadeOutStep = (1.0 / design::kPredelayFadeOutMs) / samplesPerMs;
	// At least one sample, or a hold would never end at rates below 2 Hz.
	holdSamples = std::max (1, static_cast<int32_t> (design::kPredelayHoldMs * samplesPerMs + 0.5));
	holdCounter = holdSamples;
	const double k = std::exp ((-design::kSmoothingTimeConstants / smoothingMs) * (1.0 / sampleRate));
	smoothingFeedbackCoef = k;
	smoothingInputCoef = 1.0 - k;
	const FirstOrder mid = highpassAt (wet.mid.hz, sampleRate);
	wet.mid.coef = mid.coef;
	wet.mid.gain = mid.gain;
	const FirstOrder side = highpassAt (wet.side.hz, sampleRate);
	wet.side.coef = side.coef;
	wet.side.gain = side.gain;

	// The first application maps every value and computes every
	// coefficient afresh, the first sample the smoothed ones.
	mappedFrom = everyValue (kNotComputed);
	lowpassComputedFor = kNotComputed;
	dampingComputedFor = kNotComputed;
	decayComputedFor = kNotComputed;
	diffusionComputedFor = kNotComputed;
	smoothingSettled = false;
}

void PlateEngine::updateCoefficients (bool reset)
{
	if (!predelayChangePending || reset)
		input.predelaySamples = predelayLengthFor (predelayMs);
	// Only a corner that moved needs its coefficients again.
	if (!sameValue (lpCutHz, lowpassComputedFor))
	{
		lowpassComputedFor = lpCutHz;
		const FirstOrder lowpass = inputLowpassAt (lpCutHz, sampleRate);
		input.lowpass.coef = lowpass.coef;
		input.lowpass.gain = lowpass.gain;
	}
	if (!sameValue (hfDampHz, dampingComputedFor))
	{
		dampingComputedFor = hfDampHz;
		const FirstOrder damping = dampingAt (hfDampHz, sampleRate);
		tank.dampingCoef = damping.coef;
		tank.dampingGain = damping.gain;
	}
}

void PlateEngine::updateSmoothedCoefficients ()
{
	dryGain = 1.0 - mix;
	if (!sameValue (rvbTime, decayComputedFor))
	{
		decayComputedFor = rvbTime;
		tank.decay = decayFor (rvbTime);
	}
	if (!sameValue (diffusion, diffusionComputedFor))
	{
		diffusionComputedFor = diffusion;
		const DiffusionGains gains = diffusionGainsFor (diffusion, input.diffuserMs);
		for (int i = 0; i < 4; ++i)
			input.diffusion[i] = gains.input[i];
		tank.decayDiffusion1 = gains.decay1;
		tank.decayDiffusion2 = gains.decay2;
	}
}

} // namespace dsp
} // namespace kaliro
