// SPDX-License-Identifier: GPL-3.0-or-later
// The edit controller through the bundle, as a host sees it: its class record,
// the eight parameters, their texts and conversions, and the restore of the
// processor's values.
#include "processorfixture.h"

#include "paramids.h"
#include "text.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using kaliro::host::AudioBuffers;
using kaliro::host::HostStream;
using kaliro::host::ParameterChanges;
using kaliro::host::toUtf8;
using kaliro::test::ActiveProcessor;
using kaliro::test::loadedModule;
using kaliro::test::storedValues;

namespace {

// The normalized defaults, computed by the laws from the plain defaults.
const double kPredelayDefault = std::log (10.0) / std::log (250.0);
const double kRvbTimeDefault = std::log (2.0) / std::log (7.5);
// 8000 / 500 = 16 = 2^4 and 16000 / 500 = 32 = 2^5, so the exact value is 4/5.
const double kLPCutDefault = std::log (8000.0 / 500.0) / std::log (16000.0 / 500.0); // 0.8 within rounding
// These are in ID order: Level, Mix, Predelay, RvbTime, Diffusion, HFDamp, LPCut, Bypass. Level's
// 0.75 is 0 dB on the linear range -36 to 12 dB (-36 + 0.75 * 48 = 0). RvbTime's entry is 0.8 s *
// 7.5^n solved for 1.6 s, which gives about 0.344.
const ParamValue kDefaults[kNumParams] = {0.75, 0.5, kPredelayDefault, kRvbTimeDefault, 1.0, 0.4, kLPCutDefault, 0.0};
constexpr int32 kParameterCount = kNumParams;
// The processor's state is 76 bytes: an 8-byte header, eight 8-byte doubles at offsets 8 to 71
// (seven parameter values, then a reserved slot), and a 4-byte bypass integer at offset 72, so 8 +
// 64 + 4 = 76.
constexpr size_t kProcessorStateBytes = 76;

// Each test gets a fresh plugin from createPlugin, so values set in one test never carry into
// another.
class Controller : public ::testing::Test
{
protected:
	void SetUp () override
	{
		plugin = kaliro::test::createPlugin ();
		ASSERT_TRUE (plugin);
		controller = plugin->controller ();
		ASSERT_NE (controller, nullptr);
	}

	// Fetches the display text for a normalized value and returns it as UTF-8. A failed call is
	// reported with the parameter ID.
	std::string text (ParamID id, ParamValue normalized) const
	{
		// Zero-filled, so a call that writes nothing yields an empty string rather than garbage.
		String128 value {};
		EXPECT_EQ (controller->getParamStringByValue (id, normalized, value), kResultOk) << id;
		return toUtf8 (value);
	}

	std::unique_ptr<kaliro::host::Plugin> plugin;
	IEditController* controller = nullptr;
};

//--- Factory ------------------------------------------------------------------

TEST (Factory, ControllerClassRecord)
{
	IPluginFactory* factory = loadedModule ().factory ();
	// The controller's record is expected at index 1 of the two classes.
	ASSERT_EQ (factory->countClasses (), 2);
	FUnknownPtr<IPluginFactory2> factory2 (factory);
	ASSERT_TRUE (factory2);
	PClassInfo2 info;
	ASSERT_EQ (factory2->getClassInfo2 (1, &info), kResultOk);
	EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
	EXPECT_STREQ (info.category, "Component Controller Class");
	EXPECT_STREQ (info.name, "kv KALIRO Plate Controller");
	EXPECT_EQ (info.classFlags, 0u);
	EXPECT_STREQ (info.subCategories, "");
	EXPECT_STREQ (info.vendor, "");
	EXPECT_STREQ (info.version, "1.1.0.0");
	EXPECT_STREQ (info.sdkVersion, "VST 3.7.3");

	IEditController* controller = nullptr;
	ASSERT_EQ (factory->createInstance (info.cid, IEditController::iid,
	                                    reinterpret_cast<void**> (&controller)),
	           kResultOk);
	ASSERT_NE (controller, nullptr);
	// Releasing to zero proves that createInstance handed over the only reference and that the
	// controller kept no extra one.
	EXPECT_EQ (controller->release (), 0u) << "the host's reference is the only one";

	// The processor names exactly this class as its controller.
	auto plugin = kaliro::test::createPlugin ();
	ASSERT_TRUE (plugin);
	TUID named {};
	ASSERT_EQ (plugin->component ()->getControllerClassId (named), kResultOk);
	// TUIDs are raw 16-byte arrays, so they are compared bytewise.
	EXPECT_EQ (std::memcmp (named, info.cid, sizeof (TUID)), 0);
	EXPECT_NE (plugin->controller (), nullptr);
}

//--- Parameters -----------------------------------------------------------------

TEST_F (Controller, PublishesTheEightParameters)
{
	struct Expected
	{
		const char* title;
		const char* units;
		int32 stepCount;
		int32 flags;
	};
	// Only Bypass is stepped (stepCount 1, so two states) and flagged kIsBypass. The seven others
	// are continuous and automatable only.
	const Expected expected[kNumParams] = {
	    {"Level", "dB", 0, ParameterInfo::kCanAutomate},
	    {"Mix", "%", 0, ParameterInfo::kCanAutomate},
	    {"Predelay", "ms", 0, ParameterInfo::kCanAutomate},
	    {"Rvb Time", "s", 0, ParameterInfo::kCanAutomate},
	    {"Diffusion", "%", 0, ParameterInfo::kCanAutomate},
	    {"HFDamp", "%", 0, ParameterInfo::kCanAutomate},
	    {"LPCut", "Hz", 0, ParameterInfo::kCanAutomate},
	    {"Bypass", "", 1, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass},
	};
	ASSERT_EQ (controller->getParameterCount (), kParameterCount);
	for (int32 index = 0; index < kParameterCount; ++index)
	{
		SCOPED_TRACE (expected[index].title);
		ParameterInfo info {};
		ASSERT_EQ (controller->getParameterInfo (index, info), kResultOk);
		// Parameter IDs equal their indices, which later loops rely on when they walk IDs 0 to
		// kNumParams - 1.
		EXPECT_EQ (info.id, static_cast<ParamID> (index));
		EXPECT_EQ (toUtf8 (info.title), expected[index].title);
		EXPECT_EQ (toUtf8 (info.shortTitle), "");
		EXPECT_EQ (toUtf8 (info.units), expected[index].units);
		EXPECT_EQ (info.stepCount, expected[index].stepCount);
		EXPECT_EQ (info.flags, expected[index].flags);
		EXPECT_EQ (info.unitId, kRootUnitId);
		// The tight tolerance works because kDefaults is computed with the same logarithm laws
		// rather than from rounded decimals.
		EXPECT_NEAR (info.defaultNormalizedValue, kDefaults[index], 1e-15);
	}
	ParameterInfo info {};
	// Both an index one past the end and a negative index are refused rather than clamped.
	EXPECT_EQ (controller->getParameterInfo (kParameterCount, info), kResultFalse);
	EXPECT_EQ (controller->getParameterInfo (-1, info), kResultFalse);
}

TEST_F (Controller, Texts)
{
	struct Case
	{
		ParamID id;
		ParamValue normalized;
		const char* text;
	};
	// The halfway values trace the laws: Level -36 + 0.5 * 48 = -12; Predelay 250^0.5 = 15.81 ms;
	// RvbTime 0.8 * 7.5^0.5 = 2.19 s; LPCut 500 * 32^0.5 = 2828.4 Hz. Bypass turns On only
	// strictly above 0.5. For 0.7499999, Level is about -0.0000048 dB, which rounds to 0.00 with
	// no sign.
	const Case cases[] = {
	    // defaults
	    {kLevelId, 0.75, "0.00"}, {kMixId, 0.5, "50"}, {kPredelayId, kPredelayDefault, "10.0"},
	    {kRvbTimeId, kRvbTimeDefault, "1.60"}, {kDiffusionId, 1.0, "100"}, {kHFDampId, 0.4, "40"},
	    {kLPCutId, 0.8, "8000"}, {kBypassId, 0.0, "Off"},
	    // the ends
	    {kLevelId, 0.0, "-36.00"}, {kLevelId, 1.0, "12.00"}, {kMixId, 0.0, "0"}, {kMixId, 1.0, "100"},
	    {kDiffusionId, 0.0, "0"}, {kHFDampId, 1.0, "100"}, {kPredelayId, 0.0, "1.0"},
	    {kPredelayId, 1.0, "250.0"}, {kRvbTimeId, 0.0, "0.80"}, {kRvbTimeId, 1.0, "6.00"},
	    {kLPCutId, 0.0, "500"}, {kLPCutId, 1.0, "16000"}, {kBypassId, 1.0, "On"},
	    // halfway: linear for Level, the geometric mean for the exponential ones
	    {kLevelId, 0.5, "-12.00"}, {kPredelayId, 0.5, "15.8"}, {kRvbTimeId, 0.5, "2.19"},
	    {kLPCutId, 0.5, "2828"}, {kBypassId, 0.5, "Off"}, {kBypassId, 0.5000001, "On"},
	    // a hair below 0 dB shows no minus sign; a little more does
	    {kLevelId, 0.7499999, "0.00"}, {kLevelId, 0.749, "-0.05"},
	    // numbers too long for the text show nothing (and write nothing past it)
	    {kLevelId, 1e200, ""}, {kPredelayId, 100.0, ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ (text (c.id, c.normalized), c.text) << "id " << c.id << " at " << c.normalized;

	String128 value {};
	// An unknown parameter ID is refused with kResultFalse.
	EXPECT_EQ (controller->getParamStringByValue (kNumParams, 0.5, value), kResultFalse);
}

TEST_F (Controller, TypedTexts)
{
	struct Case
	{
		ParamID id;
		std::u16string typed;
		bool accepted;
		ParamValue normalized;
	};
	// Typed values convert to plain units and are then clamped. "-6 dB" gives (-6 + 36) / 48 =
	// 0.625. "2500 ms" becomes 2.5 s and then log(2.5 / 0.8) / log(7.5). "0.02 s" becomes 20 ms.
	// "20000 ms" is 20 s, above 6 s, so it gives 1.0. A unit belonging to another quantity is
	// rejected.
	const Case cases[] = {
	    {kLPCutId, u"8000", true, 0.8},
	    {kPredelayId, u"20", true, std::log (20.0) / std::log (250.0)},
	    {kRvbTimeId, u"1.6", true, kRvbTimeDefault},
	    {kLevelId, u"-12", true, 0.5},
	    {kMixId, u"25 %", true, 0.25},
	    {kBypassId, u"1", true, 1.0},
	    // beyond a limit: the limit
	    {kPredelayId, u"300", true, 1.0},
	    {kPredelayId, u"0.5", true, 0.0},
	    {kLevelId, u"-100", true, 0.0},
	    {kLPCutId, u"1e9", true, 1.0},
	    // the texts people write: another unit of the quantity, or none
	    {kLPCutId, u"8k", true, 0.8},
	    {kLPCutId, u"8 kHz", true, 0.8},
	    {kLPCutId, u"8 KHZ", true, 0.8},
	    {kLPCutId, u"8000 Hz", true, 0.8},
	    {kLPCutId, u" 8000Hz ", true, 0.8},
	    {kRvbTimeId, u"2500 ms", true, std::log (2.5 / 0.8) / std::log (7.5)},
	    {kRvbTimeId, u"2.5 s", true, std::log (2.5 / 0.8) / std::log (7.5)},
	    {kPredelayId, u"0.02 s", true, std::log (20.0) / std::log (250.0)},
	    {kLevelId, u"-6 dB", true, 0.625},
	    {kMixId, u"30 %", true, 0.3},
	    {kMixId, u"30%", true, 0.3},
	    {kRvbTimeId, u"20000 ms", true, 1.0}, // beyond a limit, in another unit
	    // a unit that does not fit, or more than a number
	    {kRvbTimeId, u"2.5 Hz", false, 0.0},
	    {kLPCutId, u"8 ms", false, 0.0},
	    {kLevelId, u"-6 %", false, 0.0},
	    {kLPCutId, u"8000 abc", false, 0.0},
	    {kLPCutId, u"8 k 2", false, 0.0},
	    {kLevelId, u"0x10", false, 0.0},
	    // no number
	    {kLevelId, u"inf", false, 0.0},
	    {kLevelId, u"", false, 0.0},
	    {kLevelId, u"abc", false, 0.0},
	    {kBypassId, u"On", false, 0.0},
	    {kLevelId, u"nan", false, 0.0},
	    {kLevelId, u"1\xDC00", false, 0.0}, // not valid UTF-16
	    {kNumParams, u"1", false, 0.0},     // no such parameter
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (testing::Message () << "id " << c.id << " case " << (&c - cases));
		// A sentinel that an accepted conversion must overwrite. The value after a rejection is
		// not checked.
		ParamValue value = -1.0;
		// TChar is char16_t on Linux and the 16-bit wchar_t on Windows.
		auto* typed = reinterpret_cast<TChar*> (const_cast<char16_t*> (c.typed.c_str ()));
		const tresult result = controller->getParamValueByString (c.id, typed, value);
		EXPECT_EQ (result, c.accepted ? kResultOk : kResultFalse);
		if (c.accepted)
		{
			EXPECT_NEAR (value, c.normalized, 1e-12);
		}
	}
	ParamValue value = -1.0;
	// A null string is refused rather than read.
	EXPECT_EQ (controller->getParamValueByString (kLevelId, nullptr, value), kResultFalse);
}

TEST_F (Controller, PlainAndNormalizedWithoutClamping)
{
	struct Case
	{
		ParamID id;
		ParamValue normalized;
		ParamValue plain;
	};
	// These conversions extrapolate past [0, 1] instead of clamping. Level n = 1.2 gives -36 +
	// 57.6 = 21.6, and n = -0.5 gives -60. Predelay 250^2 = 62500 and 250^-1 = 0.004. RvbTime 0.8
	// * sqrt(7.5) = sqrt(4.8). Bypass and an unknown ID come back unchanged.
	const Case cases[] = {
	    {kLevelId, 0.0, -36.0},         {kLevelId, 0.75, 0.0},
	    {kLevelId, 1.2, 21.6},          {kLevelId, -0.5, -60.0},
	    {kMixId, 0.5, 50.0},            {kHFDampId, 0.4, 40.0},
	    {kPredelayId, 0.0, 1.0},        {kPredelayId, 0.5, std::sqrt (250.0)},
	    {kPredelayId, 2.0, 62500.0},    {kPredelayId, -1.0, 0.004},
	    {kRvbTimeId, 0.5, std::sqrt (4.8)}, {kRvbTimeId, 1.0, 6.0},
	    {kLPCutId, 0.8, 8000.0},        {kLPCutId, 1.0, 16000.0},
	    {kBypassId, 0.3, 0.3},          {kNumParams, 1234.5, 1234.5}, // no such parameter
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (testing::Message () << "id " << c.id << " at " << c.normalized);
		EXPECT_NEAR (controller->normalizedParamToPlain (c.id, c.normalized), c.plain,
		             1e-12 * std::max (1.0, std::fabs (c.plain)));
		// The reverse conversion must restore the normalized value, which makes each case a round
		// trip.
		EXPECT_NEAR (controller->plainParamToNormalized (c.id, c.plain), c.normalized, 1e-12);
	}
}

//--- The processor's values -------------------------------------------------------

/** A state as the processor writes it: header, seven values, reserved, bypass. */
std::vector<unsigned char> stateBytes (const std::vector<double>& values, int32 bypass)
{
	// Zero-filled, so the header and any unwritten value slots stay zero.
	std::vector<unsigned char> bytes (kProcessorStateBytes, 0);
	// At most eight doubles are written, and the eighth lands in the reserved slot at 64. Bytes
	// from 72 onward are never touched, so a long vector cannot overwrite the bypass integer.
	for (size_t i = 0; i < values.size () && i < 8; ++i)
		std::memcpy (bytes.data () + 8 + 8 * i, &values[i], 8);
	// The bypass is written as a 4-byte integer in host byte order.
	std::memcpy (bytes.data () + 72, &bypass, 4);
	return bytes;
}

std::vector<unsigned char> cut (std::vector<unsigned char> bytes, size_t size)
{
	// Resizing either truncates the state, as in the 75- and 40-byte cases, or pads it with zeros:
	// 80 bytes gives four extra zero bytes.
	bytes.resize (size, 0);
	return bytes;
}

TEST_F (Controller, SetComponentState)
{
	const std::vector<double> halfway (7, 0.5);
	// Every parameter is set to 0.25 before each case. A refused state must leave all eight there,
	// which shows that nothing was applied partly, not even the four complete values of the
	// 40-byte case.
	const std::vector<ParamValue> marked (kNumParams, 0.25); // set before each case
	// These are the bytes the processor itself writes at its defaults.
	const auto processorDefaults = plugin->componentState ();
	struct Case
	{
		const char* what;
		bool withStream;
		std::vector<unsigned char> bytes;
		tresult result;
		std::vector<ParamValue> after;
	};
	// In the clamping case the eighth double (3.0) sits in the reserved slot and is ignored. The
	// bypass integer 2 becomes 1.0, while -1 becomes 0.0, so only positive bypass values mean on.
	// A NaN becomes the parameter's default, not a clamped end.
	const Case cases[] = {
	    {"the processor's own state", true, processorDefaults, kResultOk,
	     {0.75, 0.5, 0.417025, 0.34401, 1.0, 0.4, 0.8, 0.0}},
	    {"0.5 everywhere, bypass on", true, stateBytes (halfway, 1), kResultOk,
	     {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 1.0}},
	    {"values outside [0, 1] are clamped", true,
	     stateBytes ({-0.5, 1.5, 2.0, -1e300, 1e300, -0.0, 7.0, 3.0}, 2), kResultOk,
	     {0.0, 1.0, 1.0, 0.0, 1.0, 0.0, 1.0, 1.0}},
	    {"a NaN is the default", true, stateBytes (std::vector<double> (7, std::nan ("")), 1), kResultOk,
	     {kDefaults[0], kDefaults[1], kDefaults[2], kDefaults[3], kDefaults[4], kDefaults[5], kDefaults[6], 1.0}},
	    {"bypass -1 is off", true, stateBytes (halfway, -1), kResultOk,
	     {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.0}},
	    {"bytes after the 76th are not read", true, cut (stateBytes (halfway, 1), 80), kResultOk,
	     {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 1.0}},
	    {"75 bytes", true, cut (stateBytes (halfway, 1), 75), kResultFalse, marked},
	    {"ends after the fourth value", true, cut (stateBytes (halfway, 1), 40), kResultFalse, marked},
	    {"empty", true, {}, kResultFalse, marked},
	    {"no stream", false, {}, kResultFalse, marked},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.what);
		for (ParamID id = 0; id < kNumParams; ++id)
			controller->setParamNormalized (id, marked[id]);
		// For the empty and no-stream cases this wraps a zero-length buffer. The pointer may be
		// null, but it is never read.
		HostStream stream (c.bytes.data (), static_cast<TSize> (c.bytes.size ()));
		// A null stream must be refused, not dereferenced.
		EXPECT_EQ (controller->setComponentState (c.withStream ? &stream : nullptr), c.result);
		for (ParamID id = 0; id < kNumParams; ++id)
			EXPECT_EQ (controller->getParamNormalized (id), c.after[id]) << "id " << id;
	}
	// The handler records every begin, perform and end edit. A restore must only change the
	// controller's values, never report them to the host as edits.
	EXPECT_TRUE (plugin->componentHandler ()->edits.empty ()) << "a restore sends no edits";
}

TEST_F (Controller, RestoredValuesShowAsText)
{
	HostStream stream;
	const auto bytes = stateBytes (std::vector<double> (7, 0.5), 1);
	stream.write (const_cast<unsigned char*> (bytes.data ()), static_cast<int32> (bytes.size ()), nullptr);
	// Writing leaves the stream positioned at its end, so it is rewound before the controller
	// reads it.
	stream.seek (0, IBStream::kIBSeekSet, nullptr);
	ASSERT_EQ (controller->setComponentState (&stream), kResultOk);
	// The restored 0.5 must show through the normal text path, so Level reads -36 + 24 = -12.00.
	EXPECT_EQ (text (kLevelId, controller->getParamNormalized (kLevelId)), "-12.00");
	EXPECT_EQ (text (kBypassId, controller->getParamNormalized (kBypassId)), "On");
}

TEST_F (Controller, NoNumberNeverShowsNorReachesTheHost)
{
	// A damaged project or a host may bring a NaN: the controller holds and
	// shows the parameter's default instead (the processor keeps the NaN in
	// its state and runs with the default too).
	const auto nanState = stateBytes (std::vector<double> (7, std::nan ("")), 0);
	HostStream stream (nanState.data (), static_cast<TSize> (nanState.size ()));
	ASSERT_EQ (controller->setComponentState (&stream), kResultOk);
	const char* defaultTexts[kNumParams] = {"0.00", "50", "10.0", "1.60", "100", "40", "8000", "Off"};
	for (ParamID id = 0; id < kNumParams; ++id)
	{
		EXPECT_EQ (text (id, controller->getParamNormalized (id)), defaultTexts[id]) << id;
		// A NaN passed directly to the text call also shows the default text.
		EXPECT_EQ (text (id, std::nan ("")), defaultTexts[id]) << id << ": the text asked for a NaN";
		controller->setParamNormalized (id, 0.25);
		EXPECT_EQ (controller->setParamNormalized (id, std::nan ("")), kResultOk);
		// A NaN set by the host is stored as the default, not as a NaN.
		EXPECT_EQ (controller->getParamNormalized (id), kDefaults[id]) << id << ": set by the host";
		// The stored value must always convert to a finite plain value.
		EXPECT_TRUE (std::isfinite (controller->normalizedParamToPlain (id, controller->getParamNormalized (id))));
	}
}

/** A host's save and reload: processor getState, controller setComponentState. */
class ControllerRestore : public ActiveProcessor
{
protected:
	void expectControllerShowsTheProcessorsValues ()
	{
		IEditController* controller = plugin->controller ();
		ASSERT_NE (controller, nullptr);
		// Earlier edits are cleared so that the final check sees only what the save and restore
		// produce.
		plugin->componentHandler ()->edits.clear ();
		HostStream stream;
		ASSERT_EQ (plugin->component ()->getState (&stream), kResultOk);
		// getState leaves the position at the end, so the stream is rewound before the restore
		// reads it.
		stream.seek (0, IBStream::kIBSeekSet, nullptr);
		ASSERT_EQ (controller->setComponentState (&stream), kResultOk);

		const auto stored = storedValues (*plugin);
		// This walks the seven continuous parameters. Bypass is checked separately because the
		// processor stores it as an integer, not as a double.
		for (ParamID id = 0; id < kBypassId; ++id)
		{
			EXPECT_EQ (controller->getParamNormalized (id), stored.values[id]) << "id " << id;
			// Matching texts as well as values rules out a display that diverges from the stored
			// number.
			EXPECT_EQ (textOf (id, controller->getParamNormalized (id)), textOf (id, stored.values[id]));
		}
		// The processor's integer bypass maps to 1.0 when positive and to 0.0 otherwise.
		EXPECT_EQ (controller->getParamNormalized (kBypassId), stored.bypass > 0 ? 1.0 : 0.0);
		EXPECT_TRUE (plugin->componentHandler ()->edits.empty ());
	}

	std::string textOf (ParamID id, ParamValue normalized)
	{
		String128 value {};
		plugin->controller ()->getParamStringByValue (id, normalized, value);
		return toUtf8 (value);
	}
};

TEST_F (ControllerRestore, AtCreation)
{
	// The host library restores the new controller from the processor at once.
	EXPECT_TRUE (plugin->componentHandler ()->edits.empty ());
	const auto stored = storedValues (*plugin);
	for (ParamID id = 0; id < kBypassId; ++id)
		EXPECT_EQ (plugin->controller ()->getParamNormalized (id), stored.values[id]) << "id " << id;
	// The processor's decimal defaults show as the controller's own.
	EXPECT_EQ (textOf (kPredelayId, stored.values[kPredelayId]), "10.0");
	EXPECT_EQ (textOf (kRvbTimeId, stored.values[kRvbTimeId]), "1.60");
	expectControllerShowsTheProcessorsValues ();
}

TEST_F (ControllerRestore, AfterAutomation)
{
	// Every parameter is automated, including the ends 0.0 and 1.0, so the round trip covers
	// values that are no defaults.
	const ParamValue automated[kNumParams] = {0.1, 0.237, 0.999, 0.0, 1.0, 0.61, 0.3333, 1.0};
	AudioBuffers buffers (2, 32, false, false);
	ParameterChanges changes;
	for (ParamID id = 0; id < kNumParams; ++id)
		changes.add (id, automated[id]);
	// One 32-frame block on two channels carries all eight changes into the processor, whose state
	// is then saved.
	ASSERT_EQ (plugin->process (buffers, 32, &changes), kResultOk);
	expectControllerShowsTheProcessorsValues ();
	// An exact match: the processor keeps the automated value unchanged through its state.
	EXPECT_EQ (plugin->controller ()->getParamNormalized (kMixId), 0.237);
	EXPECT_EQ (plugin->controller ()->getParamNormalized (kBypassId), 1.0);
}

//--- SDK behaviour the plug-in relies on --------------------------------------------

TEST_F (Controller, KeepsNoStateAndOffersNoHelp)
{
	HostStream stream;
	// The controller keeps no state of its own, so nothing may be written to the stream.
	EXPECT_EQ (controller->getState (&stream), kNotImplemented);
	EXPECT_TRUE (stream.bytes ().empty ());
	EXPECT_EQ (controller->setState (&stream), kNotImplemented);

	FUnknownPtr<IEditController2> controller2 (controller);
	ASSERT_TRUE (controller2);
	// Both the check-only query and the real request must be declined.
	for (TBool onlyCheck : {true, false})
	{
		EXPECT_EQ (controller2->openHelp (onlyCheck), kResultFalse);
		EXPECT_EQ (controller2->openAboutBox (onlyCheck), kResultFalse);
	}

	EXPECT_EQ (controller->setParamNormalized (kNumParams, 0.5), kResultFalse);
	// An unknown ID reads as 0.0 and is refused when set.
	EXPECT_EQ (controller->getParamNormalized (kNumParams), 0.0);
}

//--- Lifecycle ---------------------------------------------------------------------

TEST_F (Controller, SecondInitializeChangesNothing)
{
	controller->setParamNormalized (kMixId, 0.9);
	// Re-initializing with the same context must neither rebuild nor reset the parameters: Mix
	// keeps 0.9.
	EXPECT_EQ (controller->initialize (static_cast<IHostApplication*> (plugin->context ())), kResultOk);
	EXPECT_EQ (controller->getParameterCount (), kParameterCount);
	EXPECT_EQ (controller->getParamNormalized (kMixId), 0.9);
}

TEST (ControllerLifecycle, NoContextTwiceRegistersOnce)
{
	IPluginFactory* factory = loadedModule ().factory ();
	PClassInfo info;
	// Index 1 is the controller class, as in the factory test above.
	ASSERT_EQ (factory->getClassInfo (1, &info), kResultOk);
	IEditController* controller = nullptr;
	ASSERT_EQ (factory->createInstance (info.cid, IEditController::iid,
	                                    reinterpret_cast<void**> (&controller)),
	           kResultOk);
	// The parameters exist only after initialize.
	EXPECT_EQ (controller->getParameterCount (), 0) << "no parameters before initialize";
	EXPECT_EQ (controller->initialize (nullptr), kResultOk);
	// A second initialize without a context must not register the parameters again: the count
	// stays at eight, not sixteen.
	EXPECT_EQ (controller->initialize (nullptr), kResultOk);
	EXPECT_EQ (controller->getParameterCount (), kParameterCount);
	EXPECT_EQ (controller->terminate (), kResultOk);
	controller->release ();
}

TEST_F (Controller, TerminateThenInitializeStartsAtDefaults)
{
	for (ParamID id = 0; id < kNumParams; ++id)
		controller->setParamNormalized (id, 0.1);
	EXPECT_EQ (controller->terminate (), kResultOk);
	// terminate removes every parameter, so the later initialize rebuilds them from scratch.
	EXPECT_EQ (controller->getParameterCount (), 0);
	ASSERT_EQ (controller->initialize (static_cast<IHostApplication*> (plugin->context ())), kResultOk);
	ASSERT_EQ (controller->getParameterCount (), kParameterCount);
	for (ParamID id = 0; id < kNumParams; ++id)
	{
		ParameterInfo info {};
		controller->getParameterInfo (static_cast<int32> (id), info);
		EXPECT_EQ (info.id, id);
		// Each value must equal its advertised default exactly, proving that nothing set before
		// terminate survived.
		EXPECT_EQ (controller->getParamNormalized (id), info.defaultNormalizedValue) << "id " << id;
		EXPECT_NEAR (controller->getParamNormalized (id), kDefaults[id], 1e-15) << "id " << id;
	}
}

} // namespace
