// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/parametervalues.h"
#include "paramids.h"

namespace Steinberg {
namespace Vst {

/** The processor's stored parameter values: the seven normalized values as
    received (unclamped), a reserved number and the bypass flag. This is
    what the state carries. */
struct ProcessorParams : kaliro::dsp::ParameterValues
{
	double reserved = 0.0; // no parameter: carried through the state unchanged
	bool bypass = false;
};

/** Stores a parameter's normalized value as it came (Bypass: on above 0.5);
    false for an identifier that names no parameter. */
inline bool storeParameter (ProcessorParams& params, ParamID id, ParamValue value)
{
	switch (id)
	{
		case kLevelId: params.levelNorm = value; return true;
		case kMixId: params.mixNorm = value; return true;
		case kPredelayId: params.predelayNorm = value; return true;
		case kRvbTimeId: params.rvbTimeNorm = value; return true;
		case kDiffusionId: params.diffusionNorm = value; return true;
		case kHFDampId: params.hfDampNorm = value; return true;
		case kLPCutId: params.lpCutNorm = value; return true;
		case kBypassId: params.bypass = value > 0.5; return true;
		default: return false;
	}
}

/** A stored parameter's normalized value (Bypass: 1 or 0). */
inline ParamValue storedParameter (const ProcessorParams& params, ParamID id)
{
	switch (id)
	{
		case kLevelId: return params.levelNorm;
		case kMixId: return params.mixNorm;
		case kPredelayId: return params.predelayNorm;
		case kRvbTimeId: return params.rvbTimeNorm;
		case kDiffusionId: return params.diffusionNorm;
		case kHFDampId: return params.hfDampNorm;
		case kLPCutId: return params.lpCutNorm;
		default: return params.bypass ? 1.0 : 0.0;
	}
}

} // namespace Vst
} // namespace Steinberg
