# SPDX-License-Identifier: GPL-3.0-or-later
"""The end-to-end tests' pytest plugin (`pytest -p zajic_testkit.pytest_plugin`): one
parametrised session fixture that runs a suite on every desktop session (or those named by
`--session`), a folder of artifacts for each test, and a failure recorded in every open session
at the moment pytest learns of it, before any fixture is torn down."""

import re

import pytest

from .facts import ARTIFACTS, PROGRAM, hare_windows
from .hare_user import HareUser
from .session import open_sessions
from .sessions import EVERY_MODULE_SESSIONS, SESSIONS


def pytest_addoption(parser):
    parser.addoption("--session", action="append", choices=sorted(SESSIONS), default=[],
                     help="run on this desktop session only (repeatable); all by default")
    parser.addoption("--list-ctest-entries", metavar="FILE",
                     help="write one line per collected test to FILE: its CTest name, its "
                          "session (empty for none) and its node id, separated by tabs")


def pytest_generate_tests(metafunc):
    """`session_name` takes each session the module is for (its SESSION_NAMES, or when it
    names none EVERY_MODULE_SESSIONS) that --session asks for."""
    if "session_name" not in metafunc.fixturenames:
        return
    names = getattr(metafunc.module, "SESSION_NAMES", EVERY_MODULE_SESSIONS)
    asked = metafunc.config.getoption("session")
    metafunc.parametrize("session_name", [n for n in names if not asked or n in asked])


def case_name(request):
    """The test's name with its parameters other than the session, which names the folder
    above it: each case of a parametrised test keeps its own artifacts, so that a later case
    does not replace the logs of one that failed."""
    callspec = getattr(request.node, "callspec", None)
    values = [] if callspec is None else \
        [str(value) for name, value in callspec.params.items() if name != "session_name"]
    if not values:
        return request.node.originalname
    parameters = re.sub(r"[^\w.=-]+", "_", "-".join(values))
    return f"{request.node.originalname}[{parameters}]"


def artifacts_folder(request, session_name, *more):
    """ARTIFACTS/<session>/<class or module>/<test>[<its other parameters>][/more]."""
    owner = request.cls.__name__ if request.cls else request.module.__name__
    return ARTIFACTS.joinpath(session_name, owner, case_name(request), *more)


@pytest.fixture
def windows():
    """The hare window's and the chooser's window files and the hare they define."""
    return hare_windows()


@pytest.fixture
def session_options():
    """Options of the session a test starts; a class or module overrides it (a scale...)."""
    return {}


@pytest.fixture
def session(request, session_name, session_options):
    """A desktop session of the kind `session_name`, stopped after the test."""
    with SESSIONS[session_name](PROGRAM, artifacts_folder(request, session_name),
                                **session_options) as started:
        yield started


@pytest.fixture
def user(session, windows):
    """Someone using the program in `session`: the program started, its hare window shown."""
    person = HareUser(session, windows)
    person.start()
    return person


@pytest.fixture
def open_session(request):
    """A factory of sessions of their own for the cases of one test: `open_session(kind, name,
    **options)` is a context manager, its artifacts in a folder `name` of the test's."""
    def opened(kind, name, **options):
        return SESSIONS[kind](PROGRAM, artifacts_folder(request, kind, name), **options)
    return opened




@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.failed and call.when in ("setup", "call"):
        for running in open_sessions():
            running.record_failure(call.excinfo.exconly() if call.excinfo else "failed")
            report.sections.append((f"session {running.name}", running.failure_summary()))


def ctest_name(item, session_name):
    """<session>/<module>.<class>.<test>[<its other parameters>]: the CTest entry's name."""
    owner = f"{item.cls.__name__}." if item.cls else ""
    name = f"{session_name or 'any'}/{item.module.__name__}.{owner}{item.originalname}"
    callspec = getattr(item, "callspec", None)
    if callspec is None:
        return name
    parts = callspec.id.split("-")
    if session_name in parts:
        parts.remove(session_name)
    return f"{name}[{'-'.join(parts)}]" if parts else name


def pytest_collection_finish(session):
    """With --list-ctest-entries: the collected tests as CTest makes its entries of them, so
    that every test function runs as an entry of its own."""
    listing = session.config.getoption("list_ctest_entries")
    if not listing:
        return
    with open(listing, "w", encoding="utf-8") as out:
        for item in session.items:
            callspec = getattr(item, "callspec", None)
            session_name = callspec.params.get("session_name", "") if callspec else ""
            out.write(f"{ctest_name(item, session_name)}\t{session_name}\t{item.nodeid}\n")
