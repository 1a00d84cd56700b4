// SPDX-License-Identifier: GPL-3.0-or-later
// The attributes of one view of a UI description, as texts by name.
#pragma once

#include "vstgui/lib/vstguibase.h"

#include <map>
#include <string>

namespace VSTGUI {

class UIAttributes
{
public:
	using const_iterator = std::map<std::string, std::string>::const_iterator;

	bool hasAttribute (const std::string& name) const { return values.count (name) != 0; }
	/** The text of the attribute, or nullptr when there is none. */
	const std::string* getAttributeValue (const std::string& name) const;
	void setAttribute (const std::string& name, const std::string& value) { values[name] = value; }
	void removeAttribute (const std::string& name) { values.erase (name); }

	//--- typed readers: false, and value untouched, when absent or malformed
	bool getBooleanAttribute (const std::string& name, bool& value) const;
	bool getIntegerAttribute (const std::string& name, int32_t& value) const;
	bool getDoubleAttribute (const std::string& name, double& value) const;
	/** "x, y" */
	bool getPointAttribute (const std::string& name, CPoint& point) const;

	const_iterator begin () const { return values.begin (); }
	const_iterator end () const { return values.end (); }

	static bool parseNumber (const std::string& text, double& value);
	static bool parsePoint (const std::string& text, CPoint& point);

private:
	std::map<std::string, std::string> values;
};

} // namespace VSTGUI
