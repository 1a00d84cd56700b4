// SPDX-License-Identifier: GPL-3.0-or-later
// The host side of a plug-in editor: a top-level window of the host's in
// which the editor is embedded, as hosts do on the platform (a window on
// the X server with a run loop for the view on Linux, an HWND served by the
// thread's message loop on Windows). It resizes with the editor, lets the
// user resize it and passes its keys on, or keeps them all as Ardour does. One implementation per platform
// (editorhost_linux.cpp, editorhost_windows.cpp).
#pragma once

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kaliro {
namespace host {

/** The frame a plug-in view is given. Answers for the services the
    platform's views ask of it (on Linux the run loop). */
class PlugFrame : public Steinberg::IPlugFrame
{
public:
	using ResizeFunction = std::function<Steinberg::tresult (Steinberg::IPlugView*, Steinberg::ViewRect&)>;

	/** services: asked for every interface the frame is not itself; may be null. */
	explicit PlugFrame (Steinberg::FUnknown* services = nullptr) : platformServices (services) {}

	/** The sizes the view asked for. */
	std::vector<Steinberg::ViewRect> resizeRequests;
	/** What answers a resize request; without one the window keeps its size. */
	ResizeFunction onResize;

	Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
	Steinberg::uint32 PLUGIN_API addRef () override { return ++refCount; }
	Steinberg::uint32 PLUGIN_API release () override;
	virtual ~PlugFrame () = default;

private:
	Steinberg::IPtr<Steinberg::FUnknown> platformServices;
	std::atomic<Steinberg::uint32> refCount {1};
};

/** A window's content, 0xRRGGBB per pixel. */
struct Image
{
	int width = 0;
	int height = 0;
	std::vector<std::uint32_t> pixels;

	std::uint32_t at (int x, int y) const { return pixels[static_cast<size_t> (y * width + x)]; }
	/** Writes a PNG file; false on failure. */
	bool writePng (const std::string& path) const;
	/** Reads a PNG file; an empty image on failure. */
	static Image readPng (const std::string& path);
};

/** A top-level window at the screen's origin with a plug-in view embedded
    in it through the platform's type. Like a host's, it takes the view's
    resize requests, lets the user resize it within the view's constraints,
    and passes the keys it gets to the view (or keeps them, see passKeysOn). */
class EditorWindow
{
public:
	using Milliseconds = std::chrono::milliseconds;

	/** The colour of the window where no view draws. */
	static constexpr std::uint32_t kBackground = 0xff00ff;
	/** The platform type views are embedded with here. */
	static Steinberg::FIDString platformType ();
	/** Whether views work from services of the frame (the run loop on
	    Linux), and so attach only once they have it. */
	static bool viewsNeedTheFrame ();

	EditorWindow ();
	~EditorWindow ();
	EditorWindow (const EditorWindow&) = delete;
	EditorWindow& operator= (const EditorWindow&) = delete;

	/** False when the window system could not be reached. */
	bool valid () const;

	/** Sizes the window to the view, gives it the frame and attaches it. */
	bool open (Steinberg::IPlugView* view, std::string& error);
	/** removed, then setFrame (nullptr). */
	void close ();
	bool isOpen () const { return view != nullptr; }

	/** The host's scale factor for the view (IPlugViewContentScaleSupport);
	    the view's answer, or kNoInterface. */
	Steinberg::tresult setContentScaleFactor (float factor);
	/** The user drags the window to width x height: the view's constraint,
	    then the new size. False when the view cannot resize. */
	bool resizeByUser (int width, int height);
	/** The host sizes its window to width x height and tells the view. */
	bool resizeByHost (int width, int height);
	/** The window's size as the window system has it. */
	Steinberg::ViewRect size () const;

	/** Makes the window the one the user works in, with the keyboard focus. */
	void focus ();
	/** Whether the keyboard focus is with the host's window, or with a
	    window of the view's inside it. */
	bool hostHasFocus () const;
	bool viewHasFocus () const;
	/** Whether the window passes the keys it gets on to the view (as most
	    hosts do, and by default) or keeps them all (as Ardour on Linux). */
	void passKeysOn (bool pass) { passesKeys = pass; }
	/** A key as the host's window got it: a character, or a virtual key code. */
	struct HostKey
	{
		Steinberg::char16 character;
		Steinberg::int16 keyCode;
	};
	/** Every key the host's window got (also those the view handed to it), in order. */
	std::vector<HostKey> hostKeys;
	/** The view's answers to the keys passed on to it, in order. */
	std::vector<Steinberg::tresult> keyResults;

	/** Serves the window system (and the view's run loop) for the given
	    time, or until done() holds; runUntil returns done(). */
	void runFor (Milliseconds duration);
	bool runUntil (const std::function<bool ()>& done, Milliseconds timeout);

	PlugFrame& frame () { return *plugFrame; }
	/** The host's window as views get it in attached. */
	void* parentWindow () const;
	/** A window handle that named a window once and names none now. */
	void* goneWindow ();
	/** Windows that the view created inside ours. */
	int childWindowCount () const;
	/** Timers the view runs: registered with the run loop (Linux), or
	    seen ticking in the thread's messages (Windows). */
	size_t timerCount ();
	/** Lets each of the view's timers tick the given number of times now,
	    as if that much time had passed. */
	void tickViewTimers (int ticks);
	/** Descriptors the view watches through the run loop (Linux; 0 where
	    the window system delivers its events itself). */
	size_t eventHandlerCount () const;

	/** The window's content as the screen shows it, drawn views included. */
	Image capture () const;

private:
	struct Platform;

	/** Lets the frame's resize requests of the open view resize the window. */
	void answerResizeRequests ();
	Steinberg::tresult resizeTo (Steinberg::ViewRect& newSize);
	/** Sizes the host's window: the platform's part of every resize. */
	void resizeWindow (int width, int height);
	/** A key of the host's window: noted, and passed on to the view if the window does that. */
	void passKey (Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers);

	std::unique_ptr<Platform> platform;
	Steinberg::IPtr<PlugFrame> plugFrame;
	Steinberg::IPtr<Steinberg::IPlugView> view;
	bool passesKeys {true};
};

/** The VST 3 virtual key codes and modifiers a host passes on (the SDK's
    keycodes.h, which Debian's copy lacks). */
namespace keys {
constexpr Steinberg::int16 kBack = 1, kTab = 2, kReturn = 4, kEscape = 6, kEnd = 9, kHome = 10, kLeft = 11,
                           kUp = 12, kRight = 13, kDown = 14, kEnter = 19, kDelete = 22;
constexpr Steinberg::int16 kShiftModifier = 1 << 0, kAlternateModifier = 1 << 1, kControlModifier = 1 << 3;
} // namespace keys

} // namespace host
} // namespace kaliro
