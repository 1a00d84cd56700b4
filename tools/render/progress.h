// SPDX-License-Identifier: GPL-3.0-or-later
// What the user sees while and after a render runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kaliro {
namespace render {

/** A progress bar on one terminal line. It appears only when enabled (the
    stream is a terminal and the user did not ask for quiet) and only once
    the render has run for a second; finish() clears it. */
class ProgressBar
{
public:
	ProgressBar (std::FILE* stream, bool enabled, std::string label);
	~ProgressBar ();

	void update (std::int64_t done, std::int64_t total);
	void finish ();

private:
	using Clock = std::chrono::steady_clock;
	std::FILE* out;
	bool enabled;
	bool drawn = false;
	std::string label;
	Clock::time_point start = Clock::now ();
	Clock::time_point lastDraw;
};

/** "2.50 s", "1 min 2.5 s". */
std::string formatSeconds (double seconds);
/** "-3.2 dBFS", or "silence" for 0. */
std::string formatPeak (double peak);

/** One line: what was written, how long, the peak, the time taken and the
    real-time factor. */
std::string renderSummary (const std::string& name, const std::string& encoding, std::int64_t inputFrames,
                           std::int64_t tailFrames, double sampleRate, double peak, double secondsTaken);

} // namespace render
} // namespace kaliro
