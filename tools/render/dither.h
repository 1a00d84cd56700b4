// SPDX-License-Identifier: GPL-3.0-or-later
// Samples rounded to an integer output's resolution, with TPDF dither that
// stays out of digital silence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kaliro {
namespace render {

/** Rounds one channel's samples to the steps of a bits-bit integer format
    (1 / 2^(bits-1)) and keeps them inside its range. With dither,
    triangular noise of up to one step either way is added before rounding,
    so that quiet detail survives as noise instead of turning into
    distortion. Two kinds of samples get no noise: those already on a step
    (a bypassed integer input), and digital silence at this resolution: a run
    of at least kSilentRun samples that all lie within half a step of zero
    (or such a run that reaches the end) comes out as exact zeros. A plug-in's
    silence is rarely exactly 0 (a reverb's tail dies away to about 1e-19),
    and noise there would be audible as hiss where there was nothing.

    Deciding about a run needs the samples after it, so samples come out up
    to kSilentRun - 1 behind the ones going in; finish() gives the rest. The
    noise is the same for every run: renders are repeatable. */
class Quantizer
{
public:
	static constexpr std::size_t kSilentRun = 2048;

	Quantizer (int bits, bool dither, std::uint64_t seed = 0x9E3779B97F4A7C15u);

	/** Takes one sample; appends to out the samples now decided, in order. */
	void push (double sample, std::vector<double>& out);
	/** Appends the samples still held: the end closes any quiet run. */
	void finish (std::vector<double>& out);

private:
	double round (double steps);
	double uniform ();

	double scale;
	bool dithered;
	std::uint64_t state;
	std::vector<double> quiet; // the current quiet run (in steps) while it is short
	bool silent = false;       // inside a quiet run long enough to be silence
};

} // namespace render
} // namespace kaliro
