// SPDX-License-Identifier: GPL-3.0-or-later
// The same jobs rendered through the Linux and the Windows module agree. Each
// build writes its renders under its build folder; a build given the other
// platform's folder (KALIRO_OTHER_RENDERS) compares with it. The two C
// libraries' sine, power and exponential may differ in the last bit, so the
// renders agree within a tolerance, not bit for bit.
#include "processorfixture.h"

#include "paramids.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace Steinberg;
using namespace Steinberg::Vst;
using kaliro::host::AudioBuffers;
using kaliro::host::ParameterChanges;

namespace {

constexpr double kTolerance = 1e-9;

struct Job
{
	const char* name;
	double rate;
	bool is64;
	bool inPlace;
	std::vector<int32> blockSizes; // taken in turn
};

void PrintTo (const Job& job, std::ostream* out) { *out << job.name; }

/** Numbers from integer arithmetic only, the same on every platform. */
class Lcg
{
public:
	explicit Lcg (uint64_t seed) : state (seed) {}
	double unit () // [0, 1)
	{
		state = state * 6364136223846793005ull + 1442695040888963407ull;
		return static_cast<double> (state >> 11) * (1.0 / 9007199254740992.0);
	}

private:
	uint64_t state;
};

/** Renders a job: an impulse, noise bursts and a tone made without the C
    library's functions, parameters set away from their defaults and
    automated now and then, a stretch of bypass. Interleaved stereo. */
std::vector<double> render (const Job& job)
{
	std::vector<double> rendered;
	auto plugin = kaliro::test::createPlugin ();
	if (!plugin)
		return rendered;
	const int32 maxBlock = *std::max_element (job.blockSizes.begin (), job.blockSizes.end ());
	EXPECT_EQ (plugin->setup (job.rate, maxBlock, job.is64 ? kSample64 : kSample32), kResultOk);
	ParameterChanges changes;
	const ParamValue start[][2] = {{kRvbTimeId, 0.8}, {kHFDampId, 0.25}, {kLPCutId, 0.7},
	                               {kPredelayId, 0.3}, {kDiffusionId, 0.6}, {kMixId, 0.7}, {kLevelId, 0.7}};
	for (const auto& value : start)
		changes.add (static_cast<ParamID> (value[0]), value[1]);
	// A parameter flush, then a new activation applies them with reset.
	AudioBuffers buffers (2, maxBlock, job.is64, job.inPlace);
	EXPECT_EQ (plugin->activate (true), kResultOk);
	EXPECT_EQ (plugin->process (buffers, 0, &changes), kResultOk);
	EXPECT_EQ (plugin->activate (false), kResultOk);
	EXPECT_EQ (plugin->activate (true), kResultOk);

	Lcg random (7);
	double sine = 0.0, cosine = 0.5; // a rotating phasor: 0.5 sin, 0.5 cos
	const double step = 0.0627;      // about 440 Hz at 44.1 kHz
	const long total = static_cast<long> (job.rate * 4.0);
	long frame = 0;
	for (size_t blockIndex = 0; frame < total; ++blockIndex)
	{
		const int32 frames = job.blockSizes[blockIndex % job.blockSizes.size ()];
		changes.clear ();
		if (blockIndex % 11 == 5)
		{
			// One statement each: the order in which a call's arguments are
			// evaluated differs between compilers (x86-64 and aarch64 GCC).
			const double value = random.unit () * 0.8 + 0.1;
			const auto id = static_cast<ParamID> (random.unit () * 7.0);
			changes.add (id, value, 0);
		}
		if (blockIndex % 173 == 60)
			changes.add (kBypassId, 1.0);
		if (blockIndex % 173 == 64)
			changes.add (kBypassId, 0.0);
		for (int32 i = 0; i < frames; ++i, ++frame)
		{
			sine += step * cosine;
			cosine -= step * sine;
			const long section = (frame * 4 / static_cast<long> (job.rate)) % 4;
			double left = frame == 0 ? 0.9 : 0.0;
			double right = 0.0;
			if (section == 0)
			{
				left += random.unit () - 0.5;
				right = random.unit () - 0.5;
			}
			else if (section == 1)
			{
				left = 0.6 * sine;
				right = 0.4 * cosine;
			}
			buffers.setInput (0, i, left);
			buffers.setInput (1, i, right);
		}
		EXPECT_EQ (plugin->process (buffers, frames, &changes), kResultOk);
		for (int32 i = 0; i < frames; ++i)
		{
			rendered.push_back (buffers.output (0, i));
			rendered.push_back (buffers.output (1, i));
		}
	}
	return rendered;
}

bool writeRender (const std::string& file, const std::vector<double>& samples)
{
	std::ofstream out (file, std::ios::binary | std::ios::trunc);
	out.write (reinterpret_cast<const char*> (samples.data ()), static_cast<std::streamsize> (samples.size () * sizeof (double)));
	return out.good ();
}

std::vector<double> readRender (const std::string& file)
{
	std::ifstream in (file, std::ios::binary | std::ios::ate);
	if (!in)
		return {};
	std::vector<double> samples (static_cast<size_t> (in.tellg ()) / sizeof (double));
	in.seekg (0);
	in.read (reinterpret_cast<char*> (samples.data ()), static_cast<std::streamsize> (samples.size () * sizeof (double)));
	return samples;
}

class PlatformAgreement : public testing::TestWithParam<Job>
{
};

TEST_P (PlatformAgreement, RendersAgreeWithTheOtherPlatform)
{
	const Job& job = GetParam ();
	const auto samples = render (job);
	ASSERT_FALSE (samples.empty ());
	double energy = 0.0;
	for (double s : samples)
	{
		ASSERT_TRUE (std::isfinite (s));
		energy += s * s;
	}
	EXPECT_GT (energy, 1.0);

	std::filesystem::create_directories (KALIRO_OWN_RENDERS);
	const std::string name = std::string ("/") + job.name + ".f64";
	ASSERT_TRUE (writeRender (KALIRO_OWN_RENDERS + name, samples));

	const std::string otherFolder = KALIRO_OTHER_RENDERS;
	if (otherFolder.empty ())
		GTEST_SKIP () << "rendered to " KALIRO_OWN_RENDERS "; no other platform's renders to compare with";
	const auto other = readRender (otherFolder + name);
	ASSERT_EQ (other.size (), samples.size ()) << "no render of the same job in " << otherFolder;
	double largest = 0.0;
	size_t at = 0;
	for (size_t i = 0; i < samples.size (); ++i)
		if (std::fabs (samples[i] - other[i]) > largest)
		{
			largest = std::fabs (samples[i] - other[i]);
			at = i;
		}
	std::printf ("%s: largest difference %.3g (frame %zu, %s)\n", job.name, largest, at / 2,
	             at % 2 ? "right" : "left");
	RecordProperty ("largest_difference", std::to_string (largest));
	EXPECT_LE (largest, kTolerance) << "frame " << at / 2;
}

INSTANTIATE_TEST_SUITE_P (Jobs, PlatformAgreement,
                          testing::Values (Job {"r44100_f64", 44100.0, true, false, {512}},
                                           Job {"r48000_f32_inplace", 48000.0, false, true, {64, 333, 1}},
                                           Job {"r96000_f64", 96000.0, true, false, {480, 31}},
                                           Job {"r22050_f32", 22050.0, false, false, {256, 1, 97, 0}}),
                          [] (const testing::TestParamInfo<Job>& job) { return std::string (job.param.name); });

} // namespace
