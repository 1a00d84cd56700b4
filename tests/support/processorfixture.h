// SPDX-License-Identifier: GPL-3.0-or-later
// A processor from the built bundle, set up and active, with helpers to read
// what it stores.
#pragma once

#include "bundle.h"

#include <cstring>

namespace kaliro {
namespace test {

/** The processor's stored parameter values, decoded from its state. */
struct StoredValues
{
	double values[8] {}; // ids 0..6, then reserved
	Steinberg::int32 bypass = 0;
};

inline StoredValues storedValues (host::Plugin& plugin)
{
	StoredValues stored;
	const auto bytes = plugin.componentState ();
	EXPECT_EQ (bytes.size (), 76u);
	if (bytes.size () == 76u)
	{
		std::memcpy (stored.values, bytes.data () + 8, sizeof (stored.values));
		std::memcpy (&stored.bypass, bytes.data () + 72, sizeof (stored.bypass));
	}
	return stored;
}

class ActiveProcessor : public ::testing::Test
{
protected:
	void start (double sampleRate = 44100.0, Steinberg::int32 sampleSize = Steinberg::Vst::kSample32,
	            Steinberg::int32 maxBlock = 512)
	{
		plugin = createPlugin ();
		ASSERT_TRUE (plugin);
		ASSERT_EQ (plugin->setup (sampleRate, maxBlock, sampleSize), Steinberg::kResultOk);
		ASSERT_EQ (plugin->activate (true), Steinberg::kResultOk);
	}
	void SetUp () override { start (); }

	std::unique_ptr<host::Plugin> plugin;
};

} // namespace test
} // namespace kaliro
