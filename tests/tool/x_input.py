"""Plays input to an X window as a person would, through the XTEST extension, and closes it as a window
manager's close button does (a WM_DELETE_WINDOW client message). Arguments: the start of the window's name,
then steps run in order:
  click:X,Y    press and release the left button at X,Y of the window
  key:KEYS     press KEYS ("s", "ctrl+s", "Tab"), hold, release
  wait:SECONDS
  close
Waits up to 30 s for the window to appear. Holds each press long enough for a slow frame to see it."""
import ctypes
import sys
import time
from ctypes import POINTER, byref, c_char_p, c_int, c_long, c_uint, c_ulong, c_void_p

HOLD = 1.5  # seconds a button or key stays down: longer than a slow frame

x = ctypes.cdll.LoadLibrary("libX11.so.6")
xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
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
x.XTranslateCoordinates.argtypes = [c_void_p, c_ulong, c_ulong, c_int, c_int, POINTER(c_int), POINTER(c_int),
                                    POINTER(c_ulong)]
x.XStringToKeysym.restype = c_ulong
x.XStringToKeysym.argtypes = [c_char_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [c_void_p, c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [c_void_p, c_int, c_int, c_int, c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [c_void_p, c_uint, c_int, c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [c_void_p, c_uint, c_int, c_ulong]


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
root = x.XDefaultRootWindow(display)
for _ in range(300):
    window = find(display, root, sys.argv[1].encode())
    if window:
        break
    time.sleep(0.1)
else:
    sys.exit("no window named " + sys.argv[1])

KEYSYMS = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}
for step in sys.argv[2:]:
    kind, _, value = step.partition(":")
    if kind == "click":
        wx, wy = (int(v) for v in value.split(","))
        sx, sy, child = c_int(), c_int(), c_ulong()
        x.XTranslateCoordinates(display, window, root, wx, wy, byref(sx), byref(sy), byref(child))
        xtst.XTestFakeMotionEvent(display, -1, sx.value, sy.value, 0)
        x.XFlush(display)
        time.sleep(HOLD)
        xtst.XTestFakeButtonEvent(display, 1, 1, 0)
        x.XFlush(display)
        time.sleep(HOLD)
        xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    elif kind == "key":
        codes = [x.XKeysymToKeycode(display, x.XStringToKeysym(KEYSYMS.get(k, k).encode()))
                 for k in value.split("+")]
        for code in codes:
            xtst.XTestFakeKeyEvent(display, code, 1, 0)
        x.XFlush(display)
        time.sleep(HOLD)
        for code in reversed(codes):
            xtst.XTestFakeKeyEvent(display, code, 0, 0)
    elif kind == "wait":
        time.sleep(float(value))
    elif kind == "close":
        event = ClientMessageEvent(type=33, window=window, format=32,  # 33: ClientMessage
                                   message_type=x.XInternAtom(display, b"WM_PROTOCOLS", 0))
        event.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x.XSendEvent(display, window, 0, 0, byref(event))
    else:
        sys.exit("unknown step " + step)
    x.XFlush(display)
    time.sleep(HOLD)
