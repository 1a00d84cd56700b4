// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of process() through the bundle, as a host calls it, and of the engine
// alone on either instruction set: nanoseconds per stereo frame and the
// real-time factor; and the memory one instance takes.
#include "plateengine.h"
#include "processcase.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

using kaliro::bench::activePlugin;
using kaliro::bench::module;

/** Nanoseconds per stereo frame and the real-time factor. */
void reportFrames (benchmark::State& state, double frames, double sampleRate)
{
	state.SetItemsProcessed (static_cast<int64_t> (frames));
	state.counters["ns_per_frame"] = benchmark::Counter (frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}

// Arguments: sample rate, block size, 64-bit (0/1), one parameter changed in
// every block (0 none, else its id plus 1: 1 Level ... 7 LPCut).
void processBlocks (benchmark::State& state)
{
	const double sampleRate = static_cast<double> (state.range (0));
	const auto block = static_cast<int32> (state.range (1));
	kaliro::bench::ProcessCase process (sampleRate, block, state.range (2) != 0, state.range (3));
	for (auto _ : state)
	{
		process.processBlock ();
		benchmark::DoNotOptimize (process.audio ().output (0, 0));
	}
	reportFrames (state, static_cast<double> (process.processedBlocks ()) * block, sampleRate);
}

// Steady parameters in every format; each parameter gliding (or its
// coefficients recomputed) in every block; blocks of a single sample.
BENCHMARK (processBlocks)
    ->ArgNames ({"rate", "block", "f64", "automate"})
    ->ArgsProduct ({{44100, 48000}, {64, 512}, {0, 1}, {0}})
    ->ArgsProduct ({{48000}, {64, 512}, {0}, {1, 2, 3, 4, 5, 6, 7}})
    ->ArgsProduct ({{48000}, {1}, {0}, {0, 4, 5}})
    ->Unit (benchmark::kMicrosecond);

// The engine alone, in its widest form (form 0: the fast path in AVX2
// where the processor has it), kept to SSE2 (1), which every x86-64
// processor runs, or the per-sample engine (2), which every processor runs:
// 48 kHz, 32-bit blocks of 512, steady (automate 0) or gliding Rvb Time (4)
// or Diffusion (5).
void engineBlocks (benchmark::State& state)
{
	constexpr double sampleRate = 48000.0;
	constexpr int32_t block = 512;
	kaliro::dsp::PlateEngine engine;
	using kaliro::dsp::EngineForm;
	const EngineForm forms[] = {EngineForm::avx2, EngineForm::sse2, EngineForm::perSample};
	engine.limitForm (forms[state.range (0)]);
	if (engine.prepare (sampleRate) != kaliro::dsp::PrepareResult::ready)
	{
		state.SkipWithError ("prepare failed");
		return;
	}
	kaliro::dsp::ParameterValues values;
	engine.applyParameters (values, true);
	std::vector<float> left (block);
	std::vector<float> right (block);
	for (int32_t i = 0; i < block; ++i)
	{
		left[static_cast<size_t> (i)] = static_cast<float> ((i % 97) / 97.0 - 0.5);
		right[static_cast<size_t> (i)] = static_cast<float> ((i % 89) / 89.0 - 0.5);
	}
	int64_t blocks = 0;
	for (auto _ : state)
	{
		if (state.range (1) != 0)
		{
			// Every block a new target, so the value glides all the time.
			double& value = state.range (1) == 4 ? values.rvbTimeNorm : values.diffusionNorm;
			value = (blocks % 2) != 0 ? 0.7 : 0.71;
			engine.applyParameters (values, false);
		}
		engine.processBlock (left.data (), right.data (), left.data (), right.data (), block);
		benchmark::DoNotOptimize (left.data ());
		++blocks;
	}
	reportFrames (state, static_cast<double> (blocks) * block, sampleRate);
}
BENCHMARK (engineBlocks)
    ->ArgNames ({"form", "automate"})
    ->ArgsProduct ({{0, 1, 2}, {0, 4, 5}})
    ->Unit (benchmark::kMicrosecond);

// Silence against sound, side by side. After a loud second and a half the
// input goes on (sound 0), or stops: measured after a minute of silence, in
// which the reverberation dies away (1); or silence from activation on (2),
// and the same with the host flagging its buffers silent (3).
void silence (benchmark::State& state)
{
	enum Case
	{
		kSound,
		kSilenceAfterSound,
		kSteadySilence,
		kFlaggedSilence
	};
	const double sampleRate = static_cast<double> (state.range (0));
	const bool is64 = state.range (1) != 0;
	const auto measuredCase = static_cast<Case> (state.range (2));
	constexpr int32 block = 512;

	auto plugin = activePlugin (sampleRate, block, is64);
	kaliro::host::AudioBuffers loud (2, block, is64, false);
	kaliro::host::AudioBuffers silent (2, block, is64, false);
	for (int32 i = 0; i < block; ++i)
	{
		loud.setInput (0, i, (i % 97) / 48.5 - 1.0);
		loud.setInput (1, i, (i % 89) / 44.5 - 1.0);
	}
	if (measuredCase == kFlaggedSilence)
		silent.inputBus ().silenceFlags = 3;
	const auto run = [&] (kaliro::host::AudioBuffers& buffers, double seconds) {
		for (int i = 0; i < static_cast<int> (seconds * sampleRate) / block; ++i)
			plugin->process (buffers, block, nullptr);
	};
	if (measuredCase == kSteadySilence || measuredCase == kFlaggedSilence)
		run (silent, 1.5);
	else
		run (loud, 1.5);
	if (measuredCase == kSilenceAfterSound)
		run (silent, 60.0);
	kaliro::host::AudioBuffers& measured = measuredCase == kSound ? loud : silent;

	int64_t blocks = 0;
	for (auto _ : state)
	{
		plugin->process (measured, block, nullptr);
		benchmark::DoNotOptimize (measured.output (0, 0));
		++blocks;
	}
	reportFrames (state, static_cast<double> (blocks) * block, sampleRate);
}

BENCHMARK (silence)
    ->ArgNames ({"rate", "f64", "input"})
    ->ArgsProduct ({{48000}, {0, 1}, {0, 1, 2, 3}})
    ->Unit (benchmark::kMicrosecond);

size_t heapInUse ()
{
	const struct mallinfo2 info = mallinfo2 ();
	return info.uordblks + info.hblkhd;
}

// Heap taken by one active instance (processor and controller) at a sample rate.
void instanceMemory (benchmark::State& state)
{
	const double sampleRate = static_cast<double> (state.range (0));
	module ();
	double bytes = 0.0;
	for (auto _ : state)
	{
		const size_t before = heapInUse ();
		auto plugin = activePlugin (sampleRate, 512, false);
		bytes = static_cast<double> (heapInUse () - before);
	}
	state.counters["bytes"] = bytes;
	state.counters["MiB"] = bytes / (1024.0 * 1024.0);
}

BENCHMARK (instanceMemory)->ArgName ("rate")->Arg (44100)->Arg (48000)->Arg (96000)->Iterations (3);

} // namespace

BENCHMARK_MAIN ();
