// SPDX-License-Identifier: GPL-3.0-or-later
// The per-sample kernel: for each frame the smoothing step, the
// coefficients that follow the smoothed values, the pre-delay change step,
// one engineTick (input section, tank, taps and wet filters, wet/dry mix),
// the output level and the advance of the write index and the modulation
// counter. One template for 32-bit and 64-bit blocks: all processing is in
// double precision, only loading and storing differ.
#include "coefficients.h"
#include "parameterapplication.h"
#include "plateengine.h"

#include <cmath>

namespace kaliro {
namespace dsp {

void PlateEngine::engineTick (double inL, double inR, double& outL, double& outR)
{
	const double diffused = input.step (inL, inR, predelayGain, memory);
	tank.step (diffused, samplesPerMs, memory);
	double tapL = 0.0;
	double tapR = 0.0;
	taps.step (tank, memory, tapL, tapR);
	double wetL = 0.0;
	double wetR = 0.0;
	wet.step (tapL, tapR, wetL, wetR);
	outL = wetL * mix + inL * dryGain;
	outR = wetR * mix + inR * dryGain;
}

template <typename SampleType>
void PlateEngine::processPerSample (const SampleType* inL, const SampleType* inR, SampleType* outL, SampleType* outR,
                                    int32_t numSamples)
{
	for (int32_t i = 0; i < numSamples; ++i)
	{
		// Both inputs are read before either output is written (in-place buffers).
		const auto left = static_cast<double> (inL[i]);
		const auto right = static_cast<double> (inR[i]);
		smoothingStep ();
		const double dryL = left + design::kInputOffset;
		const double dryR = right + design::kInputOffset;
		updateSmoothedCoefficients ();
		predelayChangeStep ();
		double mixedL = 0.0;
		double mixedR = 0.0;
		engineTick (dryL, dryR, mixedL, mixedR);
		outL[i] = static_cast<SampleType> (mixedL * level);
		outR[i] = static_cast<SampleType> (mixedR * level);
		memory.advance ();
		tank.lfoCounter = counterAfter (tank.lfoCounter, 1);
	}
}

template void PlateEngine::processPerSample<float> (const float*, const float*, float*, float*, int32_t);
template void PlateEngine::processPerSample<double> (const double*, const double*, double*, double*, int32_t);

void PlateEngine::guardEngineState ()
{
	// A non-finite value in the network reaches one of these memories
	// within one ring length, and would recirculate for ever.
	bool finite = true;
	for (const double value : networkMemories ())
		finite = finite && std::isfinite (value);
	if (!finite)
		clearEngine (memory.ringLength);
}

} // namespace dsp
} // namespace kaliro
