// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace Steinberg {
namespace Vst {

/** The processor's stored parameter values, as normalized values in [0, 1]
    (kept as received, unclamped). This is what the state carries. */
struct ProcessorParams
{
	double levelNorm = 0.75;
	double mixNorm = 0.5;
	double predelayNorm = 0.417025;
	double rvbTimeNorm = 0.34401;
	double diffusionNorm = 1.0;
	double hfDampNorm = 0.4;
	double lpCutNorm = 0.8;
	double reserved = 0.0; // no parameter: carried through the state unchanged
	bool bypass = false;
};

} // namespace Vst
} // namespace Steinberg
