// SPDX-License-Identifier: GPL-3.0-or-later
// The reference the built module is held against: the engine's per-sample
// form (the design's engineTick, frame by frame, with the C library's sine
// and powers), driven as the processor drives its engine.
#pragma once

#include "plateengine.h"

namespace kaliro {
namespace test {

class ReferencePlate
{
public:
	/** Activation at sampleRate, with the stored values applied with reset. */
	void activate (double sampleRate);
	/** One parameter queue's last point, as process takes it; before
	    activation, a stored value that it applies. */
	void receive (unsigned id, double value);
	/** One block: the engine, or the copy of the input when bypassed. */
	void block (const double* inL, const double* inR, double* outL, double* outR, int frames);

private:
	dsp::PlateEngine engine;
	dsp::ParameterValues stored;
	bool bypassed = false;
};

} // namespace test
} // namespace kaliro
