// SPDX-License-Identifier: GPL-3.0-or-later
#include "audiofile.h"

#include "error.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kaliro {
namespace render {

namespace {

//--- Temporary files the signal handler may have to remove ---------------------

constexpr int kMaxTemporaryFiles = 8;
char temporaryPaths[kMaxTemporaryFiles][PATH_MAX];
volatile std::sig_atomic_t temporaryInUse[kMaxTemporaryFiles] = {};

int registerTemporary (const std::string& path)
{
	if (path.size () >= PATH_MAX)
		return -1;
	for (int i = 0; i < kMaxTemporaryFiles; ++i)
	{
		if (!temporaryInUse[i])
		{
			std::memcpy (temporaryPaths[i], path.c_str (), path.size () + 1);
			temporaryInUse[i] = 1;
			return i;
		}
	}
	return -1;
}

void unregisterTemporary (int slot)
{
	if (slot >= 0)
		temporaryInUse[slot] = 0;
}

// Runs in a signal handler: only async-signal-safe calls.
void onTerminatingSignal (int signalNumber)
{
	for (int i = 0; i < kMaxTemporaryFiles; ++i)
		if (temporaryInUse[i])
			unlink (temporaryPaths[i]);
	std::signal (signalNumber, SIG_DFL);
	std::raise (signalNumber);
}

std::string systemError (const std::string& what)
{
	return what + ": " + std::strerror (errno);
}

std::string lowercase (std::string text)
{
	std::transform (text.begin (), text.end (), text.begin (),
	                [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
	return text;
}

std::string extensionOf (const std::string& path)
{
	const auto slash = path.rfind ('/');
	const auto dot = path.rfind ('.');
	if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
		return {};
	return lowercase (path.substr (dot + 1));
}

struct NamedFormat
{
	const char* name;
	int format;
};

// Containers by option name and file extension.
constexpr NamedFormat kContainers[] = {
    {"wav", SF_FORMAT_WAV},   {"wave", SF_FORMAT_WAV},  {"aiff", SF_FORMAT_AIFF},
    {"aif", SF_FORMAT_AIFF},  {"aifc", SF_FORMAT_AIFF}, {"flac", SF_FORMAT_FLAC},
};

constexpr NamedFormat kEncodings[] = {
    {"8", SF_FORMAT_PCM_S8},     {"16", SF_FORMAT_PCM_16},       {"24", SF_FORMAT_PCM_24},
    {"32", SF_FORMAT_PCM_32},    {"float", SF_FORMAT_FLOAT},     {"double", SF_FORMAT_DOUBLE},
};

int lookUp (const NamedFormat* table, size_t count, const std::string& name)
{
	for (size_t i = 0; i < count; ++i)
		if (name == table[i].name)
			return table[i].format;
	return 0;
}

const char* containerName (int major)
{
	switch (major)
	{
		case SF_FORMAT_WAV: return "WAV";
		case SF_FORMAT_AIFF: return "AIFF";
		case SF_FORMAT_FLAC: return "FLAC";
		default: break;
	}
	SF_FORMAT_INFO info {};
	info.format = major;
	if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof (info)) == 0 && info.name)
		return info.name;
	return "audio";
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

//--- TemporaryFile --------------------------------------------------------------

TemporaryFile::TemporaryFile (std::string target) : destination (std::move (target))
{
	const auto slash = destination.rfind ('/');
	const std::string folder = slash == std::string::npos ? std::string () : destination.substr (0, slash + 1);
	const std::string name = slash == std::string::npos ? destination : destination.substr (slash + 1);
	std::string pattern = folder + "." + name + ".XXXXXX";
	std::vector<char> buffer (pattern.begin (), pattern.end ());
	buffer.push_back ('\0');
	fd = mkstemp (buffer.data ());
	if (fd < 0)
		throw Error (systemError ("cannot create " + destination));
	temporary = buffer.data ();
	slot = registerTemporary (temporary);
	// mkstemp makes the file private; the result gets the usual permissions.
	const mode_t mask = umask (0);
	umask (mask);
	fchmod (fd, 0666 & ~mask);
}

TemporaryFile::~TemporaryFile () { discard (); }

void TemporaryFile::discard ()
{
	if (fd >= 0)
		::close (fd);
	fd = -1;
	if (!temporary.empty ())
		unlink (temporary.c_str ());
	temporary.clear ();
	unregisterTemporary (slot);
	slot = -1;
}

void TemporaryFile::commit (bool overwrite)
{
	if (fd >= 0 && ::close (fd) != 0)
		throw Error (systemError ("cannot write " + destination));
	fd = -1;
	if (overwrite)
	{
		if (std::rename (temporary.c_str (), destination.c_str ()) != 0)
			throw Error (systemError ("cannot write " + destination));
	}
	else if (renameat2 (AT_FDCWD, temporary.c_str (), AT_FDCWD, destination.c_str (), RENAME_NOREPLACE) != 0)
	{
		if (errno == EEXIST)
			throw Error (destination + " exists; add --force to replace it");
		// File systems without that rename: a hard link refuses to replace too.
		if ((errno != EINVAL && errno != ENOSYS) || link (temporary.c_str (), destination.c_str ()) != 0)
			throw Error (errno == EEXIST ? destination + " exists; add --force to replace it"
			                             : systemError ("cannot write " + destination));
		unlink (temporary.c_str ());
	}
	temporary.clear ();
	unregisterTemporary (slot);
	slot = -1;
}

void checkNotThere (const std::string& target, bool overwrite)
{
	struct stat status {};
	if (stat (target.c_str (), &status) != 0)
		return;
	if (S_ISDIR (status.st_mode))
		throw Error (target + " is a folder");
	if (!overwrite)
		throw Error (target + " exists; add --force to replace it");
}

void removeTemporaryFilesOnSignal ()
{
	for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
		std::signal (signalNumber, onTerminatingSignal);
}

//--- Formats ------------------------------------------------------------------------

int chooseOutputFormat (const std::string& path, int inputFormat, const std::string& formatName,
                        const std::string& bits)
{
	constexpr size_t containerCount = sizeof (kContainers) / sizeof (kContainers[0]);
	constexpr size_t encodingCount = sizeof (kEncodings) / sizeof (kEncodings[0]);

	int major = 0;
	if (!formatName.empty ())
	{
		major = lookUp (kContainers, containerCount, lowercase (formatName));
		if (!major)
			throw UsageError ("unknown format \"" + formatName + "\" (wav, aiff or flac)");
	}
	else if (int byExtension = lookUp (kContainers, containerCount, extensionOf (path)))
		major = byExtension;
	else if (inputFormat)
		major = inputFormat & SF_FORMAT_TYPEMASK;
	else
		major = SF_FORMAT_WAV;

	int subtype = 0;
	if (!bits.empty ())
	{
		subtype = lookUp (kEncodings, encodingCount, lowercase (bits));
		if (!subtype)
			throw UsageError ("unknown sample format \"" + bits + "\" (8, 16, 24, 32, float or double)");
	}
	else if (inputFormat)
		subtype = inputFormat & SF_FORMAT_SUBMASK;
	else
		subtype = major == SF_FORMAT_FLAC ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
	if (subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8)
		subtype = eightBitFor (major);

	const int format = major | subtype;
	if (!formatIsValid (format))
	{
		std::string hint = major == SF_FORMAT_FLAC ? "; choose --bits 16 or --bits 24" : "; choose --bits";
		throw Error (std::string (containerName (major)) + " cannot hold " + encodingName (subtype) + " samples" +
		             hint);
	}
	return format;
}

bool holdsFloatSamples (int format)
{
	const int subtype = format & SF_FORMAT_SUBMASK;
	return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

std::string describeFormat (int format)
{
	return std::string (containerName (format & SF_FORMAT_TYPEMASK)) + ", " +
	       encodingName (format & SF_FORMAT_SUBMASK);
}

//--- InputFile ----------------------------------------------------------------------

InputFile::InputFile (const std::string& path) : name (path)
{
	struct stat status {};
	if (stat (path.c_str (), &status) != 0)
		throw Error (systemError (path));
	if (S_ISDIR (status.st_mode))
		throw Error (path + " is a folder, not an audio file");
	SF_INFO info {};
	file = sf_open (path.c_str (), SFM_READ, &info);
	if (!file)
	{
		const int code = sf_error (nullptr);
		if (code == SF_ERR_UNRECOGNISED_FORMAT)
			throw Error (path + ": not an audio file in a format this tool reads (WAV, AIFF, FLAC, ...)");
		if (code == SF_ERR_SYSTEM)
			throw Error (systemError (path));
		throw Error (path + ": " + sf_strerror (nullptr));
	}
	rate = info.samplerate;
	numChannels = info.channels;
	fileFormat = info.format;
	numFrames = info.frames == SF_COUNT_MAX ? -1 : info.frames; // a pipe does not tell
	if (numChannels < 1 || numChannels > 2)
	{
		sf_close (file);
		file = nullptr;
		throw Error (path + " has " + std::to_string (numChannels) +
		             " channels; the plug-in takes mono or stereo input");
	}
}

InputFile::~InputFile ()
{
	if (file)
		sf_close (file);
}

int InputFile::read (double* left, double* right, int frames)
{
	interleaved.resize (static_cast<size_t> (frames * numChannels));
	const auto got = static_cast<int> (sf_readf_double (file, interleaved.data (), frames));
	if (got < frames && sf_error (file) != SF_ERR_NO_ERROR)
		throw Error (name + ": " + sf_strerror (file));
	for (int i = 0; i < got; ++i)
	{
		left[i] = interleaved[static_cast<size_t> (i * numChannels)];
		right[i] = interleaved[static_cast<size_t> (i * numChannels + numChannels - 1)];
	}
	return got;
}

//--- OutputFile ---------------------------------------------------------------------

OutputFile::OutputFile (const std::string& path, int format, int sampleRate) : temporary (path)
{
	SF_INFO info {};
	info.samplerate = sampleRate;
	info.channels = 2;
	info.format = format;
	file = sf_open_fd (temporary.descriptor (), SFM_WRITE, &info, SF_FALSE);
	if (!file)
		throw Error ("cannot write " + path + ": " + sf_strerror (nullptr));
	// Out-of-range samples clip instead of wrapping round, and integer
	// samples read by InputFile come back unchanged.
	sf_command (file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputFile::~OutputFile () { close (); }

void OutputFile::close ()
{
	if (file)
		sf_close (file);
	file = nullptr;
}

void OutputFile::write (const double* left, const double* right, int frames)
{
	interleaved.resize (static_cast<size_t> (frames * 2));
	for (int i = 0; i < frames; ++i)
	{
		interleaved[static_cast<size_t> (2 * i)] = left[i];
		interleaved[static_cast<size_t> (2 * i + 1)] = right[i];
	}
	if (sf_writef_double (file, interleaved.data (), frames) != frames)
		throw Error ("cannot write " + temporary.target () + ": " + sf_strerror (file));
}

void OutputFile::commit (bool overwrite)
{
	const int result = sf_close (file);
	file = nullptr;
	if (result != 0)
		throw Error ("cannot write " + temporary.target () + ": " + sf_error_number (result));
	temporary.commit (overwrite);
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
