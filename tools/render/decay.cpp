// SPDX-License-Identifier: GPL-3.0-or-later
#include "decay.h"

#include "spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace kaliro {
namespace render {

namespace {

/** The decay of the energy frames carry (from firstFrame on), its line
    fitted between kFitStartDb and endDb. */
DecayAnalysis analyseEnergy (const std::vector<double>& energy, double sampleRate, size_t firstFrame, double endDb)
{
	DecayAnalysis analysis;
	const size_t frames = energy.size ();
	analysis.firstFrame = std::min (firstFrame, frames);
	analysis.curveDb.assign (frames, kFloorDb);
	std::fill_n (analysis.curveDb.begin (), analysis.firstFrame, 0.0);

	// Backward integration (Schroeder's); long double keeps the small late
	// sums exact enough next to the large early ones.
	std::vector<long double> remaining (frames + 1, 0.0L);
	for (size_t i = frames; i-- > analysis.firstFrame;)
		remaining[i] = remaining[i + 1] + static_cast<long double> (energy[i]);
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
	const auto end = std::find_if (start, curve.end (), [&] (double db) { return db <= endDb; });
	if (end == curve.end () || end - start < 2)
		return analysis;

	// Least squares over the frames from -5 dB down to endDb.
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
	// decay; the fitted line must have fallen well past endDb by then.
	const double endSeconds = static_cast<double> (frames) / sampleRate;
	if (!(slope < 0.0) || intercept + slope * endSeconds > endDb - kTruncationMarginDb)
		return analysis;
	analysis.measured = true;
	analysis.slopeDbPerSecond = slope;
	analysis.interceptDb = intercept;
	analysis.decaySeconds = -60.0 / slope;
	analysis.fitStartSeconds = static_cast<double> (first) / sampleRate;
	analysis.fitEndSeconds = static_cast<double> (last) / sampleRate;
	return analysis;
}

/** One section of a Butterworth filter (a biquad, direct form I). */
struct Section
{
	double b0, b1, b2, a1, a2;
	double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

	double operator() (double x)
	{
		const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
		x2 = x1, x1 = x, y2 = y1, y1 = y;
		return y;
	}
};

/** A second-order low-pass (highPass false) or high-pass section at hz
    with quality q, by the bilinear transform. */
Section section (double hz, double q, double sampleRate, bool highPass)
{
	const double w = 2.0 * M_PI * hz / sampleRate;
	const double alpha = std::sin (w) / (2.0 * q);
	const double c = std::cos (w);
	const double a0 = 1.0 + alpha;
	const double side = highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
	return {side / a0, (highPass ? -2.0 : 2.0) * side / a0, side / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

/** The octave band around centreHz: fourth-order Butterworth high-pass and
    low-pass at the band edges, centre / and * the square root of two (24 dB
    per octave outside the band). */
std::vector<Section> octaveBand (double centreHz, double sampleRate)
{
	// The two sections of a fourth-order Butterworth filter.
	constexpr double kQ[] = {0.54119610014619701, 1.3065629648763766};
	std::vector<Section> band;
	for (const double q : kQ)
	{
		band.push_back (section (centreHz / std::sqrt (2.0), q, sampleRate, true));
		band.push_back (section (centreHz * std::sqrt (2.0), q, sampleRate, false));
	}
	return band;
}

} // namespace

DecayAnalysis analyseDecay (const std::vector<double>& left, const std::vector<double>& right, double sampleRate,
                            size_t firstFrame)
{
	const size_t frames = std::min (left.size (), right.size ());
	std::vector<double> energy (frames);
	for (size_t i = 0; i < frames; ++i)
		energy[i] = left[i] * left[i] + right[i] * right[i];
	return analyseEnergy (energy, sampleRate, firstFrame, kFitEndDb);
}

std::vector<OctaveDecay> decayByOctave (const std::vector<double>& left, const std::vector<double>& right,
                                        double sampleRate, size_t firstFrame)
{
	std::vector<OctaveDecay> bands;
	const size_t frames = std::min (left.size (), right.size ());
	const size_t first = std::min (firstFrame, frames);
	for (const double hz : kOctaveBandsHz)
	{
		OctaveDecay band;
		band.hz = hz;
		// The band's upper edge must lie well inside the sample rate.
		if (hz * std::sqrt (2.0) >= 0.45 * sampleRate)
		{
			bands.push_back (band);
			continue;
		}
		// Filtered backwards in time: the filter's own ringing then falls
		// before the decay instead of lengthening it, which matters for
		// the short decays of narrow low bands.
		std::vector<double> energy (frames, 0.0);
		for (const auto* channel : {&left, &right})
		{
			std::vector<Section> filter = octaveBand (hz, sampleRate);
			for (size_t i = frames; i-- > first;)
			{
				double sample = (*channel)[i];
				for (Section& stage : filter)
					sample = stage (sample);
				energy[i] += sample * sample;
			}
		}
		for (const double endDb : {kT30EndDb, kT20EndDb})
		{
			const DecayAnalysis analysis = analyseEnergy (energy, sampleRate, first, endDb);
			if (analysis.measured)
			{
				band.seconds = analysis.decaySeconds;
				band.measure = endDb == kT30EndDb ? "T30" : "T20";
				band.curveDb = analysis.curveDb;
				break;
			}
		}
		bands.push_back (band);
	}
	return bands;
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
