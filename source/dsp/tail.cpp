// SPDX-License-Identifier: GPL-3.0-or-later
// How long the reverberation lasts: the time after which the energy decay
// curve of the impulse response (the energy still to come, Schroeder's
// integral) has fallen by 90 dB.
//
// Its slowest modes decay by more than the cross-feed gain alone says: the
// damping low-pass inside each modulated all-pass lets those all-passes
// pass some frequencies with a little gain, the more so the higher the
// diffusion and the damping, and a little more at higher sample rates.
// Modelled as one loop of kLoopSeconds whose gain is the cross-feed gain
// times that excess, the decay takes
//     kBuildUpSeconds + kLoopSeconds × 4.5 ln 10 / −ln (decay × excess).
// The excess is the smallest that covers impulse responses measured at
// 44100, 48000 and 96000 Hz, Rvb Time from 0.8 to 6 s, three phases of the
// modulation and the lowest LPCut (the longest decays: it leaves the slow
// low frequencies in), on the grid of HFDamp and Diffusion below, and is
// interpolated linearly between its points. Above 96000 Hz its logarithm
// grows by at most one and a half times what it grew from 48000 to 96000
// Hz, which is less than kRateGrowth × HFDamp × (0.2 + 0.8 × Diffusion)
// (measured up to 1234567.8 Hz). Lower rates decay faster, or within the
// margin no slower, down to about 1000 Hz; below, where the delays shrink
// to a few samples and the interpolated reads ring for their own few
// hundred samples, the decay is taken as many times longer as the rate is
// lower.
#include "coefficients.h"
#include "parameterapplication.h"
#include "plateengine.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kaliro {
namespace dsp {

namespace {
constexpr double kBuildUpSeconds = 1.0;
constexpr double kLoopSeconds = 0.13;
/** Headroom on the fitted decay, for what the grid does not show. */
constexpr double kMargin = 1.15;
constexpr double kRateGrowth = 0.011;
constexpr double kHighestMeasuredRate = 96000.0;
constexpr double kLowestModelledRate = 1000.0;

constexpr double kHfDampPoints[] = {0.0, 0.25, 0.5, 0.75, 0.9, 0.95, 1.0};
constexpr double kDiffusionPoints[] = {0.0, 0.3, 0.6, 0.8, 0.9, 0.95, 1.0};
// Rows: HFDamp; columns: Diffusion (normalized values).
constexpr double kExcessGain[7][7] = {
    {1.0015, 1.0026, 1.0046, 1.0090, 1.0152, 1.0231, 1.0441},
    {1.0010, 1.0024, 1.0046, 1.0097, 1.0167, 1.0257, 1.0479},
    {1.0008, 1.0029, 1.0061, 1.0130, 1.0210, 1.0311, 1.0557},
    {1.0017, 1.0057, 1.0127, 1.0240, 1.0364, 1.0451, 1.0720},
    {1.0030, 1.0098, 1.0193, 1.0370, 1.0537, 1.0664, 1.0863},
    {1.0036, 1.0116, 1.0225, 1.0426, 1.0617, 1.0754, 1.0975},
    {1.0044, 1.0133, 1.0266, 1.0493, 1.0709, 1.0866, 1.1127},
};

/** The grid interval that holds x (in [0, 1]) and the fraction within it. */
void locate (const double (&points)[7], double x, int& index, double& fraction)
{
	index = static_cast<int> (std::upper_bound (std::begin (points) + 1, std::end (points) - 1, x) - std::begin (points)) - 1;
	fraction = (x - points[index]) / (points[index + 1] - points[index]);
}

double excessGain (double hfDampNorm, double diffusionNorm, double rate)
{
	int row = 0;
	int column = 0;
	double down = 0.0;
	double across = 0.0;
	locate (kHfDampPoints, hfDampNorm, row, down);
	locate (kDiffusionPoints, diffusionNorm, column, across);
	const auto along = [&] (int r) {
		return kExcessGain[r][column] + (kExcessGain[r][column + 1] - kExcessGain[r][column]) * across;
	};
	const double measured = along (row) + (along (row + 1) - along (row)) * down;
	if (!(rate > kHighestMeasuredRate))
		return measured;
	const double growth = 1.5 * (1.0 - kHighestMeasuredRate / rate) * kRateGrowth * hfDampNorm * (0.2 + 0.8 * diffusionNorm);
	return measured * std::exp (growth);
}
} // namespace

double PlateEngine::tailSamples (const ParameterValues& values, double rate)
{
	const ParameterValues defaults;
	const double rvbTimeMs = rvbTimeMsFor (normalizedOrDefault (values.rvbTimeNorm, defaults.rvbTimeNorm));
	const double predelaySeconds = predelayMsFor (normalizedOrDefault (values.predelayNorm, defaults.predelayNorm)) * 0.001;
	const double loopGain = decayFor (rvbTimeMs) * excessGain (normalizedOrDefault (values.hfDampNorm, defaults.hfDampNorm),
	                                                            normalizedOrDefault (values.diffusionNorm, defaults.diffusionNorm),
	                                                            rate);
	const double lowRateStretch = std::max (1.0, kLowestModelledRate / rate);
	const double decaySeconds =
	    (kBuildUpSeconds + kLoopSeconds * 4.5 * std::log (10.0) / -std::log (loopGain)) * lowRateStretch;
	// Never shorter than the reverb time and half a second.
	const double seconds = std::max (predelaySeconds + kMargin * decaySeconds, rvbTimeMs * 0.001 + 0.5);
	return seconds * rate;
}

} // namespace dsp
} // namespace kaliro
