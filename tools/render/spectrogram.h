// SPDX-License-Identifier: GPL-3.0-or-later
// A spectrogram gathered while a render runs: short-time spectra of the
// output (both channels' sum), on a logarithmic frequency axis, as many
// columns as the picture has. Long tails show their tonal lines there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kaliro {
namespace render {

class Spectrogram
{
public:
	/** For a signal of totalFrames frames at sampleRate, in columns x rows. */
	Spectrogram (double sampleRate, std::int64_t totalFrames, int columns, int rows);

	void add (const double* left, const double* right, std::size_t frames);
	/** Takes the last spectra, those that reach past the end. */
	void finish ();

	int columns () const { return width; }
	int rows () const { return height; }
	double sampleRate () const { return rate; }
	double seconds () const;
	/** The length of each spectrum's window. */
	double windowSeconds () const { return static_cast<double> (size) / rate; }
	/** The lowest and highest frequency shown (the axis is logarithmic). */
	double lowestHz () const { return lowHz; }
	double highestHz () const { return rate / 2.0; }
	/** The centre frequency of row (0 the lowest). */
	double rowHz (int row) const;
	/** Mean power at column and row in dB (of a full-scale sine's), or
	    the level of the column before when no spectrum fell in it. */
	double levelDb (int column, int row) const;
	/** The highest level anywhere. */
	double peakDb () const;

private:
	void transform ();

	double rate;
	std::int64_t total;
	int width, height;
	std::size_t size, hop;
	double lowHz;
	std::vector<double> window;
	std::vector<double> history; // the last size samples, circular
	std::size_t at = 0;
	std::int64_t seen = 0, nextCentre = 0;
	std::vector<double> power; // width * height, summed
	std::vector<int> counts;   // spectra per column
	std::vector<std::size_t> rowFirst, rowLast; // each row's bins
};

} // namespace render
} // namespace kaliro
