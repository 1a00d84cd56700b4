// SPDX-License-Identifier: GPL-3.0-or-later
#include "loudness.h"

#include "common/error.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace kaliro {
namespace render {

std::optional<double> Loudness::truePeakDbtp () const
{
	if (!(truePeak > 0.0))
		return std::nullopt;
	return 20.0 * std::log10 (truePeak);
}

struct LoudnessMeter::State
{
	ebur128_state* meter = nullptr;
	~State () { ebur128_destroy (&meter); }
};

LoudnessMeter::LoudnessMeter (double sampleRate) : state (std::make_unique<State> ())
{
	state->meter = ebur128_init (2, static_cast<unsigned long> (sampleRate),
	                             EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
	if (!state->meter)
		throw tools::Error ("cannot measure loudness at " + std::to_string (static_cast<long> (sampleRate)) + " Hz");
}

LoudnessMeter::~LoudnessMeter () = default;

void LoudnessMeter::add (const double* left, const double* right, std::size_t frames)
{
	constexpr std::size_t chunk = sizeof (interleaved) / sizeof (interleaved[0]) / 2;
	for (std::size_t done = 0; done < frames;)
	{
		const std::size_t count = std::min (chunk, frames - done);
		for (std::size_t i = 0; i < count; ++i)
		{
			interleaved[2 * i] = left[done + i];
			interleaved[2 * i + 1] = right[done + i];
		}
		ebur128_add_frames_double (state->meter, interleaved, count);
		done += count;
	}
}

Loudness LoudnessMeter::result () const
{
	Loudness loudness;
	double value = 0.0;
	// Below the absolute gate (-70 LUFS) the library answers -infinity.
	if (ebur128_loudness_global (state->meter, &value) == EBUR128_SUCCESS && std::isfinite (value))
		loudness.integratedLufs = value;
	if (loudness.integratedLufs && ebur128_loudness_range (state->meter, &value) == EBUR128_SUCCESS && std::isfinite (value))
		loudness.rangeLu = value;
	for (unsigned int channel = 0; channel < 2; ++channel)
		if (ebur128_true_peak (state->meter, channel, &value) == EBUR128_SUCCESS)
			loudness.truePeak = std::max (loudness.truePeak, value);
	return loudness;
}

} // namespace render
} // namespace kaliro
