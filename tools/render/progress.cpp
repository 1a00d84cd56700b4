// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress.h"

#include <algorithm>
#include <cmath>

namespace kaliro {
namespace render {

namespace {

std::string format (const char* pattern, double value)
{
	char buffer[64];
	std::snprintf (buffer, sizeof (buffer), pattern, value);
	return buffer;
}

} // namespace

ProgressBar::ProgressBar (std::FILE* stream, bool show, std::string name)
: out (stream), enabled (show), label (std::move (name))
{
}

ProgressBar::~ProgressBar () { finish (); }

void ProgressBar::update (std::int64_t done, std::int64_t total)
{
	if (!enabled || total <= 0)
		return;
	const auto now = Clock::now ();
	if (now - start < std::chrono::seconds (1) || (drawn && now - lastDraw < std::chrono::milliseconds (100)))
		return;
	constexpr int width = 40;
	const double fraction = std::clamp (static_cast<double> (done) / static_cast<double> (total), 0.0, 1.0);
	const auto filled = static_cast<int> (fraction * width);
	std::fprintf (out, "\r%s [%s%s] %3d%%", label.c_str (), std::string (static_cast<size_t> (filled), '#').c_str (),
	              std::string (static_cast<size_t> (width - filled), '-').c_str (),
	              static_cast<int> (fraction * 100.0));
	std::fflush (out);
	drawn = true;
	lastDraw = now;
}

void ProgressBar::finish ()
{
	if (!drawn)
		return;
	std::fprintf (out, "\r\033[K");
	std::fflush (out);
	drawn = false;
}

std::string formatSeconds (double seconds)
{
	if (seconds < 60.0)
		return format ("%.2f s", seconds);
	const double minutes = std::floor (seconds / 60.0);
	return format ("%.0f min ", minutes) + format ("%.1f s", seconds - 60.0 * minutes);
}

std::string formatPeak (double peak)
{
	if (peak <= 0.0)
		return "silence";
	return format ("%.1f dBFS", 20.0 * std::log10 (peak));
}

std::string renderSummary (const std::string& name, const std::string& encoding, std::int64_t inputFrames,
                           std::int64_t tailFrames, double sampleRate, double peak, double secondsTaken)
{
	const double duration = static_cast<double> (inputFrames + tailFrames) / sampleRate;
	std::string line = name + ": " + formatSeconds (duration) + " (" +
	                   formatSeconds (static_cast<double> (inputFrames) / sampleRate) + " + " +
	                   formatSeconds (static_cast<double> (tailFrames) / sampleRate) + " tail), " + encoding + ", " +
	                   std::to_string (static_cast<long> (sampleRate)) + " Hz, peak " + formatPeak (peak) +
	                   ", rendered in " + formatSeconds (secondsTaken);
	if (secondsTaken > 0.0)
		line += format (" (%.1fx real time)", duration / secondsTaken);
	return line;
}

} // namespace render
} // namespace kaliro
