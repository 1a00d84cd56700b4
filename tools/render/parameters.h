// SPDX-License-Identifier: GPL-3.0-or-later
// The plug-in's parameters as a host shows them: found by title, given in
// the units the host shows, converted to normalized values by the plug-in's
// own edit controller.
#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <string>
#include <vector>

namespace kaliro {
namespace render {

struct ParameterInfo
{
	Steinberg::Vst::ParamID id = 0;
	std::string title;
	std::string units;
	Steinberg::int32 stepCount = 0;
	double defaultNormalized = 0.0;
	bool isBypass = false;
};

/** "TITLE=VALUE" split at its first '='; fails when there is none. */
struct Assignment
{
	std::string title;
	std::string value;
};
Assignment parseAssignment (const std::string& text);

/** A value for the plug-in: parameter and normalized value. */
struct ParameterValue
{
	Steinberg::Vst::ParamID id = 0;
	double normalized = 0.0;
};

class Parameters
{
public:
	/** Fails when the plug-in offers no edit controller. */
	explicit Parameters (Steinberg::Vst::IEditController* controller);

	const std::vector<ParameterInfo>& all () const { return infos; }
	/** The parameter whose title is title (letter case aside); fails with the
	    list of titles otherwise. */
	const ParameterInfo& find (const std::string& title) const;
	/** The parameter the plug-in flags as its bypass, or null. */
	const ParameterInfo* bypass () const;

	/** The normalized value for text in the parameter's units ("2.5",
	    "2.5 s", or one of a switch's texts such as "On"), converted by the
	    controller. A number outside the range is clamped by the controller,
	    as for a host, and warning says so; anything else that is not a
	    number fails. */
	double fromText (const ParameterInfo& parameter, const std::string& text, std::string& warning) const;
	/** A normalized value given as text, clamped to 0..1 with a warning. */
	double fromNormalizedText (const ParameterInfo& parameter, const std::string& text, std::string& warning) const;

	/** The controller's text for a value, with the units: "2.50 s". */
	std::string display (Steinberg::Vst::ParamID id, double normalized) const;
	double current (Steinberg::Vst::ParamID id) const;
	/** Tells the controller a value, as a host does when it sends one. */
	void setCurrent (const ParameterValue& value) const;

private:
	std::string text (Steinberg::Vst::ParamID id, double normalized) const;

	Steinberg::Vst::IEditController* controller;
	std::vector<ParameterInfo> infos;
};

/** Reads a whole text as a finite number (spaces around allowed). */
bool parseNumber (const std::string& text, double& value);

} // namespace render
} // namespace kaliro
