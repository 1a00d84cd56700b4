// SPDX-License-Identifier: GPL-3.0-or-later
// Audio files through libsndfile, and outputs that appear under their own
// name only once they are complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sf_private_tag;

namespace kaliro {
namespace render {

/** A file being written beside its target (".<name>.XXXXXX" in the same
    folder) and moved into place by commit(). Until then the target is not
    touched, and the file is removed if it is never committed, also when the
    program is interrupted (see removeTemporaryFilesOnSignal). */
class TemporaryFile
{
public:
	explicit TemporaryFile (std::string target);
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

/** Fails with a one-line error if target exists and may not be replaced. */
void checkNotThere (const std::string& target, bool overwrite);

/** Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every
    uncommitted temporary file before the program ends. */
void removeTemporaryFilesOnSignal ();

/** The libsndfile format (container | sample encoding) for an output file:
    the container named by formatName ("wav", "aiff", "flac"), else the one
    the file name's extension names, else the input's (inputFormat, 0 when
    there is none), else WAV; the encoding named by bits ("8", "16", "24",
    "32", "float", "double"), else the input's, else 32-bit float (24-bit
    for FLAC). Fails when the container cannot hold the encoding. */
int chooseOutputFormat (const std::string& path, int inputFormat, const std::string& formatName,
                        const std::string& bits);

/** Whether format keeps samples beyond full scale (float encodings). */
bool holdsFloatSamples (int format);

/** "WAV, 16-bit", "FLAC, 24-bit", "AIFF, 32-bit float", ... */
std::string describeFormat (int format);

/** An audio file opened for reading, one or two channels. */
class InputFile
{
public:
	explicit InputFile (const std::string& path);
	~InputFile ();
	InputFile (const InputFile&) = delete;
	InputFile& operator= (const InputFile&) = delete;

	int sampleRate () const { return rate; }
	int channels () const { return numChannels; }
	int format () const { return fileFormat; }
	/** The length in frames, or -1 when unknown (a pipe). */
	std::int64_t frames () const { return numFrames; }

	/** Reads up to frames frames; a mono file is read into both channels.
	    Returns the frames read, 0 at the end. */
	int read (double* left, double* right, int frames);

private:
	std::string name;
	sf_private_tag* file = nullptr;
	int rate = 0;
	int numChannels = 0;
	int fileFormat = 0;
	std::int64_t numFrames = 0;
	std::vector<double> interleaved;
};

/** A stereo audio file written to a TemporaryFile. */
class OutputFile
{
public:
	OutputFile (const std::string& path, int format, int sampleRate);
	~OutputFile ();
	OutputFile (const OutputFile&) = delete;
	OutputFile& operator= (const OutputFile&) = delete;

	void write (const double* left, const double* right, int frames);
	/** Completes the file and moves it into place. */
	void commit (bool overwrite);

private:
	void close ();

	TemporaryFile temporary;
	sf_private_tag* file = nullptr;
	std::vector<double> interleaved;
};

/** Reads a whole file as stereo (tests and tools). */
struct StereoAudio
{
	int sampleRate = 0;
	int channels = 0;
	int format = 0;
	std::vector<double> left, right;
};
StereoAudio readAudioFile (const std::string& path);

} // namespace render
} // namespace kaliro
