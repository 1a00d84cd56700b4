// SPDX-License-Identifier: GPL-3.0-or-later
// Automation files and their delivery to the processor.
//
// A file lists points: parameter title, time in seconds from the start of
// the input, value in the units the host shows. Either as text, one point a
// line, fields separated by commas ('#' starts a comment):
//
//     Mix, 0.0, 20
//     Rvb Time, 2.5, 4.5 s
//
// or as JSON, an array of objects:
//
//     [{"parameter": "Mix", "time": 0.0, "value": 20},
//      {"parameter": "Bypass", "time": 3, "value": "On"}]
//
// Each point is a step: the value holds until the parameter's next point.
#pragma once

#include "parameters.h"

#include "parameterchanges.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kaliro {
namespace render {

struct AutomationEntry
{
	std::string parameter;
	double seconds = 0.0;
	std::string value;
	int line = 0;
};

/** Parses the text of an automation file; source names it in errors. */
std::vector<AutomationEntry> parseAutomation (const std::string& text, const std::string& source);
std::vector<AutomationEntry> readAutomationFile (const std::string& path);

struct AutomationPoint
{
	std::int64_t frame = 0;
	ParameterValue value;
};

/** Hands automation points to the processor as a host does: each in the
    block that holds its frame, as a queue point at its offset in that block.
    Points of one frame keep their order in the file. */
class AutomationSchedule
{
public:
	AutomationSchedule () = default;
	explicit AutomationSchedule (std::vector<AutomationPoint> points);

	/** Clears changes and fills in the points of frames [start, start + frames). */
	void fill (std::int64_t start, std::int32_t frames, host::ParameterChanges& changes);
	/** Points not yet delivered. */
	size_t pending () const { return points.size () - next; }

private:
	std::vector<AutomationPoint> points;
	size_t next = 0;
};

} // namespace render
} // namespace kaliro
