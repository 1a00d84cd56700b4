// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrogram.h"

#include "spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace kaliro {
namespace render {

Spectrogram::Spectrogram (double sampleRate, std::int64_t totalFrames, int columns, int rows)
: rate (sampleRate), total (std::max<std::int64_t> (totalFrames, 1)), width (columns), height (rows)
{
	// About 85 ms a spectrum: lines a few Hz apart stay apart.
	size = 256;
	while (static_cast<double> (size) < rate * 0.085)
		size <<= 1;
	// Spectra every eighth of their length, and never fewer than about
	// four for each column of a long file.
	hop = std::max<std::size_t> (size / 8, static_cast<std::size_t> (total / (4 * static_cast<std::int64_t> (width))));
	lowHz = std::max (20.0, 2.0 * rate / static_cast<double> (size));
	window.resize (size);
	for (std::size_t i = 0; i < size; ++i)
		window[i] = 0.5 - 0.5 * std::cos (2.0 * M_PI * static_cast<double> (i) / static_cast<double> (size));
	history.assign (size, 0.0);
	power.assign (static_cast<std::size_t> (width * height), 0.0);
	counts.assign (static_cast<std::size_t> (width), 0);
	// Each row takes the bins between its edges, at least the nearest one.
	const double binHz = rate / static_cast<double> (size);
	for (int row = 0; row < height; ++row)
	{
		const double low = rowHz (row) / std::pow (highestHz () / lowHz, 0.5 / height);
		const double high = rowHz (row) * std::pow (highestHz () / lowHz, 0.5 / height);
		const auto first = static_cast<std::size_t> (std::lround (low / binHz));
		const auto last = std::max (first, static_cast<std::size_t> (std::lround (high / binHz)));
		rowFirst.push_back (std::min (first, size / 2));
		rowLast.push_back (std::min (last, size / 2));
	}
}

double Spectrogram::seconds () const { return static_cast<double> (total) / rate; }

double Spectrogram::rowHz (int row) const
{
	return lowHz * std::pow (highestHz () / lowHz, (row + 0.5) / height);
}

void Spectrogram::add (const double* left, const double* right, std::size_t frames)
{
	for (std::size_t i = 0; i < frames; ++i)
	{
		history[at] = 0.5 * (left[i] + right[i]);
		at = (at + 1) % size;
		++seen;
		// The spectrum centred on nextCentre is complete half a length on.
		if (seen == nextCentre + static_cast<std::int64_t> (size / 2))
			transform ();
	}
}

void Spectrogram::finish ()
{
	const std::vector<double> silence (size, 0.0);
	while (nextCentre < total)
		add (silence.data (), silence.data (), std::min<std::size_t> (size, static_cast<std::size_t> (
		                                                                      nextCentre + size / 2 - seen)));
}

void Spectrogram::transform ()
{
	std::vector<std::complex<double>> data (size);
	for (std::size_t i = 0; i < size; ++i)
		data[i] = history[(at + i) % size] * window[i];
	fourierTransform (data);
	// A full-scale sine comes out at 0 dB: its peak bin holds a quarter of
	// the window's sum, squared.
	const double reference = std::pow (static_cast<double> (size) / 4.0, 2.0);
	const auto column = static_cast<std::size_t> (
	    std::clamp<std::int64_t> (nextCentre * width / total, 0, width - 1));
	for (int row = 0; row < height; ++row)
	{
		double strongest = 0.0;
		for (std::size_t bin = rowFirst[static_cast<std::size_t> (row)]; bin <= rowLast[static_cast<std::size_t> (row)];
		     ++bin)
			strongest = std::max (strongest, std::norm (data[bin]));
		power[column * static_cast<std::size_t> (height) + static_cast<std::size_t> (row)] += strongest / reference;
	}
	++counts[column];
	nextCentre += static_cast<std::int64_t> (hop);
}

double Spectrogram::levelDb (int column, int row) const
{
	while (column > 0 && counts[static_cast<std::size_t> (column)] == 0)
		--column;
	const auto index = static_cast<std::size_t> (column * height + row);
	const int count = counts[static_cast<std::size_t> (column)];
	const double mean = count > 0 ? power[index] / count : 0.0;
	return mean > 1e-30 ? 10.0 * std::log10 (mean) : -300.0;
}

double Spectrogram::peakDb () const
{
	double peak = -300.0;
	for (int column = 0; column < width; ++column)
		for (int row = 0; row < height; ++row)
			peak = std::max (peak, levelDb (column, row));
	return peak;
}

} // namespace render
} // namespace kaliro
