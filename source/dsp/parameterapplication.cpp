// SPDX-License-Identifier: GPL-3.0-or-later
#include "parameterapplication.h"

#include <cmath>

namespace kaliro {
namespace dsp {

double levelGainFor (double norm) { return std::pow (10.0, 2.4 * norm - 1.8); }

double predelayMsFor (double norm)
{
	return norm == 0.0 ? 0.0 : std::pow (10.0, norm * 2.3979400086720375); // 250^x
}

double rvbTimeMsFor (double norm)
{
	return 800.0 * std::pow (10.0, norm * 0.8750612633917001); // 800 × 7.5^x
}

double diffusionFor (double norm) { return norm == 0.0 ? 0.0 : 0.1 * std::pow (10.0, norm); }

double hfDampHzFor (double norm) { return 20000.0 * std::pow (10.0, -norm); }

double lpCutHzFor (double norm)
{
	return 500.0 * std::pow (10.0, norm * 1.505149978319906); // 500 × 32^x
}

void PlateEngine::applyParameters (const ParameterValues& values, bool reset)
{
	levelTarget = levelGainFor (values.levelNorm);
	mixTarget = values.mixNorm;
	predelayMs = predelayMsFor (values.predelayNorm);
	rvbTimeTarget = rvbTimeMsFor (values.rvbTimeNorm);
	diffusionTarget = diffusionFor (values.diffusionNorm);
	hfDampHz = hfDampHzFor (values.hfDampNorm);
	lpCutHz = lpCutHzFor (values.lpCutNorm);

	if (predelayMs != lastPredelayMs)
	{
		lastPredelayMs = predelayMs;
		predelayChangePending = true;
	}
	if (reset)
	{
		predelayGain = predelayFade;
		mix = mixTarget;
		diffusion = diffusionTarget;
		rvbTime = rvbTimeTarget;
		level = levelTarget;
	}
	updateCoefficients (reset);
}

int32_t PlateEngine::predelayLengthFor (double ms) const
{
	// Stored values arrive unclamped: a length outside the ring (or no
	// number at all) would read outside the memory.
	const double samples = samplesPerMs * ms + 0.5;
	if (!(samples >= 0.0))
		return 0;
	if (samples >= static_cast<double> (ringLength))
		return ringLength;
	return static_cast<int32_t> (samples);
}

double PlateEngine::tailSamples (const ParameterValues& values, double rate)
{
	return (rvbTimeMsFor (values.rvbTimeNorm) * 0.001 + 0.5) * rate;
}

} // namespace dsp
} // namespace kaliro
