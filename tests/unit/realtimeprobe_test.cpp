// SPDX-License-Identifier: GPL-3.0-or-later
// The audio-thread probes catch what they claim to catch.
#include "realtimeprobe.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

TEST (RealtimeProbe, SeesAllocationsAndLocks)
{
	if (!kaliro::test::realtimeProbesAvailable ())
		GTEST_SKIP () << "sanitizer build";
	std::mutex mutex;
	kaliro::test::RealtimeProbe probe;
	auto value = std::make_unique<int> (3);
	{
		std::lock_guard<std::mutex> lock (mutex);
	}
	EXPECT_EQ (probe.allocations (), 1);
	EXPECT_EQ (probe.locks (), 1);
}

TEST (RealtimeProbe, SeesSystemCalls)
{
	if (!kaliro::test::realtimeProbesAvailable ())
		GTEST_SKIP () << "sanitizer build";
	EXPECT_EQ (kaliro::test::runWithoutSystemCalls ([] {}, [] {}), "");
	EXPECT_EQ (kaliro::test::runWithoutSystemCalls ([] {}, [] { (void) getppid (); }), "a system call was made");
}

} // namespace
