/*
 * Declares just enough of the WebView2 binary interface to start the browser and drive it without
 * Microsoft's header. Control runs in steps: the client DLL's export delivers an environment to a
 * completion handler, the environment delivers a controller for a parent window to a second one,
 * and the controller hands out the webview, on which settings, event handlers and navigation hang.
 * The runtime implements the objects and the window calls them; for the handlers it is the other
 * way round. Usual COM reference counting applies to all of them.
 */
#pragma once
// The part of Microsoft Edge WebView2's COM interface the window uses. The
// order of the methods is the binary interface: every interface lists its
// methods slot by slot from 3 on (0 to 2 are IUnknown's), and a slot the
// window never calls is a placeholder that keeps the later ones in place.
#include <windows.h>
#include <unknwn.h>

namespace vantiro::wv2 {

// The slot number becomes part of the name, so a number used twice in one interface does not
// compile. Reusing a base interface's number in a derived one would override that slot instead of
// adding one. The placeholders drop the real parameters and must not be called.
#define WV2_LUECKE(n) virtual HRESULT STDMETHODCALLTYPE luecke##n() = 0;

// Filled in by the add_ methods to identify a registration. The matching remove_ slots are not
// callable through these declarations, so a handler stays registered for as long as the webview
// lives.
struct EventRegistrationToken {
  __int64 value;
};

// The handlers below name these types before their definitions; pointers need no more than the
// names.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;

// {4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}
inline constexpr IID iidUmgebungFertig = {0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
// Implemented by the window, called by the runtime. The IID above is what its QueryInterface has
// to answer to besides IUnknown's. Check the result first: on failure there is no environment to
// use. To keep the pointer after Invoke returns, take a reference with AddRef.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT ergebnis, ICoreWebView2Environment* umgebung) = 0;  // 3
};

// {6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}
inline constexpr IID iidControllerFertig = {0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
// Same contract as the environment's handler: the controller is usable only when the result is a
// success, and it needs an AddRef to outlive the call.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT ergebnis, ICoreWebView2Controller* controller) = 0;  // 3
};

// {9ADBE429-F36D-432B-9DDC-F8881FBD76E3}
inline constexpr IID iidNavigationBeginnt = {0x9ADBE429, 0xF36D, 0x432B, {0x9D, 0xDC, 0xF8, 0x88, 0x1F, 0xBD, 0x76, 0xE3}};
// Runs before a navigation proceeds, so this is the place to let it pass or cancel it.
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;  // 3
};

// {D4C185FE-C81C-4989-97AF-2D3FA7AB5651}
inline constexpr IID iidNeuesFenster = {0xD4C185FE, 0xC81C, 0x4989, {0x97, 0xAF, 0x2D, 0x3F, 0xA7, 0xAB, 0x56, 0x51}};
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;  // 3
};

// {79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1}
inline constexpr IID iidProzessWeg = {0x79E0AEA4, 0x990B, 0x42D9, {0xAA, 0x1D, 0x0F, 0xCC, 0x2E, 0x5B, 0xC7, 0xF1}};
// Reports that one of the browser's processes has exited or hangs; the kind in the arguments tells
// which.
struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) = 0;  // 3
};

// {B96D755E-0319-4E92-A296-23436F46A1FC}
struct ICoreWebView2Environment : IUnknown {
  // Asynchronous: a success returned here means only that creation has begun. The outcome arrives
  // through the handler, on the calling thread, which therefore has to keep pumping messages.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND eltern, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* fertig) = 0;  // 3
};

// {4D00C0D1-9434-4EB6-8078-8697A560334F}
struct ICoreWebView2Controller : IUnknown {
  WV2_LUECKE(3)                                                                     // get_IsVisible
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL sichtbar) = 0;               // 4
  // put_Bounds takes a rectangle in the parent window's client coordinates, by value. The browser
  // does not follow the parent's size by itself, so it has to be set again after a resize.
  WV2_LUECKE(5)                                                                     // get_Bounds
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT rand) = 0;                      // 6
  WV2_LUECKE(7) WV2_LUECKE(8) WV2_LUECKE(9) WV2_LUECKE(10) WV2_LUECKE(11)           // zoom
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(int grund) = 0;                       // 12
  WV2_LUECKE(13) WV2_LUECKE(14) WV2_LUECKE(15) WV2_LUECKE(16) WV2_LUECKE(17)        // focus events
  WV2_LUECKE(18) WV2_LUECKE(19) WV2_LUECKE(20) WV2_LUECKE(21) WV2_LUECKE(22)        // keys, parent window
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;        // 23
  // Shuts the browser view down. It does not replace Release: references still held have to be
  // given back as well.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                    // 24
  // Returns the webview with a reference that the caller has to release.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) = 0;  // 25
};

// COREWEBVIEW2_COLOR: alpha, red, green, blue.
struct Farbe {
  // Passed by value as four bytes, so the order of the fields is part of the interface: opaque
  // white is {255, 255, 255, 255}, opaque red {255, 255, 0, 0}.
  BYTE a, r, g, b;
};

// {C979903E-D4CA-4228-92EB-47EE3FA96EAB}, from runtime 1.0.774.44 on.
inline constexpr IID iidController2 = {0xC979903E, 0xD4CA, 0x4228, {0x92, 0xEB, 0x47, 0xEE, 0x3F, 0xA9, 0x6E, 0xAB}};
// Inherits slots 3 to 25, so its own begin at 26. Ask an existing controller for it through
// QueryInterface with the IID above; an older runtime refuses, and the pointer must not simply be
// cast.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  WV2_LUECKE(26)                                                                   // get_DefaultBackgroundColor
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Farbe farbe) = 0;  // 27
};

// {E562E4F0-D7FA-43AC-8D71-C05150499F00}
struct ICoreWebView2Settings : IUnknown {
  // Getters and setters alternate here: the skipped 9, 11 and 13 are the getters of the setters
  // that follow them.
  WV2_LUECKE(3) WV2_LUECKE(4) WV2_LUECKE(5) WV2_LUECKE(6) WV2_LUECKE(7) WV2_LUECKE(8) WV2_LUECKE(9)
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL an) = 0;            // 10
  WV2_LUECKE(11)
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL an) = 0;            // 12
  WV2_LUECKE(13)
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL an) = 0;  // 14
};

// {76ECEACB-0462-4D94-AC83-423A6793775E}
struct ICoreWebView2 : IUnknown {
  // The settings come with a reference to release. Changes apply from the next navigation on, so
  // make them before the first Navigate.
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** einstellungen) = 0;  // 3
  WV2_LUECKE(4)                                                                              // get_Source
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR adresse) = 0;                           // 5
  WV2_LUECKE(6)                                                                              // NavigateToString
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                           EventRegistrationToken* marke) = 0;  // 7
  // Slots 8 to 24 are 17 placeholders. With one missing, add_ProcessFailed would land in slot 24
  // and call a different method with the wrong arguments.
  WV2_LUECKE(8) WV2_LUECKE(9) WV2_LUECKE(10) WV2_LUECKE(11) WV2_LUECKE(12) WV2_LUECKE(13) WV2_LUECKE(14)
  WV2_LUECKE(15) WV2_LUECKE(16)
  WV2_LUECKE(17)                                                                             // add_FrameNavigationStarting
  WV2_LUECKE(18) WV2_LUECKE(19) WV2_LUECKE(20) WV2_LUECKE(21) WV2_LUECKE(22) WV2_LUECKE(23) WV2_LUECKE(24)
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                                      EventRegistrationToken* marke) = 0;  // 25
  WV2_LUECKE(26) WV2_LUECKE(27) WV2_LUECKE(28) WV2_LUECKE(29) WV2_LUECKE(30)
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;                                            // 31
  // Twelve placeholders lead from 31 to 44. The real interface goes on after that; its tail can be
  // left out because the window only calls this object and never implements it.
  WV2_LUECKE(32) WV2_LUECKE(33) WV2_LUECKE(34) WV2_LUECKE(35) WV2_LUECKE(36) WV2_LUECKE(37) WV2_LUECKE(38)
  WV2_LUECKE(39) WV2_LUECKE(40) WV2_LUECKE(41) WV2_LUECKE(42) WV2_LUECKE(43)
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                           EventRegistrationToken* marke) = 0;  // 44
};

// {5B495469-E119-438A-9B18-7604F25F2E49}
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  // The runtime allocates the string; the caller frees it with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* adresse) = 0;           // 3
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* nutzer) = 0;  // 4
  // put_Cancel has to be called before Invoke returns, since the runtime then reads the flag.
  WV2_LUECKE(5) WV2_LUECKE(6) WV2_LUECKE(7)                                 // redirected, headers, get_Cancel
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL abbrechen) = 0;         // 8
};

// {34ACB11C-FC37-4418-9132-F9C21D1EAFB9}
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* adresse) = 0;           // 3
  // Unless the handler supplies a window or marks the request as handled, the runtime opens a
  // popup window of its own.
  WV2_LUECKE(4) WV2_LUECKE(5)                                               // put_NewWindow, get_NewWindow
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL erledigt) = 0;         // 6
  // get_IsUserInitiated is slot 8 here but slot 4 in the navigation arguments, so the two argument
  // types cannot stand in for each other.
  WV2_LUECKE(7)                                                             // get_Handled
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* nutzer) = 0;  // 8
};

// {8155A9A4-1474-4A86-8CAE-151B0FA6B8CA}
struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  // The enumeration is received as an int of the same size. Kinds other than the three named below
  // can arrive, so callers need a path for them.
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int* art) = 0;  // 3
};
// Kinds of COREWEBVIEW2_PROCESS_FAILED_KIND the window acts on.
inline constexpr int prozessBrowser = 0, prozessSeite = 1, prozessSeiteHaengt = 2;

#undef WV2_LUECKE

// The runtime's client DLL creates the environment through this export, as
// Microsoft's loader does: (check for a running instance, runtime kind 0 =
// installed, user data folder, options, completion handler).
using UmgebungErzeugen = HRESULT(STDMETHODCALLTYPE*)(bool, int, LPCWSTR, IUnknown*,
                                                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
// Narrow text, unlike the registry names below, because GetProcAddress takes export names as char.
inline constexpr char einstiegName[] = "CreateWebViewEnvironmentWithOptionsInternal";

// Where the Evergreen runtime registers itself, below HKLM (32-bit view) and HKCU.
inline constexpr wchar_t registrierung[] =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr wchar_t registrierungsWert[] = L"EBWebView";

}  // namespace vantiro::wv2
