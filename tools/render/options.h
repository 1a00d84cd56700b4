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
	std::string suffix;       // --suffix: added to the names in the output folder
	std::string impulseResponse, plot;
	std::string spectrogram; // --spectrogram: of the output (or of the impulse response)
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
	std::optional<double> loudnessLufs; // --loudness: integrated loudness to reach
	std::optional<double> truePeakDbtp; // --true-peak: the ceiling the gain keeps under
	std::optional<int> quality;         // --quality, for MP3, Ogg Vorbis and Opus
	std::optional<int> compression;     // --compression, for FLAC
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
	/** Whether a render is measured first (a level set from the output's own). */
	bool measuresFirst () const { return normalizeDbfs || loudnessLufs || truePeakDbtp; }
};

/** Parses argv; fails with a UsageError for anything it cannot act on. */
Options parseOptions (int argc, const char* const* argv);

/** Whether the command line asks for --json, read without parsing it: a
    command line that cannot be parsed is answered in JSON all the same. */
bool asksForJson (int argc, const char* const* argv);

/** Fails with a UsageError when --quality or --compression does not fit
    the output's format (a libsndfile format). */
void checkEncoderOptions (const Options& options, int format);

/** The manual that --help prints (and the manual page is made from). */
std::string manual ();

} // namespace render
} // namespace kaliro
