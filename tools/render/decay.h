// SPDX-License-Identifier: GPL-3.0-or-later
// Decay time of an impulse response from its energy decay curve (backward
// integration of the squared response), the way room acoustics measures a
// reverberation time (ISO 3382): a straight line fitted to the curve between
// -5 and -35 dB (T30; -25 dB for T20) and extrapolated to a fall of 60 dB,
// for the whole response and for each octave band. Beside it, when the
// reverberation starts and how bright it sounds.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace kaliro {
namespace render {

struct DecayAnalysis
{
	/** Energy still to come at each frame, in dB of the whole (0 up to the
	    first frame analysed). */
	std::vector<double> curveDb;
	std::size_t firstFrame = 0;
	bool measured = false;     // the response falls from -5 to below -45 dB
	double decaySeconds = 0.0; // the time to fall by 60 dB
	double fitStartSeconds = 0.0, fitEndSeconds = 0.0;
	double slopeDbPerSecond = 0.0, interceptDb = 0.0; // the fitted line
};

constexpr double kFitStartDb = -5.0;
constexpr double kFitEndDb = -35.0;
/** How far past -35 dB the fitted line must reach within the response. */
constexpr double kTruncationMarginDb = 10.0;
/** The curve's floor, for silence and the end of the response. */
constexpr double kFloorDb = -200.0;

/** Analyses the energy of both channels together from firstFrame on; the
    frames before it (the direct sound of an impulse response) are left out,
    so that the curve and the decay time are the reverberation's. Times are
    counted from frame 0 all the same. */
DecayAnalysis analyseDecay (const std::vector<double>& left, const std::vector<double>& right, double sampleRate,
                            std::size_t firstFrame = 0);

/** The octave bands whose decay is measured: ISO 3382's 125 Hz to 8 kHz,
    centres 1 kHz times powers of two. */
constexpr double kOctaveBandsHz[] = {125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0};
constexpr double kT30EndDb = -35.0, kT20EndDb = -25.0;

struct OctaveDecay
{
	double hz = 0.0;
	/** The decay time (T30, else T20 when the band's decay is too short or
	    too noisy for 30 dB of fit); none when neither can be measured or
	    the band lies beyond the sample rate. */
	std::optional<double> seconds;
	const char* measure = ""; // "T30" or "T20"
	std::vector<double> curveDb; // the band's energy decay curve, when measured
};

/** The decay time in each octave band: both channels filtered by the band
    (fourth-order Butterworth edges an octave apart), their energy
    integrated backwards, and T30 (else T20) fitted as for analyseDecay.
    The frames before firstFrame (the direct sound) are left out. */
std::vector<OctaveDecay> decayByOctave (const std::vector<double>& left, const std::vector<double>& right,
                                        double sampleRate, std::size_t firstFrame = 0);

/** The reverberation's onset counts from where it reaches this far below
    its peak amplitude (a tenth). */
constexpr double kOnsetDb = -20.0;

/** When the reverberation arrives: the time of the first frame from
    firstFrame on whose amplitude, in either channel, reaches kOnsetDb below
    the largest there; seconds from frame 0. None for silence. */
std::optional<double> onsetSeconds (const std::vector<double>& left, const std::vector<double>& right,
                                    double sampleRate, std::size_t firstFrame = 0);

/** How bright the reverberation sounds: the centre of gravity of the power
    spectrum of both channels from firstFrame on (its spectral centroid), in
    Hz. None for silence. */
std::optional<double> brightnessHz (const std::vector<double>& left, const std::vector<double>& right,
                                    double sampleRate, std::size_t firstFrame = 0);

} // namespace render
} // namespace kaliro
