// SPDX-License-Identifier: GPL-3.0-or-later
#include "decay.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace kaliro {
namespace render {

DecayAnalysis analyseDecay (const std::vector<double>& left, const std::vector<double>& right, double sampleRate,
                            size_t firstFrame)
{
	DecayAnalysis analysis;
	const size_t frames = std::min (left.size (), right.size ());
	analysis.firstFrame = std::min (firstFrame, frames);
	analysis.curveDb.assign (frames, kFloorDb);
	std::fill_n (analysis.curveDb.begin (), analysis.firstFrame, 0.0);

	// Backward integration; long double keeps the small late sums exact
	// enough next to the large early ones.
	std::vector<long double> remaining (frames + 1, 0.0L);
	for (size_t i = frames; i-- > analysis.firstFrame;)
		remaining[i] = remaining[i + 1] + static_cast<long double> (left[i] * left[i] + right[i] * right[i]);
	const long double total = remaining[analysis.firstFrame];
	if (total <= 0.0L)
		return analysis;
	for (size_t i = analysis.firstFrame; i < frames; ++i)
		if (remaining[i] > 0.0L)
			analysis.curveDb[i] =
			    std::max (kFloorDb, static_cast<double> (10.0L * std::log10 (remaining[i] / total)));

	const auto& curve = analysis.curveDb;
	const auto start = std::find_if (curve.begin () + static_cast<std::ptrdiff_t> (analysis.firstFrame), curve.end (),
	                                 [] (double db) { return db <= kFitStartDb; });
	const auto end = std::find_if (start, curve.end (), [] (double db) { return db <= kFitEndDb; });
	if (end == curve.end () || end - start < 2)
		return analysis;

	// Least squares over the frames from -5 dB down to -35 dB.
	const auto first = static_cast<size_t> (start - curve.begin ());
	const auto last = static_cast<size_t> (end - curve.begin ());
	const double count = static_cast<double> (last - first + 1);
	double meanTime = 0.0, meanDb = 0.0;
	for (size_t i = first; i <= last; ++i)
	{
		meanTime += static_cast<double> (i) / sampleRate;
		meanDb += curve[i];
	}
	meanTime /= count;
	meanDb /= count;
	double covariance = 0.0, variance = 0.0;
	for (size_t i = first; i <= last; ++i)
	{
		const double dt = static_cast<double> (i) / sampleRate - meanTime;
		covariance += dt * (curve[i] - meanDb);
		variance += dt * dt;
	}
	const double slope = covariance / variance;
	const double intercept = meanDb - slope * meanTime;
	// The curve of a response cut short plunges at its end whatever the
	// decay; the fitted line must have fallen well past -35 dB by then.
	const double endSeconds = static_cast<double> (frames) / sampleRate;
	if (!(slope < 0.0) || intercept + slope * endSeconds > kFitEndDb - kTruncationMarginDb)
		return analysis;
	analysis.measured = true;
	analysis.slopeDbPerSecond = slope;
	analysis.interceptDb = intercept;
	analysis.decaySeconds = -60.0 / slope;
	analysis.fitStartSeconds = static_cast<double> (first) / sampleRate;
	analysis.fitEndSeconds = static_cast<double> (last) / sampleRate;
	return analysis;
}

std::optional<double> onsetSeconds (const std::vector<double>& left, const std::vector<double>& right,
                                    double sampleRate, size_t firstFrame)
{
	const size_t frames = std::min (left.size (), right.size ());
	double peak = 0.0;
	for (size_t i = firstFrame; i < frames; ++i)
		peak = std::max ({peak, std::abs (left[i]), std::abs (right[i])});
	if (!(peak > 0.0))
		return std::nullopt;
	const double threshold = peak * std::pow (10.0, kOnsetDb / 20.0);
	size_t i = firstFrame;
	while (std::abs (left[i]) < threshold && std::abs (right[i]) < threshold)
		++i;
	return static_cast<double> (i) / sampleRate;
}

namespace {

/** In-place radix-2 FFT; the size is a power of two. */
void fourierTransform (std::vector<std::complex<double>>& data)
{
	const size_t n = data.size ();
	for (size_t i = 1, j = 0; i < n; ++i)
	{
		size_t bit = n >> 1;
		for (; j & bit; bit >>= 1)
			j ^= bit;
		j ^= bit;
		if (i < j)
			std::swap (data[i], data[j]);
	}
	for (size_t length = 2; length <= n; length <<= 1)
	{
		const double angle = -2.0 * M_PI / static_cast<double> (length);
		const std::complex<double> step (std::cos (angle), std::sin (angle));
		for (size_t start = 0; start < n; start += length)
		{
			std::complex<double> twiddle (1.0, 0.0);
			for (size_t k = 0; k < length / 2; ++k)
			{
				const std::complex<double> even = data[start + k];
				const std::complex<double> odd = data[start + k + length / 2] * twiddle;
				data[start + k] = even + odd;
				data[start + k + length / 2] = even - odd;
				twiddle *= step;
			}
		}
	}
}

} // namespace

std::optional<double> brightnessHz (const std::vector<double>& left, const std::vector<double>& right,
                                    double sampleRate, size_t firstFrame)
{
	const size_t frames = std::min (left.size (), right.size ());
	if (firstFrame >= frames)
		return std::nullopt;
	size_t size = 1;
	while (size < frames - firstFrame)
		size <<= 1;
	// Both channels in one transform: left real, right imaginary, taken
	// apart again from the spectrum's symmetry.
	std::vector<std::complex<double>> spectrum (size);
	for (size_t i = firstFrame; i < frames; ++i)
		spectrum[i - firstFrame] = {left[i], right[i]};
	fourierTransform (spectrum);
	double weighted = 0.0, total = 0.0;
	for (size_t k = 0; k <= size / 2; ++k)
	{
		const std::complex<double> mirrored = std::conj (spectrum[(size - k) % size]);
		const double power = std::norm ((spectrum[k] + mirrored) / 2.0) + std::norm ((spectrum[k] - mirrored) / 2.0);
		weighted += power * static_cast<double> (k) * sampleRate / static_cast<double> (size);
		total += power;
	}
	if (!(total > 0.0))
		return std::nullopt;
	return weighted / total;
}

} // namespace render
} // namespace kaliro
