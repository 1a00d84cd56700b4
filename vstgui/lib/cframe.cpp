// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/cframe.h"

#include "vstgui/lib/platform/linux/x11frame.h"

#include <cstdint>

namespace VSTGUI {

CFrame::CFrame (const CRect& rect, VSTGUIEditorInterface* owner) : CViewContainer (rect), editor (owner) {}

CFrame::~CFrame () noexcept = default;

bool CFrame::open (void* parent, PlatformType type, Steinberg::Linux::IRunLoop* runLoop)
{
	if (platformFrame || !parent || !runLoop || type != PlatformType::kX11EmbedWindowID)
		return false;
	const auto window = static_cast<uint32_t> (reinterpret_cast<uintptr_t> (parent));
	platformFrame = X11::Frame::create (this, window, getViewSize (), runLoop);
	if (!platformFrame)
		return false;
	attached (nullptr);
	return true;
}

void CFrame::close ()
{
	removeAll ();
	if (isAttached ())
		removed (nullptr);
	platformFrame.reset ();
	forget ();
}

void CFrame::invalid ()
{
	if (platformFrame)
		platformFrame->invalid ();
}

int32_t CFrame::getKnobMode () const
{
	const int32_t mode = editor ? editor->getKnobMode () : -1;
	return mode < 0 ? kCircularMode : mode;
}

void CFrame::platformDrawRect (CDrawContext* context, const CRect&)
{
	draw (context);
}

CMouseEventResult CFrame::platformOnMouseDown (CPoint& where, const CButtonState& buttons)
{
	return onMouseDown (where, buttons);
}

CMouseEventResult CFrame::platformOnMouseMoved (CPoint& where, const CButtonState& buttons)
{
	return onMouseMoved (where, buttons);
}

CMouseEventResult CFrame::platformOnMouseUp (CPoint& where, const CButtonState& buttons)
{
	return onMouseUp (where, buttons);
}

bool CFrame::platformOnMouseWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                                   const CButtonState& buttons)
{
	return onWheel (where, axis, distance, buttons);
}

void CFrame::platformOnTimer ()
{
	if (editor)
		editor->doIdleStuff ();
}

} // namespace VSTGUI
