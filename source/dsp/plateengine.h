// SPDX-License-Identifier: GPL-3.0-or-later
// The plate reverberator, free of any host: prepared for a sample rate, fed
// normalized parameter values, run block by block in 32 or 64-bit samples.
// Everything inside runs in double precision.
//
// Two forms of one engine. The per-sample engine (kernel.cpp: engineTick
// over the stages of inputsection.h and tank.h) is plain C++ that any
// processor runs. On x86-64 processors a fast path (x86/) takes the same
// arithmetic in runs of ticks, stage by stage, in SSE2 or AVX2 vectors;
// its output stays within 1e-12 of the per-sample engine's (a test). The
// form is chosen at preparation: the widest the processor has, unless
// limited.
#pragma once

#include "parametervalues.h"
#include "platestate.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>

// The fast path is built for x86-64 processors only.
#if defined(__x86_64__)
#define KALIRO_FAST_PATH 1
#include "x86/fastpath.h"
#else
#define KALIRO_FAST_PATH 0
#endif

namespace kaliro {
namespace dsp {

enum class PrepareResult
{
	ready,
	unusableSampleRate, // no ring length or phase can be formed for it
	outOfMemory,
};

/** The forms of the engine, narrowest first. */
enum class EngineForm : uint8_t
{
	perSample, // engineTick, sample by sample: every processor
	sse2,      // the fast path in two lanes: every x86-64 processor
	avx2,      // the fast path in four lanes, where the processor has AVX2
};

class PlateEngine : private PlateState
#if KALIRO_FAST_PATH
    , private FastPathState
#endif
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

	/** The widest form this processor runs. */
	static EngineForm widestForm ();
	/** Keeps the engine to a form no wider than widest from the next
	    prepare on: for comparing the forms. */
	void limitForm (EngineForm widest) { formLimit = widest; }
	/** The form chosen at the last prepare. */
	EngineForm form () const { return chosenForm; }

	/** For inspection: the whole state, read-only. */
	const PlateState& state () const { return *this; }

private:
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

	//--- Coefficients (coefficients.h, coefficients.cpp) ---------------------
	/** What the sample rate fixes, at activation. */
	void activationCoefficients ();
	void updateCoefficients (bool reset);
	/** The dry gain, decay and diffusion gains from the smoothed values. */
	void updateSmoothedCoefficients ();

	//--- Parameter application and smoothing (parameterapplication.h, .cpp) ---
	/** The pre-delay in samples, kept inside the ring. */
	int32_t predelayLengthFor (double ms) const;
	/** One step of the four smoothers; false when it left every value as
	    it was, after which every further step does too, until the targets
	    change. */
	inline bool smoothingStep ();
	inline void predelayChangeStep ();

	//--- The per-sample engine (kernel.cpp) ------------------------------------
	/** One step of the reverberator for one frame: input section, tank,
	    taps and wet filters, wet/dry mix. */
	void engineTick (double inL, double inR, double& outL, double& outR);
	template <typename SampleType>
	void processPerSample (const SampleType* inL, const SampleType* inR, SampleType* outL, SampleType* outR,
	                       int32_t numSamples);
	/** Clears the network if a non-finite value has reached it. */
	void guardEngineState ();
	/** The network's memories outside the rings; every value written into
	    a ring reaches one of them within a ring length. */
	std::array<double, 14> networkMemories () const;
	/** After a block of ticks: counts them to the inaudible ones if every
	    value they wrote into the rings stayed below kInaudible. */
	void watchDecay (int32_t ticks);

#if KALIRO_FAST_PATH
#include "x86/fastpathmembers.h"
#endif

	/** The seventeen rings, one after the other: one allocation, which
	    fails as a whole when the memory is not there. */
	std::unique_ptr<double[]> ringMemory;
	/** Rings allocated and the network cleared: the kernel may run. */
	bool prepared = false;
	/** The latest ticks, up to a ring length, whose writes into every ring
	    all stayed below kInaudible: at a ring length, so does everything
	    the rings hold. */
	int32_t inaudibleTicks = 0;
	/** The last smoothing step left every smoothed value as it was. */
	bool smoothingSettled = false;
	EngineForm formLimit = EngineForm::avx2;
	EngineForm chosenForm = EngineForm::perSample;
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
};

} // namespace dsp
} // namespace kaliro
