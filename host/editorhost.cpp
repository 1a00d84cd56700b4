// SPDX-License-Identifier: GPL-3.0-or-later
// What the editor host does alike on every platform: the plug frame, and
// opening, closing, scaling and resizing a view.
#include "editorhost.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace kaliro {
namespace host {

using namespace Steinberg;

//--- PlugFrame ----------------------------------------------------------------

tresult PLUGIN_API PlugFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
	if (!newSize)
		return kInvalidArgument;
	// Every request is noted in resizeRequests, even one that is refused; with no onResize set,
	// the answer is kResultFalse and the window keeps its size.
	resizeRequests.push_back (*newSize);
	return onResize ? onResize (view, *newSize) : kResultFalse;
}

tresult PLUGIN_API PlugFrame::queryInterface (const TUID interfaceId, void** obj)
{
	// The frame answers for FUnknown and IPlugFrame itself; any other interface goes to the
	// services given at construction, and only without them is obj cleared and kNoInterface
	// returned.
	QUERY_INTERFACE (interfaceId, obj, FUnknown::iid, IPlugFrame)
	QUERY_INTERFACE (interfaceId, obj, IPlugFrame::iid, IPlugFrame)
	if (platformServices)
		return platformServices->queryInterface (interfaceId, obj);
	*obj = nullptr;
	return kNoInterface;
}

uint32 PLUGIN_API PlugFrame::release ()
{
	// The count is taken from the decrement itself, since the member is gone once the frame
	// deletes itself at zero.
	const uint32 count = --refCount;
	if (count == 0)
		delete this;
	return count;
}

//--- EditorWindow ---------------------------------------------------------------

void EditorWindow::answerResizeRequests ()
{
	plugFrame->onResize = [this] (IPlugView* requester, ViewRect& newSize) {
		// A request from a view other than the open one, such as one already closed, is refused.
		return requester == view.get () ? resizeTo (newSize) : kResultFalse;
	};
}

bool EditorWindow::open (IPlugView* plugView, std::string& error)
{
	if (!valid ())
	{
		error = "no window system";
		return false;
	}
	// An open view is closed first, so the old view gets removed and loses its frame before the
	// new one is sized.
	if (view)
		close ();
	if (plugView->isPlatformTypeSupported (platformType ()) != kResultTrue)
	{
		error = std::string ("the view does not support ") + platformType ();
		return false;
	}
	ViewRect size;
	if (plugView->getSize (&size) != kResultTrue || size.getWidth () <= 0 || size.getHeight () <= 0)
	{
		error = "the view has no size";
		return false;
	}
	resizeWindow (size.getWidth (), size.getHeight ());
	view = plugView;
	// The frame is set before attached, since views that need its services attach only once they
	// have it.
	plugView->setFrame (plugFrame);
	if (plugView->attached (parentWindow (), platformType ()) != kResultTrue)
	{
		// A failed attach undoes the frame and view, though the window keeps the size it was
		// given.
		plugView->setFrame (nullptr);
		view = nullptr;
		error = "the view did not attach";
		return false;
	}
	return true;
}

void EditorWindow::close ()
{
	if (!view)
		return;
	view->removed ();
	view->setFrame (nullptr);
	view = nullptr;
}

tresult EditorWindow::resizeTo (ViewRect& newSize)
{
	if (!valid () || !view || newSize.getWidth () <= 0 || newSize.getHeight () <= 0)
		return kResultFalse;
	// The window is resized before onSize, so it keeps the new size even when the view refuses.
	resizeWindow (newSize.getWidth (), newSize.getHeight ());
	// The view learns its size from the host, as the SDK asks.
	return view->onSize (&newSize);
}

tresult EditorWindow::setContentScaleFactor (float factor)
{
	FUnknownPtr<IPlugViewContentScaleSupport> scaling (view);
	if (!scaling)
		return kNoInterface;
	return scaling->setContentScaleFactor (factor);
}

bool EditorWindow::resizeByUser (int width, int height)
{
	if (!view || view->canResize () != kResultTrue)
		return false;
	ViewRect wanted (0, 0, width, height);
	// The view may adjust wanted here; resizeTo applies the adjusted size, not the dragged one.
	if (view->checkSizeConstraint (&wanted) != kResultTrue)
		return false;
	return resizeTo (wanted) == kResultTrue;
}

bool EditorWindow::resizeByHost (int width, int height)
{
	// Neither canResize nor the size constraint is asked here, unlike in resizeByUser.
	ViewRect newSize (0, 0, width, height);
	return resizeTo (newSize) == kResultTrue;
}

void EditorWindow::passKey (char16 key, int16 keyCode, int16 modifiers)
{
	// hostKeys grows with every key, keyResults only with keys passed on, so their lengths can
	// differ.
	hostKeys.push_back ({key, keyCode});
	if (view && passesKeys)
		keyResults.push_back (view->onKeyDown (key, keyCode, modifiers));
}

} // namespace host
} // namespace kaliro
