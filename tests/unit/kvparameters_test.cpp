// SPDX-License-Identifier: GPL-3.0-or-later
// The range parameter classes on their own: what construction leaves, the
// text before the owner sets the decimals, the snapping to zero of the linear
// class, and limits read at every call.
#include "kvparameters.h"

#include "pluginterfaces/base/ustring.h"

#include <gtest/gtest.h>
#include <cmath>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Converts a UTF-16 string to std::string through UString::toAscii into a zeroed 128-character
// buffer, so the result always ends in a terminator.
std::string ascii (const char16* text)
{
	char result[128] {};
	UString (const_cast<char16*> (text), 128).toAscii (result, sizeof (result));
	return result;
}

// Formats a normalized value with the parameter's own toString without setting it, so the
// parameter's stored value stays as it was between cases.
std::string text (const Parameter& parameter, ParamValue normalized)
{
	String128 value {};
	parameter.toString (normalized, value);
	return ascii (value);
}

TEST (RangeParameters, Construction)
{
	IPtr<Parameter> linear = owned (new KVRangeParameter (STR16 ("Level"), 3, STR16 ("dB"), -36.0,
	                                                     12.0, 0.0, ParameterInfo::kCanAutomate));
	IPtr<Parameter> exponential = owned (new KVExpRangeParameter (
	    STR16 ("Predelay"), 9, nullptr, 1.0, 250.0, 10.0, ParameterInfo::kCanAutomate));
	struct Case
	{
		Parameter* parameter;
		const char* title;
		ParamID id;
		const char* units;
		ParamValue defaultNormalized;
	};
	// Linear default: (0 − (−36)) / (12 − (−36)) = 36 / 48 = 0.75. Exponential default with
	// minimum 1: log(10 / 1) / log(250 / 1).
	const Case cases[] = {
	    {linear, "Level", 3, "dB", 0.75},
	    {exponential, "Predelay", 9, "", std::log (10.0) / std::log (250.0)},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.title);
		const ParameterInfo& info = c.parameter->getInfo ();
		EXPECT_EQ (ascii (info.title), c.title);
		EXPECT_EQ (ascii (info.shortTitle), "");
		EXPECT_EQ (ascii (info.units), c.units);
		EXPECT_EQ (info.id, c.id);
		EXPECT_EQ (info.flags, ParameterInfo::kCanAutomate);
		EXPECT_EQ (info.stepCount, 0);
		EXPECT_EQ (info.unitId, kRootUnitId);
		EXPECT_NEAR (info.defaultNormalizedValue, c.defaultNormalized, 1e-15);
		EXPECT_EQ (c.parameter->getNormalized (), info.defaultNormalizedValue);
		// The precision stays at 4 until the owner calls setPrecision.
		EXPECT_EQ (c.parameter->getPrecision (), 4);
		// No run-time class name of their own.
		EXPECT_STREQ (c.parameter->isA (), "RangeParameter");
		// isA reports the base class name, but derivation from Parameter must still be recognised.
		EXPECT_TRUE (c.parameter->isTypeOf ("Parameter"));
	}
}

TEST (RangeParameters, Texts)
{
	KVRangeParameter level (STR16 ("Level"), 0, STR16 ("dB"), -36.0, 12.0, 0.0, 0);
	KVRangeParameter unit (STR16 ("Unit"), 1, nullptr, 0.0, 1.0, 0.0, 0);
	KVExpRangeParameter tiny (STR16 ("Tiny"), 2, nullptr, 0.00001, 1.0, 0.5, 0);
	KVExpRangeParameter cutoff (STR16 ("LPCut"), 3, STR16 ("Hz"), 500.0, 16000.0, 8000.0, 0);
	struct Case
	{
		const char* what;
		RangeParameter& parameter;
		int32 precision; // -1: left as constructed
		ParamValue normalized;
		const char* text;
	};
	// The parameters are shared and setPrecision persists, so order matters: the four-decimal
	// cases must come before any precision is set. Worked values: level 0.75 gives 0 dB; cutoff
	// 500 · 32^0.8 = 500 · 16 = 8000; level 0.7499999 gives about −0.0000048, printed "0.00" and
	// not "-0.00"; level 0.749 gives −36 + 35.952 = −0.048, printed "-0.05"; tiny at 0 gives its
	// minimum 0.00001, which is not snapped.
	const Case cases[] = {
	    {"four decimals until set", level, -1, 0.75, "0.0000"},
	    {"four decimals until set", cutoff, -1, 0.8, "8000.0000"},
	    {"snaps below 5e-5", unit, 6, -0.0000499, "0.000000"},
	    {"snaps below 5e-5", unit, 6, 0.0000499, "0.000000"},
	    {"prints 5e-5 itself", unit, 6, -0.00005, "-0.000050"},
	    {"prints 5e-5 itself", unit, 6, 0.00005, "0.000050"},
	    {"a hair below zero", level, 2, 0.7499999, "0.00"},
	    {"a little more", level, 2, 0.749, "-0.05"},
	    {"exponential never snaps", tiny, 6, 0.0, "0.000010"},
	    {"exponential 8000", cutoff, 0, std::log (16.0) / std::log (32.0), "8000"},
	};
	for (const auto& c : cases)
	{
		// A precision of −1 in a case leaves the parameter's current precision unchanged.
		if (c.precision >= 0)
			c.parameter.setPrecision (c.precision);
		EXPECT_EQ (text (c.parameter, c.normalized), c.text) << c.what << " at " << c.normalized;
	}
}

TEST (RangeParameters, LimitsAreReadAtEveryCall)
{
	KVRangeParameter linear (STR16 ("Mix"), 0, nullptr, 0.0, 100.0, 50.0, 0);
	KVExpRangeParameter exponential (STR16 ("Predelay"), 1, nullptr, 1.0, 250.0, 10.0, 0);
	// After setMax, conversions use the new limit: 0.5 maps to 100 on 0..200, and to sqrt(1000) on
	// the exponential 1..1000.
	linear.setMax (200.0);
	exponential.setMax (1000.0);
	EXPECT_DOUBLE_EQ (linear.toPlain (0.5), 100.0);
	EXPECT_DOUBLE_EQ (exponential.toPlain (0.5), std::sqrt (1000.0));
	EXPECT_DOUBLE_EQ (exponential.toNormalized (1000.0), 1.0);

	// It is preset to −1 so that a call which leaves it untouched cannot pass. 2000 must clamp to
	// 1.0, and 150 / 200 gives 0.75.
	ParamValue normalized = -1.0;
	ASSERT_TRUE (exponential.fromString (STR16 ("2000"), normalized));
	EXPECT_DOUBLE_EQ (normalized, 1.0) << "clamped to the new maximum";
	ASSERT_TRUE (linear.fromString (STR16 ("150"), normalized));
	EXPECT_DOUBLE_EQ (normalized, 0.75);
}

} // namespace
