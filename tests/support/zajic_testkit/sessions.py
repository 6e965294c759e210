# SPDX-License-Identifier: GPL-3.0-or-later
"""The desktop sessions the end-to-end suite runs on, by name. A new session implements
session.DisplaySession in a module of its own and is added here."""

from .nested import KwinSession, MutterSession
from .wayland import SwaySession
from .weston import WestonKioskSession, WestonSession
from .x11 import XSession

SESSIONS = {session.name: session
            for session in (XSession, SwaySession, MutterSession, KwinSession, WestonSession,
                            WestonKioskSession)}
# Those a test module runs on when it names none (SESSION_NAMES): weston's kiosk shell shows one
# full-screen window with no close control, so only what is tested there names it.
EVERY_MODULE_SESSIONS = [name for name in SESSIONS if name != WestonKioskSession.name]
