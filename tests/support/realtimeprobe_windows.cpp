// SPDX-License-Identifier: GPL-3.0-or-later
// The audio-thread probes on Windows. A module reaches the system, the C
// library's allocator and every lock that can wait only through its import
// table, so while a probe lives every function import of the plug-in module
// (each loaded module that exports GetPluginFactory) and of this program runs
// through a counting thunk. Allocations are the allocator's calls, locks the
// calls of the locking and waiting functions, and a system call any call out
// of the pure C library functions (memory, strings, mathematics). An
// uncontended lock inside the statically linked winpthread calls nothing and
// is not seen here: the Linux probes, on the same code, count those.
#include "realtimeprobe.h"

#include <windows.h>
#include <psapi.h>

#include <cstring>
#include <set>
#include <vector>

namespace kaliro {
namespace test {

namespace {

enum class Kind
{
	pure,
	allocation,
	lock,
	system
};

Kind kindOf (const char* name)
{
	static const std::set<std::string> allocations {
	    "malloc", "calloc", "realloc", "free", "_aligned_malloc", "_aligned_realloc", "_aligned_free",
	    "_aligned_offset_malloc", "_recalloc", "_expand", "_strdup", "strdup", "_wcsdup", "HeapAlloc",
	    "HeapReAlloc", "HeapFree", "LocalAlloc", "LocalFree", "GlobalAlloc", "GlobalFree", "VirtualAlloc",
	    "VirtualFree", "CoTaskMemAlloc", "CoTaskMemFree", "RtlAllocateHeap", "RtlFreeHeap"};
	static const std::set<std::string> locks {
	    "EnterCriticalSection", "TryEnterCriticalSection", "AcquireSRWLockExclusive", "AcquireSRWLockShared",
	    "TryAcquireSRWLockExclusive", "TryAcquireSRWLockShared", "SleepConditionVariableCS",
	    "SleepConditionVariableSRW", "WaitForSingleObject", "WaitForSingleObjectEx", "WaitForMultipleObjects",
	    "WaitForMultipleObjectsEx", "SignalObjectAndWait", "MsgWaitForMultipleObjects", "Sleep", "SleepEx",
	    "SwitchToThread", "WaitOnAddress"};
	static const std::set<std::string> pure {
	    "memcpy", "memmove", "memset", "memcmp", "memchr", "strlen", "strnlen", "strcmp", "strncmp", "strchr",
	    "strrchr", "wcslen", "wcscmp", "sin", "cos", "tan", "asin", "acos", "atan", "atan2", "sinh", "cosh",
	    "tanh", "exp", "exp2", "log", "log2", "log10", "pow", "sqrt", "cbrt", "floor", "ceil", "round", "trunc",
	    "lround", "fabs", "fmod", "ldexp", "frexp", "modf", "hypot", "_hypot", "sinf", "cosf", "expf", "logf",
	    "powf", "sqrtf", "floorf", "ceilf", "fabsf"};
	if (allocations.count (name))
		return Kind::allocation;
	if (locks.count (name))
		return Kind::lock;
	return pure.count (name) ? Kind::pure : Kind::system;
}

/** 32 bytes of executable memory per import: the call count, the real
    function, and "lock inc qword [count]; jmp [function]". */
struct Thunk
{
	volatile long long calls;
	void* function;
	unsigned char code[16];
};
static_assert (sizeof (Thunk) == 32, "the code's displacements assume this layout");

struct Route
{
	void** slot;
	void* original;
	Thunk* thunk;
	Kind kind;
	std::string name;
};

bool isCode (void* address)
{
	MEMORY_BASIC_INFORMATION info {};
	if (!VirtualQuery (address, &info, sizeof (info)))
		return false;
	return info.Protect & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY);
}

std::vector<HMODULE> watchedModules ()
{
	std::vector<HMODULE> modules {GetModuleHandleW (nullptr)};
	HMODULE loaded[1024];
	DWORD bytes = 0;
	if (K32EnumProcessModules (GetCurrentProcess (), loaded, sizeof (loaded), &bytes))
		for (DWORD i = 0; i < bytes / sizeof (HMODULE) && i < 1024; ++i)
			if (loaded[i] != modules[0] && GetProcAddress (loaded[i], "GetPluginFactory"))
				modules.push_back (loaded[i]);
	return modules;
}

/** Routes the watched modules' imports through thunks, from construction
    to destruction. */
class ImportRouter
{
public:
	ImportRouter ()
	{
		std::vector<Route> found;
		for (HMODULE module : watchedModules ())
			collect (reinterpret_cast<unsigned char*> (module), found);
		const size_t bytes = found.size () * sizeof (Thunk);
		thunks = static_cast<Thunk*> (VirtualAlloc (nullptr, bytes ? bytes : 1, MEM_COMMIT | MEM_RESERVE,
		                                             PAGE_EXECUTE_READWRITE));
		if (!thunks)
			return;
		for (size_t i = 0; i < found.size (); ++i)
		{
			Thunk& thunk = thunks[i];
			thunk.calls = 0;
			thunk.function = found[i].original;
			const unsigned char code[16] = {0xF0, 0x48, 0xFF, 0x05, 0xE8, 0xFF, 0xFF, 0xFF, // lock inc [rip-24]
			                                0xFF, 0x25, 0xEA, 0xFF, 0xFF, 0xFF,             // jmp [rip-22]
			                                0xCC, 0xCC};
			std::memcpy (thunk.code, code, sizeof (code));
			found[i].thunk = &thunk;
		}
		FlushInstructionCache (GetCurrentProcess (), thunks, bytes);
		routes = std::move (found);
		for (Route& route : routes)
			redirect (route.slot, route.thunk->code);
		// What setting up called does not count.
		for (Route& route : routes)
			route.thunk->calls = 0;
	}

	~ImportRouter ()
	{
		for (Route& route : routes)
			redirect (route.slot, route.original);
		if (thunks)
			VirtualFree (thunks, 0, MEM_RELEASE);
	}

	ImportRouter (const ImportRouter&) = delete;
	ImportRouter& operator= (const ImportRouter&) = delete;

	bool installed () const { return thunks != nullptr; }

	long calls (Kind kind) const
	{
		long total = 0;
		for (const Route& route : routes)
			if (route.kind == kind)
				total += static_cast<long> (route.thunk->calls);
		return total;
	}

	/** The first import called that is not a pure function; empty if none. */
	std::string firstImpureCall () const
	{
		for (const Route& route : routes)
			if (route.kind != Kind::pure && route.thunk->calls > 0)
				return route.name;
		return {};
	}

	void reset ()
	{
		for (const Route& route : routes)
			route.thunk->calls = 0;
	}

private:
	static void redirect (void** slot, void* target)
	{
		DWORD old = 0;
		if (VirtualProtect (slot, sizeof (void*), PAGE_READWRITE, &old))
		{
			*slot = target;
			VirtualProtect (slot, sizeof (void*), old, &old);
		}
	}

	// The import descriptors of a loaded image: names from the lookup table,
	// addresses from the address table. Data imports stay as they are.
	static void collect (unsigned char* image, std::vector<Route>& found)
	{
		auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*> (image);
		auto* nt = reinterpret_cast<IMAGE_NT_HEADERS64*> (image + dos->e_lfanew);
		const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
		if (!directory.VirtualAddress)
			return;
		for (auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*> (image + directory.VirtualAddress);
		     descriptor->Name; ++descriptor)
		{
			const std::string library = reinterpret_cast<const char*> (image + descriptor->Name);
			auto* names = reinterpret_cast<IMAGE_THUNK_DATA64*> (
			    image + (descriptor->OriginalFirstThunk ? descriptor->OriginalFirstThunk : descriptor->FirstThunk));
			auto** slots = reinterpret_cast<void**> (image + descriptor->FirstThunk);
			for (size_t i = 0; names[i].u1.AddressOfData; ++i)
			{
				if (IMAGE_SNAP_BY_ORDINAL64 (names[i].u1.Ordinal) || !isCode (slots[i]))
					continue;
				const char* name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*> (image + names[i].u1.AddressOfData)->Name;
				found.push_back ({&slots[i], slots[i], nullptr, kindOf (name), library + "!" + name});
			}
		}
	}

	Thunk* thunks = nullptr;
	std::vector<Route> routes;
};

ImportRouter* activeRouter = nullptr;

} // namespace

bool realtimeProbesAvailable () { return true; }

RealtimeProbe::RealtimeProbe () { activeRouter = new ImportRouter; }

RealtimeProbe::~RealtimeProbe ()
{
	delete activeRouter;
	activeRouter = nullptr;
}

long RealtimeProbe::allocations () const { return activeRouter ? activeRouter->calls (Kind::allocation) : -1; }
long RealtimeProbe::locks () const { return activeRouter ? activeRouter->calls (Kind::lock) : -1; }

std::string runWithoutSystemCalls (const std::function<void ()>& prepare, const std::function<void ()>& body)
{
	prepare ();
	std::string impure;
	{
		ImportRouter router;
		if (!router.installed ())
			return "could not route the imports";
		router.reset ();
		body ();
		impure = router.firstImpureCall ();
	}
	return impure.empty () ? std::string () : "a system call was made: " + impure;
}

// Allocations are counted here, not refused: tests of memory running short
// are Linux's.
bool allocationFailureAvailable () { return false; }
AllocationFailure::AllocationFailure (unsigned long, long) {}
AllocationFailure::~AllocationFailure () = default;
long AllocationFailure::refused () const { return 0; }

} // namespace test
} // namespace kaliro
