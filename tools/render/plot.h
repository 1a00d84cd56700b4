// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures an engineer reads: an impulse response (its level over time in
// dB with the pre-delay and the onset marked, its energy decay curve with
// the fitted decay line, and the decay time in each octave band, drawn and
// tabulated), and the spectrogram of an output.
#pragma once

#include "decay.h"
#include "renderer.h"
#include "spectrogram.h"

#include <optional>
#include <string>
#include <vector>

namespace kaliro {
namespace render {

struct PlotLabels
{
	std::string title;                 // e.g. "kv KALIRO Plate, impulse response at 48000 Hz"
	std::vector<std::string> settings; // e.g. "Rvb Time 2.50 s", one per parameter
	std::string measures;              // e.g. "onset 36 ms, brightness 2.9 kHz"
	std::optional<double> predelaySeconds, onsetSeconds; // the markers
};

/** Draws the impulse response as a PNG image into the open file fd; name is for errors. */
void writeImpulsePlot (const ImpulseResponse& response, const DecayAnalysis& decay,
                       const std::vector<OctaveDecay>& octaves, const PlotLabels& labels, int fd,
                       const std::string& name);

/** The picture's columns and rows that a Spectrogram for it gathers. */
constexpr int kSpectrogramColumns = 1090;
constexpr int kSpectrogramRows = 540;

/** Draws the spectrogram as a PNG image into fd, with title above it. */
void writeSpectrogramPlot (const Spectrogram& spectrogram, const std::string& title, int fd, const std::string& name);

} // namespace render
} // namespace kaliro
