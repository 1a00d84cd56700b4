// SPDX-License-Identifier: GPL-3.0-or-later
// What the user sees while and after a render runs.
#pragma once

#include "decay.h"
#include "loudness.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kaliro {
namespace tools {
class JsonWriter;
}

namespace render {

/** Progress on one terminal line: percentage, a bar, the time taken, the
    time left and the speed, cut to the terminal's width. It appears only
    when enabled (the stream is a terminal and the user did not ask for
    quiet) and once the render has run for a second; finish() clears it.
    A job of several passes over the same frames (measure, then write) is
    one line: update() counts the frames of all its passes. */
class ProgressBar
{
public:
	ProgressBar (std::FILE* stream, bool enabled, std::string label, double sampleRate);
	~ProgressBar ();

	void update (std::int64_t done, std::int64_t total);
	void finish ();

	/** The line for a terminal width columns wide (tests and update). */
	std::string line (std::int64_t done, std::int64_t total, double elapsedSeconds, int width) const;

private:
	using Clock = std::chrono::steady_clock;
	std::FILE* out;
	bool enabled;
	bool drawn = false;
	std::string label;
	double rate;
	Clock::time_point start = Clock::now ();
	Clock::time_point lastDraw;
};

/** Columns of the terminal on fd: its size, else $COLUMNS, else 80. */
int terminalWidth (int fd);

/** "2.50 s", "1 min 2.5 s". */
std::string formatSeconds (double seconds);
/** "-3.2 dBFS", or "silence" for 0. */
std::string formatPeak (double peak);
/** "-14.0 LUFS, range 6.2 LU, true peak -1.0 dBTP", of what is known. */
std::string formatLoudness (const Loudness& loudness);
/** "125 Hz 5.80 s, 250 Hz 5.61 s, ..., 8 kHz -" */
std::string formatOctaves (const std::vector<OctaveDecay>& octaves);
/** "onset 36 ms, brightness 2.9 kHz", of what is known. */
std::string formatOnsetAndBrightness (const std::optional<double>& onsetSeconds,
                                      const std::optional<double>& brightnessHz);

/** One finished render, as the summary line and --json show it. */
struct RenderReport
{
	std::string input, output, format;
	double sampleRate = 0.0;
	std::int64_t inputFrames = 0, tailFrames = 0;
	double peak = 0.0;   // of what was written
	double gainDb = 0.0; // --gain, or what --normalize chose
	double secondsTaken = 0.0;
	std::string encoding; // what --quality or --compression chose, e.g. "VBR -V 2"
	std::optional<Loudness> loudness; // of what was written, before encoding
	std::optional<double> decaySeconds; // impulse responses
	std::optional<double> onsetSeconds, brightnessHz;
	std::vector<OctaveDecay> octaves;
};

/** One line: what was written, how long, the peak, the time taken and the
    real-time factor. */
std::string renderSummary (const RenderReport& report);
void writeReport (tools::JsonWriter& json, const RenderReport& report);

} // namespace render
} // namespace kaliro
