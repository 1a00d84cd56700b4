// SPDX-License-Identifier: GPL-3.0-or-later
// The coefficients: those fixed by the sample rate at activation, those of
// the unsmoothed parameters at each application, and those of the smoothed
// values, which the kernel refreshes when they move.
#include "plugprocessor.h"

#include <cmath>
#include <limits>

namespace Steinberg {
namespace Vst {

namespace {
constexpr double kTwoPi = 6.283185307179586;
// Below 4000 Hz the longest pre-delay would not fit the ring; above this the
// lengths would not fit their 32-bit counters.
constexpr double kMinRingSpan = 1000.0;
constexpr double kMaxRingSpan = 1.0e9;
} // namespace

tresult PlugProcessor::activateEngine ()
{
	writeIndex = 0;
	samplesPerMs = sampleRate * 0.001;
	radiansPerHz = kTwoPi / sampleRate;

	const double span = samplesPerMs * 250.0;
	if (!(span >= kMinRingSpan && span <= kMaxRingSpan))
	{
		releaseRings ();
		return kResultFalse;
	}
	const auto whole = static_cast<int32> (span);
	ringLength = whole + static_cast<int32> (static_cast<double> (whole) * 0.001);
	releaseRings ();
	if (!allocateRings (ringLength))
	{
		releaseRings ();
		return kOutOfMemory;
	}
	clearEngine (ringLength);
	sizeDelays ();

	lastPredelayMs = -987654321.0;
	predelayFade = 1.0;
	predelayChangePending = false;
	predelayFadingIn = false;
	fadeInStep = 0.1 / samplesPerMs;
	fadeOutStep = (1.0 / 150.0) / samplesPerMs;
	holdSamples = static_cast<int32> (250.0 * samplesPerMs + 0.5);
	holdCounter = holdSamples;
	const double k = std::exp ((-2200.0 / smoothingMs) * (1.0 / sampleRate));
	smoothingFeedbackCoef = k;
	smoothingInputCoef = 1.0 - k;
	highpassAt (midHighpassHz, midHighpassCoef, midHighpassGain);
	highpassAt (sideHighpassHz, sideHighpassCoef, sideHighpassGain);

	// The first sample computes the smoothed coefficients afresh.
	decayComputedFor = std::numeric_limits<double>::quiet_NaN ();
	diffusionComputedFor = std::numeric_limits<double>::quiet_NaN ();
	engineReady = true;

	applyParameters (true);
	return kResultOk;
}

void PlugProcessor::highpassAt (double hz, double& coef, double& gain) const
{
	const double w = hz * kTwoPi / sampleRate;
	const double a = (1.0 - std::sin (w)) / std::cos (w);
	coef = a;
	gain = (1.0 + a) * 0.5;
}

int32 PlugProcessor::predelayLengthFor (double ms) const
{
	// Stored values arrive unclamped: a length outside the ring (or no
	// number at all) would read outside the memory.
	const double samples = samplesPerMs * ms + 0.5;
	if (!(samples >= 0.0))
		return 0;
	if (samples >= static_cast<double> (ringLength))
		return ringLength;
	return static_cast<int32> (samples);
}

void PlugProcessor::updateCoefficients (bool reset)
{
	if (!predelayChangePending || reset)
		predelaySamples = predelayLengthFor (predelayMs);

	double w = lpCutHz * kTwoPi / sampleRate;
	double a = (1.0 - std::sin (w)) / std::cos (w);
	if (!(a > -1.0 && a < 1.0))
	{
		// A corner at or beyond the Nyquist frequency (LPCut above half a low
		// sample rate) gives an unstable filter: take the corner at Nyquist.
		w = (sampleRate * 0.5) * kTwoPi / sampleRate;
		a = (1.0 - std::sin (w)) / std::cos (w);
	}
	inputLowpassCoef = a;
	inputLowpassGain = (1.0 - a) * 0.5 * 0.1;

	const double q = std::cos (hfDampHz * kTwoPi / sampleRate);
	const double b = 2.0 - q;
	const double p = b - std::sqrt (b * b - 1.0);
	dampingCoef = p;
	dampingGain = 1.0 - p;
}

void PlugProcessor::computeDecay ()
{
	const double u = std::pow (rvbTime, 0.91666557);
	decay = (1.0073923 * u - 392.625881435907) / (u + 37.553229);
	decayComputedFor = rvbTime;
}

void PlugProcessor::computeDiffusionCoefficients ()
{
	// Echoes of each diffuser fall by 60 dB in 150 × diffusion ms; at 0 the
	// exponent is −∞ and the gains are 0.
	const double perMs = (1.0 / 150.0) / diffusion;
	inputDiffusion1 = std::pow (10.0, -3.0 * diffuserMs1 * perMs);
	inputDiffusion2 = std::pow (10.0, -3.0 * diffuserMs2 * perMs);
	inputDiffusion3 = std::pow (10.0, -3.0 * diffuserMs3 * perMs);
	inputDiffusion4 = std::pow (10.0, -3.0 * diffuserMs4 * perMs);
	if (!(inputDiffusion1 <= 0.85))
		inputDiffusion1 = 0.85;
	if (!(inputDiffusion2 <= 0.85))
		inputDiffusion2 = 0.85;
	if (!(inputDiffusion3 <= 0.8))
		inputDiffusion3 = 0.8;
	if (!(inputDiffusion4 <= 0.8))
		inputDiffusion4 = 0.8;
	// 2.8^diffusion and 2.5^diffusion
	decayDiffusion1 = 0.25 * std::pow (10.0, diffusion * 0.4471580313422192);
	decayDiffusion2 = 0.2 * std::pow (10.0, diffusion * 0.3979400086720376);
	diffusionComputedFor = diffusion;
}

} // namespace Vst
} // namespace Steinberg
