// SPDX-License-Identifier: GPL-3.0-or-later
#include "parameterapplication.h"

#include <cmath>

namespace kaliro {
namespace dsp {

double engineValue (const design::EngineLaw& law, double norm)
{
	if (!law.power)
		return norm;
	if (law.zeroAtZero && norm == 0.0)
		return 0.0;
	return law.scale * std::pow (10.0, norm * law.decadesPerUnit + law.decadesAtZero);
}

namespace {
double byLaw (design::ParameterIndex parameter, double norm)
{
	return engineValue (design::kParameters[parameter].law, norm);
}
} // namespace

double levelGainFor (double norm) { return byLaw (design::kLevel, norm); }
double predelayMsFor (double norm) { return byLaw (design::kPredelay, norm); }
double rvbTimeMsFor (double norm) { return byLaw (design::kRvbTime, norm); }
double diffusionFor (double norm) { return byLaw (design::kDiffusion, norm); }
double hfDampHzFor (double norm) { return byLaw (design::kHFDamp, norm); }
double lpCutHzFor (double norm) { return byLaw (design::kLPCut, norm); }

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
	map (values.mixNorm, defaults.mixNorm, mapped.mixNorm, mixTarget, [] (double norm) { return byLaw (design::kMix, norm); });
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
	return samples < static_cast<double> (memory.ringLength) ? static_cast<int32_t> (samples) : memory.ringLength - 1;
}

} // namespace dsp
} // namespace kaliro
