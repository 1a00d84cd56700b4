// SPDX-License-Identifier: GPL-3.0-or-later
// kaliro-render's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kaliro {
namespace render {

struct Options
{
	struct Setting
	{
		std::string assignment; // "TITLE=VALUE"
		bool normalized = false;
	};

	std::string bundle; // empty: the installed bundle
	std::string input, output;
	std::string impulseResponse, plot;
	std::string automation;
	std::vector<Setting> settings; // in command-line order
	bool bypass = false;
	bool list = false;
	std::string format, bits;
	std::optional<double> tailSeconds; // --tail; 0 with --no-tail
	int precision = 32;
	int blockSize = 512;
	std::optional<double> sampleRate; // impulse response without input
	double prerollSeconds = 1.0;
	bool force = false;
	bool quiet = false;
	bool help = false;
	bool version = false;
};

/** Parses argv; fails with a UsageError for anything it cannot act on. */
Options parseOptions (int argc, const char* const* argv);

/** The manual that --help prints; defaultBundle fills in the bundle's path. */
std::string manual (const std::string& defaultBundle);

} // namespace render
} // namespace kaliro
