// SPDX-License-Identifier: GPL-3.0-or-later
// Loudness as broadcasters measure it (ITU-R BS.1770-4, EBU R128), through
// libebur128: the integrated loudness, the loudness range and the true
// peak of a stereo signal.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

namespace kaliro {
namespace render {

struct Loudness
{
	/** Gated integrated loudness in LUFS; none for silence (or nearly). */
	std::optional<double> integratedLufs;
	/** The loudness range in LU; none when too short or silent. */
	std::optional<double> rangeLu;
	/** The true peak (oversampled, as BS.1770-4 Annex 2), linear; 0 for silence. */
	double truePeak = 0.0;

	/** The true peak in dBTP; none for silence. */
	std::optional<double> truePeakDbtp () const;
};

/** Measures a stereo signal fed to it block by block. */
class LoudnessMeter
{
public:
	explicit LoudnessMeter (double sampleRate);
	~LoudnessMeter ();
	LoudnessMeter (const LoudnessMeter&) = delete;
	LoudnessMeter& operator= (const LoudnessMeter&) = delete;

	void add (const double* left, const double* right, std::size_t frames);
	/** The measures of everything added so far. */
	Loudness result () const;

private:
	struct State; // libebur128's
	std::unique_ptr<State> state;
	double interleaved[2 * 1024];
};

} // namespace render
} // namespace kaliro
