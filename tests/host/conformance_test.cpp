// SPDX-License-Identifier: GPL-3.0-or-later
// What hosts and plug-in validators rely on, through the built bundle: input
// buffers left alone and output buffers filled, blocks of every size with and
// without automation, the same sound whatever the block sizes, state that
// survives save and load, activation cycles, repeated creation and module
// loading, and the unusual calls a host may legitimately make.
#include "processorfixture.h"

#include "paramids.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

using namespace Steinberg;
using namespace Steinberg::Vst;
using kaliro::host::AudioBuffers;
using kaliro::host::HostContext;
using kaliro::host::HostStream;
using kaliro::host::ParameterChanges;
using kaliro::host::Plugin;
using kaliro::test::createPlugin;
using kaliro::test::storedValues;

namespace {

// The largest block the Blocks tests set up for and split their input into. render sizes its
// buffers to the largest block in its own list, not to this constant.
constexpr int32 kMaxBlock = 1024;

using Channels = std::array<std::vector<double>, 2>;

/** Stereo noise whose samples are exact in 32 bits, so that both sample
    sizes carry the same input. */
Channels noise (int32 frames, unsigned seed)
{
	// A fixed seed gives the same noise on every run, so failures reproduce. Drawing floats and
	// storing them as doubles makes each sample exactly representable in 32 bits.
	std::mt19937 random (seed);
	std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
	Channels signal;
	for (auto& channel : signal)
	{
		// Both channels draw from one generator in turn, so the right channel continues the left
		// one's sequence instead of repeating it.
		channel.resize (static_cast<size_t> (frames));
		for (auto& value : channel)
			value = sample (random);
	}
	return signal;
}

// Uses the left channel's length; noise always makes both channels the same length.
int32 frameCount (const Channels& signal) { return static_cast<int32> (signal[0].size ()); }

/** Blocks that cover frames: 0, 1 and the largest first, then random sizes
    up to the largest, with empty blocks among them; the last one is cut to fit. */
std::vector<int32> randomBlocks (int32 frames, int32 maxBlock, std::mt19937& random)
{
	// Every split starts with an empty block, a one-frame block and a full-size block. Each is
	// clamped to what is left: for frames = 1 the three become 0, 1, 0 and no random blocks
	// follow.
	std::vector<int32> blocks = {0, 1, maxBlock};
	std::uniform_int_distribution<int32> size (0, maxBlock);
	int32 covered = 0;
	for (auto& block : blocks)
		covered += block = std::min (block, frames - covered);
	while (covered < frames)
		covered += blocks.emplace_back (std::min (size (random), frames - covered));
	return blocks;
}

// Even blocks plus a shorter last one. For 66150 frames of 1024 this gives 64 blocks and a final
// 614. block must not be zero.
std::vector<int32> fixedBlocks (int32 frames, int32 block)
{
	std::vector<int32> blocks (static_cast<size_t> (frames / block), block);
	if (frames % block != 0)
		blocks.push_back (frames % block);
	return blocks;
}

/** Automation as hosts send it: a few of the reverb's parameters, each with
    up to three points at increasing random offsets inside the block. Bypass
    is left to the caller. */
void addRandomChanges (ParameterChanges& changes, int32 blockSize, std::mt19937& random)
{
	// The array's length is kBypassId and it holds the seven listed ids, so bypass is never among
	// them.
	std::array<ParamID, kBypassId> ids = {kLevelId, kMixId, kPredelayId, kRvbTimeId,
	                                      kDiffusionId, kHFDampId, kLPCutId};
	// After shuffling, queue q uses ids[q]. No parameter gets two queues in one block, and which
	// parameters are automated changes from block to block.
	std::shuffle (ids.begin (), ids.end (), random);
	std::uniform_real_distribution<ParamValue> value (0.0, 1.0);
	// For an empty block the range becomes 0..0, so its points all sit at offset 0.
	std::uniform_int_distribution<int32> offset (0, std::max (blockSize - 1, 0));
	// From zero to three queues. With zero queues the block has no changes and render passes no
	// change list at all.
	const size_t queues = random () % 4;
	for (size_t q = 0; q < queues; ++q)
	{
		// Each queue gets one to three points. Sorting keeps offsets from going backward; equal
		// draws stay as repeated offsets.
		std::vector<int32> offsets (1 + random () % 3);
		for (auto& at : offsets)
			at = offset (random);
		std::sort (offsets.begin (), offsets.end ());
		for (const int32 at : offsets)
			changes.add (ids[q], value (random), at);
	}
}

/** Called before each block with that block's (cleared) changes. */
using BeforeBlock = std::function<void (ParameterChanges& changes, int32 blockSize)>;

/** Runs input through the plug-in in blocks of the given sizes, as a host
    does: separate buffers, outputs holding garbage (NaN) before every block.
    Checks after every block that the input buffers are as the host wrote
    them. Returns the output. */
Channels render (Plugin& plugin, const Channels& input, const std::vector<int32>& blocks,
                 const BeforeBlock& beforeBlock = {})
{
	// The buffers are sized to the largest block, and to at least one frame, so a list of only
	// empty blocks still gets buffers.
	const bool is64 = plugin.sampleSize () == kSample64;
	const int32 capacity = std::max (1, *std::max_element (blocks.begin (), blocks.end ()));
	AudioBuffers buffers (2, capacity, is64, false);
	ParameterChanges changes;
	Channels output;
	for (auto& channel : output)
		channel.assign (input[0].size (), 0.0);

	size_t position = 0;
	for (const int32 size : blocks)
	{
		// NaN goes into every output sample of the block beforehand. Any sample the plug-in leaves
		// unwritten then shows up as non-finite in firstNonFinite and as a difference in
		// firstDifference.
		const double garbage = std::numeric_limits<double>::quiet_NaN ();
		for (int32 c = 0; c < 2; ++c)
			for (int32 i = 0; i < size; ++i)
			{
				buffers.setInput (c, i, input[c][position + i]);
				if (is64)
					buffers.outputBus ().channelBuffers64[c][i] = garbage;
				else
					buffers.outputBus ().channelBuffers32[c][i] = static_cast<float> (garbage);
			}
		// Cleared each block so points never carry over. An empty set is then sent as nullptr, as
		// a host with nothing to send does.
		changes.clear ();
		if (beforeBlock)
			beforeBlock (changes, size);
		EXPECT_EQ (plugin.process (buffers, size, changes.empty () ? nullptr : &changes), kResultOk);

		for (int32 c = 0; c < 2; ++c)
			for (int32 i = 0; i < size; ++i)
			{
				output[c][position + i] = buffers.output (c, i);
				// Compared exactly with the double the host wrote. For 32-bit buffers this only
				// works because noise produces values that are exact floats.
				if (buffers.input (c, i) != input[c][position + i])
				{
					ADD_FAILURE () << "input channel " << c << " written at frame " << position + i;
					// Stops at the first overwritten input to avoid a flood of failures. The
					// output is returned with the remaining frames still zero.
					return output;
				}
			}
		position += static_cast<size_t> (size);
	}
	return output;
}

/** Where two renders first differ, or "". */
std::string firstDifference (const Channels& a, const Channels& b)
{
	for (size_t c = 0; c < 2; ++c)
	{
		if (a[c].size () != b[c].size ())
			return "lengths differ";
		for (size_t i = 0; i < a[c].size (); ++i)
			if (!(a[c][i] == b[c][i]))
			{
				std::ostringstream where;
				where.precision (17);
				where << "channel " << c << " frame " << i << ": " << a[c][i] << " vs " << b[c][i];
				return where.str ();
			}
	}
	return "";
}

/** The first output sample that is not a finite number, or "". */
std::string firstNonFinite (const Channels& output)
{
	for (size_t c = 0; c < 2; ++c)
		for (size_t i = 0; i < output[c].size (); ++i)
			if (!std::isfinite (output[c][i]))
				return "channel " + std::to_string (c) + " frame " + std::to_string (i) + ": " +
				       std::to_string (output[c][i]);
	return "";
}

// Names the instances by their parameter: true runs in 64-bit samples, false in 32-bit.
std::string sampleSizeName (const ::testing::TestParamInfo<bool>& info) { return info.param ? "f64" : "f32"; }

//--- Blocks ---------------------------------------------------------------------

class ConformanceBlocks : public kaliro::test::ActiveProcessor, public ::testing::WithParamInterface<bool>
{
protected:
	// Each test starts at 44.1 kHz with kMaxBlock as the largest block and the parameter's sample
	// size. Tests with passes call restart again at the top of each pass so every pass starts
	// anew.
	void SetUp () override { restart (); }
	void restart () { start (44100.0, GetParam () ? kSample64 : kSample32, kMaxBlock); }
};

TEST_P (ConformanceBlocks, InputsAreNeverWritten)
{
	for (const bool bypass : {false, true})
	{
		SCOPED_TRACE (bypass ? "bypassed" : "processing");
		restart ();
		std::mt19937 random (11);
		// render compares the inputs after every block; a second of audio
		// lets the reverberation come in after activation.
		const auto input = noise (44100, 3);
		// The same random generator drives both the block split and the automation, so the whole
		// pass follows from seed 11.
		render (*plugin, input, randomBlocks (frameCount (input), kMaxBlock, random),
		        [&] (ParameterChanges& changes, int32 size) {
			        addRandomChanges (changes, size, random);
			        // Bypass is sent in every block, so each pass runs entirely processing or
			        // entirely bypassed, on top of the random automation.
			        changes.add (kBypassId, bypass ? 1.0 : 0.0);
		        });
	}
}

TEST_P (ConformanceBlocks, EveryBlockSizeGivesFiniteOutput)
{
	for (const bool automated : {false, true})
	{
		SCOPED_TRACE (automated ? "with automation" : "without automation");
		restart ();
		// Different seeds give the two passes different block splits.
		std::mt19937 random (automated ? 21 : 22);
		const auto input = noise (2 * 44100, 5);
		const auto output = render (*plugin, input, randomBlocks (frameCount (input), kMaxBlock, random),
		                            [&] (ParameterChanges& changes, int32 size) {
			                            if (!automated)
				                            return;
			                            addRandomChanges (changes, size, random);
			                            // Roughly one block in sixteen carries a bypass change.
			                            // One in four of those switches bypass on, the rest switch
			                            // it off.
			                            if (random () % 16 == 0)
				                            changes.add (kBypassId, random () % 4 == 0 ? 1.0 : 0.0);
		                            });
		EXPECT_EQ (firstNonFinite (output), "") << "every output sample is written and finite";
	}
}

TEST_P (ConformanceBlocks, OutputDoesNotDependOnBlockSizes)
{
	// Values restored just before the first block, so that glides and the
	// pre-delay change run across block boundaries.
	const double restored[8] = {0.6, 0.8, 0.2, 0.9, 0.5, 0.7, 0.3, 0.0};
	// The 76-byte state holds eight doubles in bytes 8 to 71. Only those are replaced; the first
	// eight bytes and the last four stay as the processor wrote them.
	std::vector<unsigned char> bytes = plugin->componentState ();
	ASSERT_EQ (bytes.size (), 76u);
	std::memcpy (bytes.data () + 8, restored, sizeof (restored));

	// A second processor with the same setup and state, so that any difference between the renders
	// comes from the block sizes alone.
	auto split = createPlugin ();
	ASSERT_EQ (split->setup (44100.0, kMaxBlock, GetParam () ? kSample64 : kSample32), kResultOk);
	ASSERT_EQ (split->activate (true), kResultOk);
	for (Plugin* each : {plugin.get (), split.get ()})
		ASSERT_EQ (each->setComponentState (bytes), kResultOk);

	std::mt19937 random (31);
	// 66150 frames are 1.5 seconds at 44.1 kHz.
	const auto input = noise (66150, 7);
	const auto fixed = render (*plugin, input, fixedBlocks (frameCount (input), kMaxBlock));
	// The random split includes empty and one-frame blocks, against whole 1024-frame blocks in the
	// fixed render.
	const auto varied = render (*split, input, randomBlocks (frameCount (input), kMaxBlock, random));
	EXPECT_EQ (firstNonFinite (fixed), "");
	// Exact equality, with no tolerance: splitting blocks may not change a single sample.
	EXPECT_EQ (firstDifference (fixed, varied), "");
}

INSTANTIATE_TEST_SUITE_P (SampleSizes, ConformanceBlocks, ::testing::Bool (), sampleSizeName);

//--- State ------------------------------------------------------------------------

TEST (ConformanceState, BypassAndEveryParameterSurviveSaveAndLoad)
{
	struct Saved
	{
		const char* what;
		ParamValue values[kNumParams]; // by id; Bypass 0 or 1
	};
	// The in-between values carry many digits, so the test checks that doubles survive the round
	// trip exactly. All comparisons below are exact.
	const Saved cases[] = {
	    {"defaults", {0.75, 0.5, 0.417025, 0.34401, 1.0, 0.4, 0.8, 0.0}},
	    {"lowest, bypassed", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0}},
	    {"highest", {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.0}},
	    {"in between, bypassed", {0.1234567890123, 1.0 / 3.0, 0.999, 1e-6, 0.5, 0.61, 0.2718281828, 1.0}},
	};
	enum class Load
	{
		beforeActivation,
		whileActive,
		fromPresetFile, // after the host's own header, in the same stream
	};
	const std::pair<Load, const char*> loads[] = {{Load::beforeActivation, "loaded before activation"},
	                                              {Load::whileActive, "loaded while active"},
	                                              {Load::fromPresetFile, "loaded from a preset file"}};
	const auto input = noise (512, 13);
	for (const auto& saved : cases)
	{
		for (const auto& [load, how] : loads)
		{
			SCOPED_TRACE (std::string (saved.what) + ", " + how);
			auto source = createPlugin ();
			ASSERT_EQ (source->setup (48000.0, 512), kResultOk);
			ASSERT_EQ (source->activate (true), kResultOk);
			// Only one 64-frame block is rendered. All eight parameters are set in it, bypass
			// included, so the processor holds them before its state is read.
			render (*source, input, {64}, [&] (ParameterChanges& changes, int32) {
				for (ParamID id = 0; id < kNumParams; ++id)
					changes.add (id, saved.values[id]);
			});
			const auto bytes = source->componentState ();
			ASSERT_EQ (bytes.size (), 76u);

			auto loaded = createPlugin ();
			ASSERT_NE (loaded->controller (), nullptr);
			// An ASSERT inside this lambda ends only the lambda, not the test.
			const auto activate = [&] {
				ASSERT_EQ (loaded->setup (48000.0, 512), kResultOk);
				ASSERT_EQ (loaded->activate (true), kResultOk);
			};
			// Loaded while active means activated first; the other two loads activate afterwards.
			if (load == Load::whileActive)
				activate ();
			if (load == Load::fromPresetFile)
			{
				HostStream file;
				// The 48-byte header is the string followed by zeros. The state is appended after
				// it in the same stream.
				char header[48] = "the host's own data";
				file.write (header, sizeof (header), nullptr);
				ASSERT_EQ (source->component ()->getState (&file), kResultOk);
				// Both the processor and the controller must start reading at the state's first
				// byte. The stream is rewound to just past the header before each read.
				file.seek (sizeof (header), IBStream::kIBSeekSet, nullptr);
				ASSERT_EQ (loaded->component ()->setState (&file), kResultOk);
				file.seek (sizeof (header), IBStream::kIBSeekSet, nullptr);
				ASSERT_EQ (loaded->controller ()->setComponentState (&file), kResultOk);
			}
			else
			{
				ASSERT_EQ (loaded->setComponentState (bytes), kResultOk);
			}
			// Read before any processing, so it shows what the load alone stored.
			EXPECT_EQ (loaded->componentState (), bytes) << "the state reads back byte for byte";
			for (ParamID id = 0; id < kNumParams; ++id)
				EXPECT_EQ (loaded->controller ()->getParamNormalized (id), saved.values[id]) << "controller, id " << id;
			if (load != Load::whileActive)
				activate ();

			const auto output = render (*loaded, input, {512});
			// Bypass is stored as 0 or 1. With bypass on, the 512-frame output must equal the
			// input exactly; with it off, the reverb must change at least one sample.
			if (saved.values[kBypassId] > 0.5)
			{
				EXPECT_EQ (firstDifference (output, input), "") << "the restored bypass is in force";
			}
			else
			{
				EXPECT_NE (firstDifference (output, input), "") << "the reverb runs again";
			}
			// Rendering a block, with its glides running, must leave the stored values as they
			// were loaded.
			EXPECT_EQ (loaded->componentState (), bytes) << "processing keeps the restored values";
		}
	}
}

//--- Lifecycle ----------------------------------------------------------------------

/** The host's hold on an object: its reference count apart from this call. */
uint32 references (FUnknown* object)
{
	// addRef returns the count after this call's own reference, so one is subtracted. A pointer
	// held once gives 2 and reports 1. release undoes the addRef.
	const uint32 count = object->addRef ();
	object->release ();
	return count - 1;
}

/** A new object of the given class, straight from the factory, not initialized. */
template <typename Interface>
IPtr<Interface> createFromFactory (int32 classIndex)
{
	PClassInfo info;
	IPluginFactory* factory = kaliro::test::loadedModule ().factory ();
	// EXPECT rather than ASSERT, so a failure still returns, possibly a null object. Callers check
	// it with ASSERT_TRUE.
	EXPECT_EQ (factory->getClassInfo (classIndex, &info), kResultOk);
	Interface* object = nullptr;
	EXPECT_EQ (factory->createInstance (info.cid, Interface::iid, reinterpret_cast<void**> (&object)), kResultOk);
	// owned adopts the reference createInstance hands out without adding one, so the returned
	// pointer holds the only reference.
	return owned (object);
}

/** Harmless answers to setProcessing: done, or not needed. */
bool harmless (tresult result) { return result == kResultOk || result == kNotImplemented; }

TEST (ConformanceLifecycle, ActivationCyclesEndInAFreshStart)
{
	struct Step
	{
		double sampleRate;
		int32 sampleSize;
		int32 maxBlock;
		int32 processMode;
		// With two, setActive(true) is called twice in a row without deactivating in between.
		int activations; // two: activated twice in a row
	};
	const Step steps[] = {
	    {44100.0, kSample32, 512, kRealtime, 1}, {48000.0, kSample64, 1024, kOffline, 2},
	    {192000.0, kSample32, 256, kPrefetch, 1}, {8000.0, kSample64, 8192, kRealtime, 2},
	    {96000.0, kSample32, 64, kOffline, 1},
	    // The SDK validator's rates.
	    {1234.5678, kSample32, 512, kRealtime, 1}, {12345.678, kSample64, 256, kRealtime, 2},
	    {123456.78, kSample32, 1024, kOffline, 1}, {1234567.8, kSample64, 4096, kRealtime, 1},
	};
	auto plugin = createPlugin ();
	std::mt19937 random (41);
	for (const auto& step : steps)
	{
		SCOPED_TRACE (testing::Message () << step.sampleRate << " Hz, " << (step.sampleSize == kSample64 ? "f64" : "f32")
		                                  << ", mode " << step.processMode << ", activated " << step.activations << " times");
		// As hosts do before each activation: arrangements, then the setup.
		SpeakerArrangement stereo[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
		// Sets stereo in and stereo out before each setup; the result must be kResultTrue.
		EXPECT_EQ (plugin->processor ()->setBusArrangements (&stereo[0], 1, &stereo[1], 1), kResultTrue);
		ASSERT_EQ (plugin->setup (step.sampleRate, step.maxBlock, step.sampleSize, step.processMode), kResultOk);
		for (int i = 0; i < step.activations; ++i)
			ASSERT_EQ (plugin->activate (true), kResultOk);
		// Renders at least 0.6 seconds or three largest blocks, whichever is longer. At 8000 Hz
		// with 8192-frame blocks: 4800 against 24576, so 24576 frames.
		const auto input = noise (std::max (static_cast<int32> (step.sampleRate * 0.6), 3 * step.maxBlock), 17);
		const auto output = render (*plugin, input, randomBlocks (frameCount (input), step.maxBlock, random),
		                            [&] (ParameterChanges& changes, int32 size) { addRandomChanges (changes, size, random); });
		EXPECT_EQ (firstNonFinite (output), "");
		EXPECT_EQ (plugin->activate (false), kResultOk);
		// The helper has already deactivated, so this second setActive(false) must also answer
		// kResultOk.
		EXPECT_EQ (plugin->component ()->setActive (false), kResultOk) << "deactivated twice";
	}

	// After all that, the processor sounds like a new one with the same values.
	auto fresh = createPlugin ();
	// A new processor loaded with the worn one's values. Identical output at 48 kHz in 64-bit
	// shows that nothing is left over from the earlier rates, modes and activations.
	ASSERT_EQ (fresh->setComponentState (plugin->componentState ()), kResultOk);
	for (Plugin* each : {plugin.get (), fresh.get ()})
	{
		ASSERT_EQ (each->setup (48000.0, 512, kSample64), kResultOk);
		ASSERT_EQ (each->activate (true), kResultOk);
	}
	const auto input = noise (48000, 19);
	const auto blocks = fixedBlocks (frameCount (input), 512);
	EXPECT_EQ (firstDifference (render (*plugin, input, blocks), render (*fresh, input, blocks)), "");
}

TEST (ConformanceLifecycle, SetProcessingCallsChangeNothing)
{
	// One processor is only activated; the other gets setProcessing calls
	// before activation, twice in a row, and between blocks.
	auto plain = createPlugin ();
	auto toggled = createPlugin ();
	IAudioProcessor* processor = toggled->processor ();
	for (Plugin* each : {plain.get (), toggled.get ()})
		ASSERT_EQ (each->setup (48000.0, 256), kResultOk);
	// Called before activation, after setup; harmless accepts kResultOk or kNotImplemented.
	EXPECT_TRUE (harmless (processor->setProcessing (false)));
	EXPECT_TRUE (harmless (processor->setProcessing (true)));
	for (Plugin* each : {plain.get (), toggled.get ()})
		ASSERT_EQ (each->component ()->setActive (true), kResultOk);

	std::mt19937 random (43);
	const auto input = noise (48000, 23);
	const auto blocks = randomBlocks (frameCount (input), 256, random);
	int block = 0;
	// Leaves the changes empty. Each block gets one of four call patterns in turn: the sixth
	// block, with a counter of 5, gets false then true.
	const auto output = render (*toggled, input, blocks, [&] (ParameterChanges&, int32) {
		const std::vector<TBool> calls[] = {{true}, {false, true}, {true, true}, {false, false, true}};
		for (const TBool state : calls[block++ % 4])
			EXPECT_TRUE (harmless (processor->setProcessing (state)));
	});
	// The plain processor renders the same blocks with the same input, so any effect of
	// setProcessing shows as an exact difference.
	EXPECT_EQ (firstDifference (output, render (*plain, input, blocks)), "");

	// Processing is ended before both processors are deactivated.
	EXPECT_TRUE (harmless (processor->setProcessing (false)));
	for (Plugin* each : {plain.get (), toggled.get ()})
		EXPECT_EQ (each->component ()->setActive (false), kResultOk);
}

TEST (ConformanceLifecycle, QueriesAnsweredAtEveryStage)
{
	// Taken straight from the factory, so the queries below are also asked before initialize.
	auto component = createFromFactory<IComponent> (0);
	ASSERT_TRUE (component);
	FUnknownPtr<IAudioProcessor> processor (component);
	FUnknownPtr<IProcessContextRequirements> requirements (component);
	ASSERT_TRUE (processor);
	ASSERT_TRUE (requirements);
	auto context = owned (new HostContext);
	AudioBuffers buffers (2, 256, false, false);
	ProcessSetup setup {kRealtime, kSample32, 256, 48000.0};

	// The stages in the order a host goes through them. Each lambda moves from the previous stage
	// to the next, and "created" does nothing.
	const std::pair<const char*, std::function<void ()>> stages[] = {
	    {"created", [] {}},
	    {"initialized", [&] { EXPECT_EQ (component->initialize (static_cast<IHostApplication*> (context.get ())), kResultOk); }},
	    {"set up", [&] { EXPECT_EQ (processor->setupProcessing (setup), kResultOk); }},
	    {"active", [&] { EXPECT_EQ (component->setActive (true), kResultOk); }},
	    {"processing",
	     [&] {
		     EXPECT_TRUE (harmless (processor->setProcessing (true)));
		     ProcessData data = Plugin::makeProcessData (buffers, 256, nullptr);
		     EXPECT_EQ (processor->process (data), kResultOk);
	     }},
	    {"inactive",
	     [&] {
		     EXPECT_TRUE (harmless (processor->setProcessing (false)));
		     EXPECT_EQ (component->setActive (false), kResultOk);
	     }},
	    {"terminated", [&] { EXPECT_EQ (component->terminate (), kResultOk); }},
	};
	for (const auto& [stage, enter] : stages)
	{
		SCOPED_TRACE (stage);
		enter ();
		// At every stage, even after terminate, latency must be zero, the tail finite and no
		// process context requested.
		EXPECT_EQ (processor->getLatencySamples (), 0u);
		const uint32 tail = processor->getTailSamples ();
		EXPECT_NE (tail, kInfiniteTail);
		// Before initialize the tail may be zero. From initialization on, including after
		// terminate, it must be above zero.
		if (std::string (stage) != "created")
		{
			EXPECT_GT (tail, 0u) << "a reverb reports its tail";
		}
		EXPECT_EQ (requirements->getProcessContextRequirements (), 0u);
	}
}

TEST (ConformanceLifecycle, RepeatedCreateInitializeTerminateDestroy)
{
	auto context = owned (new HostContext);
	FUnknown* hostContext = static_cast<IHostApplication*> (context.get ());
	// The host context's count before any plug-in object holds it. Each round must end back at
	// this number.
	const uint32 hostReferences = references (hostContext);
	AudioBuffers buffers (2, 128, false, false);
	for (int round = 0; round < 5; ++round)
	{
		SCOPED_TRACE (round);
		auto component = createFromFactory<IComponent> (0);
		ASSERT_TRUE (component);
		FUnknownPtr<IAudioProcessor> processor (component);
		ASSERT_TRUE (processor);
		ASSERT_EQ (component->initialize (hostContext), kResultOk);
		ASSERT_EQ (component->terminate (), kResultOk);
		// A second initialize after terminate must work on the same object.
		ASSERT_EQ (component->initialize (hostContext), kResultOk) << "initialize after terminate";
		EXPECT_EQ (component->getBusCount (kAudio, kInput), 1);
		EXPECT_EQ (component->getBusCount (kAudio, kOutput), 1);
		ProcessSetup setup {kRealtime, kSample32, 128, 44100.0};
		ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
		ASSERT_EQ (component->setActive (true), kResultOk);
		ProcessData data = Plugin::makeProcessData (buffers, 128, nullptr);
		EXPECT_EQ (processor->process (data), kResultOk);
		EXPECT_EQ (component->setActive (false), kResultOk);
		EXPECT_EQ (component->terminate (), kResultOk);
		// The queried processor pointer holds a reference of its own and is dropped first. take
		// then hands over the component's pointer without releasing it, and release must report
		// zero, which means destroyed.
		processor = nullptr;
		EXPECT_EQ (component.take ()->release (), 0u) << "the host's reference was the last";

		auto controller = createFromFactory<IEditController> (1);
		ASSERT_TRUE (controller);
		ASSERT_EQ (controller->initialize (hostContext), kResultOk);
		ASSERT_EQ (controller->terminate (), kResultOk);
		ASSERT_EQ (controller->initialize (hostContext), kResultOk) << "initialize after terminate";
		EXPECT_EQ (controller->getParameterCount (), static_cast<int32> (kNumParams));
		EXPECT_EQ (controller->terminate (), kResultOk);
		EXPECT_EQ (controller.take ()->release (), 0u) << "the host's reference was the last";

		// Every reference taken during initialize must be returned by the time both objects are
		// gone.
		EXPECT_EQ (references (hostContext), hostReferences) << "the host context is let go";
	}
}

TEST (ConformanceLifecycle, ReleasedWithoutTerminate)
{
	// Hosts tearing down after an error release objects as they are.
	auto context = owned (new HostContext);
	FUnknown* hostContext = static_cast<IHostApplication*> (context.get ());
	// Here the objects are destroyed without terminate, yet the host context must still end at
	// this count.
	const uint32 hostReferences = references (hostContext);

	auto component = createFromFactory<IComponent> (0);
	ASSERT_TRUE (component);
	FUnknownPtr<IAudioProcessor> processor (component);
	ASSERT_EQ (component->initialize (hostContext), kResultOk);
	ProcessSetup setup {kRealtime, kSample64, 64, 96000.0};
	ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
	ASSERT_EQ (component->setActive (true), kResultOk);
	AudioBuffers buffers (2, 64, true, false);
	ProcessData data = Plugin::makeProcessData (buffers, 64, nullptr);
	EXPECT_EQ (processor->process (data), kResultOk);
	processor = nullptr;
	// The component is still initialized and active when its last reference goes.
	EXPECT_EQ (component.take ()->release (), 0u) << "active processor destroyed";

	auto controller = createFromFactory<IEditController> (1);
	ASSERT_TRUE (controller);
	ASSERT_EQ (controller->initialize (hostContext), kResultOk);
	EXPECT_EQ (controller.take ()->release (), 0u) << "initialized controller destroyed";

	EXPECT_EQ (references (hostContext), hostReferences) << "the host context is let go";
}

TEST (ConformanceModule, UnloadAndReload)
{
	const std::string bundle = kaliro::test::bundlePath ();
	const std::string library = kaliro::host::libraryPath (bundle);
	// Under ctest every test runs in a process of its own and nothing else
	// holds the library; run together with the others, it stays mapped.
	const bool earlier = kaliro::test::isLibraryLoaded (library);

	for (int round = 0; round < 3; ++round)
	{
		SCOPED_TRACE (round);
		kaliro::host::Module module;
		std::string error;
		ASSERT_TRUE (module.load (bundle, error)) << error;
		kaliro::test::keepDrawingLibrariesLoaded ();
		auto plugin = Plugin::create (module, error);
		ASSERT_TRUE (plugin) << error;
		EXPECT_NE (plugin->controller (), nullptr);
		ASSERT_EQ (plugin->setup (44100.0, 256), kResultOk);
		ASSERT_EQ (plugin->activate (true), kResultOk);
		const auto output = render (*plugin, noise (256, 29), {256});
		EXPECT_EQ (firstNonFinite (output), "");
		// The plug-in is destroyed before the module is unloaded, so no object from the library
		// outlives it.
		plugin.reset ();
		module.unload ();
		if (!earlier)
		{
			EXPECT_FALSE (kaliro::test::isLibraryLoaded (library)) << "the library stays loaded after it was last unloaded";
		}
	}
}

//--- Calls a host may make -------------------------------------------------------------

class ConformanceHostCalls : public kaliro::test::ActiveProcessor, public ::testing::WithParamInterface<bool>
{
	// Each test starts at 44.1 kHz with 256-frame blocks and the parameter's sample size.
	void SetUp () override { start (44100.0, GetParam () ? kSample64 : kSample32, 256); }
};

TEST_P (ConformanceHostCalls, UnusualButLegitimateProcessCalls)
{
	const bool is64 = GetParam ();
	AudioBuffers buffers (2, 256, is64, false);
	// A bus whose sample buffers are absent: inactive, or not processed.
	Sample32* absent32[2] = {nullptr, nullptr};
	Sample64* absent64[2] = {nullptr, nullptr};
	AudioBusBuffers absentBus;
	absentBus.numChannels = 2;
	if (is64)
		absentBus.channelBuffers64 = absent64;
	else
		absentBus.channelBuffers32 = absent32;
	AudioBusBuffers noChannels; // numChannels 0, no buffer array

	struct Call
	{
		const char* what;
		int32 numSamples;
		std::function<void (ProcessData&)> shape;
		// Which bus is switched off with activateBus for this call.
		BusDirection inactiveBus; // -1: both buses active
	};
	const BusDirection none = -1;
	// The first three calls have zero samples; the last three process a full 256-frame block.
	const Call calls[] = {
	    {"parameter flush without buses", 0,
	     [] (ProcessData& data) {
		     data.numInputs = data.numOutputs = 0;
		     data.inputs = data.outputs = nullptr;
	     },
	     none},
	    {"parameter flush with buses of no channels", 0,
	     [&] (ProcessData& data) { data.inputs = data.outputs = &noChannels; }, none},
	    {"empty block without sample buffers", 0,
	     [&] (ProcessData& data) { data.inputs = data.outputs = &absentBus; }, none},
	    {"inactive input bus", 256, [&] (ProcessData& data) { data.inputs = &absentBus; }, kInput},
	    {"inactive output bus", 256, [&] (ProcessData& data) { data.outputs = &absentBus; }, kOutput},
	    {"no parameter changes", 256, [] (ProcessData& data) { data.inputParameterChanges = nullptr; }, none},
	};

	ParameterChanges changes;
	ParamValue mix = 0.0;
	for (const bool bypass : {false, true})
	{
		for (const auto& call : calls)
		{
			SCOPED_TRACE (std::string (call.what) + (bypass ? ", bypassed" : ""));
			changes.clear ();
			changes.add (kBypassId, bypass ? 1.0 : 0.0);
			// A zero-sample process sets bypass before each call, so every call shape is tried
			// both processing and bypassed.
			ASSERT_EQ (plugin->process (buffers, 0, &changes), kResultOk);

			if (call.inactiveBus != none)
			{
				// Deactivates the bus the call leaves without buffers, as a host does; the result
				// must be kResultTrue.
				ASSERT_EQ (plugin->component ()->activateBus (kAudio, call.inactiveBus, 0, false), kResultTrue);
			}
			const ParamValue mixBefore = storedValues (*plugin).values[kMixId];
			// Mix goes up by 0.01 for every call, reaching 0.12 after twelve, so each call's
			// change is distinct from the last.
			mix += 0.01;
			changes.clear ();
			changes.add (kMixId, mix);
			ProcessData data = Plugin::makeProcessData (buffers, call.numSamples, &changes);
			// The shape edits the process data after it is built, replacing buses or the change
			// list.
			call.shape (data);
			EXPECT_EQ (plugin->processor ()->process (data), kResultOk);
			// If the shape dropped the change list, the stored mix must stay as it was. Otherwise
			// it must equal the sent value exactly, even in zero-sample calls.
			EXPECT_EQ (storedValues (*plugin).values[kMixId], data.inputParameterChanges ? mix : mixBefore)
			    << "the call's parameter changes are applied";
			if (call.inactiveBus != none)
			{
				// Reactivated before the normal render, which needs both buses.
				ASSERT_EQ (plugin->component ()->activateBus (kAudio, call.inactiveBus, 0, true), kResultTrue);
			}

			// Processing goes on as before.
			const auto output = render (*plugin, noise (256, 37), {256});
			EXPECT_EQ (firstNonFinite (output), "");
		}
	}
}

// Runs the host calls in both sample sizes, named f32 and f64.
INSTANTIATE_TEST_SUITE_P (SampleSizes, ConformanceHostCalls, ::testing::Bool (), sampleSizeName);

} // namespace
