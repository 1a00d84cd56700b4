// SPDX-License-Identifier: GPL-3.0-or-later
// The coefficients: those fixed by the sample rate at activation, those of
// the unsmoothed parameters at each application, and those of the smoothed
// values, which the kernel refreshes when they move.
#include "coefficients.h"
#include "parameterapplication.h"
#include "vectormath.h"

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

namespace {
/** The cross-feed gain from the power of the reverb time. */
double decayFromPower (double u)
{
	return (design::kDecay.slope * u - design::kDecay.offset) / (u + design::kDecay.pole);
}

constexpr double kDecayExponent = design::kDecay.exponent;
/** How many decays decayForEach takes in one pass (an even number). */
constexpr int32_t kMostDecaysAtOnce = 64;
} // namespace

double decayFor (double rvbTimeMs) { return decayFromPower (std::pow (rvbTimeMs, kDecayExponent)); }

void decayForEach (const double* rvbTimesMs, double* decays, int32_t count)
{
	// The logarithms of all the pairs, then their powers: each pass's
	// iterations are independent, so the processor overlaps their long
	// chains. The range the power of a pair takes; anything else one at a
	// time.
	for (int32_t first = 0; first < count; first += kMostDecaysAtOnce)
	{
		const int32_t end = std::min (count, first + kMostDecaysAtOnce);
		__m128d logHigh[kMostDecaysAtOnce / 2];
		__m128d logLow[kMostDecaysAtOnce / 2];
		bool inRange[kMostDecaysAtOnce / 2];
		int32_t i = first;
		for (; i + 1 < end; i += 2)
		{
			const int32_t pair = (i - first) / 2;
			const __m128d times = _mm_loadu_pd (rvbTimesMs + i);
			inRange[pair] = _mm_movemask_pd (_mm_and_pd (_mm_cmpge_pd (times, _mm_set1_pd (1e-300)),
			                                             _mm_cmple_pd (times, _mm_set1_pd (1e300)))) == 3;
			if (inRange[pair])
				logarithmOfPair (times, logHigh[pair], logLow[pair]);
		}
		for (i = first; i + 1 < end; i += 2)
		{
			const int32_t pair = (i - first) / 2;
			if (inRange[pair])
			{
				alignas (16) double powers[2];
				_mm_store_pd (powers, powerFromLogarithm (logHigh[pair], logLow[pair], kDecayExponent));
				decays[i] = decayFromPower (powers[0]);
				decays[i + 1] = decayFromPower (powers[1]);
			}
			else
			{
				decays[i] = decayFor (rvbTimesMs[i]);
				decays[i + 1] = decayFor (rvbTimesMs[i + 1]);
			}
		}
		if (i < end)
			decays[i] = decayFor (rvbTimesMs[i]);
	}
}

namespace {
/** The exponents of ten of the diffusion gains, stride apart: the four
    input gains', then 2.8^diffusion's and 2.5^diffusion's. */
void diffusionExponents (double diffusion, const double (&diffuserMs)[4], double* exponents, int32_t stride)
{
	// At diffusion 0 the exponent is −∞ and the input gains are 0.
	const double perMs = (1.0 / design::kDiffusionEchoMs) / diffusion;
	for (int32_t i = 0; i < 4; ++i)
		exponents[i * stride] = design::kDiffusionEchoDecades * diffuserMs[i] * perMs;
	exponents[4 * stride] = diffusion * design::kModulatedAllpassGain.log10Base;
	exponents[5 * stride] = diffusion * design::kTankDiffuserGain.log10Base;
}

/** The gains from the powers of their exponents, stride apart. */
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
} // namespace

DiffusionGains diffusionGainsFor (double diffusion, const double (&diffuserMs)[4])
{
	double exponents[6];
	double powers[6];
	diffusionExponents (diffusion, diffuserMs, exponents, 1);
	tenToEach (exponents, powers, 6);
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
	const FirstOrder mid = highpassAt (midHighpassHz, sampleRate);
	midHighpassCoef = mid.coef;
	midHighpassGain = mid.gain;
	const FirstOrder side = highpassAt (sideHighpassHz, sampleRate);
	sideHighpassCoef = side.coef;
	sideHighpassGain = side.gain;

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
		predelaySamples = predelayLengthFor (predelayMs);
	// Only a corner that moved needs its coefficients again.
	if (!sameValue (lpCutHz, lowpassComputedFor))
	{
		lowpassComputedFor = lpCutHz;
		const FirstOrder lowpass = inputLowpassAt (lpCutHz, sampleRate);
		inputLowpassCoef = lowpass.coef;
		inputLowpassGain = lowpass.gain;
	}
	if (!sameValue (hfDampHz, dampingComputedFor))
	{
		dampingComputedFor = hfDampHz;
		const FirstOrder damping = dampingAt (hfDampHz, sampleRate);
		dampingCoef = damping.coef;
		dampingGain = damping.gain;
	}
}

void PlateEngine::smoothedCoefficientsAhead (int32_t count, GlidingCoefficients& ticks)
{
	bool moved = false;
	for (int32_t i = 0; i < count; ++i)
	{
		moved = smoothingStep ();
		ticks.value[kMix][i] = mix;
		ticks.value[kLevel][i] = level;
		ticks.value[kDryGain][i] = 1.0 - mix;
		ticks.rvbTime[i] = rvbTime;
		ticks.diffusion[i] = diffusion;
	}
	smoothingSettled = !moved;
	dryGain = 1.0 - mix;
	diffusionGainsAhead (count, ticks);

	bool decayCurrent = true;
	for (int32_t i = 0; i < count; ++i)
		decayCurrent = decayCurrent && sameValue (ticks.rvbTime[i], decayComputedFor);
	if (decayCurrent)
	{
		std::fill_n (ticks.value[kDecay], count, decay);
		return;
	}
	decayForEach (ticks.rvbTime, ticks.value[kDecay], count);
	decay = ticks.value[kDecay][count - 1];
	decayComputedFor = ticks.rvbTime[count - 1];
}

void PlateEngine::diffusionGainsAhead (int32_t count, GlidingCoefficients& ticks)
{
	double* const gains[] = {&inputDiffusion1, &inputDiffusion2, &inputDiffusion3,
	                         &inputDiffusion4, &decayDiffusion1, &decayDiffusion2};
	bool current = true;
	for (int32_t i = 0; i < count; ++i)
		current = current && sameValue (ticks.diffusion[i], diffusionComputedFor);
	if (!current)
	{
		// The six exponents of every tick, a row of count per gain, then all
		// their powers at once (the row ends rounded up to whole vectors).
		constexpr int32_t room = 6 * kRunTicks + kWidestLanes;
		const double diffuserMs[4] = {diffuserMs1, diffuserMs2, diffuserMs3, diffuserMs4};
		double exponents[room];
		double powers[room];
		int32_t outside[room];
		// The lanes past the last value take a harmless one.
		std::fill_n (exponents + 6 * count, kWidestLanes, 0.0);
		for (int32_t i = 0; i < count; ++i)
			diffusionExponents (ticks.diffusion[i], diffuserMs, exponents + i, count);
		const int32_t outsideCount = wideLanes ? tenToEachInQuads (exponents, powers, 6 * count, outside)
		                                       : tenToEachInLanes<PairLanes> (exponents, powers, 6 * count, outside);
		for (int32_t i = 0; i < outsideCount; ++i)
			powers[outside[i]] = std::pow (10.0, exponents[outside[i]]);
		for (int32_t i = 0; i < count; ++i)
		{
			const DiffusionGains tick = diffusionGainsOfPowers (powers + i, count);
			const double values[6] = {tick.input[0], tick.input[1], tick.input[2],
			                          tick.input[3], tick.decay1,   tick.decay2};
			for (int32_t g = 0; g < 6; ++g)
				ticks.value[kInputDiffusion1 + g][i] = values[g];
		}
		for (int32_t g = 0; g < 6; ++g)
			*gains[g] = ticks.value[kInputDiffusion1 + g][count - 1];
		diffusionComputedFor = ticks.diffusion[count - 1];
		return;
	}
	const double settled[6] = {*gains[0], *gains[1], *gains[2], *gains[3], *gains[4], *gains[5]};
	for (int32_t i = 0; i < count; ++i)
		for (int32_t g = 0; g < 6; ++g)
			ticks.value[kInputDiffusion1 + g][i] = settled[g];
}

PlateEngine::SmoothedCoefficients PlateEngine::smoothedCoefficientsNow () const
{
	return {{mix, level, dryGain, decay, inputDiffusion1, inputDiffusion2, inputDiffusion3, inputDiffusion4,
	         decayDiffusion1, decayDiffusion2}};
}

} // namespace dsp
} // namespace kaliro
