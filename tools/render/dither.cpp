// SPDX-License-Identifier: GPL-3.0-or-later
#include "dither.h"

#include <algorithm>
#include <cmath>

namespace kaliro {
namespace render {

Quantizer::Quantizer (int bits, bool dither, std::uint64_t seed)
: scale (std::ldexp (1.0, bits - 1)), dithered (dither), state (seed)
{
	quiet.reserve (kSilentRun);
}

double Quantizer::uniform ()
{
	// splitmix64: plenty for noise, and the same sequence everywhere.
	std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
	z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
	z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
	z ^= z >> 31;
	return static_cast<double> (z >> 11) * 0x1.0p-53;
}

double Quantizer::round (double steps)
{
	if (dithered && steps != std::floor (steps))
		steps += uniform () - uniform ();
	return std::clamp (std::floor (steps + 0.5), -scale, scale - 1.0) / scale;
}

void Quantizer::push (double sample, std::vector<double>& out)
{
	double steps = sample * scale;
	if (std::isnan (steps))
		steps = 0.0;
	if (std::abs (steps) < 0.5)
	{
		if (silent)
		{
			out.push_back (0.0);
			return;
		}
		quiet.push_back (steps);
		if (quiet.size () == kSilentRun)
		{
			out.insert (out.end (), quiet.size (), 0.0);
			quiet.clear ();
			silent = true;
		}
		return;
	}
	// A louder sample: the quiet run before it was too short to be silence.
	silent = false;
	for (const double held : quiet)
		out.push_back (round (held));
	quiet.clear ();
	out.push_back (round (steps));
}

void Quantizer::finish (std::vector<double>& out)
{
	out.insert (out.end (), quiet.size (), 0.0);
	quiet.clear ();
}

} // namespace render
} // namespace kaliro
