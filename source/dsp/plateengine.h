// SPDX-License-Identifier: GPL-3.0-or-later
// The plate reverberator, free of any host: prepared for a sample rate, fed
// normalized parameter values, run block by block in 32 or 64-bit samples.
// Everything inside runs in double precision.
#pragma once

#include "vectormath.h"
#include "parametervalues.h"
#include "platestate.h"

#include <emmintrin.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace kaliro {
namespace dsp {

// The tank's loop and the taps run once per run, for runs as short as one
// sample: a call costs more there than the inlined body saves in code size.
#if defined(__GNUC__)
#define KALIRO_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
#define KALIRO_ALWAYS_INLINE inline
#endif

namespace tank_detail {
struct ModulatedPositions;
}

namespace kernel_detail {
/** The input low-pass with the pre-delay fade around it. */
struct InputLowpass
{
	double fade;
	double gain;
	double coef;
	double prevIn;
	double prevOut;

	/** What enters the pre-delay for one tick's dry pair. */
	double step (double dryL, double dryR)
	{
		double sum = dryL + dryR;
		// One bad sample from upstream would otherwise circulate in the tank
		// until the next activation; the dry path still carries it.
		if (!std::isfinite (sum))
			sum = 0.0;
		const double s = sum * fade;
		const double y = (s + prevIn) * gain + coef * prevOut;
		prevIn = s;
		prevOut = y;
		return y * fade; // the fade acts before and after the filter
	}
};

/** The two high-passes of the wet pair: mid in the low lane, side in the
    high one. */
struct MidSideHighpass
{
	__m128d prevIn;
	__m128d prevOut;
	__m128d gains;
	__m128d coefs;

	/** Tap sum and difference in, mid and side out. */
	__m128d step (__m128d sumAndDifference)
	{
		const __m128d out = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (sumAndDifference, prevIn), gains),
		                                _mm_mul_pd (coefs, prevOut));
		prevIn = sumAndDifference;
		prevOut = out;
		return out;
	}
};
} // namespace kernel_detail

enum class PrepareResult
{
	ready,
	unusableSampleRate, // no ring length or phase can be formed for it
	outOfMemory,
};

class PlateEngine : private PlateState
{
public:
	PlateEngine ();

	/** Sizes, allocates and clears the delay memory and computes what the
	    sample rate fixes. Anything but ready leaves the engine unprepared
	    and without memory. Follow with applyParameters (values, true). */
	PrepareResult prepare (double rate);
	/** Frees the delay memory; the engine is unprepared until the next prepare. */
	void release ();
	bool isPrepared () const { return prepared; }

	/** Maps the values to targets and coefficients; reset sets the smoothed
	    values to their targets at once instead of gliding. */
	void applyParameters (const ParameterValues& values, bool reset);

	/** One block; the output may be the input (each frame is read before it
	    is written). Does nothing unless prepared. */
	template <typename SampleType>
	void processBlock (const SampleType* inL, const SampleType* inR, SampleType* outL, SampleType* outR,
	                   int32_t numSamples);

	/** The level below which a sample is silence: what no output carries
	    (−300 dBFS). */
	static constexpr double kInaudible = 1e-15;
	/** Everything the network holds lies below kInaudible (as the blocks
	    since the last sound have shown): silent input from here on gives
	    silent output. */
	bool hasDecayed () const;
	/** Instead of processBlock, for frames of silent input once the network
	    has decayed: the glides, the pre-delay change sequence, the
	    modulation and the write index move on as that many ticks would move
	    them; the network is not computed (what it holds stays inaudible). */
	void restThrough (int32_t frames);

	/** Samples of output after the input ends until the reverberation has
	    died away, for values at a sample rate. */
	static double tailSamples (const ParameterValues& values, double rate);

	/** Keeps the engine to SSE2 even where the processor has wider
	    instructions (which give the same output), from the next prepare on:
	    for comparing the two. */
	void restrictToBaselineInstructions (bool restricted) { baselineOnly = restricted; }

	/** For inspection: the whole state, read-only. */
	const PlateState& state () const { return *this; }

private:
	/** Where each ring is written and read at its fixed distances, at the
	    first tick of a stretch of ticks in which no read or write wraps
	    around its ring: tick j of the stretch writes and reads at [j]. */
	struct StretchPositions
	{
		double* predelay;
		DiffuserRings diffusers;
		double* tankModInA;
		double* tankModOutA;
		double* tankDiffInA;
		double* tankDiffOutA;
		double* tankModInB;
		double* tankModOutB;
		double* tankDiffInB;
		double* tankDiffOutB;

		const double* tankDelayedA;      // tankModOutRingA at tankDelayLenA
		const double* tankDiffInDelayedA;
		const double* tankDiffOutDelayedA;
		const double* crossFeedFromA;    // tankModOutRingA at crossFeedLenA
		const double* tankDelayedB;
		const double* tankDiffInDelayedB;
		const double* tankDiffOutDelayedB;
		const double* crossFeedFromB;
		const double* leftTap[7];
		const double* rightTap[7];
	};

	/** The longest run of ticks the kernel prepares ahead. */
	static constexpr int32_t kRunTicks = 64;
	/** The most lanes the vector maths takes at once (counts are rounded up to them). */
	static constexpr int32_t kWidestLanes = 4;

	/** What follows the smoothed values in each tick. */
	enum SmoothedCoefficient
	{
		kMix,
		kLevel,
		kDryGain,
		kDecay,
		kInputDiffusion1, // then the other three input diffusers
		kDecayDiffusion1 = kInputDiffusion1 + 4,
		kDecayDiffusion2,
		kSmoothedCoefficients
	};

	/** Their values while settled. */
	struct SmoothedCoefficients
	{
		double value[kSmoothedCoefficients];
	};

	/** Their values in every tick of a run while the smoothed values move. */
	struct GlidingCoefficients
	{
		double value[kSmoothedCoefficients][kRunTicks];
		/** The smoothed values the powers among them follow. */
		double rvbTime[kRunTicks];
		double diffusion[kRunTicks];
	};

	/** The coefficients through a run: a value per tick while gliding, one
	    value for all of them once settled (chosen when compiling, so a
	    settled run pays nothing for the glides). */
	template <bool gliding>
	struct RunCoefficients
	{
		/** While gliding. */
		explicit RunCoefficients (const GlidingCoefficients& values) : perTick (values) {}
		/** Once settled. */
		RunCoefficients (const GlidingCoefficients& values, const SmoothedCoefficients& settled) : perTick (values)
		{
			// Settled values are taken into registers once, not every tick.
			for (int c = 0; c < kSmoothedCoefficients; ++c)
				steady[c] = _mm_set1_pd (settled.value[c]);
		}
		/** Ticks tick and tick + 1. */
		__m128d pairAt (SmoothedCoefficient c, int32_t tick) const
		{
			return gliding ? _mm_loadu_pd (perTick.value[c] + tick) : steady[c];
		}
		/** Tick tick's in both lanes. */
		__m128d bothAt (SmoothedCoefficient c, int32_t tick) const
		{
			return gliding ? _mm_set1_pd (perTick.value[c][tick]) : steady[c];
		}
		const GlidingCoefficients& perTick;
		__m128d steady[kSmoothedCoefficients] {};
	};

	/** Where the modulated reads of kRunTicks ticks fall, for tick t half
	    A's in slot 2t and half B's in 2t + 1: whole samples, and the
	    interpolation coefficient (one minus the fraction). */
	struct RunModulation
	{
		alignas (16) double eta[2 * kRunTicks];
		alignas (16) int32_t whole[2 * kRunTicks];
	};

	/** The part of it for one run, from the run's first tick. */
	struct ModulationSlice
	{
		const int32_t* whole;
		const double* eta;
	};

	/** What passes from one stage of a run to the next. */
	struct RunSignals
	{
		double dryL[kRunTicks];
		double dryR[kRunTicks];
		double predelayIn[kRunTicks]; // what enters the pre-delay
		double diffused[kRunTicks];   // first what leaves the pre-delay, then what leaves the diffusers
		/** The tick whose pre-delay step took the new length and filter
		    coefficients (the end of a hold); the run's length if none did. */
		int32_t coefficientsChangeAt;
		double tapSums[kRunTicks];
		double tapDifferences[kRunTicks];
		alignas (16) double midSide[2 * kRunTicks]; // tick t's mid in 2t, side in 2t + 1
	};

	//--- Delay memory (delaymemory.h, delaymemory.cpp) ----------------------
	/** The seventeen rings, in declaration order. */
	std::array<Ring*, 17> allRings ();
	void releaseRings ();
	bool allocateRings (int32_t length);
	void clearEngine (int32_t length);
	void sizeDelays ();
	/** The delay lengths read at fixed distances, all but the pre-delay. */
	std::array<int32_t, 24> fixedLengths () const;
	/** The shortest distance an output tap reads back. */
	int32_t shortestTap () const;
	/** The longest distance any read takes, in samples (after sizeDelays). */
	int32_t longestDistance () const;
	/** Where ring is read at distance in this tick. */
	inline const double* readPosition (const double* ring, int32_t distance) const;
	/** Ticks from now on, at most limit, in which neither the write index
	    nor any read at a fixed distance wraps around the ring; starts a new
	    stretch when the current one has ended. */
	int32_t ticksWithoutWrap (int32_t limit);
	StretchPositions stretchPositions () const;
	/** Moves the write index on by a run, which ends at the ring's end at the latest. */
	inline void advanceWriteIndex (int32_t ticks);

	//--- Coefficients (coefficients.h, coefficients.cpp) ---------------------
	/** What the sample rate fixes, at activation. */
	void activationCoefficients ();
	void updateCoefficients (bool reset);
	/** The smoothing steps and the coefficients that follow them for the
	    next count ticks (the smoothing depends on nothing else); leaves the
	    fields as the last of them does. The powers of a run are taken
	    together, as many at a time as the vectors hold. */
	void smoothedCoefficientsAhead (int32_t count, GlidingCoefficients& ticks);
	/** The diffusion gains of count smoothed diffusion amounts, all their
	    powers at once, unless the amounts are the ones the gains hold. */
	void diffusionGainsAhead (int32_t count, GlidingCoefficients& ticks);
	/** The coefficients the fields hold now, for ticks with settled values. */
	SmoothedCoefficients smoothedCoefficientsNow () const;

	//--- Parameter application and smoothing (parameterapplication.h, .cpp) ---
	/** The pre-delay in samples, kept inside the ring. */
	int32_t predelayLengthFor (double ms) const;
	/** One step of the four smoothers; false when it left every value as
	    it was, after which every further step does too, until the targets
	    change. */
	inline bool smoothingStep ();
	inline void predelayChangeStep ();

	//--- Input section, tank, kernel (inputsection.h, tank.h, kernel.cpp) ----
	// A run is taken stage by stage, each stage over all its ticks: only
	// the recursions go tick by tick, the rest as many ticks at a time as
	// the vectors hold. A stage reads what earlier stages wrote in the run;
	// its own rings at their delays, which are as long as the run at least
	// (see longestRunFor). Each tick's arithmetic is the one of a tick on
	// its own, in the same order. The recursions of the input filter and
	// of the high-passes go in the tank's loop where the delays between
	// them allow it, so that the three chains overlap.
	/** Ticks a run may hold: no more than the shortest delay a stage reads
	    back from its own rings, nor than the shortest tap where none is
	    shorter than a tick, and short enough that no read at a fixed delay
	    reaches around the ring to a slot the run writes later. */
	int32_t longestRunFor () const;
	/** The reverberator's tick for each of ticks samples, stage by stage,
	    with the wet/dry mix and the output level. A fixedTicks above 0 is
	    the run's length known when compiling (ticks is then ignored): a
	    run of one sample is then code without loops. */
	template <int32_t fixedTicks, bool gliding, typename SampleType>
	void engineTicks (const SampleType* inL, const SampleType* inR, SampleType* outL, SampleType* outR, int32_t ticks,
	                  const RunCoefficients<gliding>& coefficients, ModulationSlice reads, RunSignals& signals);
	/** Ticks 0 to count in the widest lanes that fit: four where the
	    processor has them and four ticks are left, then two, then one. Each
	    call takes the ticks from the one it is given on, as many as fill
	    its lanes, and returns the tick after the last it took. */
	template <typename InQuads, typename InPairs, typename InOnes>
	void inWidestLanes (int32_t count, InQuads&& inQuads, InPairs&& inPairs, InOnes&& inOnes) const
	{
		int32_t done = 0;
		if (wideLanes && count >= kWidestLanes)
			done = inQuads (done);
		if (count - done >= PairLanes::width)
			done = inPairs (done);
		inOnes (done);
	}
	/** The run's input in double precision, for the dry path and the
	    input section. */
	template <typename SampleType>
	inline void inputDry (const SampleType* inL, const SampleType* inR, int32_t count, RunSignals& signals);
	/** No pre-delay change under way: nothing in the run changes the fade,
	    the pre-delay length or the input filter. */
	inline bool predelaySettled () const;
	/** Input section, first part: the channel sum through the pre-delay
	    fade and the low-pass, tick by tick, for the pre-delay. */
	inline void inputStage (int32_t count, RunSignals& signals);
	/** Input section, second part: the pre-delay read and the four diffusers. */
	template <bool gliding>
	inline void diffusionStage (int32_t count, int32_t predelayBefore, const RunCoefficients<gliding>& coefficients,
	                            RunSignals& signals);
	/** The run into the pre-delay ring, after its reads. */
	inline void predelayWrite (int32_t count, const RunSignals& signals);
	/** The input filter as it stands, and back into the fields. */
	inline kernel_detail::InputLowpass inputLowpass () const;
	inline void keep (const kernel_detail::InputLowpass& lowpass);
	/** The tank's step for each tick from tick from to tick to, its halves
	    side by side; alongside (tick) after each, for work of other stages
	    whose recursions may then overlap the tank's. */
	template <bool gliding, typename Alongside>
	inline void tankStep (int32_t from, int32_t to, const RunCoefficients<gliding>& coefficients, ModulationSlice reads,
	                      const double* diffused, double dampingGainNow, double dampingCoefNow, Alongside&& alongside);
	/** The taps' sums and differences, as wide as the processor goes. */
	inline void tapStage (int32_t count, RunSignals& signals);
	/** The mid/side high-passes as they stand, and back into the fields. */
	inline kernel_detail::MidSideHighpass midSideHighpass () const;
	inline void keep (const kernel_detail::MidSideHighpass& highpass);
	/** Mid and side to the wet pair, the wet/dry mix and the output level. */
	template <bool gliding, typename SampleType>
	inline void mixStage (int32_t count, const RunCoefficients<gliding>& coefficients, const RunSignals& signals,
	                      SampleType* outL, SampleType* outR);
	/** Both halves' modulated reads of one ring pair at a tick; memory is
	    the interpolators' last output. */
	static inline __m128d modulatedRead (const double* ringA, const double* ringB,
	                                     const tank_detail::ModulatedPositions& at, __m128d& memory);
	/** The modulated distance of a half (0 for A, 1 for B) at a counter
	    value, by the C library's sine. */
	inline double modulatedDistance (int32_t counter, int half) const;
	/** The modulated distances of both halves for the next kRunTicks ticks,
	    into modulation. The phase depends on the tick counter alone, so the
	    sines can be taken ahead of the ticks, many at a time, even for
	    blocks of one sample. */
	inline void modulationAhead ();
	/** Clears the network if a non-finite value has reached it. */
	void guardEngineState ();
	/** After a block of ticks: counts them to the inaudible ones if every
	    value they wrote into the rings stayed below kInaudible. */
	void watchDecay (int32_t ticks);

	/** The seventeen rings, one after the other: one allocation, which
	    fails as a whole when the memory is not there. */
	std::unique_ptr<double[]> ringMemory;
	/** Rings allocated and the network cleared: the kernel may run. */
	bool prepared = false;
	/** The smoothed values the per-sample coefficients were last computed
	    from; they settle within about a second of a change, and the powers
	    are only evaluated again when they move. */
	double decayComputedFor = 0.0;
	double diffusionComputedFor = 0.0;
	/** The normalized values the targets were last mapped from, and the
	    corners the filters' coefficients were last computed for; NaN
	    after activation, which none equals. */
	static constexpr double kNotComputed = std::numeric_limits<double>::quiet_NaN ();
	ParameterValues mappedFrom = everyValue (kNotComputed);
	double lowpassComputedFor = kNotComputed;
	double dampingComputedFor = kNotComputed;
	/** The current stretch without wraps: where it starts and ends (write
	    indices) and its positions; an end of 0 makes the next run start one. */
	int32_t stretchStart = 0;
	int32_t stretchEnd = 0;
	StretchPositions stretch {};
	/** The latest ticks, up to a ring length, whose writes into every ring
	    all stayed below kInaudible: at a ring length, so does everything
	    the rings hold. */
	int32_t inaudibleTicks = 0;
	/** The last smoothing step left every smoothed value as it was. */
	bool smoothingSettled = false;
	/** The modulation of the ticks ahead: modulationReady of them, from
	    the counter value after which it was taken, modulationTaken of them
	    used; cleared with the network. */
	RunModulation modulation {};
	int32_t modulationReady = 0;
	int32_t modulationTaken = 0;
	/** The vector maths four lanes at a time (AVX2), decided at prepare. */
	bool wideLanes = false;
	bool baselineOnly = false;
	/** longestRunFor the delays, from prepare on. */
	int32_t longestRun = 1;
	/** Every tap reaches back at least a run: a run's taps can be taken
	    before its tank steps (false only at the lowest rates). */
	bool tapsAhead = false;
};

} // namespace dsp
} // namespace kaliro
