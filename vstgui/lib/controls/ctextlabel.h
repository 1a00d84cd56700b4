// SPDX-License-Identifier: GPL-3.0-or-later
// Shows a fixed text instead of a value.
#pragma once

#include "vstgui/lib/controls/cparamdisplay.h"

#include <string>

namespace VSTGUI {

class CTextLabel : public CParamDisplay
{
public:
	explicit CTextLabel (const CRect& size, UTF8StringPtr text = nullptr, int32_t style = 0);

	/** UTF-8 text. */
	virtual void setText (const std::string& text);
	const std::string& getText () const { return labelText; }

	void draw (CDrawContext* context) override;

private:
	std::string labelText;
};

} // namespace VSTGUI
