// SPDX-License-Identifier: GPL-3.0-or-later
// What the fast path adds to the engine on x86-64 processors, as plain
// data: the kernel takes the ticks in runs, stage by stage, each stage over
// all its ticks in SSE2 or AVX2 vectors (chosen at preparation by what the
// processor has). No intrinsic reaches past this folder: the vector types
// live in its own headers and sources.
#pragma once

#include "delaymemory.h"

#include <cstdint>

namespace kaliro {
namespace dsp {

/** The processor runs AVX2 and the system keeps its registers. */
bool processorHasAvx2 ();

namespace kernel_detail {
struct MidSideHighpass;
}

/** The longest run of ticks the kernel prepares ahead. */
constexpr int32_t kRunTicks = 64;
/** The most lanes the vector maths takes at once (counts are rounded up to them). */
constexpr int32_t kWidestLanes = 4;

/** The four input diffusers' rings at a stretch's start: where each is
    written (its input and its output) and where read, its delay back. */
struct DiffuserRings
{
	double* in[4];
	double* out[4];
	const double* inDelayed[4];
	const double* outDelayed[4];
};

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

	const double* tankDelayedA;      // half A's modulated output at its long delay
	const double* tankDiffInDelayedA;
	const double* tankDiffOutDelayedA;
	const double* crossFeedFromA;    // half A's modulated output at its cross-feed delay
	const double* tankDelayedB;
	const double* tankDiffInDelayedB;
	const double* tankDiffOutDelayedB;
	const double* crossFeedFromB;
	const double* leftTap[7];
	const double* rightTap[7];
};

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
    value for all of them once settled (x86/fastkernel.h). */
template <bool gliding>
struct RunCoefficients;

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

/** The fast path's own state in the engine. */
struct FastPathState
{
	/** The current stretch without wraps: where it starts and ends (write
	    indices) and its positions; an end of 0 makes the next run start one. */
	int32_t stretchStart = 0;
	int32_t stretchEnd = 0;
	StretchPositions stretch {};
	/** The modulation of the ticks ahead: modulationReady of them, from
	    the counter value after which it was taken, modulationTaken of them
	    used; cleared with the network. */
	RunModulation modulation {};
	int32_t modulationReady = 0;
	int32_t modulationTaken = 0;
	/** longestRunFor the delays, from prepare on. */
	int32_t longestRun = 1;
	/** The vector maths four lanes at a time (AVX2), decided at prepare. */
	bool wideLanes = false;
	/** Every tap reaches back at least a run: a run's taps can be taken
	    before its tank steps (false only at the lowest rates). */
	bool tapsAhead = false;
};

} // namespace dsp
} // namespace kaliro
