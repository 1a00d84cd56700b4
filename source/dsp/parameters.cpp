// SPDX-License-Identifier: GPL-3.0-or-later
// From stored normalized values to engine targets.
#include "plugprocessor.h"

#include <cmath>

namespace Steinberg {
namespace Vst {

double PlugProcessor::rvbTimeTargetFor (double norm)
{
	// x = 0 gives 800 ms, x = 1 gives 800 × 7.5 = 6000 ms.
	return 800.0 * std::pow (10.0, norm * 0.8750612633917001); // 800 × 7.5^x
}

void PlugProcessor::applyParameters (bool reset)
{
	levelTarget = std::pow (10.0, 2.4 * params.levelNorm - 1.8);
	mixTarget = params.mixNorm;
	// A norm of exactly 0 maps to 0 ms rather than the law's 1 ms.
	predelayMs = params.predelayNorm == 0.0 ? 0.0 : std::pow (10.0, params.predelayNorm * 2.3979400086720375);
	rvbTimeTarget = rvbTimeTargetFor (params.rvbTimeNorm);
	diffusionTarget = params.diffusionNorm == 0.0 ? 0.0 : 0.1 * std::pow (10.0, params.diffusionNorm);
	hfDampHz = 20000.0 * std::pow (10.0, -params.hfDampNorm);
	lpCutHz = 500.0 * std::pow (10.0, params.lpCutNorm * 1.505149978319906);

	// Only a changed pre-delay starts the fade-out, hold and fade-in sequence.
	if (predelayMs != lastPredelayMs)
	{
		lastPredelayMs = predelayMs;
		predelayChangePending = true;
	}
	// On reset the smoothed values jump to their targets instead of gliding.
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

} // namespace Vst
} // namespace Steinberg
