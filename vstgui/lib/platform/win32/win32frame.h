// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's window on Windows: a child of the host's window, drawn into a
// back buffer (shapes by the coverage rasterizer, text by GDI+) and copied
// to the window, served by the host's message loop with a timer of its own
// (Windows hosts offer no run loop).
#pragma once

#include "vstgui/lib/platform/iplatformframe.h"
#include "vstgui/lib/platform/win32/gdiplussession.h"
#include "vstgui/lib/platform/win32/win32keyboard.h"

#include <cstdint>
#include <memory>
#include <set>

namespace VSTGUI {
namespace Win32 {

class Frame : public IPlatformFrame
{
public:
	/** Creates the window inside parent (an HWND); nullptr when parent names
	    no window or the window cannot be made. */
	static std::unique_ptr<Frame> create (IPlatformFrameCallback* callback, const PlatformFrameConfig& config);
	~Frame () override;
	Frame (const Frame&) = delete;
	Frame& operator= (const Frame&) = delete;

	//--- IPlatformFrame
	void invalid () override;
	bool setSize (const CPoint& deviceSize) override;
	bool takeKeyboardFocus () override;
	void releaseKeyboardFocus () override;

private:
	/** The drawing's off-screen copy: a 32-bit bitmap in a memory DC, for
	    copying to the window, and the same pixels as a GDI+ image, for text. */
	struct BackBuffer
	{
		HDC dc {nullptr};
		HBITMAP bitmap {nullptr};
		HGDIOBJ previous {nullptr};
		std::uint32_t* pixels {nullptr};
		std::unique_ptr<Gdiplus::Bitmap> image;
		int width {0};
		int height {0};
	};

	Frame (IPlatformFrameCallback* callback, std::shared_ptr<GdiplusSession> session);
	bool open (HWND parent, const CPoint& deviceSize, uint32_t timerInterval);

	static LRESULT CALLBACK windowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam);
	LRESULT handle (UINT message, WPARAM wParam, LPARAM lParam);
	void paint ();
	bool prepareBuffer (HDC target, int width, int height);
	void freeBuffer ();
	void onButtonDown (UINT message, WPARAM wParam, LPARAM lParam);
	void onButtonUp (UINT message, WPARAM wParam, LPARAM lParam);
	void onMouseMove (WPARAM wParam, LPARAM lParam);
	bool onWheel (UINT message, WPARAM wParam, LPARAM lParam);
	/** While the window has the keyboard focus: offers a key message to the
	    views and hands what they do not use to the parent (the host's
	    window). True when handled either way. */
	bool onKeyMessage (UINT message, WPARAM wParam, LPARAM lParam);
	LRESULT passOn (UINT message, WPARAM wParam, LPARAM lParam);

	IPlatformFrameCallback* callback;
	std::shared_ptr<GdiplusSession> session;
	HWND window {nullptr};
	bool registeredClass {false};
	bool timerRunning {false};
	BackBuffer buffer;

	bool capturing {false};
	bool trackingLeave {false};
	bool lastMoveValid {false};
	LPARAM lastMovePoint {0};
	WPARAM lastMoveButtons {0};

	bool holdsFocus {false};
	HWND previousFocus {nullptr};
	CharacterDecoder characters;
	/** Virtual keys whose press went on to the host: their release follows it. */
	std::set<WPARAM> passedKeys;
};

} // namespace Win32
} // namespace VSTGUI
