// SPDX-License-Identifier: GPL-3.0-or-later
// An LV2 UI shown where the in-project host shows plug-in views: the UI's
// library loaded as LV2 hosts load it (found through lilv, dlopen), given
// the host's window (ui:parent), ui:resize both ways, ui:touch and idle
// calls from the window's run loop. What the UI writes to its ports, and
// its gestures, are kept for the tests.
#pragma once

#include "base/source/fobject.h"
#include "pluginterfaces/gui/iplugview.h"

#include <lv2/ui/ui.h>

#include <functional>
#include <string>
#include <vector>

namespace kaliro {
namespace test {

class Lv2UiView : public Steinberg::FObject, public Steinberg::IPlugView, public Steinberg::Linux::ITimerHandler
{
public:
	struct PortWrite
	{
		enum Kind
		{
			touchOn,
			write,
			touchOff,
		};
		Kind kind;
		uint32_t port;
		float value;
	};

	/** The size asked of the host before the UI has said its own; the
	    host's ui:scaleFactor option, if it gives one (above 0). */
	explicit Lv2UiView (Steinberg::ViewRect firstSize, float scaleFactor = 0);
	~Lv2UiView () override;

	/** Port events as the host sends them (format 0, a float). */
	void portEvent (uint32_t port, float value);
	/** The host resizes the UI's window itself, as suil does. */
	bool resizeUiWindow (int width, int height);
	/** The UI's window (its widget) and what it told the window system of its size. */
	uintptr_t widget () const { return uiWidget; }

	std::vector<PortWrite> writes;
	/** Sizes the UI asked the host for through ui:resize. */
	std::vector<Steinberg::ViewRect> sizeRequests;
	/** Called with each value the UI writes. */
	std::function<void (uint32_t port, float value)> onWrite;

	//--- IPlugView
	Steinberg::tresult PLUGIN_API isPlatformTypeSupported (Steinberg::FIDString type) override;
	Steinberg::tresult PLUGIN_API attached (void* parent, Steinberg::FIDString type) override;
	Steinberg::tresult PLUGIN_API removed () override;
	Steinberg::tresult PLUGIN_API onWheel (float) override { return Steinberg::kResultFalse; }
	Steinberg::tresult PLUGIN_API onKeyDown (Steinberg::char16, Steinberg::int16, Steinberg::int16) override
	{
		return Steinberg::kResultFalse;
	}
	Steinberg::tresult PLUGIN_API onKeyUp (Steinberg::char16, Steinberg::int16, Steinberg::int16) override
	{
		return Steinberg::kResultFalse;
	}
	Steinberg::tresult PLUGIN_API getSize (Steinberg::ViewRect* size) override;
	Steinberg::tresult PLUGIN_API onSize (Steinberg::ViewRect* newSize) override;
	Steinberg::tresult PLUGIN_API onFocus (Steinberg::TBool) override { return Steinberg::kResultFalse; }
	Steinberg::tresult PLUGIN_API setFrame (Steinberg::IPlugFrame* frame) override;
	Steinberg::tresult PLUGIN_API canResize () override { return Steinberg::kResultTrue; }
	Steinberg::tresult PLUGIN_API checkSizeConstraint (Steinberg::ViewRect*) override { return Steinberg::kResultTrue; }
	//--- ITimerHandler: the host's idle calls
	void PLUGIN_API onTimer () override;

	OBJ_METHODS (Lv2UiView, FObject)
	DEFINE_INTERFACES
		DEF_INTERFACE (Steinberg::IPlugView)
		DEF_INTERFACE (Steinberg::Linux::ITimerHandler)
	END_DEFINE_INTERFACES (FObject)
	REFCOUNT_METHODS (FObject)

private:
	void close ();

	Steinberg::ViewRect rect;
	Steinberg::IPlugFrame* frame = nullptr;
	void* library = nullptr;
	const LV2UI_Descriptor* descriptor = nullptr;
	LV2UI_Handle handle = nullptr;
	const LV2UI_Idle_Interface* idleInterface = nullptr;
	const LV2UI_Resize* uiResize = nullptr;
	LV2UI_Resize hostResize {};
	LV2UI_Touch touch {};
	uintptr_t uiWidget = 0;
	float scale = 0;
	bool timerRegistered = false;
};

} // namespace test
} // namespace kaliro
