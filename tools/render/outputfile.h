// SPDX-License-Identifier: GPL-3.0-or-later
// Where outputs go, and how they get there without harming anything: a
// file is written beside its target and moved into place once complete;
// anything that is not a regular file (standard output, a pipe, a device,
// a socket) is written into directly, never replaced.
#pragma once

#include "dither.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

struct sf_private_tag;

namespace kaliro {
namespace render {

/** An output as the command line names it, examined before rendering. */
class OutputTarget
{
public:
	/** Examines name ("-" is standard output), following symbolic links to
	    the file they name. Fails for a folder, a loop of links, and an
	    existing regular file unless overwrite is set. */
	static OutputTarget examine (const std::string& name, bool overwrite);

	/** The name as given. */
	const std::string& name () const { return given; }
	/** The name for messages: "standard output" for "-". */
	std::string label () const { return standardOutput ? "standard output" : given; }
	/** Standard output, a pipe, a device or a socket: written into directly. */
	bool isStream () const { return stream; }
	bool isStandardOutput () const { return standardOutput; }
	/** The file written: the name with its links followed. */
	const std::string& path () const { return resolved; }
	/** The status of what is there now, if anything. */
	const std::optional<struct stat>& existing () const { return status; }
	/** Whether this output is the file with that device and inode. */
	bool isFile (dev_t device, ino_t inode) const;

private:
	std::string given, resolved;
	bool stream = false, standardOutput = false;
	std::optional<struct stat> status;
};

/** A file being written beside its target ("." + name + ".XXXXXX" in the
    target's folder) and moved into place by commit(). Until then the target
    is untouched, and the file is removed if it is never committed, also when
    the program is interrupted (see removeTemporaryFilesOnSignal). It takes
    the mode and, where allowed, the owner of the file it replaces. */
class TemporaryFile
{
public:
	explicit TemporaryFile (std::string target, const struct stat* replaced = nullptr);
	~TemporaryFile ();
	TemporaryFile (const TemporaryFile&) = delete;
	TemporaryFile& operator= (const TemporaryFile&) = delete;

	int descriptor () const { return fd; }
	const std::string& path () const { return temporary; }
	const std::string& target () const { return destination; }

	/** Closes the file and moves it to the target; an existing target is
	    replaced only when overwrite is set. */
	void commit (bool overwrite);

private:
	void discard ();

	std::string destination;
	std::string temporary;
	int fd = -1;
	int slot = -1;
};

/** Makes every signal that would end the program remove the uncommitted
    temporary files first (then end it as the signal would have). Two are
    ignored instead, so that the write that meets them fails and the render
    ends as a failure of its own, in one line with exit code 1: SIGPIPE (the
    reader of a pipe has gone) and SIGXFSZ (the file size limit). */
void removeTemporaryFilesOnSignal ();

/** An output opened for writing: a TemporaryFile for a file, else the
    stream itself. */
class Destination
{
public:
	explicit Destination (const OutputTarget& target);
	~Destination ();
	Destination (const Destination&) = delete;
	Destination& operator= (const Destination&) = delete;

	int descriptor () const;
	const OutputTarget& target () const { return where; }
	/** Completes the output: moves a file into place, closes a stream. */
	void commit (bool overwrite);

private:
	OutputTarget where;
	std::unique_ptr<TemporaryFile> file;
	int streamFd = -1;
};

class SoundSink;

/** How an OutputFile is written, besides its format. */
struct OutputSettings
{
	double gain = 1.0; // applied to every sample
	bool dither = true;
	/** Lossy formats: 0 (smallest) to 10 (best); none: the default. */
	std::optional<int> quality;
	/** FLAC: the compression level, 0 (fastest) to 8 (smallest). */
	std::optional<int> compression;
};

/** The quality a lossy format gets without --quality. */
constexpr int kDefaultQuality = 8;

/** What --quality q means for format, e.g. "VBR V2 (about 190 kbps)",
    "q8 (about 256 kbps)"; empty for formats without a quality. */
std::string qualityText (int format, int quality);

/** A stereo audio output of a known length. Samples are scaled by the gain;
    an 8, 16 or 24-bit integer output is rounded (with TPDF dither unless
    it is off, see Quantizer). Every byte goes through this program, so that
    a failed write is an error whichever encoder makes it. A stream gets a
    header that is right from its first byte, and the whole of it in its
    first write. */
class OutputFile
{
public:
	OutputFile (const OutputTarget& target, int format, int sampleRate, std::int64_t frames,
	            const OutputSettings& settings = {});
	~OutputFile ();
	OutputFile (const OutputFile&) = delete;
	OutputFile& operator= (const OutputFile&) = delete;

	using Observer = std::function<void (const double* left, const double* right, int frames)>;
	/** Shows observer every block as written (after the gain, before rounding). */
	void observe (Observer observer) { watcher = std::move (observer); }

	void write (const double* left, const double* right, int frames);
	/** The largest absolute sample written (after the gain, before rounding). */
	double peak () const { return largest; }
	/** Completes the file and moves it into place. */
	void commit (bool overwrite);

private:
	void writeReady (bool all);
	[[noreturn]] void fail ();
	void close ();

	Destination destination;
	int format;
	std::unique_ptr<SoundSink> sink;
	int spool = -1; // a stream's file made aside first
	sf_private_tag* file = nullptr;
	std::optional<Quantizer> quantizers[2];
	double gain;
	double largest = 0.0;
	std::int64_t expected, written = 0;
	Observer watcher;
	std::vector<double> scaled[2], ready[2], interleaved;
};

} // namespace render
} // namespace kaliro
