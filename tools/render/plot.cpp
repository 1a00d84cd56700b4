// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot.h"

#include "fileio.h"

#include "common/error.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace kaliro {
namespace render {

using tools::Error;

namespace {

// Draws two PNG pictures with cairo, straight into an open file descriptor. The first is an
// impulse response: its level per channel, its energy decay curve with the fitted line, and the
// decay time per octave band as bars and a table, stacked in three panels. The second is a
// spectrogram written pixel by pixel, with a logarithmic frequency axis and a colour legend. Panel
// maps data values to pixels for every axis, and Canvas owns the surface and context until
// writePng encodes them. Each public entry point releases cairo's and fontconfig's static caches
// only after its drawing function has returned and the Canvas is destroyed.
constexpr int kWidth = 1200;
constexpr int kHeight = 1000;
constexpr double kLeft = 80.0, kRight = 30.0;
// With 1200 wide, 80 left and 30 right, the plot area is 1090 pixels, which is exactly the
// spectrogram's column count, so each spectrogram column fills one pixel.
static_assert (kWidth - kLeft - kRight == kSpectrogramColumns, "a spectrogram column a pixel");
constexpr double kFloorShownDb = -90.0;
// The level panel shows this many dB below its top, for example from -96 to 0 dBFS, or from -90 to
// +6 when the peak is above full scale.
constexpr double kLevelRangeDb = 96.0; // the level panel's height in dB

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
constexpr Colour kPredelay {0.10, 0.55, 0.25, 1.0};
constexpr Colour kOnset {0.55, 0.20, 0.65, 1.0};
constexpr Colour kBar {0.12, 0.39, 0.70, 0.85};

// A rectangle in pixels paired with the data ranges it shows; px and py turn data values into
// pixel positions.
struct Panel
{
	double x, y, width, height;
	double xMin, xMax, yMin, yMax;

	// Linear mapping: with x 80, width 1090 and an x range of 0 to 2 s, the value 1 s lands at 80
	// + 545 = 625.
	double px (double value) const { return x + (value - xMin) / (xMax - xMin) * width; }
	// The y axis is flipped so that yMax sits at the top edge: with a y range of -90 to 0 and a
	// height of 200, the value -45 lands at y + 100.
	double py (double value) const { return y + (yMax - value) / (yMax - yMin) * height; }
};

void setColour (cairo_t* cr, const Colour& colour)
{
	cairo_set_source_rgba (cr, colour.r, colour.g, colour.b, colour.a);
}

// alignX moves the anchor along the text's advance width: 0 draws left-aligned at x, 0.5 centred
// on x, and 1 right-aligned to end at x.
void text (cairo_t* cr, double x, double y, const std::string& line, double size, double alignX = 0.0,
           bool bold = false)
{
	// The face is selected on every call, so callers never depend on the font left by an earlier
	// call.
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
	// Example: span 3.7 with count 10 gives raw 0.37 and power 0.1; 0.1 and 0.2 are too small, so
	// the result is 0.5. A raw value of 0.95 passes every factor and returns 10 × 0.1 = 1.0.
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
	// snprintf cuts any result longer than 63 characters, so the returned string is always
	// terminated.
	std::snprintf (buffer, sizeof (buffer), pattern, value);
	return buffer;
}

void drawFrame (cairo_t* cr, const Panel& panel, double yStep, const char* yPattern, const std::string& yLabel,
                bool timeLabels)
{
	cairo_set_line_width (cr, 1.0);
	// The x grid always starts at 0, not at xMin, so every panel that uses this function begins
	// its time axis at zero.
	const double xStep = niceStep (panel.xMax - panel.xMin, 10);
	setColour (cr, kGrid);
	// The 1e-9 tolerance keeps the last line at xMax even when repeated additions of xStep land
	// just above it.
	for (double t = 0.0; t <= panel.xMax + 1e-9; t += xStep)
	{
		// Rounding and then adding 0.5 puts a 1-pixel line on a pixel centre, so it is drawn sharp
		// rather than smeared over two pixels.
		cairo_move_to (cr, std::round (panel.px (t)) + 0.5, panel.y);
		cairo_line_to (cr, std::round (panel.px (t)) + 0.5, panel.y + panel.height);
	}
	// The horizontal lines start at the first multiple of yStep that is at or above yMin: for yMin
	// -96 with a step of 12 that is -96, and for yMin -90 with a step of 12 it is -84.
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
	// The axis title is drawn rotated a quarter turn about a point 18 px from the left edge; save
	// and restore keep the rotation from reaching later drawing.
	cairo_translate (cr, 18, panel.y + panel.height / 2);
	cairo_rotate (cr, -M_PI / 2);
	text (cr, 0, 0, yLabel, 13, 0.5);
	cairo_restore (cr);
	cairo_rectangle (cr, panel.x + 0.5, panel.y + 0.5, panel.width, panel.height);
	cairo_stroke (cr);
}

/** The level of each channel over time in dB: per pixel column the
    largest magnitude, filled down from there. */
void drawLevel (cairo_t* cr, const Panel& panel, const std::vector<double>& samples, double sampleRate,
                const Colour& colour)
{
	cairo_save (cr);
	cairo_rectangle (cr, panel.x, panel.y, panel.width, panel.height);
	cairo_clip (cr);
	setColour (cr, colour);
	const auto columns = static_cast<int> (panel.width);
	// Example: a 2 s span at 48000 Hz over 1090 columns gives about 88.07 frames per column.
	const double framesPerColumn = (panel.xMax - panel.xMin) * sampleRate / columns;
	// One closed path is filled, running from the bottom-left corner over a flat step for each
	// column and back down to the bottom-right corner.
	cairo_move_to (cr, panel.x, panel.y + panel.height);
	for (int column = 0; column < columns; ++column)
	{
		const auto first = static_cast<size_t> (column * framesPerColumn);
		// The +1 makes each column also read the first frame of the next one: column 0 reads
		// frames 0 to 88, and column 1 reads frames 88 to 176. The min keeps the range inside the
		// samples.
		const auto last = std::min (samples.size (), static_cast<size_t> ((column + 1) * framesPerColumn) + 1);
		double largest = 0.0;
		for (size_t i = first; i < last; ++i)
			largest = std::max (largest, std::abs (samples[i]));
		// A silent column gets a level 10 dB below the panel's bottom edge, so its step falls
		// outside the clip and leaves no fill.
		const double db = largest > 0.0 ? 20.0 * std::log10 (largest) : panel.yMin - 10.0;
		const double y = panel.py (std::max (db, panel.yMin - 10.0));
		cairo_line_to (cr, panel.x + column, y);
		cairo_line_to (cr, panel.x + column + 1, y);
	}
	cairo_line_to (cr, panel.x + panel.width, panel.y + panel.height);
	cairo_close_path (cr);
	cairo_fill (cr);
	cairo_restore (cr);
}

/** A dashed vertical line at seconds, labelled at the given height. */
void drawMarker (cairo_t* cr, const Panel& panel, double seconds, const std::string& label, double labelY,
                 const Colour& colour)
{
	// A marker outside the x range is not drawn, and neither is its label.
	if (seconds < panel.xMin || seconds > panel.xMax)
		return;
	const double x = std::round (panel.px (seconds)) + 0.5;
	const double dash[] = {5.0, 3.0};
	cairo_save (cr);
	setColour (cr, colour);
	cairo_set_line_width (cr, 1.5);
	cairo_set_dash (cr, dash, 2, 0.0);
	cairo_move_to (cr, x, panel.y);
	cairo_line_to (cr, x, panel.y + panel.height);
	cairo_stroke (cr);
	// Restoring clears the dash, so the label and anything drawn later use solid strokes.
	cairo_restore (cr);
	setColour (cr, colour);
	text (cr, x + 4, labelY, label, 13, 0.0, true);
}

/** The decay time per octave band as bars, and as a table beside them. */
void drawOctaves (cairo_t* cr, double x, double y, double width, double height, const std::vector<OctaveDecay>& octaves)
{
	const double tableWidth = 300.0;
	const double chartWidth = width - tableWidth - 40.0;
	double longest = 0.0;
	bool anyT20 = false;
	for (const auto& band : octaves)
	{
		// Unmeasured bands count as 0 when the longest time is found, and only measured bands can
		// set anyT20.
		longest = std::max (longest, band.seconds.value_or (0.0));
		anyT20 |= band.seconds && std::string (band.measure) == "T20";
	}
	// The 18% headroom above the longest bar leaves room for the value printed over it. If no band
	// is measured, the axis runs from 0 to 1.
	const double top = longest > 0.0 ? longest * 1.18 : 1.0;
	// The x range is 0 to the band count, so band i fills the slot from i to i + 1 and is centred
	// at i + 0.5.
	const Panel chart {x, y, chartWidth, height, 0.0, static_cast<double> (octaves.size ()), 0.0, top};
	const double step = niceStep (top, 5);
	// The frame without time labels: the bands are written under the bars.
	cairo_set_line_width (cr, 1.0);
	setColour (cr, kGrid);
	// The grid starts at step rather than 0, because the frame's bottom edge already marks zero.
	for (double v = step; v <= top + 1e-9; v += step)
	{
		cairo_move_to (cr, chart.x, std::round (chart.py (v)) + 0.5);
		cairo_line_to (cr, chart.x + chart.width, std::round (chart.py (v)) + 0.5);
	}
	cairo_stroke (cr);
	setColour (cr, kText);
	for (double v = 0.0; v <= top + 1e-9; v += step)
		text (cr, chart.x - 6, chart.py (v) + 4, format (step < 0.1 ? "%.2f" : "%.1f", v), 12, 1.0);
	cairo_save (cr);
	cairo_translate (cr, 18, chart.y + chart.height / 2);
	cairo_rotate (cr, -M_PI / 2);
	text (cr, 0, 0, "decay time (s)", 13, 0.5);
	cairo_restore (cr);
	cairo_rectangle (cr, chart.x + 0.5, chart.y + 0.5, chart.width, chart.height);
	cairo_stroke (cr);

	auto bandName = [] (double hz) { return hz < 1000.0 ? format ("%.0f Hz", hz) : format ("%.0f kHz", hz / 1000.0); };
	for (size_t i = 0; i < octaves.size (); ++i)
	{
		const auto& band = octaves[i];
		const double centre = chart.px (static_cast<double> (i) + 0.5);
		// Each bar fills 60% of its band's slot, which leaves a gap between neighbours.
		const double barWidth = chart.width / static_cast<double> (octaves.size ()) * 0.6;
		setColour (cr, kText);
		text (cr, centre, chart.y + chart.height + 16, bandName (band.hz), 12, 0.5);
		if (!band.seconds)
		{
			// An unmeasured band gets a dash just above the baseline instead of a bar.
			text (cr, centre, chart.py (0.0) - 6, "-", 13, 0.5);
			continue;
		}
		setColour (cr, kBar);
		cairo_rectangle (cr, centre - barWidth / 2, chart.py (*band.seconds), barWidth,
		                 chart.py (0.0) - chart.py (*band.seconds));
		cairo_fill (cr);
		setColour (cr, kText);
		text (cr, centre, chart.py (*band.seconds) - 5,
		      format ("%.2f s", *band.seconds) + (std::string (band.measure) == "T20" ? "*" : ""), 12, 0.5);
	}
	setColour (cr, kText);
	text (cr, chart.x + 10, chart.y + 18, "decay time per octave band (ISO 3382 T30, band-filtered)", 13, 0.0, true);
	if (anyT20)
		text (cr, chart.x + 10, chart.y + 34, "* T20: the band's decay leaves less than 35 dB to fit", 12);

	// The table: band, decay time, how it was fitted.
	const double tableX = x + width - tableWidth;
	// Rows are at most 20 px high and shrink so that the header and every band fit: 10 bands in
	// 266 px give 256 / 11 ≈ 23.3, so rows stay at 20.
	const double rowHeight = std::min (20.0, (height - 10.0) / static_cast<double> (octaves.size () + 1));
	double rowY = y + rowHeight;
	text (cr, tableX, rowY, "octave band", 13, 0.0, true);
	text (cr, tableX + 170, rowY, "decay", 13, 1.0, true);
	text (cr, tableX + 190, rowY, "fit", 13, 0.0, true);
	for (const auto& band : octaves)
	{
		rowY += rowHeight;
		text (cr, tableX, rowY, bandName (band.hz), 13);
		text (cr, tableX + 170, rowY, band.seconds ? format ("%.2f s", *band.seconds) : std::string ("-"), 13, 1.0);
		text (cr, tableX + 190, rowY, band.seconds ? band.measure : "not measured", 13);
	}
}

void drawDecayCurve (cairo_t* cr, const Panel& panel, const DecayAnalysis& decay, double sampleRate)
{
	cairo_save (cr);
	cairo_rectangle (cr, panel.x, panel.y, panel.width, panel.height);
	cairo_clip (cr);
	setColour (cr, kCurve);
	cairo_set_line_width (cr, 2.0);
	// The curve is sampled once per pixel column. Its x position comes from the frame index and
	// the sample rate, so the curve lines up with the time axis as long as it starts at time zero.
	const double framesPerColumn = static_cast<double> (decay.curveDb.size ()) / panel.width;
	for (int column = 0; column < static_cast<int> (panel.width); ++column)
	{
		// The min keeps the last column on the final frame when rounding would step past the end.
		const auto frame = std::min (decay.curveDb.size () - 1, static_cast<size_t> (column * framesPerColumn));
		// Levels below the shown floor are raised to 10 dB under it, so the line runs just outside
		// the clipped panel instead of reaching minus infinity.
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
		// The dashed line runs from the intercept at time zero to -60 dB. The thicker solid
		// segment over the fit span is drawn on top of it.
		cairo_move_to (cr, panel.px (0.0), panel.py (decay.interceptDb));
		cairo_line_to (cr, panel.px (end60), panel.py (-60.0));
		cairo_stroke (cr);
		// A null dash array with a count of 0 turns dashing off again for the solid segment.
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

/** The settings in rows that fit the width, from y down; returns the y below them. */
double drawSettings (cairo_t* cr, double y, const std::vector<std::string>& settings)
{
	std::string row;
	// flush writes the current row at y and moves y down 18 px. It captures y by reference, so the
	// function returns the height below the last row.
	auto flush = [&] {
		text (cr, kLeft, y, row, 13);
		y += 18;
		row.clear ();
	};
	for (const auto& setting : settings)
	{
		// A candidate that joins the settings with four spaces is measured at size 13 against the
		// 1090-px plot width.
		const std::string candidate = row.empty () ? setting : row + "    " + setting;
		cairo_text_extents_t extents;
		cairo_set_font_size (cr, 13);
		cairo_text_extents (cr, candidate.c_str (), &extents);
		// A row is only broken when it already holds a setting, so a single setting wider than the
		// width still gets a row of its own.
		if (!row.empty () && extents.x_advance > kWidth - kLeft - kRight)
			flush ();
		row = row.empty () ? setting : row + "    " + setting;
	}
	if (!row.empty ())
		flush ();
	return y;
}

/** A white picture with its title drawn. */
struct Canvas
{
	Canvas (int width, int height, const std::string& title)
	: surface (cairo_image_surface_create (CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy),
	  context (cairo_create (surface.get ()), cairo_destroy)
	{
		cairo_t* cr = context.get ();
		cairo_set_source_rgb (cr, 1.0, 1.0, 1.0);
		cairo_paint (cr);
		setColour (cr, kText);
		text (cr, kLeft, 30, title, 18, 0.0, true);
	}

	// The surface is declared before the context, so it is built first and destroyed last. The
	// context that draws on it is always released before the surface.
	std::unique_ptr<cairo_surface_t, decltype (&cairo_surface_destroy)> surface;
	std::unique_ptr<cairo_t, decltype (&cairo_destroy)> context;
};

// cairo's error state is sticky, so checking the context once before encoding reports a failure
// from any drawing step.
void writePng (cairo_surface_t* surface, cairo_t* cr, int fd, const std::string& name)
{
	cairo_surface_flush (surface);
	struct Sink
	{
		int fd;
		int error = 0;
	} sink {fd};
	// The stream callback records the errno of a failed write, or EIO when errno is zero, because
	// cairo only passes back a status.
	auto write = [] (void* closure, const unsigned char* data, unsigned int length) {
		auto* out = static_cast<Sink*> (closure);
		if (!writeAll (out->fd, reinterpret_cast<const char*> (data), length))
		{
			out->error = errno ? errno : EIO;
			return CAIRO_STATUS_WRITE_ERROR;
		}
		return CAIRO_STATUS_SUCCESS;
	};
	if (cairo_status (cr) != CAIRO_STATUS_SUCCESS)
		throw Error ("cannot draw " + name + ": " + cairo_status_to_string (cairo_status (cr)));
	if (cairo_surface_write_to_png_stream (surface, write, &sink) != CAIRO_STATUS_SUCCESS)
	{
		// errno is restored from the sink so that systemError can describe the failure of the
		// write itself.
		errno = sink.error;
		throw Error (sink.error ? systemError ("cannot write " + name) : "cannot write " + name);
	}
}

void drawImpulsePlot (const ImpulseResponse& response, const DecayAnalysis& decay,
                      const std::vector<OctaveDecay>& octaves, const PlotLabels& labels, int fd, const std::string& name)
{
	Canvas canvas (kWidth, kHeight, labels.title);
	cairo_t* cr = canvas.context.get ();
	// Example: a single row of settings drawn from y 54 returns 72, so the panels start at 82.
	const double top = drawSettings (cr, 54, labels.settings) + 10;
	// An empty response still gets a duration of 1 / sampleRate, so no panel has an x range of
	// zero.
	const double duration = std::max (1.0, static_cast<double> (response.left.size ())) / response.sampleRate;
	const double gap = 40, bottom = 30;
	// Three panels share the height left over after two gaps, 10 px of extra space and the bottom
	// margin: with top 82 each is (1000 - 82 - 120) / 3 = 266 px.
	const double panelHeight = (kHeight - top - 2 * gap - 10 - bottom) / 3;

	// The level in dBFS, the direct sound included: every part of the
	// response on one scale, down to the end of its tail.
	double peak = 0.0;
	for (size_t i = 0; i < response.left.size (); ++i)
		peak = std::max ({peak, std::abs (response.left[i]), std::abs (response.right[i])});
	const double peakDb = peak > 0.0 ? 20.0 * std::log10 (peak) : 0.0;
	// The top of the level panel is the peak rounded up to a multiple of 6 dB, but never below 0:
	// a peak of -3.2 dB gives 0, and +4 dB gives 6.
	const double levelTop = std::max (0.0, std::ceil (peakDb / 6.0) * 6.0);
	const Panel level {kLeft, top, kWidth - kLeft - kRight, panelHeight, 0.0, duration, levelTop - kLevelRangeDb,
	                   levelTop};
	drawFrame (cr, level, 12.0, "%.0f", "level (dBFS)", false);
	// The left channel is filled first and the right one over it; the two colours are partly
	// transparent, so both can be seen where they overlap.
	drawLevel (cr, level, response.left, response.sampleRate, kLeftChannel);
	drawLevel (cr, level, response.right, response.sampleRate, kRightChannel);
	setColour (cr, kLeftChannel);
	text (cr, level.x + level.width - 90, level.y + 20, "left", 13, 1.0, true);
	setColour (cr, kRightChannel);
	text (cr, level.x + level.width - 10, level.y + 20, "right", 13, 1.0, true);
	if (labels.predelaySeconds)
		drawMarker (cr, level, *labels.predelaySeconds, format ("pre-delay %.1f ms", *labels.predelaySeconds * 1000.0),
		            level.y + 18, kPredelay);
	if (labels.onsetSeconds)
		drawMarker (cr, level, *labels.onsetSeconds, format ("onset %.1f ms", *labels.onsetSeconds * 1000.0),
		            level.y + 36, kOnset);

	const Panel curve {kLeft, top + panelHeight + gap, kWidth - kLeft - kRight, panelHeight, 0.0, duration,
	                   kFloorShownDb, 0.0};
	drawFrame (cr, curve, 10.0, "%.0f", "energy decay (dB)", true);
	drawDecayCurve (cr, curve, decay, response.sampleRate);
	setColour (cr, kText);
	if (!labels.measures.empty ())
		text (cr, curve.x + curve.width - 10, curve.y + 42, labels.measures, 15, 1.0);
	text (cr, curve.x + curve.width / 2, curve.y + curve.height + 32, "time (s)", 13, 0.5);

	drawOctaves (cr, kLeft, curve.y + curve.height + gap + 10, kWidth - kLeft - kRight, panelHeight, octaves);
	writePng (canvas.surface.get (), cr, fd, name);
}

/** A colour for a level from 0 (lowest shown) to 1 (the peak): black
    through purple, red and orange to pale yellow. */
std::uint32_t heat (double value)
{
	constexpr double stops[][3] = {
	    {0.00, 0.00, 0.02}, {0.34, 0.06, 0.43}, {0.73, 0.21, 0.33}, {0.98, 0.55, 0.04}, {0.99, 1.00, 0.64}};
	// The value is clamped and scaled over the four gaps between the five stops. For example, 0.6
	// becomes position 2.4, which blends stops 2 and 3 with t = 0.4.
	const double position = std::clamp (value, 0.0, 1.0) * 4.0;
	// The min maps a value of 1 to stop 3 with t = 1, so it gives the last stop exactly and never
	// indexes past the table.
	const auto index = std::min (3, static_cast<int> (position));
	const double t = position - index;
	std::uint32_t pixel = 0;
	for (int c = 0; c < 3; ++c)
	{
		const double channel = stops[index][c] + t * (stops[index + 1][c] - stops[index][c]);
		// Channels are packed red, green and blue from the high byte down, which is the pixel
		// layout of cairo's RGB24 format, where the top byte is unused.
		pixel = (pixel << 8) | static_cast<std::uint32_t> (std::lround (channel * 255.0));
	}
	return pixel;
}

void drawSpectrogram (const Spectrogram& spectrogram, const std::string& title, int fd, const std::string& name)
{
	constexpr double kShownRangeDb = 100.0;
	const double legendWidth = 90.0;
	const int width = kWidth + static_cast<int> (legendWidth);
	// 120 px below the rows leave room for the time labels, the axis title and the note.
	const int height = static_cast<int> (kSpectrogramRows) + 120;
	Canvas canvas (width, height, title);
	cairo_t* cr = canvas.context.get ();
	cairo_surface_t* surface = canvas.surface.get ();

	const double x = kLeft, y = 50;
	const int columns = spectrogram.columns (), rows = spectrogram.rows ();
	const double peakDb = spectrogram.peakDb ();
	// The surface is flushed before its memory is written directly and marked dirty afterwards, as
	// cairo requires around direct pixel access.
	cairo_surface_flush (surface);
	unsigned char* pixels = cairo_image_surface_get_data (surface);
	const int stride = cairo_image_surface_get_stride (surface);
	for (int row = 0; row < rows; ++row)
	{
		// Rows are flipped so that row 0, the lowest frequency, ends up on the bottom line at y +
		// rows - 1. stride is in bytes, which is why the pixel pointer is cast only after the row
		// offset is added.
		auto* line = reinterpret_cast<std::uint32_t*> (pixels + (static_cast<int> (y) + rows - 1 - row) * stride) +
		             static_cast<int> (x);
		for (int column = 0; column < columns; ++column)
			line[column] = heat (1.0 - (peakDb - spectrogram.levelDb (column, row)) / kShownRangeDb);
	}
	cairo_surface_mark_dirty (surface);

	// Frequencies on a logarithmic axis, time below.
	const double low = spectrogram.lowestHz (), high = spectrogram.highestHz ();
	// Frequency maps logarithmically from low at the bottom to high at the top: with low 20 and
	// high 20000, 200 Hz lies a third of the way up, at y + rows × 2/3.
	auto rowY = [&] (double hz) { return y + rows * (1.0 - std::log (hz / low) / std::log (high / low)); };
	setColour (cr, kText);
	cairo_set_line_width (cr, 1.0);
	// Ticks go at 1, 2 and 5 times each power of ten from 10 Hz upward, and any that fall outside
	// the lowest and highest frequencies are skipped.
	for (double decade = 10.0; decade < high * 10.0; decade *= 10.0)
		for (const double multiple : {1.0, 2.0, 5.0})
		{
			const double hz = decade * multiple;
			if (hz < low || hz > high)
				continue;
			cairo_move_to (cr, x - 5, std::round (rowY (hz)) + 0.5);
			cairo_line_to (cr, x, std::round (rowY (hz)) + 0.5);
			text (cr, x - 8, rowY (hz) + 4, hz < 1000.0 ? format ("%.0f", hz) : format ("%.0fk", hz / 1000.0), 12, 1.0);
		}
	cairo_stroke (cr);
	// This Panel is used only for its time mapping; its y range is never drawn.
	const Panel time {x, y, static_cast<double> (columns), static_cast<double> (rows), 0.0, spectrogram.seconds (), 0.0, 1.0};
	const double xStep = niceStep (time.xMax, 10);
	for (double t = 0.0; t <= time.xMax + 1e-9; t += xStep)
		text (cr, time.px (t), y + rows + 16, format (xStep < 0.1 ? "%.2f" : "%.1f", t), 12, 0.5);
	text (cr, x + columns / 2.0, y + rows + 36, "time (s)", 13, 0.5);
	cairo_save (cr);
	cairo_translate (cr, 18, y + rows / 2.0);
	cairo_rotate (cr, -M_PI / 2);
	text (cr, 0, 0, "frequency (Hz)", 13, 0.5);
	cairo_restore (cr);
	cairo_rectangle (cr, x - 0.5, y - 0.5, columns + 1, rows + 1);
	cairo_stroke (cr);

	// The colour scale, in dB below the loudest point.
	const double legendX = x + columns + kRight + 10, legendHeight = rows;
	for (int i = 0; i < static_cast<int> (legendHeight); ++i)
	{
		// The legend runs from the peak colour at the top down to the lowest colour at the bottom,
		// one pixel row at a time, matching the labels from 0 to -100 dB.
		const std::uint32_t pixel = heat (1.0 - i / legendHeight);
		cairo_set_source_rgb (cr, ((pixel >> 16) & 0xFF) / 255.0, ((pixel >> 8) & 0xFF) / 255.0, (pixel & 0xFF) / 255.0);
		cairo_rectangle (cr, legendX, y + i, 16, 1);
		cairo_fill (cr);
	}
	setColour (cr, kText);
	for (double db = 0.0; db <= kShownRangeDb; db += 20.0)
		text (cr, legendX + 20, y + legendHeight * db / kShownRangeDb + 4, db == 0.0 ? "0 dB" : format ("%.0f dB", -db), 11);
	text (cr, x, y + rows + 60,
	      format ("0 dB is the loudest point, %.0f dB", peakDb) +
	          " of a full-scale sine; both channels summed, spectra of " +
	          format ("%.0f ms", 1000.0 * spectrogram.windowSeconds ()) + " with a Hann window",
	      12);
	writePng (surface, cr, fd, name);
}

} // namespace

void writeImpulsePlot (const ImpulseResponse& response, const DecayAnalysis& decay,
                       const std::vector<OctaveDecay>& octaves, const PlotLabels& labels, int fd,
                       const std::string& name)
{
	// Drawing happens in a separate function so that its Canvas, and with it every cairo object,
	// is destroyed before the static data is reset.
	drawImpulsePlot (response, decay, octaves, labels, fd, name);
	// With every cairo object gone: cairo's and fontconfig's caches are
	// released rather than left to the end of the process.
	cairo_debug_reset_static_data ();
	FcFini ();
}

void writeSpectrogramPlot (const Spectrogram& spectrogram, const std::string& title, int fd, const std::string& name)
{
	drawSpectrogram (spectrogram, title, fd, name);
	cairo_debug_reset_static_data ();
	FcFini ();
}

} // namespace render
} // namespace kaliro
