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

/** The signals whose default action ends the program (SIGKILL and SIGSTOP
    aside, which nothing can catch), that is every one that could leave a
    temporary file behind. SIGPIPE and SIGXFSZ are ignored instead. */
const std::vector<int>& terminatingSignals ()
{
	static const std::vector<int> signals = [] {
		std::vector<int> list = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
		                         SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM,   SIGTERM, SIGXCPU, SIGVTALRM,
		                         SIGPROF, SIGIO,   SIGPWR,  SIGSYS,    SIGSTKFLT};
		for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
			list.push_back (number);
		return list;
	}();
	return signals;
}

// Runs in a signal handler: only async-signal-safe calls.
void onTerminatingSignal (int signalNumber)
{
	for (int i = 0; i < kMaxTemporaryFiles; ++i)
		if (temporaryInUse[i])
			unlink (temporaryPaths[i]);
	// The handler was reset on entry (SA_RESETHAND): the signal, raised
	// again, now ends the program as it would have, core dump and all.
	raise (signalNumber);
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
		for (int signalNumber : terminatingSignals ())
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
	// A full disk may show only now (delayed allocation, network file
	// systems): the file is on disk before it takes the target's place.
	if (fd >= 0 && (fdatasync (fd) != 0 && errno != EINVAL && errno != EROFS))
		throw Error (systemError ("cannot write " + destination));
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
	struct sigaction action {};
	action.sa_handler = onTerminatingSignal;
	action.sa_flags = SA_RESETHAND | SA_NODEFER;
	sigemptyset (&action.sa_mask);
	for (int signalNumber : terminatingSignals ())
	{
		// A signal ignored by whoever started the program stays ignored, as
		// shells expect of background jobs (SIGINT, SIGQUIT); one with a
		// handler already (a sanitizer's, for faults) keeps it.
		struct sigaction previous {};
		if (sigaction (signalNumber, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) ||
		    previous.sa_handler != SIG_DFL)
			continue;
		sigaction (signalNumber, &action, nullptr);
	}
	std::signal (SIGPIPE, SIG_IGN);
	std::signal (SIGXFSZ, SIG_IGN);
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
		throw Error (systemError ("cannot write " + target.label ()));
	// What was a pipe or a device when examined must still be one.
	struct stat status {};
	if (fstat (streamFd, &status) != 0 || (!target.isStandardOutput () && S_ISREG (status.st_mode)) ||
	    S_ISDIR (status.st_mode))
	{
		::close (streamFd);
		streamFd = -1;
		throw Error (target.label () + " changed while it was being opened");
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
		throw Error (systemError ("cannot write " + where.label ()));
}

//--- Sinks ------------------------------------------------------------------
// libsndfile writes through these callbacks, so every byte it writes, of
// any encoder, passes here and a failed write is never lost.

class SoundSink
{
public:
	virtual ~SoundSink () = default;

	static SF_VIRTUAL_IO callbacks ()
	{
		SF_VIRTUAL_IO io {};
		io.get_filelen = [] (void* sink) { return static_cast<SoundSink*> (sink)->length (); };
		io.seek = [] (sf_count_t offset, int whence, void* sink) {
			return static_cast<SoundSink*> (sink)->seek (offset, whence);
		};
		io.read = [] (void* data, sf_count_t count, void* sink) {
			return static_cast<SoundSink*> (sink)->read (static_cast<char*> (data), count);
		};
		io.write = [] (const void* data, sf_count_t count, void* sink) {
			return static_cast<SoundSink*> (sink)->write (static_cast<const char*> (data), count);
		};
		io.tell = [] (void* sink) { return static_cast<SoundSink*> (sink)->tell (); };
		return io;
	}

	/** Sends what is held back; false on failure. */
	virtual bool finish () { return !failed (); }
	bool failed () const { return failure != 0; }
	/** The errno of the first failed write. */
	int error () const { return failure; }

protected:
	virtual sf_count_t length () = 0;
	virtual sf_count_t seek (sf_count_t offset, int whence) = 0;
	virtual sf_count_t read (char* data, sf_count_t count) = 0;
	virtual sf_count_t write (const char* data, sf_count_t count) = 0;
	virtual sf_count_t tell () = 0;

	void fail (int code)
	{
		if (failure == 0)
			failure = code ? code : EIO;
	}

private:
	int failure = 0;
};

/** A file that can seek: the temporary file, or a stream's spool. */
class FileSink : public SoundSink
{
public:
	explicit FileSink (int descriptor) : fd (descriptor) {}

protected:
	sf_count_t length () override
	{
		struct stat status {};
		return fstat (fd, &status) == 0 ? status.st_size : -1;
	}
	sf_count_t seek (sf_count_t offset, int whence) override { return lseek (fd, offset, whence); }
	sf_count_t read (char* data, sf_count_t count) override
	{
		for (;;)
		{
			const ssize_t got = ::read (fd, data, static_cast<size_t> (count));
			if (got >= 0 || errno != EINTR)
				return got < 0 ? 0 : got;
		}
	}
	sf_count_t write (const char* data, sf_count_t count) override
	{
		if (failed ())
			return 0;
		if (!writeAll (fd, data, static_cast<size_t> (count)))
		{
			fail (errno);
			return 0;
		}
		return count;
	}
	sf_count_t tell () override { return lseek (fd, 0, SEEK_CUR); }

private:
	int fd;
};

// libsndfile writes a header with the length still open, the samples, and
// at the end goes back to fill the length in. A stream cannot go back, so
// the header's final bytes are worked out first, by writing a file of the
// same format and length to nowhere, and put in place as the stream passes.

struct Patch
{
	sf_count_t offset;
	std::string bytes;
};

/** A pipe, socket or device. What goes out is held back until there is
    enough for the first write to carry the whole header and some audio:
    readers that look at their first read to tell the format (sox and
    ffmpeg do) see all of it at once. */
class StreamSink : public SoundSink
{
public:
	/** fd below 0: nothing is written; rewrites are kept as patches. */
	StreamSink (int fd, std::vector<Patch> patches) : out (fd), fill (std::move (patches)) {}

	/** Whether the bytes rewritten at the end are those sent ahead, apart
	    from those of the blanked PEAK chunk. */
	bool rewroteAsSent () const
	{
		if (rewritten.size () != fill.size ())
			return false;
		for (size_t i = 0; i < fill.size (); ++i)
		{
			const Patch &sent = fill[i], &again = rewritten[i];
			if (sent.offset != again.offset || sent.bytes.size () != again.bytes.size ())
				return false;
			for (size_t at = 0; at < sent.bytes.size (); ++at)
			{
				const sf_count_t where = sent.offset + static_cast<sf_count_t> (at);
				if (sent.bytes[at] != again.bytes[at] && (where < blanked.first || where >= blanked.second))
					return false;
			}
		}
		return true;
	}

	/** The bytes rewritten after they went out. */
	const std::vector<Patch>& rewrites () const { return rewritten; }
	/** The bytes put in place as the stream passes. */
	const std::vector<Patch>& patches () const { return fill; }
	void setBlanked (std::pair<sf_count_t, sf_count_t> range) { blanked = range; }

	/** For FLAC: the total number of frames in STREAMINFO, which the
	    encoder leaves open (0) until it can seek back. */
	void setFlacFrames (std::int64_t frames) { flacFrames = frames; }

	bool finish () override
	{
		send ();
		return !failed ();
	}

protected:
	sf_count_t length () override { return emitted; }
	sf_count_t seek (sf_count_t offset, int whence) override
	{
		const sf_count_t base = whence == SEEK_CUR ? position : whence == SEEK_END ? emitted : 0;
		position = std::max<sf_count_t> (0, base + offset);
		return position;
	}
	sf_count_t read (char*, sf_count_t) override { return 0; }
	sf_count_t tell () override { return position; }

	sf_count_t write (const char* data, sf_count_t count) override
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
			emitted += static_cast<sf_count_t> (chunk.size ());
			position = emitted;
			if (out >= 0)
				held += chunk;
			if (held.size () >= kWriteSize)
				send ();
		}
		return failed () ? 0 : count;
	}

private:
	// The first write: the header and the first audio whatever the
	// format (an Ogg Vorbis header is about 4 kB); later ones: fewer calls.
	static constexpr size_t kWriteSize = 65536;

	void send ()
	{
		if (out >= 0 && !failed () && !held.empty () && !writeAll (out, held.data (), held.size ()))
			fail (errno);
		held.clear ();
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
	std::string held;
	std::pair<sf_count_t, sf_count_t> blanked {0, 0};
	sf_count_t position = 0, emitted = 0;
	std::int64_t flacFrames = -1;
};

namespace {

bool isFormat (int format, int major, int subtype = 0)
{
	return (format & SF_FORMAT_TYPEMASK) == major && (!subtype || (format & SF_FORMAT_SUBMASK) == subtype);
}

/** Opus's target bitrate for --quality q, in bits per second for stereo. */
int opusBitrate (int quality)
{
	constexpr int kKbps[] = {12, 24, 32, 48, 64, 96, 128, 160, 192, 256, 512};
	return 1000 * kKbps[std::clamp (quality, 0, 10)];
}

/** libsndfile's compression level for a lossy format at --quality q. */
double compressionLevel (int format, int quality)
{
	if (isFormat (format, SF_FORMAT_OGG, SF_FORMAT_OPUS))
	{
		// libsndfile targets (1 - level) * 250 kbps + 6 kbps per channel,
		// truncated: half a bit per second above keeps the intended value.
		const double perChannel = opusBitrate (quality) / 2.0 - 6000.0 + 0.5;
		return 1.0 - perChannel / 250000.0;
	}
	// MP3: LAME's VBR -V (10 - q); Vorbis: quality q / 10, as oggenc -q q.
	return (10.0 - quality) / 10.0;
}

void applySettings (SNDFILE* file, int format, const OutputSettings& settings)
{
	const bool lossy = isFormat (format, SF_FORMAT_MPEG) || isFormat (format, SF_FORMAT_OGG);
	if (lossy)
	{
		const int quality = settings.quality.value_or (kDefaultQuality);
		double level = compressionLevel (format, quality);
		if (sf_command (file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level)) != SF_TRUE)
			throw Error ("the encoder does not take --quality " + std::to_string (quality));
		// The level first: a change of mode reads it again, as VBR quality.
		int mode = SF_BITRATE_MODE_VARIABLE;
		if (isFormat (format, SF_FORMAT_MPEG) && sf_command (file, SFC_SET_BITRATE_MODE, &mode, sizeof (mode)) != SF_TRUE)
			throw Error ("the MP3 encoder does not take variable bit rates");
	}
	if (settings.compression && isFormat (format, SF_FORMAT_FLAC))
	{
		double level = *settings.compression / 8.0;
		if (sf_command (file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level)) != SF_TRUE)
			throw Error ("the FLAC encoder does not take --compression " + std::to_string (*settings.compression));
	}
}

SNDFILE* openWriter (SoundSink& sink, int format, int sampleRate)
{
	SF_INFO info {};
	info.samplerate = sampleRate;
	info.channels = 2;
	info.format = format;
	SF_VIRTUAL_IO io = SoundSink::callbacks ();
	SNDFILE* file = sf_open_virtual (&io, SFM_WRITE, &info, &sink);
	if (!file)
		return nullptr;
	// Out-of-range samples clip instead of wrapping round; integer samples
	// read back unchanged. (The PEAK chunk of float files stays: taking it
	// out once the header is written, as AIFF and RF64 write it on opening,
	// would move the samples. A stream carries it blanked, see blankPeak.)
	sf_command (file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
	// Chosen only past 4 GiB (formatForLength); should the length come out
	// smaller after all, the file is a WAV file still.
	if (isFormat (format, SF_FORMAT_RF64))
		sf_command (file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
	return file;
}

/** The bytes libsndfile fills in at the end of a file of format and length
    frames, found by writing one to nowhere. */
std::vector<Patch> finalHeader (int format, int sampleRate, std::int64_t frames)
{
	StreamSink probe (-1, {});
	SNDFILE* file = openWriter (probe, format, sampleRate);
	if (!file)
		throw Error (std::string ("cannot write the output: ") + sf_strerror (nullptr));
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

/** Where the PEAK chunk of a WAV, RF64 or AIFF header lies in the final
    header, as [begin, end) in the file; turned into a JUNK chunk (which
    readers skip) there: a stream cannot know the peaks before it ends. */
std::pair<sf_count_t, sf_count_t> blankPeak (std::vector<Patch>& patches)
{
	for (Patch& patch : patches)
	{
		std::string& bytes = patch.bytes;
		if (patch.offset != 0 || bytes.size () < 12)
			continue;
		const bool bigEndian = bytes.compare (0, 4, "FORM") == 0;
		auto size32 = [&] (size_t at) {
			std::uint32_t value = 0;
			for (int k = 0; k < 4; ++k)
			{
				const auto byte = static_cast<unsigned char> (bytes[at + static_cast<size_t> (bigEndian ? k : 3 - k)]);
				value = (value << 8) | byte;
			}
			return value;
		};
		for (size_t at = 12; at + 8 <= bytes.size ();)
		{
			const std::uint32_t length = size32 (at + 4);
			if (bytes.compare (at, 4, "PEAK") == 0)
			{
				const size_t end = std::min (bytes.size (), at + 8 + length);
				bytes.replace (at, 4, "JUNK");
				std::fill (bytes.begin () + static_cast<std::ptrdiff_t> (at + 8),
				           bytes.begin () + static_cast<std::ptrdiff_t> (end), '\0');
				return {static_cast<sf_count_t> (at), static_cast<sf_count_t> (end)};
			}
			at += 8 + length + (length & 1);
		}
	}
	return {0, 0};
}

bool headerHoldsLength (int format)
{
	return isFormat (format, SF_FORMAT_WAV) || isFormat (format, SF_FORMAT_RF64) || isFormat (format, SF_FORMAT_AIFF);
}

} // namespace

std::string qualityText (int format, int quality)
{
	if (isFormat (format, SF_FORMAT_MPEG))
		return "VBR -V " + std::to_string (std::min (10 - quality, 9));
	if (isFormat (format, SF_FORMAT_OGG, SF_FORMAT_VORBIS))
		return "quality " + std::to_string (quality);
	if (isFormat (format, SF_FORMAT_OGG, SF_FORMAT_OPUS))
		return std::to_string (opusBitrate (quality) / 1000) + " kbps";
	return {};
}

//--- OutputFile ---------------------------------------------------------------

OutputFile::OutputFile (const OutputTarget& target, int outputFormat, int sampleRate, std::int64_t frames,
                        const OutputSettings& settings)
: destination (target), format (outputFormat), gain (settings.gain), expected (frames)
{
	if (target.isStream () && isFormat (format, SF_FORMAT_MPEG))
	{
		// MP3's first frame tells length, seek points and encoder delay, all
		// known only at the end: the file is made aside and sent complete.
		spool = anonymousTemporaryFile ();
		sink = std::make_unique<FileSink> (spool);
	}
	else if (target.isStream ())
	{
		std::vector<Patch> header;
		std::pair<sf_count_t, sf_count_t> blanked {0, 0};
		if (headerHoldsLength (format))
		{
			header = finalHeader (format, sampleRate, frames);
			blanked = blankPeak (header);
		}
		auto stream = std::make_unique<StreamSink> (destination.descriptor (), std::move (header));
		stream->setBlanked (blanked);
		if (isFormat (format, SF_FORMAT_FLAC))
			stream->setFlacFrames (frames);
		sink = std::move (stream);
	}
	else
		sink = std::make_unique<FileSink> (destination.descriptor ());
	file = openWriter (*sink, format, sampleRate);
	if (!file)
	{
		if (sink->failed ())
			fail ();
		throw Error ("cannot write " + target.label () + ": " + sf_strerror (nullptr));
	}
	applySettings (file, format, settings);
	if (const int bits = ditheredBits (format))
	{
		// Each channel its own noise.
		quantizers[0].emplace (bits, settings.dither, 0x9E3779B97F4A7C15u);
		quantizers[1].emplace (bits, settings.dither, 0x2545F4914F6CDD1Du);
	}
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

void OutputFile::fail ()
{
	errno = sink->error ();
	throw Error (systemError ("cannot write " + destination.target ().label ()));
}

void OutputFile::write (const double* left, const double* right, int frames)
{
	const double* channels[2] = {left, right};
	for (int c = 0; c < 2; ++c)
	{
		scaled[c].resize (static_cast<size_t> (frames));
		for (int i = 0; i < frames; ++i)
		{
			const double sample = channels[c][i] * gain;
			largest = std::max (largest, std::abs (sample));
			scaled[c][static_cast<size_t> (i)] = sample;
		}
	}
	if (watcher)
		watcher (scaled[0].data (), scaled[1].data (), frames);
	for (int c = 0; c < 2; ++c)
	{
		if (quantizers[c])
			for (const double sample : scaled[c])
				quantizers[c]->push (sample, ready[c]);
		else
			ready[c].insert (ready[c].end (), scaled[c].begin (), scaled[c].end ());
	}
	writeReady (false);
}

void OutputFile::writeReady (bool all)
{
	if (all)
		for (int c = 0; c < 2; ++c)
			if (quantizers[c])
				quantizers[c]->finish (ready[c]);
	const size_t frames = std::min (ready[0].size (), ready[1].size ());
	if (frames == 0)
		return;
	interleaved.resize (2 * frames);
	for (size_t i = 0; i < frames; ++i)
	{
		interleaved[2 * i] = ready[0][i];
		interleaved[2 * i + 1] = ready[1][i];
	}
	for (auto& channel : ready)
		channel.erase (channel.begin (), channel.begin () + static_cast<std::ptrdiff_t> (frames));
	const auto count = static_cast<sf_count_t> (frames);
	if (sf_writef_double (file, interleaved.data (), count) != count || sink->failed ())
	{
		if (sink->failed ())
			fail ();
		throw Error ("cannot write " + destination.target ().label () + ": the audio encoder refused (" +
		             sf_strerror (file) + ")");
	}
	written += count;
}

void OutputFile::commit (bool overwrite)
{
	writeReady (true);
	const int result = sf_close (file);
	file = nullptr;
	const std::string name = destination.target ().label ();
	if (!sink->finish ())
		fail ();
	if (result != 0)
		throw Error ("cannot write " + name + ": the audio encoder refused (" + sf_error_number (result) + ")");
	if (spool >= 0 && (lseek (spool, 0, SEEK_SET) != 0 || !copyAll (spool, destination.descriptor ())))
		throw Error (systemError ("cannot write " + name));
	if (written != expected)
		throw Error (name + ": " + std::to_string (written) + " frames written, " + std::to_string (expected) +
		             " announced");
	if (auto* stream = dynamic_cast<StreamSink*> (sink.get ()); stream && !stream->patches ().empty () &&
	                                                              !stream->rewroteAsSent ())
		throw Error (name + ": the header sent ahead does not match the file written");
	destination.commit (overwrite);
}

} // namespace render
} // namespace kaliro
