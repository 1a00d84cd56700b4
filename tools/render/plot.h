// SPDX-License-Identifier: GPL-3.0-or-later
// A picture of an impulse response: its waveform above, its energy decay
// curve with the fitted decay line, the decay time and the other measures
// below.
#pragma once

#include "decay.h"
#include "renderer.h"

#include <string>
#include <vector>

namespace kaliro {
namespace render {

struct PlotLabels
{
	std::string title;                 // e.g. "kv KALIRO Plate, impulse response at 48000 Hz"
	std::vector<std::string> settings; // e.g. "Rvb Time 2.50 s", one per parameter
	std::string measures;              // e.g. "onset 36 ms, brightness 2.9 kHz"
};

/** Draws the plot as a PNG image into the open file fd; name is for errors. */
void writeImpulsePlot (const ImpulseResponse& response, const DecayAnalysis& decay, const PlotLabels& labels, int fd,
                       const std::string& name);

} // namespace render
} // namespace kaliro
