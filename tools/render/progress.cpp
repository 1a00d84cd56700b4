// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress.h"

#include "common/json.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kaliro {
namespace render {

namespace {

std::string format (const char* pattern, double value)
{
	char buffer[64];
	std::snprintf (buffer, sizeof (buffer), pattern, value);
	return buffer;
}

/** "0:07", "12:30", "1:02:03". */
std::string clock (double seconds)
{
	const auto total = static_cast<long> (std::max (0.0, std::round (seconds)));
	char buffer[32];
	if (total >= 3600)
		std::snprintf (buffer, sizeof (buffer), "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
	else
		std::snprintf (buffer, sizeof (buffer), "%ld:%02ld", total / 60, total % 60);
	return buffer;
}

/** Characters, not bytes, of UTF-8 text: what a terminal shows. */
std::size_t columns (const std::string& text)
{
	return static_cast<std::size_t> (
	    std::count_if (text.begin (), text.end (), [] (char c) { return (static_cast<unsigned char> (c) & 0xC0) != 0x80; }));
}

/** The last keep characters of text, "..." in front when cut. */
std::string lastColumns (const std::string& text, std::size_t keep)
{
	if (columns (text) <= keep)
		return text;
	if (keep <= 3)
		return std::string (keep, '.');
	std::size_t at = text.size ();
	for (std::size_t kept = 0; kept < keep - 3 && at > 0;)
		if ((static_cast<unsigned char> (text[--at]) & 0xC0) != 0x80)
			++kept;
	return "..." + text.substr (at);
}

} // namespace

int terminalWidth (int fd)
{
	winsize size {};
	if (ioctl (fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
		return size.ws_col;
	if (const char* columnsText = std::getenv ("COLUMNS"))
		if (const int width = std::atoi (columnsText); width > 0)
			return width;
	return 80;
}

ProgressBar::ProgressBar (std::FILE* stream, bool show, std::string name, double sampleRate)
: out (stream), enabled (show), label (std::move (name)), rate (sampleRate)
{
}

ProgressBar::~ProgressBar () { finish (); }

std::string ProgressBar::line (std::int64_t done, std::int64_t total, double elapsed, int width) const
{
	const double fraction = std::clamp (static_cast<double> (done) / static_cast<double> (total), 0.0, 1.0);
	const std::string percent = std::to_string (static_cast<int> (fraction * 100.0)) + "%";
	std::string left = "?", speed = "?";
	if (elapsed > 0.0 && done > 0)
	{
		left = clock (elapsed * (1.0 - fraction) / fraction);
		speed = format ("%.0f", static_cast<double> (done) / rate / elapsed);
	}
	// The longest statistics that fit, then the label and the bar in what remains.
	const std::string candidates[] = {
	    percent + "  " + clock (elapsed) + " elapsed, " + left + " left, " + speed + "x real time",
	    percent + "  " + clock (elapsed) + " elapsed, " + left + " left, " + speed + "x",
	    percent + "  " + left + " left, " + speed + "x",
	    percent + "  " + left + " left",
	    percent,
	};
	const auto available = static_cast<std::size_t> (std::max (width - 1, 4)); // the last column would wrap
	std::string stats = candidates[4];
	for (const auto& candidate : candidates)
		if (candidate.size () <= available)
		{
			stats = candidate;
			break;
		}
	if (stats.size () > available)
		return stats.substr (0, available);
	std::size_t room = available - stats.size ();
	std::string result;
	if (room >= 8)
	{
		const std::string name = lastColumns (label, std::min (columns (label), room / 2 > 4 ? room / 2 - 2 : 0));
		if (!name.empty ())
		{
			result = name + "  ";
			room -= columns (name) + 2;
		}
	}
	if (room >= 10)
	{
		const std::size_t barWidth = std::min<std::size_t> (room - 4, 40);
		const auto filled = static_cast<std::size_t> (fraction * static_cast<double> (barWidth));
		result += "[" + std::string (filled, '#') + std::string (barWidth - filled, '-') + "]  ";
	}
	return result + stats;
}

void ProgressBar::update (std::int64_t done, std::int64_t total)
{
	if (!enabled || total <= 0)
		return;
	const auto now = Clock::now ();
	if (now - start < std::chrono::seconds (1) || (drawn && now - lastDraw < std::chrono::milliseconds (100)))
		return;
	const double elapsed = std::chrono::duration<double> (now - start).count ();
	const std::string text = line (done, total, elapsed, terminalWidth (fileno (out)));
	std::fprintf (out, "\r%s\033[K", text.c_str ());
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

std::string formatLoudness (const Loudness& loudness)
{
	std::string text = loudness.integratedLufs ? format ("%.1f LUFS", *loudness.integratedLufs) : "loudness below -70 LUFS";
	if (loudness.rangeLu)
		text += format (", range %.1f LU", *loudness.rangeLu);
	if (const auto peak = loudness.truePeakDbtp ())
		text += format (", true peak %.1f dBTP", *peak);
	return text;
}

std::string formatOctaves (const std::vector<OctaveDecay>& octaves)
{
	std::string text;
	for (const auto& band : octaves)
		text += (text.empty () ? "" : ", ") +
		        (band.hz < 1000.0 ? format ("%.0f Hz ", band.hz) : format ("%.0f kHz ", band.hz / 1000.0)) +
		        (band.seconds ? format ("%.2f s", *band.seconds) : std::string ("-"));
	return text;
}

std::string formatOnsetAndBrightness (const std::optional<double>& onsetSeconds,
                                      const std::optional<double>& brightnessHz)
{
	std::string text;
	if (onsetSeconds)
		text = format ("onset %.0f ms", *onsetSeconds * 1000.0);
	if (brightnessHz)
		text += (text.empty () ? "" : ", ") + (*brightnessHz < 1000.0 ? format ("brightness %.0f Hz", *brightnessHz)
		                                                                  : format ("brightness %.1f kHz", *brightnessHz / 1000.0));
	return text;
}

std::string renderSummary (const RenderReport& report)
{
	const double rate = report.sampleRate;
	const double duration = static_cast<double> (report.inputFrames + report.tailFrames) / rate;
	std::string line = report.output + ": " + formatSeconds (duration) + " (" +
	                   formatSeconds (static_cast<double> (report.inputFrames) / rate) + " + " +
	                   formatSeconds (static_cast<double> (report.tailFrames) / rate) + " tail), " + report.format +
	                   (report.encoding.empty () ? "" : " " + report.encoding) + ", " +
	                   std::to_string (static_cast<long> (rate)) + " Hz, peak " + formatPeak (report.peak);
	if (report.gainDb != 0.0)
		line += format (" after %+.2f dB gain", report.gainDb);
	if (report.loudness)
		line += ", " + formatLoudness (*report.loudness);
	line += ", rendered in " + formatSeconds (report.secondsTaken);
	if (report.secondsTaken > 0.0)
		line += format (" (%.1fx real time)", duration / report.secondsTaken);
	return line;
}

void writeReport (tools::JsonWriter& json, const RenderReport& report)
{
	const double rate = report.sampleRate;
	const double duration = static_cast<double> (report.inputFrames + report.tailFrames) / rate;
	json.beginObject ();
	if (!report.input.empty ())
		json.fileName ("input", report.input);
	json.fileName ("output", report.output);
	json.key ("format").value (report.format);
	if (!report.encoding.empty ())
		json.key ("encoding").value (report.encoding);
	json.key ("sampleRate").value (rate);
	json.key ("frames").value (report.inputFrames + report.tailFrames);
	json.key ("inputFrames").value (report.inputFrames);
	json.key ("tailFrames").value (report.tailFrames);
	json.key ("seconds").value (duration);
	json.key ("peakDbfs").value (report.peak > 0.0 ? std::optional<double> (20.0 * std::log10 (report.peak))
	                                               : std::nullopt);
	json.key ("gainDb").value (report.gainDb);
	if (report.loudness)
	{
		json.key ("loudnessLufs").value (report.loudness->integratedLufs);
		json.key ("loudnessRangeLu").value (report.loudness->rangeLu);
		json.key ("truePeakDbtp").value (report.loudness->truePeakDbtp ());
	}
	json.key ("renderSeconds").value (report.secondsTaken);
	json.key ("realTimeFactor")
	    .value (report.secondsTaken > 0.0 ? std::optional<double> (duration / report.secondsTaken) : std::nullopt);
	if (report.input.empty ()) // an impulse response
	{
		json.key ("decaySeconds").value (report.decaySeconds);
		json.key ("onsetSeconds").value (report.onsetSeconds);
		json.key ("brightnessHz").value (report.brightnessHz);
		json.key ("decayByOctave").beginArray ();
		for (const auto& band : report.octaves)
		{
			json.beginObject ().key ("hz").value (band.hz).key ("seconds").value (band.seconds);
			if (band.seconds)
				json.key ("measure").value (band.measure);
			json.endObject ();
		}
		json.endArray ();
	}
	json.endObject ();
}

} // namespace render
} // namespace kaliro
