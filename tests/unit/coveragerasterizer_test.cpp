// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows back end's scan conversion: each pixel gets the exact share of
// it that the shapes cover, holes cut by contours running the other way,
// and nothing outside the mask.
#include "vstgui/lib/platform/win32/coveragerasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

using namespace VSTGUI::Win32;

namespace {

using Coverage = std::map<std::pair<int, int>, double>;

Coverage rasterize (const std::vector<Contour>& contours, int left = 0, int top = 0, int right = 40, int bottom = 40)
{
	CoverageRasterizer rasterizer;
	rasterizer.begin (left, top, right, bottom);
	for (const Contour& contour : contours)
		rasterizer.addContour (contour);
	Coverage result;
	rasterizer.forEachCovered ([&] (int x, int y, float coverage) { result[{x, y}] = coverage; });
	return result;
}

double total (const Coverage& coverage)
{
	double sum = 0;
	for (const auto& entry : coverage)
		sum += entry.second;
	return sum;
}

Contour circle (double cx, double cy, double r, bool backwards = false)
{
	Contour contour;
	for (int i = 0; i < 720; ++i)
	{
		const double angle = (backwards ? -1 : 1) * i * M_PI / 360;
		contour.push_back ({cx + r * std::cos (angle), cy + r * std::sin (angle)});
	}
	return contour;
}

TEST (CoverageRasterizer, ExactAreasOfEdgesOnAndBetweenPixels)
{
	// A square on whole pixels: full pixels inside, none outside.
	const Coverage whole = rasterize ({{{2, 3}, {6, 3}, {6, 5}, {2, 5}}});
	EXPECT_EQ (whole.size (), 8u);
	for (const auto& [pixel, coverage] : whole)
		EXPECT_DOUBLE_EQ (coverage, 1) << pixel.first << "," << pixel.second;

	// Moved by half a pixel: halves along the edges, quarters at the corners.
	const Coverage half = rasterize ({{{2.5, 3.5}, {6.5, 3.5}, {6.5, 5.5}, {2.5, 5.5}}});
	EXPECT_NEAR (half.at ({2, 3}), 0.25, 1e-6);
	EXPECT_NEAR (half.at ({3, 3}), 0.5, 1e-6);
	EXPECT_NEAR (half.at ({3, 4}), 1, 1e-6);
	EXPECT_NEAR (half.at ({6, 5}), 0.25, 1e-6);
	EXPECT_NEAR (total (half), 8, 1e-5);

	// Slanted edges: a right triangle of 10 by 10, area 50, either way round.
	EXPECT_NEAR (total (rasterize ({{{1, 1}, {11, 1}, {1, 11}}})), 50, 1e-4);
	EXPECT_NEAR (total (rasterize ({{{1, 11}, {11, 1}, {1, 1}}})), 50, 1e-4);
}

TEST (CoverageRasterizer, CirclesRingsAndOverlaps)
{
	const double r = 12.3;
	EXPECT_NEAR (total (rasterize ({circle (20, 20, r)})), M_PI * r * r, 0.01);
	// A contour the other way round cuts a hole; the same way adds nothing twice.
	const Coverage ring = rasterize ({circle (20, 20, r), circle (20, 20, 6, true)});
	EXPECT_NEAR (total (ring), M_PI * (r * r - 36), 0.01);
	EXPECT_EQ (ring.count ({20, 20}), 0u);
	const Coverage doubled = rasterize ({circle (20, 20, r), circle (20, 20, 6)});
	EXPECT_NEAR (total (doubled), M_PI * r * r, 0.01);
	EXPECT_DOUBLE_EQ (doubled.at ({20, 20}), 1);
}

TEST (CoverageRasterizer, OnlyTheMaskIsCovered)
{
	// A square from -5 to 5 in a mask from 0 to 10: the quarter inside.
	const Coverage clipped = rasterize ({{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}}, 0, 0, 10, 10);
	EXPECT_NEAR (total (clipped), 25, 1e-5);
	// Slanted across the left edge of the mask: what lies inside it, exactly.
	const Coverage slanted = rasterize ({{{-4, 0}, {4, 0}, {4, 8}}}, 0, 0, 10, 10);
	EXPECT_NEAR (total (slanted), 32 - 8, 1e-4); // the triangle's 32 less the 8 left of x = 0
	for (const auto& entry : rasterize ({circle (20, 20, 30)}, 5, 6, 15, 9))
	{
		EXPECT_GE (entry.first.first, 5);
		EXPECT_LT (entry.first.first, 15);
		EXPECT_GE (entry.first.second, 6);
		EXPECT_LT (entry.first.second, 9);
	}
	// Not a number, nothing at all.
	EXPECT_TRUE (rasterize ({{{NAN, 0}, {4, 0}, {4, 8}}, {{1, 1}, {2, 2}}}).empty ());
}

} // namespace
