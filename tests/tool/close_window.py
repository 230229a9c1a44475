"""Asks the X window whose name starts with argv[1] to close, as a window manager's close button does: a
WM_DELETE_WINDOW client message. Waits up to 30 s for the window to appear."""
import ctypes
import sys
import time
from ctypes import POINTER, byref, c_char_p, c_int, c_long, c_uint, c_ulong, c_void_p

x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = c_void_p
x.XOpenDisplay.argtypes = [c_char_p]
x.XDefaultRootWindow.restype = c_ulong
x.XDefaultRootWindow.argtypes = [c_void_p]
x.XQueryTree.argtypes = [c_void_p, c_ulong, POINTER(c_ulong), POINTER(c_ulong), POINTER(POINTER(c_ulong)),
                         POINTER(c_uint)]
x.XFetchName.argtypes = [c_void_p, c_ulong, POINTER(c_char_p)]
x.XInternAtom.restype = c_ulong
x.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]
x.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, c_long, c_void_p]
x.XFlush.argtypes = [c_void_p]


class ClientMessageEvent(ctypes.Structure):
    # XClientMessageEvent, padded to the size of an XEvent (24 longs).
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("window", c_ulong), ("message_type", c_ulong), ("format", c_int), ("data", c_long * 5),
                ("pad", c_long * 12)]


def find(display, window, prefix):
    name = c_char_p()
    if x.XFetchName(display, window, byref(name)) and name.value and name.value.startswith(prefix):
        return window
    root, parent, children, count = c_ulong(), c_ulong(), POINTER(c_ulong)(), c_uint()
    if not x.XQueryTree(display, window, byref(root), byref(parent), byref(children), byref(count)):
        return None
    for i in range(count.value):
        found = find(display, children[i], prefix)
        if found:
            return found
    return None


display = x.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the X display")
for _ in range(300):
    window = find(display, x.XDefaultRootWindow(display), sys.argv[1].encode())
    if window:
        break
    time.sleep(0.1)
else:
    sys.exit("no window named " + sys.argv[1])
CLIENT_MESSAGE = 33
event = ClientMessageEvent(type=CLIENT_MESSAGE, window=window, format=32,
                           message_type=x.XInternAtom(display, b"WM_PROTOCOLS", 0))
event.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, window, 0, 0, byref(event))
x.XFlush(display)
