// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel in runs, one template for 32-bit and 64-bit blocks: all
// processing is in double precision, only loading and storing differ.
#include "coefficients.h"
#include "inputstage.h"
#include "parameterapplication.h"
#include "tankstage.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

namespace kaliro {
namespace dsp {

int32_t PlateEngine::longestRunFor () const
{
	// A delay of 0 reads each tick's own slot before writing it, which any
	// run length allows. The tank's own reads go tick by tick.
	int32_t ticks = kRunTicks;
	for (const int32_t delay : {input.diffuserLen[0], input.diffuserLen[1], input.diffuserLen[2], input.diffuserLen[3]})
		if (delay > 0)
			ticks = std::min (ticks, delay);
	if (shortestTap () > 0)
		ticks = std::min (ticks, shortestTap ());
	for (const int32_t delay : fixedLengths ())
		ticks = std::min (ticks, memory.ringLength - delay);
	return std::max (ticks, 1);
}

KALIRO_ALWAYS_INLINE void PlateEngine::tapStage (int32_t count, RunSignals& signals)
{
	const auto& left = stretch.leftTap;
	const auto& right = stretch.rightTap;
	const int32_t at = memory.writeIndex - stretchStart;
	double* const sums = signals.tapSums;
	double* const differences = signals.tapDifferences;
	inWidestLanes (
	    wideLanes, count, [&] (int32_t) { return tapSumsInQuads (left, right, at, count, sums, differences); },
	    [&] (int32_t from) { return tapSumsInLanes<PairLanes> (left, right, at, from, count, sums, differences); },
	    [&] (int32_t from) { return tapSumsInLanes<SingleLane> (left, right, at, from, count, sums, differences); });
}

inline kernel_detail::MidSideHighpass PlateEngine::midSideHighpass () const
{
	// Low frequencies leave the stereo difference (60 Hz) more than the
	// common part (20 Hz).
	return {_mm_set_pd (wet.side.prevIn, wet.mid.prevIn), _mm_set_pd (wet.side.prevOut, wet.mid.prevOut),
	        _mm_set_pd (wet.side.gain, wet.mid.gain), _mm_set_pd (wet.side.coef, wet.mid.coef)};
}

inline void PlateEngine::keep (const kernel_detail::MidSideHighpass& highpass)
{
	storeLanes (highpass.prevIn, wet.mid.prevIn, wet.side.prevIn);
	storeLanes (highpass.prevOut, wet.mid.prevOut, wet.side.prevOut);
}

template <bool gliding, typename SampleType>
inline void PlateEngine::mixStage (int32_t count, const RunCoefficients<gliding>& coefficients,
                                   const RunSignals& signals, SampleType* outL, SampleType* outR)
{
	const auto output = [&] (int32_t tick, int32_t lanes) {
		const __m128d first = _mm_load_pd (signals.midSide + 2 * tick);
		const __m128d second = lanes == 2 ? _mm_load_pd (signals.midSide + 2 * tick + 2) : first;
		const __m128d mid = _mm_unpacklo_pd (first, second);
		const __m128d side = _mm_unpackhi_pd (first, second);
		const __m128d half = _mm_set1_pd (0.5);
		const __m128d wetL = _mm_mul_pd (_mm_add_pd (side, mid), half);
		const __m128d wetR = _mm_mul_pd (_mm_sub_pd (mid, side), half);
		const __m128d wetGain = coefficients.pairAt (kMix, tick);
		const __m128d dryGains = coefficients.pairAt (kDryGain, tick);
		const __m128d outputGain = coefficients.pairAt (kLevel, tick);
		const __m128d mixedL =
		    _mm_add_pd (_mm_mul_pd (wetL, wetGain), _mm_mul_pd (loadTicks (signals.dryL + tick, lanes), dryGains));
		const __m128d mixedR =
		    _mm_add_pd (_mm_mul_pd (wetR, wetGain), _mm_mul_pd (loadTicks (signals.dryR + tick, lanes), dryGains));
		storeTicks (outL + tick, _mm_mul_pd (mixedL, outputGain), lanes);
		storeTicks (outR + tick, _mm_mul_pd (mixedR, outputGain), lanes);
	};
	int32_t tick = 0;
	for (; tick + 1 < count; tick += 2)
		output (tick, 2);
	if (tick < count)
		output (tick, 1);
}

template <int32_t fixedTicks, bool gliding, typename SampleType>
void PlateEngine::engineTicks (const SampleType* inL, const SampleType* inR, SampleType* outL, SampleType* outR,
                              int32_t ticks, const RunCoefficients<gliding>& coefficients,
                              ModulationSlice reads, RunSignals& signals)
{
	const int32_t count = fixedTicks > 0 ? fixedTicks : ticks;
	// What a pre-delay hold that ends in the run changes, as it was before.
	const int32_t predelayBefore = input.predelaySamples;
	const double dampingGainBefore = tank.dampingGain;
	const double dampingCoefBefore = tank.dampingCoef;
	// With the pre-delay settled and at least as long as the run, the run's
	// pre-delay reads all find what came before it: its input filter can
	// wait for the tank's loop.
	const bool inputAlongside = predelaySettled () && input.predelaySamples >= count;
	inputDry (inL, inR, count, signals);
	if (inputAlongside)
		signals.coefficientsChangeAt = count;
	else
		inputStage (count, signals);
	diffusionStage (count, predelayBefore, coefficients, signals);
	if (!inputAlongside)
		predelayWrite (count, signals);
	if (tapsAhead)
		tapStage (count, signals);

	// Copies, kept in registers through the run.
	InputLowpass lowpass = input.lowpass;
	const double fade = predelayGain;
	kernel_detail::MidSideHighpass highpass = midSideHighpass ();
	double* const predelaySlots = stretch.predelay + (memory.writeIndex - stretchStart);
	const auto highpassAt = [&] (int32_t tick) {
		const __m128d sumAndDifference = _mm_set_pd (signals.tapDifferences[tick], signals.tapSums[tick]);
		_mm_store_pd (signals.midSide + 2 * tick, highpass.step (sumAndDifference));
	};
	const auto runTank = [&] (auto withInput, auto withHighpass) {
		const auto alongside = [&] (int32_t tick) {
			if (decltype (withInput)::value)
				predelaySlots[tick] = lowpass.step (signals.dryL[tick], signals.dryR[tick], fade);
			if (decltype (withHighpass)::value)
				highpassAt (tick);
		};
		const int32_t change = signals.coefficientsChangeAt;
		if (change > 0)
			tankStep (0, change, coefficients, reads, signals.diffused, dampingGainBefore, dampingCoefBefore,
			          alongside);
		if (change < count)
			tankStep (change, count, coefficients, reads, signals.diffused, tank.dampingGain, tank.dampingCoef, alongside);
	};
	using Yes = std::true_type;
	using No = std::false_type;
	if (inputAlongside)
		tapsAhead ? runTank (Yes {}, Yes {}) : runTank (Yes {}, No {});
	else
		tapsAhead ? runTank (No {}, Yes {}) : runTank (No {}, No {});
	if (inputAlongside)
	{
		input.lowpass.prevIn = lowpass.prevIn;
		input.lowpass.prevOut = lowpass.prevOut;
	}
	if (!tapsAhead)
	{
		// A tap shorter than a tick reads what the tank has just written.
		tapStage (count, signals);
		for (int32_t tick = 0; tick < count; ++tick)
			highpassAt (tick);
	}
	keep (highpass);
	mixStage (count, coefficients, signals, outL, outR);
}

template <typename SampleType>
void PlateEngine::processInRuns (const SampleType* inL, const SampleType* inR, SampleType* outL, SampleType* outR,
                                 int32_t numSamples)
{
	GlidingCoefficients gliding;
	RunSignals signals;

	for (int32_t start = 0; start < numSamples;)
	{
		if (modulationTaken == modulationReady)
			modulationAhead ();
		// Runs end where a ring read would wrap, so that inside one every
		// ring is read and written at one index that just counts up, and
		// where the modulation taken ahead ends.
		const int32_t count = ticksWithoutWrap (
		    std::min ({longestRun, numSamples - start, modulationReady - modulationTaken}));
		const ModulationSlice slice {modulation.whole + 2 * modulationTaken, modulation.eta + 2 * modulationTaken};
		// The smoothing steps depend on nothing else in the tick: while the
		// values move, they and their coefficients are taken for the run
		// first; once settled, every tick has the same.
		const auto run = [&] (const auto& coefficients) {
			if (count == 1)
				engineTicks<1> (inL + start, inR + start, outL + start, outR + start, 1, coefficients, slice, signals);
			else
				engineTicks<0> (inL + start, inR + start, outL + start, outR + start, count, coefficients, slice,
				                signals);
		};
		if (smoothingSettled)
			run (RunCoefficients<false> (gliding, smoothedCoefficientsNow ()));
		else
		{
			smoothedCoefficientsAhead (count, gliding);
			run (RunCoefficients<true> (gliding));
		}
		advanceWriteIndex (count);
		// Nothing in a tick reads the modulation counter (the distances are
		// taken ahead): its two steps per tick, the tank's and the kernel's,
		// are made for the whole run.
		tank.lfoCounter = counterAfter (tank.lfoCounter, 2 * count);
		modulationTaken += count;
		start += count;
	}
}

template void PlateEngine::processInRuns<float> (const float*, const float*, float*, float*, int32_t);
template void PlateEngine::processInRuns<double> (const double*, const double*, double*, double*, int32_t);

} // namespace dsp
} // namespace kaliro
