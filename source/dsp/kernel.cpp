// SPDX-License-Identifier: GPL-3.0-or-later
// The per-sample kernel, one template for 32-bit and 64-bit blocks: all
// processing is in double precision, only loading and storing differ.
#include "coefficients.h"
#include "inputsection.h"
#include "parameterapplication.h"
#include "tank.h"

#include <algorithm>
#include <cmath>

namespace kaliro {
namespace dsp {

KALIRO_ALWAYS_INLINE void PlateEngine::engineTick (double inL, double inR, const SmoothedCoefficients& smoothed,
                                     const StretchPositions& run, int32_t tick,
                                     ModulatedDistance modulationA, ModulatedDistance modulationB, double& outL,
                                     double& outR)
{
	const double diffused = inputSection (inL, inR, smoothed, run, tick);
	double tapL = 0.0;
	double tapR = 0.0;
	tankStep (diffused, diffused, smoothed, run, tick, modulationA, modulationB, tapL, tapR);
	double wetL = 0.0;
	double wetR = 0.0;
	midSideStage (tapL, tapR, wetL, wetR);
	outL = wetL * smoothed.mix + inL * smoothed.dryGain;
	outR = wetR * smoothed.mix + inR * smoothed.dryGain;
}

template <typename SampleType>
void PlateEngine::processBlock (const SampleType* inL, const SampleType* inR, SampleType* outL, SampleType* outR,
                                int32_t numSamples)
{
	if (!prepared)
		return;
	ModulatedDistance modulationA[kRunTicks];
	ModulatedDistance modulationB[kRunTicks];
	SmoothedCoefficients gliding[kRunTicks];

	for (int32_t start = 0; start < numSamples;)
	{
		// Runs end where a ring read would wrap, so that inside one every
		// ring is read and written at one index that just counts up.
		const int32_t count = ticksWithoutWrap (std::min (kRunTicks, numSamples - start));
		const int32_t intoStretch = writeIndex - stretchStart;
		modulationAhead (count, modulationA, modulationB);
		// The smoothing steps depend on nothing else in the tick: while the
		// values move, they and their coefficients are taken for the run
		// first; once settled, every tick has the same.
		const bool settled = smoothingSettled;
		if (!settled)
			smoothedCoefficientsAhead (count, gliding);
		const SmoothedCoefficients steady = smoothedCoefficientsNow ();
		// Only a parameter application starts a pre-delay change: idle at the
		// start of a run, the sequence stays idle through it.
		const bool predelayIdle = !predelayChangePending && !predelayFadingIn && predelayGain == predelayFade;
		for (int32_t tick = 0; tick < count; ++tick)
		{
			const int32_t i = start + tick;
			const SmoothedCoefficients& smoothed = settled ? steady : gliding[tick];
			// Both inputs are read before the outputs are written (in-place buffers).
			const double left = inL[i];
			const double right = inR[i];
			const double dryL = left + 1e-18; // keeps the recursions out of denormals
			const double dryR = right + 1e-18;
			if (!predelayIdle)
				predelayChangeStep ();
			double mixedL = 0.0;
			double mixedR = 0.0;
			engineTick (dryL, dryR, smoothed, stretch, intoStretch + tick, modulationA[tick], modulationB[tick], mixedL,
			            mixedR);
			outL[i] = static_cast<SampleType> (mixedL * smoothed.level);
			outR[i] = static_cast<SampleType> (mixedR * smoothed.level);
			advanceWriteIndex ();
		}
		// Nothing in a tick reads the modulation counter (the distances are
		// taken ahead): its two steps per tick, the tank's and the kernel's,
		// are made for the whole run.
		lfoCounter = static_cast<int32_t> (static_cast<uint32_t> (lfoCounter) + 2u * static_cast<uint32_t> (count));
		start += count;
	}
	guardEngineState ();
}

template void PlateEngine::processBlock<float> (const float*, const float*, float*, float*, int32_t);
template void PlateEngine::processBlock<double> (const double*, const double*, double*, double*, int32_t);

void PlateEngine::guardEngineState ()
{
	// Every value written into a ring reaches one of these memories within
	// one ring length; a non-finite one would recirculate for ever.
	const double memories[] = {inputLowpassPrevIn, inputLowpassPrevOut, crossFeedToA, crossFeedToB,
	                           dampingStateA,      dampingStateB,       interpInA,    interpInB,
	                           interpOutA,         interpOutB,          midPrevIn,    midPrevOut,
	                           sidePrevIn,         sidePrevOut};
	for (const double memory : memories)
	{
		if (!std::isfinite (memory))
		{
			clearEngine (ringLength);
			crossFeedToA = 0.0;
			crossFeedToB = 0.0;
			return;
		}
	}
}

} // namespace dsp
} // namespace kaliro
