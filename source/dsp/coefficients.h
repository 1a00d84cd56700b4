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
/** The tank's cross-feed gain for a reverb time in ms, and from the
    reverb time's power (the design's exponent) when that is at hand. */
double decayFor (double rvbTimeMs);
double decayFromPower (double u);

struct DiffusionGains
{
	double input[4];
	double decay1;
	double decay2;
};
/** The all-pass gains for a diffusion amount: each input diffuser's echoes
    (delays in ms) fall by 60 dB in 150 × diffusion ms. */
DiffusionGains diffusionGainsFor (double diffusion, const double (&diffuserMs)[4]);
/** The same in two steps, for gains taken many at a time: the six
    exponents of ten (the four input gains', then the modulated all-passes'
    and the tank diffusers'), stride apart; then the gains from their powers. */
void diffusionExponents (double diffusion, const double (&diffuserMs)[4], double* exponents, int32_t stride);
DiffusionGains diffusionGainsOfPowers (const double* powers, int32_t stride);

} // namespace dsp
} // namespace kaliro
