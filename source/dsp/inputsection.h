// SPDX-License-Identifier: GPL-3.0-or-later
// The input section, the first half of the engine's tick: the two channels
// summed and faded by the pre-delay gain, low-pass filtered, pre-delayed
// and smeared by four all-pass diffusers in series; the result feeds both
// tank halves.
#pragma once

#include "delaymemory.h"
#include "design.h"

#include <cmath>
#include <cstdint>

namespace kaliro {
namespace dsp {

/** The input low-pass, gain × (1 + z⁻¹) / (1 − coef × z⁻¹) with a gain of
    0.1 at 0 Hz, in direct form with the previous input and output kept. */
struct InputLowpass
{
	double gain = 0.0;
	double coef = 0.0;
	double prevIn = 0.0;
	double prevOut = 0.0;

	void reset ()
	{
		prevIn = 0.0;
		prevOut = 0.0;
	}

	/** What enters the pre-delay for one tick's dry pair: the fade acts
	    before and after the filter. */
	double step (double dryL, double dryR, double fade)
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
		return y * fade;
	}
};

struct InputSection
{
	static constexpr int kDiffusers = 4;

	/** The pre-delay and each diffuser's input and output history. */
	Ring predelayRing = nullptr;
	Ring diffuserInRing[kDiffusers] = {};
	Ring diffuserOutRing[kDiffusers] = {};
	/** The diffusers' delays in ms (the gains follow them) and samples. */
	double diffuserMs[kDiffusers] = {};
	int32_t diffuserLen[kDiffusers] = {};
	int32_t predelaySamples = 0;
	/** The diffusers' gains (the coefficients follow the diffusion amount). */
	double diffusion[kDiffusers] = {};
	InputLowpass lowpass;

	/** The diffusers' delays at a sample rate. */
	void prepare (double samplesPerMs)
	{
		for (int k = 0; k < kDiffusers; ++k)
		{
			diffuserMs[k] = design::kInputDiffuserMs[k];
			diffuserLen[k] = static_cast<int32_t> (diffuserMs[k] * samplesPerMs + 0.5);
		}
	}

	void reset () { lowpass.reset (); }

	/** One tick: the dry pair in (fade is the pre-delay gain), the diffused
	    sample out. */
	double step (double dryL, double dryR, double fade, const DelayMemory& memory)
	{
		memory.write (predelayRing, lowpass.step (dryL, dryR, fade));
		// Read after the write: a pre-delay of 0 passes this tick's value on.
		double x = memory.read (predelayRing, predelaySamples);

		// y = (y[n − D] − x) × g + x[n − D] for each diffuser in turn; all
		// reads before any write (a delay of 0 reads this tick's old slot).
		double fromIn[kDiffusers];
		double fromOut[kDiffusers];
		for (int k = 0; k < kDiffusers; ++k)
		{
			fromIn[k] = memory.read (diffuserInRing[k], diffuserLen[k]);
			fromOut[k] = memory.read (diffuserOutRing[k], diffuserLen[k]);
		}
		for (int k = 0; k < kDiffusers; ++k)
		{
			const double y = (fromOut[k] - x) * diffusion[k] + fromIn[k];
			memory.write (diffuserInRing[k], x);
			memory.write (diffuserOutRing[k], y);
			x = y;
		}
		return x;
	}
};

} // namespace dsp
} // namespace kaliro
