// SPDX-License-Identifier: GPL-3.0-or-later
// The coefficient formulas. Those that follow the smoothed values are
// refreshed for every sample; the smoothed values settle on fixed numbers
// soon after a change, so their powers are evaluated only when their input
// differs from the one they were computed from: the result is the same as
// evaluating them every sample.
#pragma once

#include "plateengine.h"

#include <cstdint>

namespace kaliro {
namespace dsp {

/** Coefficient and gain of a first-order filter. */
struct FirstOrder
{
	double coef;
	double gain;
};

/** First-order high-pass, gain × (1 − z⁻¹) / (1 − coef × z⁻¹). */
FirstOrder highpassAt (double hz, double rate);
/** The input low-pass, gain × (1 + z⁻¹) / (1 − coef × z⁻¹), with a gain of
    0.1 at 0 Hz. */
FirstOrder inputLowpassAt (double hz, double rate);
/** The tank's damping, gain × x + coef × y_prev; a corner beyond the
    Nyquist frequency is taken at Nyquist. */
FirstOrder dampingAt (double hz, double rate);
/** The tank's cross-feed gain for a reverb time in ms. */
double decayFor (double rvbTimeMs);
/** decayFor of each of count reverb times, two at a time (a single one
    takes the C library's power, which answers sooner). */
void decayForEach (const double* rvbTimesMs, double* decays, int32_t count);

struct DiffusionGains
{
	double input[4];
	double decay1;
	double decay2;
};
/** The all-pass gains for a diffusion amount: each input diffuser's echoes
    (delays in ms) fall by 60 dB in 150 × diffusion ms. */
DiffusionGains diffusionGainsFor (double diffusion, const double (&diffuserMs)[4]);

} // namespace dsp
} // namespace kaliro
