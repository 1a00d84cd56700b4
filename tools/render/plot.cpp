// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot.h"

#include "common/error.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace kaliro {
namespace render {

using tools::Error;

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 760;
constexpr double kLeft = 80.0, kRight = 30.0;
constexpr double kFloorShownDb = -90.0;

struct Colour
{
	double r, g, b, a;
};
constexpr Colour kText {0.1, 0.1, 0.1, 1.0};
constexpr Colour kGrid {0.85, 0.85, 0.85, 1.0};
constexpr Colour kLeftChannel {0.12, 0.39, 0.70, 0.8};
constexpr Colour kRightChannel {0.90, 0.45, 0.10, 0.6};
constexpr Colour kCurve {0.12, 0.39, 0.70, 1.0};
constexpr Colour kFit {0.80, 0.10, 0.10, 1.0};

struct Panel
{
	double x, y, width, height;
	double xMin, xMax, yMin, yMax;

	double px (double value) const { return x + (value - xMin) / (xMax - xMin) * width; }
	double py (double value) const { return y + (yMax - value) / (yMax - yMin) * height; }
};

void setColour (cairo_t* cr, const Colour& colour)
{
	cairo_set_source_rgba (cr, colour.r, colour.g, colour.b, colour.a);
}

void text (cairo_t* cr, double x, double y, const std::string& line, double size, double alignX = 0.0,
           bool bold = false)
{
	cairo_select_font_face (cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
	                        bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
	cairo_set_font_size (cr, size);
	cairo_text_extents_t extents;
	cairo_text_extents (cr, line.c_str (), &extents);
	cairo_move_to (cr, x - alignX * extents.x_advance, y);
	cairo_show_text (cr, line.c_str ());
}

/** A step of 1, 2 or 5 times a power of ten that cuts span into about count parts. */
double niceStep (double span, int count)
{
	const double raw = span / count;
	const double power = std::pow (10.0, std::floor (std::log10 (raw)));
	for (double factor : {1.0, 2.0, 5.0})
		if (raw <= factor * power)
			return factor * power;
	return 10.0 * power;
}

std::string format (const char* pattern, double value)
{
	char buffer[64];
	std::snprintf (buffer, sizeof (buffer), pattern, value);
	return buffer;
}

void drawFrame (cairo_t* cr, const Panel& panel, double yStep, const char* yPattern, const std::string& yLabel,
                bool timeLabels)
{
	cairo_set_line_width (cr, 1.0);
	const double xStep = niceStep (panel.xMax - panel.xMin, 10);
	setColour (cr, kGrid);
	for (double t = 0.0; t <= panel.xMax + 1e-9; t += xStep)
	{
		cairo_move_to (cr, std::round (panel.px (t)) + 0.5, panel.y);
		cairo_line_to (cr, std::round (panel.px (t)) + 0.5, panel.y + panel.height);
	}
	for (double v = std::ceil (panel.yMin / yStep) * yStep; v <= panel.yMax + 1e-9; v += yStep)
	{
		cairo_move_to (cr, panel.x, std::round (panel.py (v)) + 0.5);
		cairo_line_to (cr, panel.x + panel.width, std::round (panel.py (v)) + 0.5);
	}
	cairo_stroke (cr);

	setColour (cr, kText);
	for (double t = 0.0; t <= panel.xMax + 1e-9 && timeLabels; t += xStep)
		text (cr, panel.px (t), panel.y + panel.height + 16, format (xStep < 0.1 ? "%.2f" : "%.1f", t), 12, 0.5);
	for (double v = std::ceil (panel.yMin / yStep) * yStep; v <= panel.yMax + 1e-9; v += yStep)
		text (cr, panel.x - 6, panel.py (v) + 4, format (yPattern, std::abs (v) < 1e-12 ? 0.0 : v), 12, 1.0);
	cairo_save (cr);
	cairo_translate (cr, 18, panel.y + panel.height / 2);
	cairo_rotate (cr, -M_PI / 2);
	text (cr, 0, 0, yLabel, 13, 0.5);
	cairo_restore (cr);
	cairo_rectangle (cr, panel.x + 0.5, panel.y + 0.5, panel.width, panel.height);
	cairo_stroke (cr);
}

double peakOf (const ImpulseResponse& response, size_t first, size_t last)
{
	double peak = 0.0;
	for (size_t i = first; i < last; ++i)
		peak = std::max ({peak, std::abs (response.left[i]), std::abs (response.right[i])});
	return peak;
}

/** Smallest and largest sample per pixel column. */
void drawWaveform (cairo_t* cr, const Panel& panel, const std::vector<double>& samples, double sampleRate,
                   const Colour& colour)
{
	cairo_save (cr);
	cairo_rectangle (cr, panel.x, panel.y, panel.width, panel.height);
	cairo_clip (cr);
	setColour (cr, colour);
	cairo_set_line_width (cr, 1.0);
	const auto columns = static_cast<int> (panel.width);
	const double framesPerColumn = (panel.xMax - panel.xMin) * sampleRate / columns;
	for (int column = 0; column < columns; ++column)
	{
		const auto first = static_cast<size_t> (column * framesPerColumn);
		const auto last = std::min (samples.size (), static_cast<size_t> ((column + 1) * framesPerColumn) + 1);
		if (first >= last)
			continue;
		const auto [low, high] = std::minmax_element (samples.begin () + static_cast<long> (first),
		                                              samples.begin () + static_cast<long> (last));
		const double x = panel.x + column + 0.5;
		cairo_move_to (cr, x, panel.py (*high) - 0.5);
		cairo_line_to (cr, x, panel.py (*low) + 0.5);
	}
	cairo_stroke (cr);
	cairo_restore (cr);
}

void drawDecayCurve (cairo_t* cr, const Panel& panel, const DecayAnalysis& decay, double sampleRate)
{
	cairo_save (cr);
	cairo_rectangle (cr, panel.x, panel.y, panel.width, panel.height);
	cairo_clip (cr);
	setColour (cr, kCurve);
	cairo_set_line_width (cr, 2.0);
	const double framesPerColumn = static_cast<double> (decay.curveDb.size ()) / panel.width;
	for (int column = 0; column < static_cast<int> (panel.width); ++column)
	{
		const auto frame = std::min (decay.curveDb.size () - 1, static_cast<size_t> (column * framesPerColumn));
		const double y = panel.py (std::max (decay.curveDb[frame], kFloorShownDb - 10.0));
		if (column == 0)
			cairo_move_to (cr, panel.x, y);
		else
			cairo_line_to (cr, panel.px (static_cast<double> (frame) / sampleRate), y);
	}
	cairo_stroke (cr);

	if (decay.measured)
	{
		// The fitted line down to -60 dB, solid over the fitted span.
		const double end60 = (-60.0 - decay.interceptDb) / decay.slopeDbPerSecond;
		const double dash[] = {6.0, 4.0};
		setColour (cr, kFit);
		cairo_set_line_width (cr, 1.5);
		cairo_set_dash (cr, dash, 2, 0.0);
		cairo_move_to (cr, panel.px (0.0), panel.py (decay.interceptDb));
		cairo_line_to (cr, panel.px (end60), panel.py (-60.0));
		cairo_stroke (cr);
		cairo_set_dash (cr, nullptr, 0, 0.0);
		cairo_set_line_width (cr, 3.0);
		cairo_move_to (cr, panel.px (decay.fitStartSeconds),
		               panel.py (decay.interceptDb + decay.slopeDbPerSecond * decay.fitStartSeconds));
		cairo_line_to (cr, panel.px (decay.fitEndSeconds),
		               panel.py (decay.interceptDb + decay.slopeDbPerSecond * decay.fitEndSeconds));
		cairo_stroke (cr);
	}
	cairo_restore (cr);

	setColour (cr, decay.measured ? kFit : kText);
	const std::string note =
	    decay.measured ? format ("decay time T60 %.2f s", decay.decaySeconds) +
	                         " (fitted from -5 to -35 dB, without the direct sound)"
	                   : "decay time not measured: the response is too short or does not decay";
	text (cr, panel.x + panel.width - 10, panel.y + 22, note, 15, 1.0, true);
}

cairo_status_t writeToDescriptor (void* closure, const unsigned char* data, unsigned int length)
{
	const int fd = *static_cast<int*> (closure);
	while (length > 0)
	{
		const ssize_t written = ::write (fd, data, length);
		if (written <= 0)
			return CAIRO_STATUS_WRITE_ERROR;
		data += written;
		length -= static_cast<unsigned int> (written);
	}
	return CAIRO_STATUS_SUCCESS;
}

void drawImpulsePlot (const ImpulseResponse& response, const DecayAnalysis& decay, const PlotLabels& labels, int fd,
                      const std::string& name)
{
	std::unique_ptr<cairo_surface_t, decltype (&cairo_surface_destroy)> surface (
	    cairo_image_surface_create (CAIRO_FORMAT_RGB24, kWidth, kHeight), cairo_surface_destroy);
	std::unique_ptr<cairo_t, decltype (&cairo_destroy)> context (cairo_create (surface.get ()), cairo_destroy);
	cairo_t* cr = context.get ();
	cairo_set_source_rgb (cr, 1.0, 1.0, 1.0);
	cairo_paint (cr);

	setColour (cr, kText);
	text (cr, kLeft, 30, labels.title, 18, 0.0, true);
	// The settings in rows that fit the width.
	double y = 54;
	std::string row;
	auto flush = [&] {
		text (cr, kLeft, y, row, 13);
		y += 18;
		row.clear ();
	};
	for (const auto& setting : labels.settings)
	{
		const std::string candidate = row.empty () ? setting : row + "    " + setting;
		cairo_text_extents_t extents;
		cairo_set_font_size (cr, 13);
		cairo_text_extents (cr, candidate.c_str (), &extents);
		if (!row.empty () && extents.x_advance > kWidth - kLeft - kRight)
			flush ();
		row = row.empty () ? setting : row + "    " + setting;
	}
	if (!row.empty ())
		flush ();

	const double duration = std::max (1.0, static_cast<double> (response.left.size ())) / response.sampleRate;
	const double top = y + 10;
	const double gap = 40;
	const double plotHeight = (kHeight - top - gap - 40) / 2;
	// The scale is the reverberation's; a louder direct sound runs off it.
	const size_t direct = std::min (response.directFrames, response.left.size ());
	const double directPeak = peakOf (response, 0, direct);
	const double reverbPeak = peakOf (response, direct, response.left.size ());
	const double shownPeak = reverbPeak > 0.0 ? reverbPeak : directPeak;
	const double range = shownPeak > 0.0 ? shownPeak * 1.05 : 1.0;

	const Panel wave {kLeft, top, kWidth - kLeft - kRight, plotHeight, 0.0, duration, -range, range};
	drawFrame (cr, wave, niceStep (2 * range, 6), range < 0.1 ? "%.3f" : "%.2f", "amplitude", false);
	drawWaveform (cr, wave, response.left, response.sampleRate, kLeftChannel);
	drawWaveform (cr, wave, response.right, response.sampleRate, kRightChannel);
	setColour (cr, kLeftChannel);
	text (cr, wave.x + wave.width - 90, wave.y + 20, "left", 13, 1.0, true);
	setColour (cr, kRightChannel);
	text (cr, wave.x + wave.width - 10, wave.y + 20, "right", 13, 1.0, true);
	if (directPeak > range)
	{
		setColour (cr, kText);
		text (cr, wave.x + 10, wave.y + 20, format ("direct sound (peak %.2f) drawn off the scale", directPeak), 13);
	}

	const Panel curve {kLeft, top + plotHeight + gap, kWidth - kLeft - kRight, plotHeight,
	                   0.0, duration, kFloorShownDb, 0.0};
	drawFrame (cr, curve, 10.0, "%.0f", "energy decay (dB)", true);
	drawDecayCurve (cr, curve, decay, response.sampleRate);
	setColour (cr, kText);
	if (!labels.measures.empty ())
		text (cr, curve.x + curve.width - 10, curve.y + 42, labels.measures, 15, 1.0);
	text (cr, curve.x + curve.width / 2, kHeight - 8, "time (s)", 13, 0.5);

	cairo_surface_flush (surface.get ());
	int descriptor = fd;
	if (cairo_status (cr) != CAIRO_STATUS_SUCCESS ||
	    cairo_surface_write_to_png_stream (surface.get (), writeToDescriptor, &descriptor) != CAIRO_STATUS_SUCCESS)
		throw Error ("cannot write " + name);
}

} // namespace

void writeImpulsePlot (const ImpulseResponse& response, const DecayAnalysis& decay, const PlotLabels& labels, int fd,
                       const std::string& name)
{
	drawImpulsePlot (response, decay, labels, fd, name);
	// With every cairo object gone: cairo's and fontconfig's caches are
	// released rather than left to the end of the process.
	cairo_debug_reset_static_data ();
	FcFini ();
}

} // namespace render
} // namespace kaliro
