// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's continuous parameters: linear and exponential ranges whose
// text is the plain value with a fixed number of decimals.
#pragma once

#include "public.sdk/source/vst/vstparameters.h"

namespace Steinberg {
namespace Vst {

/** Whether string is valid UTF-16 that starts with a number as the C
    library reads one ("%lf", after blanks). The SDK's reading on Windows
    answers yes to any text and leaves the value as it was. */
bool isTypedNumber (const TChar* string);

/** A linear range. Plain values within 5e-5 of zero show as zero, so a value
    a hair below zero never shows a minus sign. */
class KVRangeParameter : public RangeParameter
{
public:
	KVRangeParameter (const TChar* title, ParamID tag, const TChar* units, ParamValue minimum,
	                  ParamValue maximum, ParamValue defaultPlain, int32 flags);
	~KVRangeParameter () override;

	void toString (ParamValue normalized, String128 string) const override;
	/** A typed value in the parameter's units or another unit of its
	    quantity ("8k", "2500 ms", "30 %"; typedvalue.h), clamped to
	    [minimum, maximum]; refuses no text, text that is no number and a
	    unit that does not fit. */
	bool fromString (const TChar* string, ParamValue& normalized) const override;
	/** The linear law (parameterlaws.h), unclamped. */
	ParamValue toPlain (ParamValue normalized) const override;
	ParamValue toNormalized (ParamValue plainValue) const override;
};

/** An exponential range: equal normalized steps multiply the plain value by
    equal factors. Needs 0 < minimum < maximum. */
class KVExpRangeParameter : public RangeParameter
{
public:
	KVExpRangeParameter (const TChar* title, ParamID tag, const TChar* units, ParamValue minimum,
	                     ParamValue maximum, ParamValue defaultPlain, int32 flags);
	~KVExpRangeParameter () override;

	void toString (ParamValue normalized, String128 string) const override;
	/** As the linear range's, converted by the exponential law. */
	bool fromString (const TChar* string, ParamValue& normalized) const override;
	/** The exponential law (parameterlaws.h); no clamping: values outside
	    [0, 1] follow the same law. */
	ParamValue toPlain (ParamValue normalized) const override;
	/** No clamping; a plain value at or below zero has no finite result. */
	ParamValue toNormalized (ParamValue plainValue) const override;
};

} // namespace Vst
} // namespace Steinberg
