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
	const ParameterValues defaults;
	// The laws depend on nothing but the value: one that has not changed
	// since it was last mapped keeps its mapping (a host that automates one
	// parameter sends all seven with every block).
	const auto map = [] (double value, double defaultValue, double& mappedNorm, double& target, auto law) {
		const double norm = normalizedOrDefault (value, defaultValue);
		if (!sameValue (norm, mappedNorm))
		{
			mappedNorm = norm;
			target = law (norm);
		}
	};
	ParameterValues& mapped = mappedFrom;
	map (values.levelNorm, defaults.levelNorm, mapped.levelNorm, levelTarget, levelGainFor);
	map (values.mixNorm, defaults.mixNorm, mapped.mixNorm, mixTarget, [] (double norm) { return norm; });
	map (values.predelayNorm, defaults.predelayNorm, mapped.predelayNorm, predelayMs, predelayMsFor);
	map (values.rvbTimeNorm, defaults.rvbTimeNorm, mapped.rvbTimeNorm, rvbTimeTarget, rvbTimeMsFor);
	map (values.diffusionNorm, defaults.diffusionNorm, mapped.diffusionNorm, diffusionTarget, diffusionFor);
	map (values.hfDampNorm, defaults.hfDampNorm, mapped.hfDampNorm, hfDampHz, hfDampHzFor);
	map (values.lpCutNorm, defaults.lpCutNorm, mapped.lpCutNorm, lpCutHz, lpCutHzFor);

	if (predelayMs != lastPredelayMs)
	{
		lastPredelayMs = predelayMs;
		predelayChangePending = true;
	}
	smoothingSettled = false; // the targets may have moved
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
	// The ring is sized for the longest pre-delay; a read at the ring's
	// length would find this tick's own write instead.
	const double samples = samplesPerMs * ms + 0.5;
	return samples < static_cast<double> (ringLength) ? static_cast<int32_t> (samples) : ringLength - 1;
}

} // namespace dsp
} // namespace kaliro
