// SPDX-License-Identifier: GPL-3.0-or-later
#include "lv2uiview.h"

#include "lv2host.h"
#include "ports.h"

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace kaliro {
namespace test {

using namespace Steinberg;

// Fills the two feature structs given to the UI, each carrying this view as its handle. ui_resize
// records every request, then asks the frame to resize this view; it returns 0 when the frame
// agrees and 1 otherwise, including before a frame is set, since LV2 reads non-zero as failure.
// touch records a touchOn or touchOff for the port, with value 0.
Lv2UiView::Lv2UiView (ViewRect firstSize, float scaleFactor) : rect (firstSize), scale (scaleFactor)
{
	hostResize.handle = this;
	hostResize.ui_resize = [] (LV2UI_Feature_Handle host, int width, int height) {
		auto& view = *static_cast<Lv2UiView*> (host);
		ViewRect wanted (0, 0, width, height);
		view.sizeRequests.push_back (wanted);
		if (!view.frame)
			return 1;
		return view.frame->resizeView (&view, &wanted) == kResultTrue ? 0 : 1;
	};
	touch.handle = this;
	touch.touch = [] (LV2UI_Feature_Handle host, uint32_t port, bool grabbed) {
		static_cast<Lv2UiView*> (host)->writes.push_back (
		    {grabbed ? PortWrite::touchOn : PortWrite::touchOff, port, 0.f});
	};
}

Lv2UiView::~Lv2UiView () { close (); }

tresult PLUGIN_API Lv2UiView::isPlatformTypeSupported (FIDString type)
{
	// Only X11 embedding by window ID is offered, and a null type is refused.
	return type && std::strcmp (type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Lv2UiView::setFrame (IPlugFrame* newFrame)
{
	frame = newFrame;
	return kResultTrue;
}

namespace {

// Turns a file URI into a local path, or an empty string when lilv can't parse it.
std::string pathOf (const LilvNode* uri)
{
	char* path = lilv_file_uri_parse (lilv_node_as_uri (uri), nullptr);
	std::string result = path ? path : "";
	lilv_free (path);
	return result;
}

// Handles the UI's port writes. Only format 0 carrying a single float is recorded, and other
// formats and sizes are dropped. The write is recorded before onWrite runs, so a handler already
// finds it in writes.
void writePort (LV2UI_Controller host, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
	auto& view = *static_cast<Lv2UiView*> (host);
	if (format != 0 || size != sizeof (float))
		return;
	float value = 0;
	std::memcpy (&value, buffer, sizeof value);
	view.writes.push_back ({Lv2UiView::PortWrite::write, port, value});
	if (view.onWrite)
		view.onWrite (port, value);
}

} // namespace

tresult PLUGIN_API Lv2UiView::attached (void* parent, FIDString type)
{
	// Refuses a second attach while a UI instance exists, any type other than X11, and a missing
	// frame, which the resize and the idle timer need.
	if (handle || isPlatformTypeSupported (type) != kResultTrue || !frame)
		return kResultFalse;
	Lv2World& world = Lv2World::shared ();
	const LilvPlugin* plugin = world.plugin ();
	if (!plugin)
		return kResultFalse;
	LilvUIs* uis = lilv_plugin_get_uis (plugin);
	const LilvUI* ui = lilv_uis_get_by_uri (uis, world.uri (lv2::kUiUri));
	// The paths are copied before the UI collection is freed, since ui belongs to it; when the UI
	// isn't found, both paths are empty.
	const std::string binary = ui ? pathOf (lilv_ui_get_binary_uri (ui)) : "";
	const std::string bundle = ui ? pathOf (lilv_ui_get_bundle_uri (ui)) : "";
	lilv_uis_free (uis);

	// RTLD_NOW resolves every symbol at load, and RTLD_LOCAL keeps the UI's symbols from resolving
	// libraries loaded later.
	library = dlopen (binary.c_str (), RTLD_NOW | RTLD_LOCAL);
	using DescriptorFunction = const LV2UI_Descriptor* (*) (uint32_t);
	const auto entry = library ? reinterpret_cast<DescriptorFunction> (dlsym (library, "lv2ui_descriptor")) : nullptr;
	descriptor = entry ? entry (0) : nullptr;
	// The descriptor at index 0 must be the expected UI; otherwise close unloads the library
	// again.
	if (!descriptor || std::strcmp (descriptor->URI, lv2::kUiUri) != 0)
	{
		close ();
		return kResultFalse;
	}
	// The features and options live on this stack frame, so they are valid only during
	// instantiate.
	const LV2_Feature parentFeature {LV2_UI__parent, parent};
	const LV2_Feature resizeFeature {LV2_UI__resize, &hostResize};
	const LV2_Feature touchFeature {LV2_UI__touch, &touch};
	const LV2_Feature idleFeature {LV2_UI__idleInterface, nullptr};
	const LV2_Feature mapFeature {LV2_URID__map, world.urids ().mapFeatureData ()};
	const LV2_Options_Option options[] = {
	    {LV2_OPTIONS_INSTANCE, 0, world.urids ().map (LV2_UI__scaleFactor), sizeof (float),
	     world.urids ().map (LV2_ATOM__Float), &scale},
	    {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
	const LV2_Feature optionsFeature {LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options)};
	// With no scale factor, the options slot holds nullptr, which ends the list there; the options
	// array itself ends with an entry that is empty in every field.
	const LV2_Feature* features[] = {&parentFeature, &resizeFeature, &touchFeature,    &idleFeature,
	                                 &mapFeature,    scale > 0 ? &optionsFeature : nullptr, nullptr};
	LV2UI_Widget widget = nullptr;
	// writePort gets this view as its controller, so the UI's writes land in writes.
	handle = descriptor->instantiate (descriptor, lv2::kPluginUri, bundle.c_str (), writePort, this, &widget, features);
	if (!handle)
	{
		close ();
		return kResultFalse;
	}
	uiWidget = reinterpret_cast<uintptr_t> (widget);
	// Both extensions are optional. A null idle interface means no idle calls, and a null resize
	// means no host-to-UI resizing.
	if (descriptor->extension_data)
	{
		idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
		uiResize = static_cast<const LV2UI_Resize*> (descriptor->extension_data (LV2_UI__resize));
	}
	// Idle calls at about 30 Hz, as suil makes them.
	FUnknownPtr<Linux::IRunLoop> runLoop (frame);
	// The timer counts as registered only if the frame has a run loop and that loop accepted it,
	// so close unregisters only what was registered.
	timerRegistered = runLoop && runLoop->registerTimer (this, 33) == kResultOk;
	return kResultTrue;
}

// Undoes attached in reverse. Idle calls stop before cleanup so the timer can't idle a freed
// instance, and cleanup runs before dlclose because it executes code from the library. Every field
// is reset, so a second call does nothing.
void Lv2UiView::close ()
{
	if (timerRegistered && frame)
		if (FUnknownPtr<Linux::IRunLoop> runLoop = FUnknownPtr<Linux::IRunLoop> (frame))
			runLoop->unregisterTimer (this);
	timerRegistered = false;
	if (handle)
		descriptor->cleanup (handle);
	handle = nullptr;
	descriptor = nullptr;
	idleInterface = nullptr;
	uiResize = nullptr;
	if (library)
		dlclose (library);
	library = nullptr;
}

tresult PLUGIN_API Lv2UiView::removed ()
{
	// Fails when nothing is attached.
	if (!handle)
		return kResultFalse;
	close ();
	return kResultTrue;
}

tresult PLUGIN_API Lv2UiView::getSize (ViewRect* size)
{
	if (!size)
		return kInvalidArgument;
	*size = rect;
	return kResultTrue;
}

tresult PLUGIN_API Lv2UiView::onSize (ViewRect* newSize)
{
	if (!newSize)
		return kInvalidArgument;
	// The new size is kept for getSize and passed on to the UI when the UI offers ui:resize.
	rect = *newSize;
	if (handle && uiResize)
		uiResize->ui_resize (handle, rect.getWidth (), rect.getHeight ());
	return kResultTrue;
}

void PLUGIN_API Lv2UiView::onTimer ()
{
	if (handle && idleInterface)
		idleInterface->idle (handle);
}

void Lv2UiView::portEvent (uint32_t port, float value)
{
	// Port events are dropped while no UI instance exists, that is before attached or after close.
	if (handle)
		descriptor->port_event (handle, port, sizeof value, 0, &value);
}

bool Lv2UiView::resizeUiWindow (int width, int height)
{
	if (!uiWidget)
		return false;
	// A connection of its own to the default display sends the configure request; sent is true
	// only when the server then reports the requested size.
	xcb_connection_t* connection = xcb_connect (nullptr, nullptr);
	const uint32_t values[] = {uint32_t (width), uint32_t (height)};
	xcb_configure_window (connection, static_cast<xcb_window_t> (uiWidget),
	                      XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
	// Answered once the server has taken the request (a client that
	// leaves at once may have its last requests dropped).
	xcb_get_geometry_reply_t* geometry =
	    xcb_get_geometry_reply (connection, xcb_get_geometry (connection, xcb_window_t (uiWidget)), nullptr);
	const bool sent = geometry && geometry->width == width && geometry->height == height;
	free (geometry);
	xcb_disconnect (connection);
	return sent;
}

} // namespace test
} // namespace kaliro
