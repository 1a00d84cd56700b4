// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/controls/ctextlabel.h"

namespace VSTGUI {

CTextLabel::CTextLabel (const CRect& rect, UTF8StringPtr text, int32_t style)
: CParamDisplay (rect, style), labelText (text ? text : "")
{
}

void CTextLabel::setText (const std::string& text)
{
	if (text == labelText)
		return;
	labelText = text;
	invalid ();
}

void CTextLabel::draw (CDrawContext* context)
{
	drawBack (context);
	drawText (context, labelText);
}

} // namespace VSTGUI
