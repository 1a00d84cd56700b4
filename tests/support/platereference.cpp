// SPDX-License-Identifier: GPL-3.0-or-later
#include "platereference.h"

#include "paramids.h"

#include <algorithm>

namespace kaliro {
namespace test {

void ReferencePlate::activate (double sampleRate)
{
	engine.limitForm (dsp::EngineForm::perSample);
	engine.prepare (sampleRate);
	engine.applyParameters (stored, true);
}

void ReferencePlate::receive (unsigned id, double value)
{
	double dsp::ParameterValues::*const fields[] = {
	    &dsp::ParameterValues::levelNorm,     &dsp::ParameterValues::mixNorm,    &dsp::ParameterValues::predelayNorm,
	    &dsp::ParameterValues::rvbTimeNorm,   &dsp::ParameterValues::diffusionNorm, &dsp::ParameterValues::hfDampNorm,
	    &dsp::ParameterValues::lpCutNorm};
	if (id < std::size (fields))
		stored.*fields[id] = value;
	else if (id == Steinberg::Vst::kBypassId)
		bypassed = value > 0.5;
	// Before activation, the values wait for it.
	if (engine.isPrepared ())
		engine.applyParameters (stored, false);
}

void ReferencePlate::block (const double* inL, const double* inR, double* outL, double* outR, int frames)
{
	if (bypassed)
	{
		std::copy_n (inL, frames, outL);
		std::copy_n (inR, frames, outR);
		return;
	}
	engine.processBlock (inL, inR, outL, outR, frames);
}

} // namespace test
} // namespace kaliro
