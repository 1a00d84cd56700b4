// SPDX-License-Identifier: GPL-3.0-or-later
#include "realtimeprobe.h"

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KALIRO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KALIRO_SANITIZED 1
#endif
#endif

namespace {
thread_local bool armed = false;
thread_local long allocationCount = 0;
thread_local long lockCount = 0;
thread_local bool failing = false;
thread_local size_t failFrom = 0;
thread_local long failAfter = 0;
thread_local long refusedCount = 0;
} // namespace

#ifndef KALIRO_SANITIZED
namespace {
inline void countAllocation ()
{
	if (armed)
		++allocationCount;
}
/** True when an allocation of size is to fail. */
inline bool refuse (size_t size)
{
	if (!failing || size < failFrom)
		return false;
	if (failAfter > 0)
	{
		--failAfter;
		return false;
	}
	++refusedCount;
	return true;
}
inline void countLock ()
{
	if (armed)
		++lockCount;
}
} // namespace

// The executable's definitions interpose the C library's for the whole
// process, the dlopen'ed module included.
extern "C" {
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t size)
{
	countAllocation ();
	if (refuse (size))
		return nullptr;
	return __libc_malloc (size);
}
void* calloc (size_t count, size_t size)
{
	countAllocation ();
	if (refuse (count * size))
		return nullptr;
	return __libc_calloc (count, size);
}
void* realloc (void* pointer, size_t size)
{
	countAllocation ();
	if (refuse (size))
		return nullptr;
	return __libc_realloc (pointer, size);
}
void* memalign (size_t alignment, size_t size)
{
	countAllocation ();
	if (refuse (size))
		return nullptr;
	return __libc_memalign (alignment, size);
}
void* aligned_alloc (size_t alignment, size_t size)
{
	countAllocation ();
	if (refuse (size))
		return nullptr;
	return __libc_memalign (alignment, size);
}
int posix_memalign (void** result, size_t alignment, size_t size)
{
	countAllocation ();
	if (refuse (size))
		return ENOMEM;
	*result = __libc_memalign (alignment, size);
	return *result ? 0 : ENOMEM;
}
void free (void* pointer)
{
	if (pointer)
		countAllocation ();
	__libc_free (pointer);
}

#define KALIRO_LOCK_HOOK(name, signature, arguments)                                        \
	int name signature                                                                      \
	{                                                                                       \
		countLock ();                                                                       \
		static auto real = reinterpret_cast<int (*) signature> (dlsym (RTLD_NEXT, #name)); \
		return real arguments;                                                              \
	}
KALIRO_LOCK_HOOK (pthread_mutex_lock, (pthread_mutex_t * m), (m))
KALIRO_LOCK_HOOK (pthread_mutex_trylock, (pthread_mutex_t * m), (m))
KALIRO_LOCK_HOOK (pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
KALIRO_LOCK_HOOK (pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
KALIRO_LOCK_HOOK (pthread_spin_lock, (pthread_spinlock_t * l), (l))
KALIRO_LOCK_HOOK (pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
#undef KALIRO_LOCK_HOOK
}
#endif

namespace kaliro {
namespace test {

bool realtimeProbesAvailable ()
{
#ifdef KALIRO_SANITIZED
	return false;
#else
	return true;
#endif
}

RealtimeProbe::RealtimeProbe ()
{
	allocationCount = 0;
	lockCount = 0;
	armed = true;
}

RealtimeProbe::~RealtimeProbe () { armed = false; }

long RealtimeProbe::allocations () const { return allocationCount; }
long RealtimeProbe::locks () const { return lockCount; }

bool allocationFailureAvailable () { return realtimeProbesAvailable (); }

AllocationFailure::AllocationFailure (unsigned long minimumBytes, long succeeding)
{
	failFrom = minimumBytes;
	failAfter = succeeding;
	refusedCount = 0;
	failing = true;
}

AllocationFailure::~AllocationFailure () { failing = false; }

long AllocationFailure::refused () const { return refusedCount; }

std::string runWithoutSystemCalls (const std::function<void ()>& prepare,
                                   const std::function<void ()>& body)
{
	const pid_t child = fork ();
	if (child < 0)
		return "fork failed";
	if (child == 0)
	{
		prepare ();
		sock_filter filter[] = {
		    BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
		    BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
		    BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
		    BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
		    BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_exit_group, 0, 1),
		    BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
		    BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_exit, 0, 1),
		    BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
		    BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
		};
		sock_fprog program {static_cast<unsigned short> (sizeof (filter) / sizeof (filter[0])), filter};
		if (prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
		    prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
			_exit (3);
		body ();
		_exit (0);
	}
	int status = 0;
	if (waitpid (child, &status, 0) != child)
		return "waitpid failed";
	if (WIFEXITED (status) && WEXITSTATUS (status) == 0)
		return {};
	if (WIFEXITED (status) && WEXITSTATUS (status) == 3)
		return "could not install the system-call filter";
	if (WIFSIGNALED (status) && WTERMSIG (status) == SIGSYS)
		return "a system call was made";
	return "the child ended with status " + std::to_string (status);
}

} // namespace test
} // namespace kaliro
