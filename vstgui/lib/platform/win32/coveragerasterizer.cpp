// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/platform/win32/coveragerasterizer.h"

namespace VSTGUI {
namespace Win32 {

void CoverageRasterizer::begin (int maskLeft, int maskTop, int maskRight, int maskBottom)
{
	left = maskLeft;
	top = maskTop;
	width = std::max (0, maskRight - maskLeft);
	height = std::max (0, maskBottom - maskTop);
	stride = static_cast<size_t> (width) + 2;
	area.assign (stride * static_cast<size_t> (height), 0.f);
}

void CoverageRasterizer::addContour (const Contour& contour)
{
	if (contour.size () < 3 || width == 0 || height == 0)
		return;
	// A contour with a point nowhere has no inside.
	for (const DevicePoint& point : contour)
		if (!std::isfinite (point.x) || !std::isfinite (point.y))
			return;
	for (size_t i = 0; i < contour.size (); ++i)
	{
		const DevicePoint& from = contour[i];
		const DevicePoint& to = contour[(i + 1) % contour.size ()];
		addEdge ({from.x - left, from.y - top}, {to.x - left, to.y - top});
	}
}

void CoverageRasterizer::addEdge (DevicePoint from, DevicePoint to)
{
	if (from.y == to.y)
		return;
	// Downward edges add, upward ones subtract.
	double direction = 1;
	if (from.y > to.y)
	{
		std::swap (from, to);
		direction = -1;
	}
	const double y0 = std::max (from.y, 0.);
	const double y1 = std::min (to.y, static_cast<double> (height));
	if (y0 >= y1)
		return;
	const double slope = (to.x - from.x) / (to.y - from.y);
	auto xAt = [&] (double y) { return from.x + (y - from.y) * slope; };
	for (int row = static_cast<int> (std::floor (y0)); row < height && row < y1; ++row)
	{
		const double ya = std::max (y0, static_cast<double> (row));
		const double yb = std::min (y1, row + 1.);
		if (yb > ya)
			addRowSpan (row, xAt (ya), xAt (yb), (yb - ya) * direction);
	}
}

void CoverageRasterizer::addRowSpan (int row, double xa, double xb, double dy)
{
	float* cells = &area[static_cast<size_t> (row) * stride];
	const double low = std::min (xa, xb);
	const double high = std::max (xa, xb);
	if (high - low < 1e-9)
	{
		deposit (cells, low, dy);
		return;
	}
	// The piece in each column gets its share of dy, by its share of the run.
	const double perX = dy / (high - low);
	double x = low;
	if (x < 0)
	{
		// Left of the mask: everything in it lies to the piece's right.
		const double end = std::min (high, 0.);
		deposit (cells, -1, perX * (end - x));
		x = end;
	}
	const double last = std::min (high, static_cast<double> (width));
	while (x < last)
	{
		const double next = std::min (last, std::floor (x) + 1);
		deposit (cells, (x + next) / 2, perX * (next - x));
		x = next;
	}
	// Right of the mask a piece covers nothing of it.
}

void CoverageRasterizer::deposit (float* cells, double x, double dy)
{
	if (x < 0)
	{
		cells[0] += static_cast<float> (dy);
		return;
	}
	if (x >= width)
		return;
	// A piece of height dy at mean position x covers (1 - fraction) of its
	// cell to its right, and all of every cell beyond.
	const auto column = static_cast<size_t> (x);
	const double fraction = x - static_cast<double> (column);
	cells[column] += static_cast<float> (dy * (1 - fraction));
	cells[column + 1] += static_cast<float> (dy * fraction);
}

} // namespace Win32
} // namespace VSTGUI
