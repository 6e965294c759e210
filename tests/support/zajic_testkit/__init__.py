# SPDX-License-Identifier: GPL-3.0-or-later
"""The Python test toolkit: the program's pictures and windows read from its own files, and
private desktop sessions running the built program, driven and read from outside as a user
would, keeping everything a failure needs to explain itself. Start with session.py: the
interface every session implements; sessions.py lists the sessions there are."""
