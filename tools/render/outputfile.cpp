// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputfile.h"

#include "audiofile.h"
#include "fileio.h"

#include "common/error.h"
#include "common/texttools.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace kaliro {
namespace render {

using tools::Error;
using tools::quoted;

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
			std::atomic_signal_fence (std::memory_order_release);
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

/** Holds back the signals that remove temporary files, so that none
    arrives between a file's creation and its registration. */
class TerminatingSignalsHeld
{
public:
	TerminatingSignalsHeld ()
	{
		sigset_t held;
		sigemptyset (&held);
		for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
			sigaddset (&held, signalNumber);
		pthread_sigmask (SIG_BLOCK, &held, &previous);
	}
	~TerminatingSignalsHeld () { pthread_sigmask (SIG_SETMASK, &previous, nullptr); }
	TerminatingSignalsHeld (const TerminatingSignalsHeld&) = delete;
	TerminatingSignalsHeld& operator= (const TerminatingSignalsHeld&) = delete;

private:
	sigset_t previous {};
};

std::string folderOf (const std::string& path)
{
	const auto slash = path.rfind ('/');
	return slash == std::string::npos ? std::string () : path.substr (0, slash + 1);
}

int connectSocket (const std::string& path)
{
	sockaddr_un address {};
	address.sun_family = AF_UNIX;
	if (path.size () >= sizeof (address.sun_path))
		throw Error (quoted (path, 200) + ": the socket's name is too long to connect to");
	std::memcpy (address.sun_path, path.c_str (), path.size () + 1);
	const int fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0 || connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
	{
		const std::string failure = systemError ("cannot connect to the socket " + path);
		if (fd >= 0)
			::close (fd);
		throw Error (failure);
	}
	return fd;
}

} // namespace

//--- OutputTarget -------------------------------------------------------------

OutputTarget OutputTarget::examine (const std::string& name, bool overwrite)
{
	OutputTarget target;
	target.given = name;
	struct stat status {};
	if (name == "-")
	{
		target.stream = target.standardOutput = true;
		if (fstat (STDOUT_FILENO, &status) == 0)
			target.status = status;
		return target;
	}
	std::string path = name;
	for (int links = 0;; ++links)
	{
		if (lstat (path.c_str (), &status) != 0)
		{
			if (errno != ENOENT)
				throw Error (systemError (path));
			target.resolved = path; // a new file, or what a dangling link names
			return target;
		}
		if (!S_ISLNK (status.st_mode))
			break;
		if (links == 40)
			throw Error (quoted (name, 200) + ": too many levels of symbolic links");
		std::vector<char> buffer (PATH_MAX + 1);
		const ssize_t length = readlink (path.c_str (), buffer.data (), PATH_MAX);
		if (length < 0)
			throw Error (systemError (path));
		const std::string linked (buffer.data (), static_cast<size_t> (length));
		path = linked.rfind ('/', 0) == 0 ? linked : folderOf (path) + linked;
	}
	target.resolved = path;
	target.status = status;
	if (S_ISDIR (status.st_mode))
		throw Error (quoted (name, 200) + " is a folder");
	if (S_ISREG (status.st_mode))
	{
		if (!overwrite)
			throw Error (name + " exists; add --force to replace it");
	}
	else
		target.stream = true; // a pipe, a device or a socket
	return target;
}

bool OutputTarget::isFile (dev_t device, ino_t inode) const
{
	return status && status->st_dev == device && status->st_ino == inode;
}

//--- TemporaryFile --------------------------------------------------------------

TemporaryFile::TemporaryFile (std::string target, const struct stat* replaced) : destination (std::move (target))
{
	const std::string folder = folderOf (destination);
	const std::string name = destination.substr (folder.size ());
	std::string pattern = folder + "." + name + ".XXXXXX";
	{
		const TerminatingSignalsHeld held;
		fd = mkostemp (pattern.data (), O_CLOEXEC);
		if (fd >= 0)
			slot = registerTemporary (pattern);
	}
	if (fd < 0)
		throw Error (systemError ("cannot create " + destination));
	temporary = pattern;
	if (replaced)
	{
		// The replacement keeps the mode and, where the user may, the owner
		// (the owner first: a change of owner clears set-id bits).
		struct stat own {};
		fstat (fd, &own);
		if (own.st_uid != replaced->st_uid || own.st_gid != replaced->st_gid)
			if (fchown (fd, replaced->st_uid, replaced->st_gid) != 0)
				(void)!fchown (fd, static_cast<uid_t> (-1), replaced->st_gid);
		fchmod (fd, replaced->st_mode & 07777);
	}
	else
	{
		// mkstemp makes the file private; the result gets the usual permissions.
		const mode_t mask = umask (0);
		umask (mask);
		fchmod (fd, 0666 & ~mask);
	}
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

void removeTemporaryFilesOnSignal ()
{
	for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
		std::signal (signalNumber, onTerminatingSignal);
}

//--- Destination --------------------------------------------------------------

Destination::Destination (const OutputTarget& target) : where (target)
{
	if (!target.isStream ())
	{
		const auto& existing = target.existing ();
		file = std::make_unique<TemporaryFile> (target.path (), existing ? &*existing : nullptr);
		return;
	}
	if (target.isStandardOutput ())
		streamFd = fcntl (STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
	else if (S_ISSOCK (target.existing ()->st_mode))
		streamFd = connectSocket (target.path ());
	else
		streamFd = ::open (target.path ().c_str (), O_WRONLY | O_CLOEXEC | O_NOCTTY);
	if (streamFd < 0)
		throw Error (systemError ("cannot write " + target.name ()));
	// What was a pipe or a device when examined must still be one.
	struct stat status {};
	if (fstat (streamFd, &status) != 0 || (!target.isStandardOutput () && S_ISREG (status.st_mode)) ||
	    S_ISDIR (status.st_mode))
	{
		::close (streamFd);
		streamFd = -1;
		throw Error (target.name () + " changed while it was being opened");
	}
}

Destination::~Destination ()
{
	if (streamFd >= 0)
		::close (streamFd);
}

int Destination::descriptor () const { return file ? file->descriptor () : streamFd; }

void Destination::commit (bool overwrite)
{
	if (file)
	{
		file->commit (overwrite);
		return;
	}
	const int fd = streamFd;
	streamFd = -1;
	if (::close (fd) != 0 && errno != EINTR)
		throw Error (systemError ("cannot write " + where.name ()));
}

//--- StreamSink ---------------------------------------------------------------
// libsndfile writes a header with the length still open, the samples, and
// at the end goes back to fill the length in. A stream cannot go back, so
// the header's final bytes are worked out first, by writing a file of the
// same format and length to nowhere, and put in place as the stream passes.

struct Patch
{
	sf_count_t offset;
	std::string bytes;
};

class StreamSink
{
public:
	/** fd below 0: nothing is written; rewrites are kept as patches. */
	StreamSink (int fd, std::vector<Patch> patches) : out (fd), fill (std::move (patches)) {}

	static SF_VIRTUAL_IO callbacks ()
	{
		SF_VIRTUAL_IO io {};
		io.get_filelen = [] (void* sink) { return static_cast<StreamSink*> (sink)->emitted; };
		io.seek = [] (sf_count_t offset, int whence, void* user) {
			auto* sink = static_cast<StreamSink*> (user);
			const sf_count_t base = whence == SEEK_CUR ? sink->position : whence == SEEK_END ? sink->emitted : 0;
			sink->position = std::max<sf_count_t> (0, base + offset);
			return sink->position;
		};
		io.read = [] (void*, sf_count_t, void*) -> sf_count_t { return 0; };
		io.write = [] (const void* data, sf_count_t count, void* sink) {
			return static_cast<StreamSink*> (sink)->write (static_cast<const char*> (data), count);
		};
		io.tell = [] (void* sink) { return static_cast<StreamSink*> (sink)->position; };
		return io;
	}

	/** The bytes rewritten after they went out. */
	const std::vector<Patch>& rewrites () const { return rewritten; }
	const std::vector<Patch>& patches () const { return fill; }
	bool failed () const { return failure != 0; }
	int error () const { return failure; }

	/** For FLAC: the total number of frames in STREAMINFO, which the
	    encoder leaves open (0) until it can seek back. */
	void setFlacFrames (std::int64_t frames) { flacFrames = frames; }

private:
	sf_count_t write (const char* data, sf_count_t count)
	{
		sf_count_t done = 0;
		if (position < emitted)
		{
			const sf_count_t again = std::min (count, emitted - position);
			rewritten.push_back ({position, std::string (data, static_cast<size_t> (again))});
			position += again;
			done = again;
		}
		if (done < count)
		{
			// Skipped-over bytes (none in practice) go out as zeros.
			std::string chunk (static_cast<size_t> (position - emitted), '\0');
			chunk.append (data + done, static_cast<size_t> (count - done));
			for (const Patch& patch : fill)
				apply (patch, chunk);
			patchFlacFrames (chunk);
			if (out >= 0 && failure == 0 && !writeAll (out, chunk.data (), chunk.size ()))
				failure = errno ? errno : EIO;
			emitted += static_cast<sf_count_t> (chunk.size ());
			position = emitted;
		}
		return failure ? 0 : count;
	}

	void apply (const Patch& patch, std::string& chunk) const
	{
		const sf_count_t begin = std::max (patch.offset, emitted);
		const sf_count_t end =
		    std::min (patch.offset + static_cast<sf_count_t> (patch.bytes.size ()),
		              emitted + static_cast<sf_count_t> (chunk.size ()));
		for (sf_count_t at = begin; at < end; ++at)
			chunk[static_cast<size_t> (at - emitted)] = patch.bytes[static_cast<size_t> (at - patch.offset)];
	}

	void patchFlacFrames (std::string& chunk) const
	{
		// "fLaC", the block header, then STREAMINFO: the frame count is the
		// low 36 bits of the eight bytes from offset 18.
		constexpr sf_count_t first = 21, last = 25;
		if (flacFrames < 0 || emitted > last || emitted + static_cast<sf_count_t> (chunk.size ()) <= first)
			return;
		for (sf_count_t at = std::max (first, emitted); at <= last && at - emitted < static_cast<sf_count_t> (chunk.size ()); ++at)
		{
			char& byte = chunk[static_cast<size_t> (at - emitted)];
			const auto shift = static_cast<int> (8 * (last - at));
			const auto bits = static_cast<unsigned char> (static_cast<std::uint64_t> (flacFrames) >> shift);
			byte = static_cast<char> (at == first ? (static_cast<unsigned char> (byte) & 0xF0) | (bits & 0x0F) : bits);
		}
	}

	int out;
	std::vector<Patch> fill;
	std::vector<Patch> rewritten;
	sf_count_t position = 0, emitted = 0;
	std::int64_t flacFrames = -1;
	int failure = 0;
};

namespace {

/** Why libsndfile could not write, in the user's words: the system's
    reason when there is one. */
std::string writeFailure (const std::string& name, SNDFILE* file)
{
	const int error = errno;
	if (sf_error (file) == SF_ERR_SYSTEM && error != 0)
	{
		errno = error;
		return systemError ("cannot write " + name);
	}
	return "cannot write " + name + ": the audio encoder refused";
}

SNDFILE* openWriter (SF_VIRTUAL_IO& io, StreamSink* sink, int fd, int format, int sampleRate)
{
	SF_INFO info {};
	info.samplerate = sampleRate;
	info.channels = 2;
	info.format = format;
	SNDFILE* file = sink ? sf_open_virtual (&io, SFM_WRITE, &info, sink) : sf_open_fd (fd, SFM_WRITE, &info, SF_FALSE);
	if (!file)
		return nullptr;
	// Out-of-range samples clip instead of wrapping round; integer samples
	// read back unchanged. No PEAK chunk: a stream could not update it.
	sf_command (file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
	sf_command (file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
	return file;
}

/** The bytes libsndfile fills in at the end of a file of format and length
    frames, found by writing one to nowhere. */
std::vector<Patch> finalHeader (int format, int sampleRate, std::int64_t frames)
{
	StreamSink probe (-1, {});
	SF_VIRTUAL_IO io = StreamSink::callbacks ();
	SNDFILE* file = openWriter (io, &probe, -1, format, sampleRate);
	if (!file)
		throw Error (writeFailure ("the output", nullptr));
	const std::vector<double> silence (2 * 8192, 0.0);
	for (std::int64_t done = 0; done < frames;)
	{
		const auto chunk = std::min<std::int64_t> (8192, frames - done);
		if (sf_writef_double (file, silence.data (), chunk) != chunk)
		{
			sf_close (file);
			throw Error ("the output would be too long for its format");
		}
		done += chunk;
	}
	sf_close (file);
	return probe.rewrites ();
}

bool headerHoldsLength (int format)
{
	const int major = format & SF_FORMAT_TYPEMASK;
	return major == SF_FORMAT_WAV || major == SF_FORMAT_AIFF;
}

} // namespace

//--- OutputFile ---------------------------------------------------------------

OutputFile::OutputFile (const OutputTarget& target, int format, int sampleRate, std::int64_t frames, double outputGain,
                        bool dither)
: destination (target), gain (outputGain), expected (frames)
{
	if (target.isStream () && (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
	{
		// MP3's first frame tells length, seek points and encoder delay, all
		// known only at the end: the file is made aside and sent complete.
		spool = anonymousTemporaryFile ();
	}
	else if (target.isStream ())
	{
		sink = std::make_unique<StreamSink> (destination.descriptor (), headerHoldsLength (format)
		                                                                    ? finalHeader (format, sampleRate, frames)
		                                                                    : std::vector<Patch> ());
		if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
			sink->setFlacFrames (frames);
	}
	SF_VIRTUAL_IO io = StreamSink::callbacks ();
	file = openWriter (io, sink.get (), spool >= 0 ? spool : destination.descriptor (), format, sampleRate);
	if (!file)
		throw Error (writeFailure (target.name (), nullptr));
	if (const int bits = ditheredBits (format))
		quantizer.emplace (bits, dither);
}

OutputFile::~OutputFile ()
{
	close ();
	if (spool >= 0)
		::close (spool);
}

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
		for (int channel = 0; channel < 2; ++channel)
		{
			double sample = (channel == 0 ? left[i] : right[i]) * gain;
			largest = std::max (largest, std::abs (sample));
			interleaved[static_cast<size_t> (2 * i + channel)] = quantizer ? (*quantizer) (sample) : sample;
		}
	}
	errno = 0;
	if (sf_writef_double (file, interleaved.data (), frames) != frames || (sink && sink->failed ()))
	{
		if (sink && sink->failed ())
		{
			errno = sink->error ();
			throw Error (systemError ("cannot write " + destination.target ().name ()));
		}
		throw Error (writeFailure (destination.target ().name (), file));
	}
	written += frames;
}

void OutputFile::commit (bool overwrite)
{
	errno = 0;
	const int result = sf_close (file);
	file = nullptr;
	const std::string name = destination.target ().name ();
	if (sink && sink->failed ())
	{
		errno = sink->error ();
		throw Error (systemError ("cannot write " + name));
	}
	if (result != 0)
	{
		if (errno != 0)
			throw Error (systemError ("cannot write " + name));
		throw Error ("cannot write " + name + ": the audio encoder refused");
	}
	if (spool >= 0 && (lseek (spool, 0, SEEK_SET) != 0 || !copyAll (spool, destination.descriptor ())))
		throw Error (systemError ("cannot write " + name));
	if (written != expected)
		throw Error (name + ": " + std::to_string (written) + " frames written, " + std::to_string (expected) +
		             " announced");
	if (sink && !sink->patches ().empty ())
	{
		const auto& rewrites = sink->rewrites ();
		const auto& patches = sink->patches ();
		const bool same = rewrites.size () == patches.size () &&
		                  std::equal (rewrites.begin (), rewrites.end (), patches.begin (), [] (const Patch& a, const Patch& b) {
			                  return a.offset == b.offset && a.bytes == b.bytes;
		                  });
		if (!same)
			throw Error (name + ": the header sent ahead does not match the file written");
	}
	destination.commit (overwrite);
}

} // namespace render
} // namespace kaliro
