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

inline void PlateEngine::engineTick (double inL, double inR, const RunPositions& run, int32_t tick,
                                     ModulatedDistance modulationA, ModulatedDistance modulationB, double& outL,
                                     double& outR)
{
	const double diffused = inputSection (inL, inR, run, tick);
	double tapL = 0.0;
	double tapR = 0.0;
	tankStep (diffused, diffused, run, tick, modulationA, modulationB, tapL, tapR);
	double wetL = 0.0;
	double wetR = 0.0;
	midSideStage (tapL, tapR, wetL, wetR);
	outL = wetL * mix + inL * dryGain;
	outR = wetR * mix + inR * dryGain;
}

template <typename SampleType>
void PlateEngine::processBlock (const SampleType* inL, const SampleType* inR, SampleType* outL, SampleType* outR,
                                int32_t numSamples)
{
	if (!prepared)
		return;
	constexpr int32_t kRun = 64;
	ModulatedDistance modulationA[kRun];
	ModulatedDistance modulationB[kRun];

	for (int32_t start = 0; start < numSamples;)
	{
		// Runs end where a ring read would wrap, so that inside one every
		// ring is read and written at one index that just counts up.
		const int32_t count = ticksWithoutWrap (std::min (kRun, numSamples - start));
		modulationAhead (count, modulationA, modulationB);
		const RunPositions run = runPositions ();
		for (int32_t tick = 0; tick < count; ++tick)
		{
			const int32_t i = start + tick;
			// Both inputs are read before the outputs are written (in-place buffers).
			const double left = inL[i];
			const double right = inR[i];
			smoothingStep ();
			const double dryL = left + 1e-18; // keeps the recursions out of denormals
			const double dryR = right + 1e-18;
			updateSmoothedCoefficients ();
			predelayChangeStep ();
			double mixedL = 0.0;
			double mixedR = 0.0;
			engineTick (dryL, dryR, run, tick, modulationA[tick], modulationB[tick], mixedL, mixedR);
			outL[i] = static_cast<SampleType> (mixedL * level);
			outR[i] = static_cast<SampleType> (mixedR * level);
			advanceWriteIndex ();
			lfoCounter = wrappingIncrement (lfoCounter);
		}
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
