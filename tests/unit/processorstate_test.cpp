// SPDX-License-Identifier: GPL-3.0-or-later
// The 76-byte state: its exact bytes, the reader's all-or-nothing rule.
#include "hostobjects.h"
#include "processorstate.h"

#include <gtest/gtest.h>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;
using kaliro::host::HostStream;

namespace {

std::vector<unsigned char> written (const ProcessorParams& params)
{
	HostStream stream;
	EXPECT_EQ (writeProcessorState (params, &stream), kResultOk);
	return stream.bytes ();
}

TEST (ProcessorState, DefaultsWriteTheseBytes)
{
	const std::vector<unsigned char> expected = {
	    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // header
	    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xe8, 0x3f, // level 0.75
	    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xe0, 0x3f, // mix 0.5
	    0x54, 0x52, 0x27, 0xa0, 0x89, 0xb0, 0xda, 0x3f, // predelay 0.417025
	    0x31, 0xce, 0xdf, 0x84, 0x42, 0x04, 0xd6, 0x3f, // rvb time 0.34401
	    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x3f, // diffusion 1
	    0x9a, 0x99, 0x99, 0x99, 0x99, 0x99, 0xd9, 0x3f, // hf damp 0.4
	    0x9a, 0x99, 0x99, 0x99, 0x99, 0x99, 0xe9, 0x3f, // lp cut 0.8
	    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // reserved
	    0x00, 0x00, 0x00, 0x00,                         // bypass
	};
	EXPECT_EQ (written (ProcessorParams {}), expected);
	EXPECT_EQ (expected.size (), static_cast<size_t> (kProcessorStateSize));
}

TEST (ProcessorState, RoundTripIsBitExact)
{
	ProcessorParams params;
	params.levelNorm = 0.123456789012345;
	params.mixNorm = 1.0 / 3.0;
	params.predelayNorm = 0.0;
	params.rvbTimeNorm = 1.0;
	params.diffusionNorm = 5e-324;
	params.hfDampNorm = -0.25; // stored as received, unclamped
	params.lpCutNorm = 1.5;
	params.reserved = 42.5;
	params.bypass = true;

	const auto bytes = written (params);
	HostStream stream (bytes.data (), static_cast<TSize> (bytes.size ()));
	ProcessorParams read;
	ASSERT_EQ (readProcessorState (read, &stream), kResultOk);
	const double ProcessorParams::*fields[] = {
	    &ProcessorParams::levelNorm,     &ProcessorParams::mixNorm,    &ProcessorParams::predelayNorm,
	    &ProcessorParams::rvbTimeNorm,   &ProcessorParams::diffusionNorm, &ProcessorParams::hfDampNorm,
	    &ProcessorParams::lpCutNorm,     &ProcessorParams::reserved};
	for (const auto field : fields)
		EXPECT_EQ (std::memcmp (&(read.*field), &(params.*field), sizeof (double)), 0);
	EXPECT_TRUE (read.bypass);
	EXPECT_EQ (written (read), bytes);
}

std::vector<unsigned char> stateWith (int32 bypassField, int64 header = 0, double reserved = 0.0)
{
	auto bytes = written (ProcessorParams {});
	std::memcpy (bytes.data (), &header, 8);
	std::memcpy (bytes.data () + 64, &reserved, 8);
	std::memcpy (bytes.data () + 72, &bypassField, 4);
	return bytes;
}

TEST (ProcessorState, ReaderCases)
{
	struct Case
	{
		const char* what;
		std::vector<unsigned char> bytes;
		tresult result;
		bool bypass;
	};
	auto truncated = stateWith (1);
	truncated.pop_back ();
	auto longer = stateWith (1);
	longer.insert (longer.end (), {1, 2, 3, 4});
	const Case cases[] = {
	    {"bypass 1", stateWith (1), kResultOk, true},
	    {"bypass 2", stateWith (2), kResultOk, true},
	    {"bypass 0", stateWith (0), kResultOk, false},
	    {"bypass -1", stateWith (-1), kResultOk, false},
	    {"any header", stateWith (1, -77), kResultOk, true},
	    {"80 bytes", longer, kResultOk, true},
	    {"75 bytes", truncated, kResultFalse, false},
	    {"empty", {}, kResultFalse, false},
	};
	for (const auto& c : cases)
	{
		ProcessorParams target;
		target.levelNorm = 0.1;
		HostStream stream (c.bytes.data (), static_cast<TSize> (c.bytes.size ()));
		EXPECT_EQ (readProcessorState (target, &stream), c.result) << c.what;
		EXPECT_EQ (target.bypass, c.bypass) << c.what;
		EXPECT_EQ (target.levelNorm, c.result == kResultOk ? 0.75 : 0.1) << c.what << ": all or nothing";
	}

	ProcessorParams target;
	EXPECT_EQ (readProcessorState (target, nullptr), kResultFalse);
	EXPECT_EQ (writeProcessorState (target, nullptr), kResultFalse);
}

TEST (ProcessorState, ReservedAndBypassWrittenBackNormalised)
{
	const auto bytes = stateWith (2, 9, -3.5);
	HostStream stream (bytes.data (), static_cast<TSize> (bytes.size ()));
	ProcessorParams read;
	ASSERT_EQ (readProcessorState (read, &stream), kResultOk);
	EXPECT_EQ (read.reserved, -3.5);
	const auto rewritten = written (read);
	EXPECT_EQ (rewritten, stateWith (1, 0, -3.5)) << "header 0, bypass 1, reserved kept";
}

} // namespace
