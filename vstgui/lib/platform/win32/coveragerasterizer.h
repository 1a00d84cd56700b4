// SPDX-License-Identifier: GPL-3.0-or-later
// Antialiased scan conversion by exact area: how much of each pixel the
// inside of closed contours covers (non-zero winding; a contour running the
// other way cuts a hole). Pixel (x, y) covers [x, x + 1) x [y, y + 1), as
// in cairo. The Windows back end draws its shapes with it: GDI+ under Wine
// fills and strokes without antialiasing, and this way Windows and Wine
// show the same pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace VSTGUI {
namespace Win32 {

struct DevicePoint
{
	double x {0};
	double y {0};
};
using Contour = std::vector<DevicePoint>;

class CoverageRasterizer
{
public:
	/** Starts an empty mask over the pixels [left, right) x [top, bottom). */
	void begin (int left, int top, int right, int bottom);
	/** Adds a closed contour: its last point joins its first. */
	void addContour (const Contour& contour);

	/** visit (x, y, coverage) for every pixel of the mask that the contours
	    cover, coverage in (0, 1], row by row. */
	template <typename Visit>
	void forEachCovered (Visit&& visit) const
	{
		for (int row = 0; row < height; ++row)
		{
			const float* cells = &area[static_cast<size_t> (row) * stride];
			float winding = 0;
			for (int column = 0; column < width; ++column)
			{
				winding += cells[column];
				const float coverage = std::min (1.f, std::fabs (winding));
				if (coverage > kInvisible)
					visit (left + column, top + row, coverage);
			}
		}
	}

private:
	/** Less than half a step of an 8-bit channel. */
	static constexpr float kInvisible = 1.f / 512;

	void addEdge (DevicePoint from, DevicePoint to);
	void addRowSpan (int row, double xa, double xb, double dy);
	void deposit (float* cells, double x, double dy);

	int left {0};
	int top {0};
	int width {0};
	int height {0};
	size_t stride {0};
	// Per cell: the signed height of edge pieces in it, weighted by the
	// share of the cell to their right. Summed along a row: the winding
	// area at each pixel.
	std::vector<float> area;
};

} // namespace Win32
} // namespace VSTGUI
