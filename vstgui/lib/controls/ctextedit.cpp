// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/controls/ctextedit.h"

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cframe.h"
#include "vstgui/lib/utf8text.h"

#include <algorithm>

namespace VSTGUI {

namespace {

bool isContinuationByte (char c) { return (static_cast<unsigned char> (c) & 0xc0) == 0x80; }

size_t previousCharacter (const std::string& text, size_t position)
{
	while (position > 0 && isContinuationByte (text[--position]))
		;
	return position;
}

size_t nextCharacter (const std::string& text, size_t position)
{
	while (position < text.size () && isContinuationByte (text[++position]))
		;
	return std::min (position, text.size ());
}

bool isTypable (int32_t codePoint)
{
	return codePoint >= 0x20 && codePoint != 0x7f && !(codePoint >= 0x80 && codePoint < 0xa0) &&
	       !(codePoint >= 0xd800 && codePoint < 0xe000) && codePoint <= 0x10ffff;
}

} // namespace

CTextEdit::CTextEdit (const CRect& rect, const std::string& text, DoneFunction done)
: CTextLabel (rect, text.c_str ()), onDone (std::move (done)), cursor (text.size ())
{
	setBackColor (CColor (30, 33, 38));
	setFrameColor (CColor (232, 163, 61));
	setFrameWidth (1);
}

void CTextEdit::commit () { finish (true); }
void CTextEdit::cancel () { finish (false); }

void CTextEdit::finish (bool handOver)
{
	if (!onDone)
		return; // closed already
	DoneFunction done = std::move (onDone);
	onDone = nullptr;
	remember (); // whole until the end of this call, whoever lets go of it
	if (CFrame* frame = getFrame (); frame && frame->getFocusView () == this)
		frame->setFocusView (nullptr);
	const std::string text = getText ();
	done (handOver ? &text : nullptr);
	if (CView* parent = getParentView (); parent && parent->asViewContainer ())
		parent->asViewContainer ()->removeView (this);
	forget ();
}

void CTextEdit::looseFocus ()
{
	CTextLabel::looseFocus ();
	cancel ();
}

void CTextEdit::replaceSelectionWith (const std::string& text)
{
	std::string content = getText ();
	if (allSelected)
	{
		content.clear ();
		cursor = 0;
		allSelected = false;
	}
	content.insert (cursor, text);
	cursor += text.size ();
	setText (content);
	invalid ();
}

bool CTextEdit::onKeyDown (const VstKeyCode& key)
{
	// Key commands with Control or Command stay the host's.
	if (key.modifier & (MODIFIER_CONTROL | MODIFIER_COMMAND))
		return false;
	std::string content = getText ();
	switch (key.virt)
	{
		case VKEY_RETURN:
		case VKEY_ENTER: commit (); return true;
		case VKEY_ESCAPE: cancel (); return true;
		case VKEY_BACK:
		case VKEY_DELETE:
		{
			if (allSelected)
				replaceSelectionWith ({});
			else if (key.virt == VKEY_BACK && cursor > 0)
			{
				const size_t from = previousCharacter (content, cursor);
				content.erase (from, cursor - from);
				cursor = from;
				setText (content);
			}
			else if (key.virt == VKEY_DELETE && cursor < content.size ())
			{
				content.erase (cursor, nextCharacter (content, cursor) - cursor);
				setText (content);
			}
			invalid ();
			return true;
		}
		case VKEY_LEFT:
		case VKEY_HOME:
			cursor = allSelected || key.virt == VKEY_HOME ? 0 : previousCharacter (content, cursor);
			allSelected = false;
			invalid ();
			return true;
		case VKEY_RIGHT:
		case VKEY_END:
			cursor = allSelected || key.virt == VKEY_END ? content.size () : nextCharacter (content, cursor);
			allSelected = false;
			invalid ();
			return true;
		case 0: break;
		default: return false;
	}
	if (!isTypable (key.character))
		return false;
	replaceSelectionWith (utf8FromCodePoint (static_cast<char32_t> (key.character)));
	return true;
}

CMouseEventResult CTextEdit::onMouseDown (CPoint&, const CButtonState&)
{
	return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::draw (CDrawContext* context)
{
	drawBack (context);
	CRect textRect = getViewSize ();
	textRect.inset (4, 3);
	const std::string& content = getText ();
	context->setFont (getFont ());
	const CCoord width = context->getStringWidth (content);
	CCoord left = textRect.left;
	if (getHoriAlign () == kCenterText)
		left = textRect.left + (textRect.getWidth () - width) / 2.;
	else if (getHoriAlign () == kRightText)
		left = textRect.right - width;
	if (allSelected && !content.empty ())
	{
		context->setFillColor (selectionColor);
		context->drawRect (CRect (left - 1, textRect.top, left + width + 1, textRect.bottom), kDrawFilled);
	}
	context->setFontColor (getFontColor ());
	context->drawString (content, textRect, getHoriAlign ());
	if (!allSelected)
	{
		const CCoord x = left + context->getStringWidth (content.substr (0, cursor));
		context->setFrameColor (getFontColor ());
		context->setLineWidth (1);
		context->setLineCap (kLineCapButt);
		context->drawLine (CPoint (x, textRect.top), CPoint (x, textRect.bottom));
	}
}

} // namespace VSTGUI
