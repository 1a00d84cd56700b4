// SPDX-License-Identifier: GPL-3.0-or-later
#include "audiofile.h"

#include "fileio.h"

#include "common/error.h"
#include "common/texttools.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kaliro {
namespace render {

using tools::Error;
using tools::UsageError;
using tools::lowercase;
using tools::quoted;

namespace {

std::string extensionOf (const std::string& path)
{
	const auto slash = path.rfind ('/');
	const auto dot = path.rfind ('.');
	if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
		return {};
	return lowercase (path.substr (dot + 1));
}

/** The output formats: names for --format and extensions alike, the first
    being the one a file of that format gets. */
struct Container
{
	std::vector<const char*> names;
	int major;
	int subtype; // 0: the encoding is chosen; else the format's own
	const char* title;
	std::vector<int> rates; // empty: any up to maxRate
	int maxRate;
};

const std::vector<Container>& containers ()
{
	static const std::vector<Container> table = {
	    {{"wav", "wave"}, SF_FORMAT_WAV, 0, "WAV", {}, kMaxSampleRate},
	    {{"aiff", "aif", "aifc"}, SF_FORMAT_AIFF, 0, "AIFF", {}, kMaxSampleRate},
	    // The FLAC encoder's and libvorbis's own limits.
	    {{"flac"}, SF_FORMAT_FLAC, 0, "FLAC", {}, 655350},
	    {{"ogg", "oga", "vorbis"}, SF_FORMAT_OGG, SF_FORMAT_VORBIS, "Ogg Vorbis", {}, 200000},
	    {{"opus"}, SF_FORMAT_OGG, SF_FORMAT_OPUS, "Ogg Opus", {8000, 12000, 16000, 24000, 48000}, 48000},
	    {{"mp3"}, SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, "MP3",
	     {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}, 48000},
	};
	return table;
}

const Container* containerNamed (const std::string& name)
{
	for (const auto& container : containers ())
		for (const char* candidate : container.names)
			if (name == candidate)
				return &container;
	return nullptr;
}

const Container* containerOf (int format)
{
	// RF64 is how WAV holds more than 4 GiB: the same container to the user.
	const int major = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 ? SF_FORMAT_WAV : format & SF_FORMAT_TYPEMASK;
	for (const auto& container : containers ())
		if (container.major == major &&
		    (!container.subtype || container.subtype == (format & SF_FORMAT_SUBMASK)))
			return &container;
	return nullptr;
}

std::string knownExtensions ()
{
	std::vector<std::string> extensions;
	for (const auto& container : containers ())
		for (const char* name : container.names)
			if (std::string (name) != "wave" && std::string (name) != "vorbis")
				extensions.push_back (std::string (".") + name);
	std::string list;
	for (size_t i = 0; i < extensions.size (); ++i)
		list += (i == 0 ? "" : i + 1 == extensions.size () ? " or " : ", ") + extensions[i];
	return list;
}

struct NamedEncoding
{
	const char* name;
	int subtype;
};

constexpr NamedEncoding kEncodings[] = {
    {"8", SF_FORMAT_PCM_S8},  {"16", SF_FORMAT_PCM_16},     {"24", SF_FORMAT_PCM_24},
    {"32", SF_FORMAT_PCM_32}, {"float", SF_FORMAT_FLOAT}, {"double", SF_FORMAT_DOUBLE},
};

bool isPlainEncoding (int subtype)
{
	for (const auto& encoding : kEncodings)
		if (encoding.subtype == subtype)
			return true;
	return subtype == SF_FORMAT_PCM_U8;
}

const char* encodingName (int subtype)
{
	switch (subtype)
	{
		case SF_FORMAT_PCM_S8:
		case SF_FORMAT_PCM_U8: return "8-bit";
		case SF_FORMAT_PCM_16: return "16-bit";
		case SF_FORMAT_PCM_24: return "24-bit";
		case SF_FORMAT_PCM_32: return "32-bit";
		case SF_FORMAT_FLOAT: return "32-bit float";
		case SF_FORMAT_DOUBLE: return "64-bit float";
		default: return "compressed";
	}
}

// WAV keeps 8-bit samples unsigned, the other containers signed.
int eightBitFor (int major) { return major == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8; }

bool formatIsValid (int format)
{
	SF_INFO info {};
	info.format = format;
	info.channels = 2;
	info.samplerate = 48000;
	return sf_format_check (&info) != 0;
}

} // namespace

//--- Formats ------------------------------------------------------------------------

int chooseOutputFormat (const std::string& name, bool isStream, int inputFormat, const std::string& formatName,
                        const std::string& bits, int sampleRate)
{
	const Container* container = nullptr;
	if (!formatName.empty ())
	{
		container = containerNamed (lowercase (formatName));
		if (!container)
			throw UsageError ("unknown format " + quoted (formatName) + " (wav, aiff, flac, ogg, opus or mp3)");
	}
	else if (!isStream)
	{
		container = containerNamed (extensionOf (name));
		if (!container)
			throw UsageError ("cannot tell the format of " + quoted (name, 200) + " from its name: end it in " +
			                  knownExtensions () + ", or give --format");
	}
	else if (inputFormat)
		container = containerOf (inputFormat);
	if (!container)
		container = containerNamed ("wav");

	int subtype = container->subtype;
	if (subtype && !bits.empty ())
		throw UsageError (std::string ("--bits is for WAV, AIFF and FLAC; ") + container->title +
		                  " has its own encoding");
	if (!subtype && !bits.empty ())
	{
		for (const auto& encoding : kEncodings)
			if (lowercase (bits) == encoding.name)
				subtype = encoding.subtype;
		if (!subtype)
			throw UsageError ("unknown sample format " + quoted (bits) + " (8, 16, 24, 32, float or double)");
	}
	else if (!subtype && inputFormat && isPlainEncoding (inputFormat & SF_FORMAT_SUBMASK) &&
	         formatIsValid (container->major | (inputFormat & SF_FORMAT_SUBMASK)))
		subtype = inputFormat & SF_FORMAT_SUBMASK;
	else if (!subtype)
		subtype = container->major == SF_FORMAT_FLAC ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
	if (subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8)
		subtype = eightBitFor (container->major);

	const int format = container->major | subtype;
	if (!formatIsValid (format))
	{
		if (container->subtype)
			throw Error (std::string ("this build of libsndfile cannot write ") + container->title);
		const std::string hint = container->major == SF_FORMAT_FLAC ? "; choose --bits 16 or --bits 24" : "; choose --bits";
		throw Error (std::string (container->title) + " cannot hold " + encodingName (subtype) + " samples" + hint);
	}
	if (sampleRate > container->maxRate && container->rates.empty ())
		throw Error (std::string (container->title) + " takes at most " + std::to_string (container->maxRate) +
		             " Hz, not " + std::to_string (sampleRate) + " Hz; choose another format");
	if (sampleRate > 0 && !container->rates.empty () &&
	    std::find (container->rates.begin (), container->rates.end (), sampleRate) == container->rates.end ())
	{
		std::string rates;
		for (size_t i = 0; i < container->rates.size (); ++i)
			rates += (i == 0 ? "" : i + 1 == container->rates.size () ? " or " : ", ") +
			         std::to_string (container->rates[i]);
		throw Error (std::string (container->title) + " takes " + rates + " Hz, not " + std::to_string (sampleRate) +
		             " Hz; choose another format");
	}
	return format;
}

namespace {

int bytesPerSample (int format)
{
	switch (format & SF_FORMAT_SUBMASK)
	{
		case SF_FORMAT_PCM_S8:
		case SF_FORMAT_PCM_U8: return 1;
		case SF_FORMAT_PCM_16: return 2;
		case SF_FORMAT_PCM_24: return 3;
		case SF_FORMAT_DOUBLE: return 8;
		default: return 4;
	}
}

std::string gigabytes (double bytes)
{
	char text[32];
	std::snprintf (text, sizeof (text), "%.1f GB", bytes / 1e9);
	return text;
}

} // namespace

int formatForLength (int format, std::int64_t frames, int channels)
{
	// A RIFF or FORM chunk counts its bytes in 32 bits; the headers need a
	// little room besides the samples.
	constexpr std::int64_t kChunkLimit = 0xFFFFFFFFll - 4096;
	const std::int64_t bytes = frames * channels * bytesPerSample (format);
	switch (format & SF_FORMAT_TYPEMASK)
	{
		case SF_FORMAT_WAV:
			return bytes > kChunkLimit ? SF_FORMAT_RF64 | (format & SF_FORMAT_SUBMASK) : format;
		case SF_FORMAT_AIFF:
			if (bytes > kChunkLimit)
				throw Error ("AIFF holds at most 4 GiB of samples, and this output has " +
				             gigabytes (static_cast<double> (bytes)) + "; choose WAV (RF64 past 4 GiB) or FLAC");
			return format;
		case SF_FORMAT_FLAC:
			// STREAMINFO counts the frames in 36 bits.
			if (frames >= (std::int64_t {1} << 36))
				throw Error ("FLAC holds at most 2^36 frames per channel, and this output has " +
				             std::to_string (frames) + "; choose WAV (RF64 past 4 GiB)");
			return format;
		default: return format;
	}
}

std::string extensionFor (int format)
{
	const Container* container = containerOf (format);
	return container ? container->names[0] : "wav";
}

bool holdsFloatSamples (int format)
{
	const int subtype = format & SF_FORMAT_SUBMASK;
	return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

int ditheredBits (int format)
{
	switch (format & SF_FORMAT_SUBMASK)
	{
		case SF_FORMAT_PCM_S8:
		case SF_FORMAT_PCM_U8: return 8;
		case SF_FORMAT_PCM_16: return 16;
		case SF_FORMAT_PCM_24: return 24;
		default: return 0;
	}
}

std::string describeFormat (int format)
{
	const Container* container = containerOf (format);
	if (container && container->subtype)
		return container->title;
	const std::string title = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 ? "WAV (RF64)"
	                          : container                                  ? container->title
	                                                                       : "audio";
	return title + ", " + encodingName (format & SF_FORMAT_SUBMASK);
}

//--- InputFile ----------------------------------------------------------------------

InputFile::InputFile (const std::string& path) : displayName (path == "-" ? "standard input" : path)
{
	const std::string name = quoted (path, 200);
	int fd = path == "-" ? dup (STDIN_FILENO) : ::open (path.c_str (), O_RDONLY | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		throw Error (path == "-" ? systemError ("standard input") : systemError (path));
	struct stat status {};
	fstat (fd, &status);
	identityDevice = status.st_dev;
	identityInode = status.st_ino;
	if (S_ISDIR (status.st_mode))
	{
		::close (fd);
		throw Error (path + " is a folder, not an audio file");
	}
	if (S_ISREG (status.st_mode) || lseek (fd, 0, SEEK_CUR) >= 0)
		source = fd;
	else
	{
		// A pipe: copy it whole, so that its length is known and every
		// format (FLAC too) reads from a file.
		source = anonymousTemporaryFile ();
		if (!copyAll (fd, source))
		{
			const std::string failure = systemError ("cannot read " + displayName);
			::close (fd);
			throw Error (failure);
		}
		::close (fd);
	}
	try
	{
		open ();
		if (numFrames < 0 || numFrames == SF_COUNT_MAX)
		{
			// The header does not tell (a file written as a stream): count.
			std::vector<double> scratch (static_cast<size_t> (4096 * numChannels));
			std::int64_t counted = 0;
			while (const sf_count_t got = sf_readf_double (file, scratch.data (), 4096))
				counted += got;
			numFrames = counted;
			rewind ();
		}
	}
	catch (...)
	{
		close ();
		::close (source);
		throw;
	}
}

void InputFile::open ()
{
	if (lseek (source, 0, SEEK_SET) < 0)
		throw Error (systemError ("cannot read " + displayName));
	SF_INFO info {};
	file = sf_open_fd (source, SFM_READ, &info, SF_FALSE);
	if (!file)
	{
		// libsndfile's own texts speak of its structures: say what it means.
		const int code = sf_error (nullptr);
		if (code == SF_ERR_UNRECOGNISED_FORMAT)
			throw Error (displayName + ": not an audio file in a format this tool reads (WAV, AIFF, FLAC, Ogg, MP3, ...)");
		if (code == SF_ERR_SYSTEM)
			throw Error (systemError ("cannot read " + displayName));
		throw Error (displayName + ": not a readable audio file (its header is damaged or describes audio this tool "
		                           "cannot read)");
	}
	rate = info.samplerate;
	numChannels = info.channels;
	fileFormat = info.format;
	numFrames = info.frames;
	auto refuse = [&] (const std::string& why) {
		close ();
		throw Error (displayName + " " + why);
	};
	if (numChannels < 1 || numChannels > 2)
		refuse ("has " + std::to_string (numChannels) + " channels; the plug-in takes mono or stereo input");
	if (rate < kMinSampleRate || rate > kMaxSampleRate)
		refuse ("is at " + std::to_string (rate) + " Hz, outside the rates the renderer takes (" +
		        std::to_string (kMinSampleRate) + " to " + std::to_string (kMaxSampleRate) + " Hz)");
}

void InputFile::close ()
{
	if (file)
		sf_close (file);
	file = nullptr;
}

InputFile::~InputFile ()
{
	close ();
	if (source >= 0)
		::close (source);
}

void InputFile::rewind ()
{
	close ();
	const std::int64_t known = numFrames;
	open ();
	numFrames = known;
}

int InputFile::read (double* left, double* right, int frames)
{
	interleaved.resize (static_cast<size_t> (frames * numChannels));
	const auto got = static_cast<int> (sf_readf_double (file, interleaved.data (), frames));
	if (got < frames && sf_error (file) != SF_ERR_NO_ERROR)
		throw Error (displayName + ": the audio data is damaged");
	for (int i = 0; i < got; ++i)
	{
		left[i] = interleaved[static_cast<size_t> (i * numChannels)];
		right[i] = interleaved[static_cast<size_t> (i * numChannels + numChannels - 1)];
	}
	return got;
}

StereoAudio readAudioFile (const std::string& path)
{
	InputFile input (path);
	StereoAudio audio;
	audio.sampleRate = input.sampleRate ();
	audio.channels = input.channels ();
	audio.format = input.format ();
	constexpr int chunk = 4096;
	for (;;)
	{
		const size_t at = audio.left.size ();
		audio.left.resize (at + chunk);
		audio.right.resize (at + chunk);
		const int got = input.read (audio.left.data () + at, audio.right.data () + at, chunk);
		audio.left.resize (at + static_cast<size_t> (got));
		audio.right.resize (at + static_cast<size_t> (got));
		if (got == 0)
			return audio;
	}
}

} // namespace render
} // namespace kaliro
