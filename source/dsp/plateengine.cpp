// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's life: preparation for a sample rate (the activation
// sequence) and release of its memory.
#include "plateengine.h"

#include <algorithm>
#include <cmath>

namespace kaliro {
namespace dsp {

namespace {
// Beyond this span the rings' length and indices would not fit their 32-bit
// integers.
constexpr double kMaxRingSpan = 2.0e9;
// The modulation counter's largest magnitude.
constexpr double kMaxCounter = 2147483648.0;
} // namespace

PlateEngine::PlateEngine ()
{
	smoothingMs = design::kSmoothingMs;
	wet.mid.hz = design::kMidHighpassHz;
	wet.side.hz = design::kSideHighpassHz;
}

PrepareResult PlateEngine::prepare (double rate)
{
	releaseRings ();
	sampleRate = rate;
	memory.writeIndex = 0;
	samplesPerMs = sampleRate * 0.001;
	radiansPerHz = design::kTwoPi / sampleRate;

	// Any positive rate works whose rings can be indexed and whose
	// modulation phase stays a number over the counter's whole range.
	const double span = samplesPerMs * design::kRingSpanMs;
	if (!(sampleRate > 0.0 && span < kMaxRingSpan && std::isfinite (radiansPerHz * design::kModulationHzPerCount * kMaxCounter)))
		return PrepareResult::unusableSampleRate;

	sizeDelays ();
	const auto whole = static_cast<int32_t> (span);
	memory.ringLength = whole + static_cast<int32_t> (static_cast<double> (whole) * design::kRingSpanExtra);
	// At low rates the thousandth is less than a sample: every distance
	// read must still lie inside the ring.
	memory.ringLength = std::max (memory.ringLength, longestDistance () + 1);
	if (!allocateRings (memory.ringLength))
	{
		releaseRings ();
		return PrepareResult::outOfMemory;
	}
	clearEngine (memory.ringLength);
	activationCoefficients ();
	chosenForm = std::min (formLimit, widestForm ());
#if KALIRO_FAST_PATH
	prepareFastPath ();
#endif
	prepared = true;
	return PrepareResult::ready;
}

void PlateEngine::release () { releaseRings (); }

EngineForm PlateEngine::widestForm ()
{
#if KALIRO_FAST_PATH
	return processorHasAvx2 () ? EngineForm::avx2 : EngineForm::sse2;
#else
	return EngineForm::perSample;
#endif
}

template <typename SampleType>
void PlateEngine::processBlock (const SampleType* inL, const SampleType* inR, SampleType* outL, SampleType* outR,
                                int32_t numSamples)
{
	if (!prepared)
		return;
#if KALIRO_FAST_PATH
	if (chosenForm != EngineForm::perSample)
		processInRuns (inL, inR, outL, outR, numSamples);
	else
#endif
		processPerSample (inL, inR, outL, outR, numSamples);
	guardEngineState ();
	watchDecay (numSamples);
}

template void PlateEngine::processBlock<float> (const float*, const float*, float*, float*, int32_t);
template void PlateEngine::processBlock<double> (const double*, const double*, double*, double*, int32_t);

} // namespace dsp
} // namespace kaliro
