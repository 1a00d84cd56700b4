// SPDX-License-Identifier: GPL-3.0-or-later
// The tank and the output taps, the second half of the engine's tick: two
// cross-coupled halves, each a sine-modulated all-pass with the damping
// low-pass inside its loop (its output ring doubles as the half's delay
// line), a long delay and a tank diffuser; fourteen taps into their rings
// form the left and right sums, whose sum (mid) and difference (side) are
// high-passed into the wet pair.
#pragma once

#include "delaymemory.h"
#include "design.h"

#include <cmath>
#include <cstdint>

namespace kaliro {
namespace dsp {

/** The modulation counter counts modulo 2^32 and is read as signed. */
inline int32_t counterAfter (int32_t counter, int32_t steps)
{
	return static_cast<int32_t> (static_cast<uint32_t> (counter) + static_cast<uint32_t> (steps));
}

/** What one tick of a half writes into its rings. */
struct TankHalfWrites
{
	double modIn;   // the half's input
	double modOut;  // the modulated all-pass's output after the damping
	double diffIn;  // the long delay's output, the tank diffuser's input
	double diffOut; // the tank diffuser's output
};

/** The gains both halves share, and their modulation's shape. */
struct TankGains
{
	double modulatedAllpass; // decayDiffusion1
	double tankDiffuser;     // decayDiffusion2
	double dampingGain;
	double dampingCoef;
	double lfoDepthMs;
	double samplesPerMs;
};

struct TankHalf
{
	Ring modInRing = nullptr;
	Ring modOutRing = nullptr;
	Ring diffInRing = nullptr;
	Ring diffOutRing = nullptr;
	/** The modulated all-pass's centre in ms; the other delays in samples. */
	double modCentreMs = 0.0;
	int32_t diffLen = 0;
	int32_t delayLen = 0;
	int32_t crossFeedLen = 0;
	/** What the other half feeds in at the next tick. */
	double crossFeedIn = 0.0;
	double dampingState = 0.0;
	/** The modulated reads' interpolator memories. */
	double interpIn = 0.0;
	double interpOut = 0.0;

	void prepare (const design::TankHalfTimes& times, double samplesPerMs)
	{
		const auto samples = [samplesPerMs] (double ms) { return static_cast<int32_t> (ms * samplesPerMs + 0.5); };
		modCentreMs = times.modulationCentreMs;
		diffLen = samples (times.diffuserMs);
		delayLen = samples (times.delayMs);
		crossFeedLen = samples (times.crossFeedMs);
	}

	void reset ()
	{
		crossFeedIn = 0.0;
		dampingState = 0.0;
		interpIn = 0.0;
		interpOut = 0.0;
	}

	/** One interpolated read at the modulated distance: first-order
	    all-pass interpolation between the samples at distances i and i + 1,
	    with η = 1 − frac (distance). */
	static double modulatedRead (const double* ring, double distance, double& memory, const DelayMemory& delays)
	{
		const auto whole = static_cast<int32_t> (distance);
		const double eta = (static_cast<double> (whole) - distance) + 1.0;
		memory = (delays.read (ring, whole) - memory) * eta + delays.read (ring, whole + 1);
		return memory;
	}

	/** One tick's arithmetic on the rings as the previous tick left them
	    (in is the diffused sample); the writes come after both halves'. */
	TankHalfWrites step (double in, double phase, const TankGains& gains, const DelayMemory& delays)
	{
		const double x = in + crossFeedIn;
		// Both modulated reads of a half share one distance.
		const double distance = (std::sin (phase) * gains.lfoDepthMs + modCentreMs) * gains.samplesPerMs;
		const double a = modulatedRead (modInRing, distance, interpIn, delays);
		const double b = modulatedRead (modOutRing, distance, interpOut, delays);
		// The damping low-pass acts on the all-pass's result, which it then
		// stores as the all-pass's own output history.
		const double y = ((b - x) * gains.modulatedAllpass + a) * gains.dampingGain + gains.dampingCoef * dampingState;
		dampingState = y;
		const double t = delays.read (modOutRing, delayLen);
		const double c = delays.read (diffInRing, diffLen);
		const double e = delays.read (diffOutRing, diffLen);
		const double u = (e - t) * gains.tankDiffuser + c;
		return {x, y, t, u};
	}

	void write (const TankHalfWrites& values, const DelayMemory& delays) const
	{
		delays.write (modInRing, values.modIn);
		delays.write (modOutRing, values.modOut);
		delays.write (diffInRing, values.diffIn);
		delays.write (diffOutRing, values.diffOut);
	}
};

struct Tank
{
	TankHalf a;
	TankHalf b;
	/** The cross-feed gain, the all-passes' gains, the damping. */
	double decay = 0.0;
	double decayDiffusion1 = 0.0;
	double decayDiffusion2 = 0.0;
	double dampingGain = 0.0;
	double dampingCoef = 0.0;
	/** The modulation: its depth, the phase per count and the counter,
	    which moves by two counts per sample (one here, one in the kernel). */
	double lfoDepthMs = 0.0;
	double lfoPhaseStep = 0.0;
	int32_t lfoCounter = 0;

	void prepare (double samplesPerMs)
	{
		a.prepare (design::kTankHalfA, samplesPerMs);
		b.prepare (design::kTankHalfB, samplesPerMs);
	}

	void reset (double radiansPerHz)
	{
		a.reset ();
		b.reset ();
		lfoCounter = 0;
		lfoDepthMs = design::kModulationDepthMs;
		lfoPhaseStep = radiansPerHz * design::kModulationHzPerCount;
	}

	/** One tick of both halves; each takes the diffused sample. */
	void step (double diffused, double samplesPerMs, const DelayMemory& delays)
	{
		const TankGains gains {decayDiffusion1, decayDiffusion2, dampingGain, dampingCoef, lfoDepthMs, samplesPerMs};
		const double phase = static_cast<double> (lfoCounter) * lfoPhaseStep;
		const TankHalfWrites halfA = a.step (diffused, phase, gains, delays);
		const TankHalfWrites halfB = b.step (diffused, phase + design::kHalfBPhaseLead, gains, delays);
		a.write (halfA, delays);
		b.write (halfB, delays);
		lfoCounter = counterAfter (lfoCounter, 1);
		// Each half feeds the other in the next tick, read after the writes.
		b.crossFeedIn = delays.read (a.modOutRing, a.crossFeedLen) * decay;
		a.crossFeedIn = delays.read (b.modOutRing, b.crossFeedLen) * decay;
	}

	/** A tap's ring. */
	const double* ring (design::TapRing which) const
	{
		switch (which)
		{
		case design::TapRing::diffuserInA: return a.diffInRing;
		case design::TapRing::diffuserOutA: return a.diffOutRing;
		case design::TapRing::modulatedOutA: return a.modOutRing;
		case design::TapRing::diffuserInB: return b.diffInRing;
		case design::TapRing::diffuserOutB: return b.diffOutRing;
		case design::TapRing::modulatedOutB: return b.modOutRing;
		}
		return a.diffInRing;
	}
};

/** The fourteen taps of the design's tap table, in its order. */
struct OutputTaps
{
	int32_t leftLen[7] = {};
	int32_t rightLen[7] = {};

	void prepare (double samplesPerMs)
	{
		for (int k = 0; k < 7; ++k)
		{
			leftLen[k] = static_cast<int32_t> (design::kLeftTaps[k].ms * samplesPerMs + 0.5);
			rightLen[k] = static_cast<int32_t> (design::kRightTaps[k].ms * samplesPerMs + 0.5);
		}
	}

	/** One side's sum, read after the tank's writes: tap 2 plus tap 1, then
	    each further tap by its sign, from left to right. */
	static double sum (const design::Tap (&taps)[7], const int32_t (&lengths)[7], const Tank& tank,
	                   const DelayMemory& delays)
	{
		const auto tap = [&] (int k) { return delays.read (tank.ring (taps[k].ring), lengths[k]); };
		double total = tap (1) + tap (0);
		for (int k = 2; k < 7; ++k)
			total = taps[k].sign > 0 ? total + tap (k) : total - tap (k);
		return total;
	}

	void step (const Tank& tank, const DelayMemory& delays, double& tapL, double& tapR) const
	{
		tapL = sum (design::kLeftTaps, leftLen, tank, delays);
		tapR = sum (design::kRightTaps, rightLen, tank, delays);
	}
};

/** A first-order high-pass, gain × (1 − z⁻¹) / (1 − coef × z⁻¹). */
struct Highpass
{
	double hz = 0.0;
	double gain = 0.0;
	double coef = 0.0;
	double prevIn = 0.0;
	double prevOut = 0.0;

	void reset ()
	{
		prevIn = 0.0;
		prevOut = 0.0;
	}

	double step (double x)
	{
		const double y = (x - prevIn) * gain + coef * prevOut;
		prevIn = x;
		prevOut = y;
		return y;
	}
};

/** The wet pair from the tap sums: their sum (mid) and difference (side)
    high-passed, low frequencies leaving the stereo difference (60 Hz)
    more than the common part (20 Hz). */
struct WetFilters
{
	Highpass mid;
	Highpass side;

	void reset ()
	{
		mid.reset ();
		side.reset ();
	}

	void step (double tapL, double tapR, double& wetL, double& wetR)
	{
		const double m = mid.step (tapR + tapL);
		const double s = side.step (tapL - tapR);
		wetL = (s + m) * 0.5;
		wetR = (m - s) * 0.5;
	}
};

} // namespace dsp
} // namespace kaliro
