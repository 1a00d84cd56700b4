// SPDX-License-Identifier: GPL-3.0-or-later
// Proof that code is fit for the audio thread: it allocates nothing, takes no
// lock and makes no system call.
#pragma once

#include <functional>
#include <string>

namespace kaliro {
namespace test {

/** False in sanitizer builds, whose runtimes own malloc and system calls. */
bool realtimeProbesAvailable ();
/** Built with a sanitizer: many times slower, so long runs are cut short. */
inline bool sanitizerBuild () { return !realtimeProbesAvailable (); }

/** Counts, on the calling thread, calls of the malloc family and of the
    blocking pthread primitives while it is alive (on Windows: of the
    allocator and of the locking and waiting functions, made by the plug-in
    module or this program, on any thread). */
class RealtimeProbe
{
public:
	RealtimeProbe ();
	~RealtimeProbe ();
	RealtimeProbe (const RealtimeProbe&) = delete;
	RealtimeProbe& operator= (const RealtimeProbe&) = delete;

	long allocations () const;
	long locks () const;
};

/** Whether AllocationFailure works here: on Linux outside sanitizer builds. */
bool allocationFailureAvailable ();

/** Makes memory run short: while alive, on the calling thread, allocations
    of at least minimumBytes fail once succeeding of them have been made.
    Only where allocationFailureAvailable(). */
class AllocationFailure
{
public:
	AllocationFailure (unsigned long minimumBytes, long succeeding);
	~AllocationFailure ();
	AllocationFailure (const AllocationFailure&) = delete;
	AllocationFailure& operator= (const AllocationFailure&) = delete;

	long refused () const;
};

/** Runs prepare, then body in a forked child in which any system call other
    than exit kills the child (on Windows: in this process, watching every
    call the plug-in module or this program makes out of the pure C library
    functions). Returns an empty text when body made none, else what
    happened. */
std::string runWithoutSystemCalls (const std::function<void ()>& prepare,
                                   const std::function<void ()>& body);

} // namespace test
} // namespace kaliro
