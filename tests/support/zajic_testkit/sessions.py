# SPDX-License-Identifier: GPL-3.0-or-later
"""The desktop sessions the end-to-end suite runs on, by name. A new session implements
session.DisplaySession in a module of its own and is added here."""

from .cage import CageSession
from .nested import KwinSession, MutterSession
from .wayland import SwaySession
from .weston import WestonKioskSession, WestonSession
from .x11 import XSession

SESSIONS = {session.name: session
            for session in (XSession, SwaySession, MutterSession, KwinSession, WestonSession,
                            WestonKioskSession, CageSession)}
# Those a test module runs on when it names none (SESSION_NAMES): the kiosks (weston's kiosk
# shell, cage) show the program their own way, with no window list and no close control of
# theirs, so only what is tested there names them.
KIOSKS = (WestonKioskSession.name, CageSession.name)
EVERY_MODULE_SESSIONS = [name for name in SESSIONS if name not in KIOSKS]
