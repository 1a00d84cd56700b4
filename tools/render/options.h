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

	std::string bundle; // empty: found as bundleFolders() says
	std::vector<std::string> inputs;
	std::string output;       // the OUTPUT of a single INPUT
	std::string outputFolder; // -o: each INPUT into it under its own name
	std::string impulseResponse, plot;
	std::string automation;
	std::vector<Setting> settings; // in command-line order
	std::string preset;            // a factory preset's name or a preset file
	std::string savePreset;        // where --save-preset writes
	bool bypass = false;
	bool list = false;
	bool listPresets = false;
	bool json = false;
	std::string format, bits;
	std::optional<double> tailSeconds; // --tail; 0 with --no-tail
	std::optional<double> gainDb, normalizeDbfs;
	bool dither = true;
	int precision = 32;
	int blockSize = 512;
	std::optional<double> sampleRate; // impulse response without input
	double prerollSeconds = 1.0;
	bool force = false;
	bool quiet = false;
	bool help = false;
	bool version = false;

	/** Whether an output goes to standard output, which then carries no text. */
	bool writesToStandardOutput () const;
};

/** Parses argv; fails with a UsageError for anything it cannot act on. */
Options parseOptions (int argc, const char* const* argv);

/** The manual that --help prints (and the manual page is made from). */
std::string manual ();

} // namespace render
} // namespace kaliro
