// SPDX-License-Identifier: GPL-3.0-or-later
// The plate's editor as an LV2 UI (ui:X11UI): the VST 3 build's controller
// and editor, built from the same UI layer and UI description, with the
// host's side played here. Edits go to the plug-in's ports through the
// host's write function, each drag or typed value between two ui:touch
// gestures; port events set the controller's values, which the editor shows
// at its next tick. The editor's window is a child of the host's (ui:parent)
// and runs from the host's idle calls (ui:idleInterface); ui:resize carries
// size changes both ways. Nothing of the reverberator is linked in.
#include "ports.h"

#include "plugaboutcontroller.h"
#include "paramids.h"
#include "plugcontroller.h"

#include "public.sdk/source/main/moduleinit.h"
#include "runloop_linux.h"

#include "base/source/fobject.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace kaliro {
namespace lv2 {

using namespace Steinberg;
using namespace Steinberg::Vst;

void enterUiModule (const char* bundlePath);
void leaveUiModule ();

namespace {

/** The controller as the LV2 UI's: its about view names the format. */
class UiController : public PlugController
{
public:
	VSTGUI::IController* createSubController (VSTGUI::UTF8StringPtr name, const VSTGUI::IUIDescription* description,
	                                          VSTGUI::VST3Editor* editor) override
	{
		if (name && std::strcmp (name, "AboutController") == 0)
			return new (std::nothrow) PlugAboutController<PlugController> ("LV2");
		return PlugController::createSubController (name, description, editor);
	}
};

/** What the editor asks of its host, answered by the LV2 host's features:
    edits become port writes, resize requests the host's ui:resize, and the
    run loop is served from the host's idle calls. */
class UiHost : public FObject, public IComponentHandler, public IPlugFrame
{
public:
	LV2UI_Write_Function write = nullptr;
	LV2UI_Controller writeHandle = nullptr;
	const LV2UI_Touch* touch = nullptr;
	const LV2UI_Resize* hostResize = nullptr;

	//--- IComponentHandler: the controller's edits
	tresult PLUGIN_API beginEdit (ParamID id) override
	{
		if (touch && id < kControlInputCount)
			touch->touch (touch->handle, id, true);
		return kResultOk;
	}

	tresult PLUGIN_API performEdit (ParamID id, ParamValue normalized) override
	{
		if (!write || id >= kControlInputCount)
			return kResultFalse;
		const float value = id == kEnabledPort ? enabledValueFor (normalized > 0.5) : portValueFor (id, normalized);
		write (writeHandle, id, sizeof value, 0, &value);
		return kResultOk;
	}

	tresult PLUGIN_API endEdit (ParamID id) override
	{
		if (touch && id < kControlInputCount)
			touch->touch (touch->handle, id, false);
		return kResultOk;
	}

	tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

	//--- IPlugFrame: the editor asks for another size
	tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
	{
		if (!view || !newSize)
			return kInvalidArgument;
		// As a host does: its window first, then the view.
		if (hostResize)
			hostResize->ui_resize (hostResize->handle, newSize->getWidth (), newSize->getHeight ());
		return view->onSize (newSize);
	}

	/** One host idle call: the descriptors that have data, the timers that
	    are due; no waiting. */
	void serve () { runLoop->serve (host::PolledRunLoop::Clock::now ()); }

	/** The frame answers for the run loop, where the editor's window looks for it. */
	tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
	{
		if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
			return runLoop->queryInterface (iid, obj);
		QUERY_INTERFACE (iid, obj, IComponentHandler::iid, IComponentHandler)
		QUERY_INTERFACE (iid, obj, IPlugFrame::iid, IPlugFrame)
		return FObject::queryInterface (iid, obj);
	}
	uint32 PLUGIN_API addRef () override { return FObject::addRef (); }
	uint32 PLUGIN_API release () override { return FObject::release (); }
	OBJ_METHODS (UiHost, FObject)

private:
	IPtr<host::PolledRunLoop> runLoop = owned (new host::PolledRunLoop);
};

/** The editor's window as the host sees it: found among the parent's
    children once the editor is attached, watched for the sizes the host
    gives it (suil and Carla resize a UI's window directly), and given
    size hints (hosts read its smallest and largest size there). */
class EditorWindowWatch
{
public:
	EditorWindowWatch () : connection (xcb_connect (nullptr, nullptr)) {}
	~EditorWindowWatch () { xcb_disconnect (connection); }
	EditorWindowWatch (const EditorWindowWatch&) = delete;
	EditorWindowWatch& operator= (const EditorWindowWatch&) = delete;

	bool usable () const { return !xcb_connection_has_error (connection); }

	std::vector<xcb_window_t> children (xcb_window_t parent) const
	{
		std::vector<xcb_window_t> result;
		if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply (connection, xcb_query_tree (connection, parent), nullptr))
		{
			const xcb_window_t* first = xcb_query_tree_children (tree);
			result.assign (first, first + xcb_query_tree_children_length (tree));
			free (tree);
		}
		return result;
	}

	/** Watches the window that is among the parent's children now and was
	    not among before; 0 if none is. */
	xcb_window_t watchNewChild (xcb_window_t parent, const std::vector<xcb_window_t>& before)
	{
		for (xcb_window_t child : children (parent))
			if (std::find (before.begin (), before.end (), child) == before.end ())
				window = child;
		if (!window)
			return 0;
		const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
		xcb_change_window_attributes (connection, window, XCB_CW_EVENT_MASK, &events);
		xcb_flush (connection);
		return window;
	}

	/** WM_NORMAL_HINTS: the smallest, largest and first size, and the aspect ratio. */
	void setSizeHints (const ViewRect& smallest, const ViewRect& largest, const ViewRect& now)
	{
		if (!window)
			return;
		enum : uint32_t
		{
			kMinSize = 1 << 4,
			kMaxSize = 1 << 5,
			kAspect = 1 << 7,
			kBaseSize = 1 << 8,
		};
		uint32_t hints[18] {};
		hints[0] = kMinSize | kMaxSize | kAspect | kBaseSize;
		hints[5] = uint32_t (smallest.getWidth ());
		hints[6] = uint32_t (smallest.getHeight ());
		hints[7] = uint32_t (largest.getWidth ());
		hints[8] = uint32_t (largest.getHeight ());
		hints[11] = hints[13] = uint32_t (smallest.getWidth ());
		hints[12] = hints[14] = uint32_t (smallest.getHeight ());
		hints[15] = uint32_t (now.getWidth ());
		hints[16] = uint32_t (now.getHeight ());
		xcb_change_property (connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
		                     XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
		xcb_flush (connection);
	}

	/** The newest size the window was given since the last call, if any. */
	bool newSize (int& width, int& height)
	{
		bool resized = false;
		while (xcb_generic_event_t* event = xcb_poll_for_event (connection))
		{
			if ((event->response_type & ~0x80) == XCB_CONFIGURE_NOTIFY)
			{
				const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&> (*event);
				if (configure.window == window)
				{
					width = configure.width;
					height = configure.height;
					resized = true;
				}
			}
			free (event);
		}
		return resized;
	}

private:
	xcb_connection_t* connection;
	xcb_window_t window = 0;
};

struct HostFeatures
{
	void* parent = nullptr;
	const LV2UI_Resize* resize = nullptr;
	const LV2UI_Touch* touch = nullptr;
	const LV2_URID_Map* map = nullptr;
	const LV2_Options_Option* options = nullptr;

	explicit HostFeatures (const LV2_Feature* const* features)
	{
		for (; features && *features; ++features)
		{
			const char* uri = (*features)->URI;
			void* data = (*features)->data;
			if (std::strcmp (uri, LV2_UI__parent) == 0)
				parent = data;
			else if (std::strcmp (uri, LV2_UI__resize) == 0)
				resize = static_cast<const LV2UI_Resize*> (data);
			else if (std::strcmp (uri, LV2_UI__touch) == 0)
				touch = static_cast<const LV2UI_Touch*> (data);
			else if (std::strcmp (uri, LV2_URID__map) == 0)
				map = static_cast<const LV2_URID_Map*> (data);
			else if (std::strcmp (uri, LV2_OPTIONS__options) == 0)
				options = static_cast<const LV2_Options_Option*> (data);
		}
	}

	/** The host's ui:scaleFactor option; 0 without one. */
	float scaleFactor () const
	{
		if (!map || !options)
			return 0;
		const LV2_URID key = map->map (map->handle, LV2_UI__scaleFactor);
		const LV2_URID floatType = map->map (map->handle, LV2_ATOM__Float);
		for (const LV2_Options_Option* option = options; option->key || option->value; ++option)
			if (option->key == key && option->type == floatType && option->size == sizeof (float) && option->value)
				return *static_cast<const float*> (option->value);
		return 0;
	}
};

class PlateUi
{
public:
	/** Opens the editor in the host's window; false when it cannot. */
	bool open (const char* bundlePath, LV2UI_Write_Function write, LV2UI_Controller writeHandle,
	           const HostFeatures& features, LV2UI_Widget* widget)
	{
		enterUiModule (bundlePath);
		entered = true;
		if (!features.parent || !watch.usable ())
			return false;
		host = owned (new UiHost);
		host->write = write;
		host->writeHandle = writeHandle;
		host->touch = features.touch;
		host->hostResize = features.resize;

		controller = owned (new UiController);
		if (controller->initialize (nullptr) != kResultOk)
			return false;
		controller->setComponentHandler (host);
		view = owned (controller->createView (ViewType::kEditor));
		if (!view)
			return false;
		const float factor = features.scaleFactor ();
		FUnknownPtr<IPlugViewContentScaleSupport> scaling (view);
		if (factor > 0 && scaling)
			scaling->setContentScaleFactor (factor);

		const auto parent = static_cast<xcb_window_t> (reinterpret_cast<uintptr_t> (features.parent));
		const auto before = watch.children (parent);
		view->setFrame (host);
		if (view->attached (features.parent, kPlatformTypeX11EmbedWindowID) != kResultTrue)
		{
			view->setFrame (nullptr);
			return false;
		}
		attached = true;
		const xcb_window_t window = watch.watchNewChild (parent, before);
		*widget = reinterpret_cast<LV2UI_Widget> (static_cast<uintptr_t> (window));

		ViewRect size;
		view->getSize (&size);
		ViewRect smallest;
		ViewRect largest;
		sizeLimits (smallest, largest);
		watch.setSizeHints (smallest, largest, size);
		if (features.resize)
			features.resize->ui_resize (features.resize->handle, size.getWidth (), size.getHeight ());
		return true;
	}

	~PlateUi ()
	{
		if (attached)
			view->removed ();
		if (view)
			view->setFrame (nullptr);
		view = nullptr;
		if (controller)
		{
			controller->setComponentHandler (nullptr);
			controller->terminate ();
		}
		controller = nullptr;
		host = nullptr;
		if (entered)
			leaveUiModule ();
	}

	void portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer)
	{
		if (format != 0 || size != sizeof (float) || !buffer || port >= kControlInputCount || !controller)
			return;
		const float value = *static_cast<const float*> (buffer);
		// A value from the host: shown, not sent back.
		if (port == kEnabledPort)
			controller->setParamNormalized (kBypassId, bypassedBy (value) ? 1.0 : 0.0);
		else
			controller->setParamNormalized (port, normalizedFromPort (port, value));
	}

	int idle ()
	{
		if (!host)
			return 0;
		host->serve ();
		int width = 0;
		int height = 0;
		if (watch.newSize (width, height))
			resizeTo (width, height);
		return 0;
	}

	/** The host gives the editor a new size. */
	int resizeTo (int width, int height)
	{
		if (!view || width < 1 || height < 1)
			return 1;
		ViewRect now;
		view->getSize (&now);
		if (now.getWidth () == width && now.getHeight () == height)
			return 0;
		ViewRect size (0, 0, width, height);
		return view->onSize (&size) == kResultTrue ? 0 : 1;
	}

private:
	/** The smallest and largest sizes the editor takes, in its aspect ratio. */
	void sizeLimits (ViewRect& smallest, ViewRect& largest)
	{
		smallest = ViewRect (0, 0, 1, 1);
		view->checkSizeConstraint (&smallest);
		largest = ViewRect (0, 0, 1 << 15, 1 << 15);
		view->checkSizeConstraint (&largest);
	}

	EditorWindowWatch watch;
	IPtr<UiHost> host;
	IPtr<UiController> controller;
	IPtr<IPlugView> view;
	bool entered = false;
	bool attached = false;
};

PlateUi* uiOf (LV2UI_Handle handle) { return static_cast<PlateUi*> (handle); }

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                          LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                          const LV2_Feature* const* features)
{
	if (!pluginUri || std::strcmp (pluginUri, kPluginUri) != 0 || !bundlePath || !widget)
		return nullptr;
	auto* ui = new (std::nothrow) PlateUi;
	if (!ui)
		return nullptr;
	if (!ui->open (bundlePath, write, controller, HostFeatures (features), widget))
	{
		delete ui;
		return nullptr;
	}
	return ui;
}

void cleanup (LV2UI_Handle handle) { delete uiOf (handle); }

void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
	uiOf (handle)->portEvent (port, size, format, buffer);
}

int idle (LV2UI_Handle handle) { return uiOf (handle)->idle (); }

int resize (LV2UI_Feature_Handle handle, int width, int height) { return uiOf (handle)->resizeTo (width, height); }

const void* extensionData (const char* uri)
{
	static const LV2UI_Idle_Interface idleInterface {idle};
	static const LV2UI_Resize resizeInterface {nullptr, resize};
	if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
		return &idleInterface;
	if (std::strcmp (uri, LV2_UI__resize) == 0)
		return &resizeInterface;
	return nullptr;
}

const LV2UI_Descriptor descriptor {kUiUri, instantiate, cleanup, portEvent, extensionData};

} // namespace

} // namespace lv2
} // namespace kaliro

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
	return index == 0 ? &kaliro::lv2::descriptor : nullptr;
}
