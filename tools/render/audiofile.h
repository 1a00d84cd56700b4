// SPDX-License-Identifier: GPL-3.0-or-later
// Audio formats and input files, through libsndfile.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

struct sf_private_tag;

namespace kaliro {
namespace render {

/** The sample rates the renderer takes, from files and from --rate. */
constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 768000;

/** The libsndfile format (container | sample encoding) for an output: the
    container named by formatName ("wav", "aiff", "flac", "ogg", "opus",
    "mp3"), else the one the name's extension names; a stream (standard
    output, a pipe, a device) may instead take the input's (inputFormat, 0
    when there is none), else WAV. The encoding of WAV, AIFF and FLAC is
    named by bits ("8", "16", "24", "32", "float", "double"), else the
    input's, else 32-bit float (24-bit for FLAC); the compressed formats
    have their own. Fails with a UsageError when the name says nothing or
    the options do not fit, with an Error when the container cannot hold
    the encoding or the rate. */
int chooseOutputFormat (const std::string& name, bool isStream, int inputFormat, const std::string& formatName,
                        const std::string& bits, int sampleRate);

/** The format an output of frames frames takes: WAV turns into RF64 when
    its samples pass 4 GiB (the header's sizes are 32-bit); AIFF and FLAC
    fail with an Error when they cannot hold that many, before anything is
    rendered. Other formats stay as they are. */
int formatForLength (int format, std::int64_t frames, int channels = 2);

/** The extension the format's files take ("wav", "flac", ...). */
std::string extensionFor (int format);

/** Whether format keeps samples beyond full scale (float encodings). */
bool holdsFloatSamples (int format);
/** The bits of an integer encoding that takes dither (8, 16 or 24), else 0. */
int ditheredBits (int format);

/** "WAV, 16-bit", "FLAC, 24-bit", "Ogg Vorbis", "AIFF, 32-bit float", ... */
std::string describeFormat (int format);

/** An audio file opened for reading, one or two channels, or standard
    input for "-". Input that cannot be read twice (a pipe, standard input)
    is first copied whole into a private temporary file, so that its length
    is known before rendering and every format reads from it. */
class InputFile
{
public:
	explicit InputFile (const std::string& path);
	~InputFile ();
	InputFile (const InputFile&) = delete;
	InputFile& operator= (const InputFile&) = delete;

	const std::string& name () const { return displayName; }
	int sampleRate () const { return rate; }
	int channels () const { return numChannels; }
	int format () const { return fileFormat; }
	/** The length in frames. */
	std::int64_t frames () const { return numFrames; }
	/** The file's identity as it was opened, to tell it from an output. */
	dev_t device () const { return identityDevice; }
	ino_t inode () const { return identityInode; }

	/** Reads up to frames frames; a mono file is read into both channels.
	    Returns the frames read, 0 at the end. */
	int read (double* left, double* right, int frames);
	/** Starts reading from the first frame again. */
	void rewind ();

private:
	void open ();
	void close ();

	std::string displayName;
	int source = -1; // the file, or the copy of a pipe
	sf_private_tag* file = nullptr;
	int rate = 0;
	int numChannels = 0;
	int fileFormat = 0;
	std::int64_t numFrames = 0;
	dev_t identityDevice = 0;
	ino_t identityInode = 0;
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
