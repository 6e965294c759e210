// SPDX-License-Identifier: GPL-3.0-or-later
// Measures a program under a real X server: exec to first painted frame, peak resident memory
// and private memory, and the time from a real press or click to its answer on screen.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The programs measured are both 858 x 504 logical pixels (times the screen's scale in device
// pixels); that is how their windows are told apart from Qt's hidden helper windows.
constexpr unsigned kWindowWidth = 858;
constexpr unsigned kWindowHeight = 504;
constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kAnswerLimit = std::chrono::seconds(5);
constexpr auto kSettled = std::chrono::milliseconds(250);

struct Rect {
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
};

// What a window settled on showing, and when it first showed it.
struct Frames {
    std::vector<char> last;
    double firstShownMs = 0.0;
};

// Windows may vanish while they are looked at; such errors only mean "not there (yet)".
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// One connection to the X server, with damage reporting and synthetic input.
class XConnection {
public:
    XConnection() {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            throw std::runtime_error("cannot open the X display");
        }
        int errorBase = 0;
        int major = 0, minor = 0, firstEvent = 0, firstError = 0;
        if (!XDamageQueryExtension(display_, &damageEventBase_, &errorBase) ||
            !XTestQueryExtension(display_, &firstEvent, &firstError, &major, &minor)) {
            throw std::runtime_error("the X server lacks DAMAGE or XTEST");
        }
        XSetErrorHandler(IgnoreXError);
        root_ = XDefaultRootWindow(display_);
        XSelectInput(display_, root_, SubstructureNotifyMask);
        deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    }
    ~XConnection() { XCloseDisplay(display_); }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* display() const { return display_; }
    Window root() const { return root_; }

    // Hands every event to `handle` until it returns true or the deadline passes.
    bool WaitFor(Clock::time_point deadline, const std::function<bool(const XEvent&)>& handle) {
        while (true) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == damageEventBase_ + XDamageNotify) {
                    // Re-arms the report whoever waits: an unanswered one would be the last.
                    const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
                    XDamageSubtract(display_, notify.damage, None, None);
                }
                if (handle(event)) {
                    return true;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd connection{XConnectionNumber(display_), POLLIN, 0};
            poll(&connection, 1, static_cast<int>(left.count()) + 1);
        }
    }

    // Waits for a top-level window to be mapped that `accept` takes.
    std::optional<Window> WaitForMap(const std::function<bool(Window)>& accept) {
        std::optional<Window> mapped;
        WaitFor(Clock::now() + kStartLimit, [&](const XEvent& event) {
            if (event.type == MapNotify && event.xmap.event == root_ && accept(event.xmap.window)) {
                mapped = event.xmap.window;
                return true;
            }
            return false;
        });
        return mapped;
    }

    bool WaitForUnmap(Window window) {
        return WaitFor(Clock::now() + kAnswerLimit, [&](const XEvent& event) {
            return event.type == UnmapNotify && event.xunmap.window == window;
        });
    }

    Damage WatchDamage(Window window) {
        return XDamageCreate(display_, window, XDamageReportNonEmpty);
    }

    bool IsDamageOf(const XEvent& event, Damage damage) const {
        if (event.type != damageEventBase_ + XDamageNotify) {
            return false;
        }
        return reinterpret_cast<const XDamageNotifyEvent&>(event).damage == damage;
    }

    // The window's pixels in `area`, or nothing when the window cannot be read.
    std::vector<char> Grab(Window window, Rect area) const {
        XImage* image = XGetImage(display_, window, area.x, area.y, area.width, area.height,
                                  AllPlanes, ZPixmap);
        if (image == nullptr) {
            return {};
        }
        std::vector<char> pixels(image->data,
                                 image->data + static_cast<std::size_t>(image->bytes_per_line) *
                                                   static_cast<std::size_t>(image->height));
        XDestroyImage(image);
        return pixels;
    }

    // Watches `area` of the window until nothing has drawn there for a while, and reports
    // the settled picture and how long after `since` the window first showed it.
    Frames Settle(Window window, Damage damage, Rect area, Clock::time_point since) {
        std::vector<std::pair<Clock::time_point, std::vector<char>>> seen;
        seen.emplace_back(Clock::now(), Grab(window, area));
        const auto limit = Clock::now() + kStartLimit;
        auto quietUntil = Clock::now() + kSettled;
        while (Clock::now() < limit) {
            const bool drawn = WaitFor(std::min(quietUntil, limit), [&](const XEvent& event) {
                if (!IsDamageOf(event, damage)) {
                    return false;
                }
                seen.emplace_back(Clock::now(), Grab(window, area));
                return true;
            });
            if (!drawn) {
                break;
            }
            quietUntil = Clock::now() + kSettled;
        }
        Frames frames{seen.back().second, 0.0};
        const auto first = std::find_if(seen.begin(), seen.end(), [&](const auto& frame) {
            return frame.second == frames.last;
        });
        frames.firstShownMs =
            std::chrono::duration<double, std::milli>(first->first - since).count();
        return frames;
    }

    Rect WholeWindow(Window window) const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        return {0, 0, static_cast<unsigned>(attributes.width),
                static_cast<unsigned>(attributes.height)};
    }

    bool HasProgramSize(Window window, unsigned scale) const {
        const Rect whole = WholeWindow(window);
        return whole.width == kWindowWidth * scale && whole.height == kWindowHeight * scale;
    }

    // Puts the pointer in the screen's bottom-right corner, where neither program's window
    // lies: a window that opens under the pointer gets crossing events and hover repaints.
    void MovePointerAway() {
        const int width = XDisplayWidth(display_, XDefaultScreen(display_));
        const int height = XDisplayHeight(display_, XDefaultScreen(display_));
        XTestFakeMotionEvent(display_, -1, width - 1, height - 1, CurrentTime);
        XSync(display_, False);
    }

    // Where the window's client point lies on the screen.
    std::pair<int, int> OnScreen(Window window, int x, int y) const {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, root_, x, y, &rootX, &rootY, &child);
        return {rootX, rootY};
    }

    void MovePointer(Window window, int x, int y) {
        const auto [rootX, rootY] = OnScreen(window, x, y);
        XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
        XSync(display_, False);
    }

    void Button(bool press) {
        XTestFakeButtonEvent(display_, 1, press ? True : False, CurrentTime);
        XFlush(display_);
    }

    // Asks the window to close, as its close box does.
    void RequestClose(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols_;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(deleteWindow_);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

private:
    Display* display_ = nullptr;
    Window root_ = 0;
    int damageEventBase_ = 0;
    Atom deleteWindow_ = 0;
    Atom protocols_ = 0;
};

// What the system must find for a process, in KiB, from /proc/PID/smaps_rollup: the pages only
// it has written (Private_Dirty) and its anonymous pages (heap, stacks, copied-on-write data,
// whether written or not). Clean pages mapped from files are left out: the page cache keeps
// them, and the process's resident count includes them.
struct PrivateMemory {
    long dirtyKiB = 0;
    long anonymousKiB = 0;
};

PrivateMemory ReadPrivateMemory(pid_t pid) {
    // A heading line with the mapping's range, then one "Field:   value kB" line per figure.
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    PrivateMemory memory;
    std::string line;
    while (std::getline(rollup, line)) {
        long kiB = 0;
        if (std::sscanf(line.c_str(), "Private_Dirty: %ld kB", &kiB) == 1) {
            memory.dirtyKiB = kiB;
        } else if (std::sscanf(line.c_str(), "Anonymous: %ld kB", &kiB) == 1) {
            memory.anonymousKiB = kiB;
        }
    }
    if (memory.anonymousKiB == 0) {
        throw std::runtime_error("no private memory figures for process " + std::to_string(pid));
    }
    return memory;
}

// A measured program's process; it is always reaped, killed if it will not end by itself.
class Child {
public:
    explicit Child(const std::string& program) {
        started_ = Clock::now();
        pid_ = fork();
        if (pid_ == 0) {
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0) {
            throw std::runtime_error("cannot start " + program);
        }
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Reap();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    Clock::time_point Started() const { return started_; }
    pid_t Pid() const { return pid_; }

    // Waits for the process to end (killing it after the limit) and returns its peak resident
    // memory in KiB.
    long EndAndPeakKiB() {
        const auto limit = Clock::now() + kAnswerLimit;
        while (Clock::now() < limit) {
            if (TryReap(WNOHANG)) {
                return peakKiB_;
            }
            usleep(2000);
        }
        kill(pid_, SIGKILL);
        Reap();
        return peakKiB_;
    }

private:
    bool TryReap(int options) {
        int status = 0;
        rusage usage{};
        if (wait4(pid_, &status, options, &usage) == pid_) {
            peakKiB_ = usage.ru_maxrss;
            pid_ = -1;
            return true;
        }
        return false;
    }
    void Reap() { TryReap(0); }

    pid_t pid_ = -1;
    long peakKiB_ = 0;
    Clock::time_point started_;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double Worst(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

// One program's start-up figures.
struct StartUp {
    std::string program;
    std::vector<double> milliseconds;
    std::vector<double> peakMiB;
    std::vector<double> privateDirtyMiB; // once the window has settled
    std::vector<double> anonymousMiB;
};

// Starts the program once and records the time from exec until its window first showed the
// picture it settled on, its private memory then, and its peak resident memory; a warm-up run
// records nothing.
void StartOnce(XConnection& x, StartUp& figures, unsigned scale, bool warmUp) {
    x.MovePointerAway();
    Child child(figures.program);
    const auto window = x.WaitForMap([&](Window w) { return x.HasProgramSize(w, scale); });
    if (!window) {
        throw std::runtime_error(figures.program + " mapped no window of its size");
    }
    const Damage damage = x.WatchDamage(*window);
    const Frames frames = x.Settle(*window, damage, x.WholeWindow(*window), child.Started());
    const PrivateMemory settled = ReadPrivateMemory(child.Pid());
    x.RequestClose(*window);
    const long peakKiB = child.EndAndPeakKiB();
    if (!warmUp) {
        figures.milliseconds.push_back(frames.firstShownMs);
        figures.peakMiB.push_back(static_cast<double>(peakKiB) / 1024.0);
        figures.privateDirtyMiB.push_back(static_cast<double>(settled.dirtyKiB) / 1024.0);
        figures.anonymousMiB.push_back(static_cast<double>(settled.anonymousKiB) / 1024.0);
    }
}

// What the start-up measurement is told: the programs, the screen's scale (QT_SCALE_FACTOR of
// both programs) and the targets to print beside the figures.
struct StartUpSetup {
    int runs = 15;
    std::string bare;
    std::string program;
    unsigned scale = 1;
    double ratioTarget = 1.05;
    double memoryTargetMiB = 1.5;
};

int MeasureStartUp(const StartUpSetup& setup) {
    const int runs = setup.runs;
    const std::string& bare = setup.bare;
    const std::string& program = setup.program;
    XConnection x;
    StartUp baseline{bare, {}, {}, {}, {}};
    StartUp ours{program, {}, {}, {}, {}};
    // A warm-up of each first (page cache), then the two in turn so that drifts of the machine
    // hit both alike.
    for (int run = 0; run <= runs; ++run) {
        StartOnce(x, baseline, setup.scale, run == 0);
        StartOnce(x, ours, setup.scale, run == 0);
    }
    const double bareMs = Median(baseline.milliseconds);
    const double oursMs = Median(ours.milliseconds);
    const double bareMiB = Median(baseline.peakMiB);
    const double oursMiB = Median(ours.peakMiB);
    std::printf("start-up, exec to first painted frame, %d runs each, scale %u\n", runs,
                setup.scale);
    std::printf("  %-28s %9s %9s %9s %11s %13s %11s\n", "program", "median", "best", "worst",
                "peak RSS", "private dirty", "anonymous");
    for (const StartUp* figures : {&baseline, &ours}) {
        const auto& ms = figures->milliseconds;
        std::printf("  %-28s %7.1fms %7.1fms %7.1fms %7.2f MiB %9.2f MiB %7.2f MiB\n",
                    figures->program.substr(figures->program.rfind('/') + 1).c_str(), Median(ms),
                    *std::min_element(ms.begin(), ms.end()), Worst(ms), Median(figures->peakMiB),
                    Median(figures->privateDirtyMiB), Median(figures->anonymousMiB));
    }
    std::printf("  start-up ratio %.3f (target <= %.2f); memory over bare %+.2f MiB (target <= "
                "%+.1f)\n",
                oursMs / bareMs, setup.ratioTarget, oursMiB - bareMiB, setup.memoryTargetMiB);
    std::printf("  private memory over bare, once shown: dirty %+.2f MiB, anonymous %+.2f MiB\n",
                Median(ours.privateDirtyMiB) - Median(baseline.privateDirtyMiB),
                Median(ours.anonymousMiB) - Median(baseline.anonymousMiB));
    return 0;
}

struct ResponseSetup {
    std::string program;
    int runs = 20;
    std::pair<int, int> ear;
    Rect earRect;
    std::vector<std::pair<int, int>> variants;
};

int MeasureResponse(const ResponseSetup& setup) {
    XConnection x;
    Child child(setup.program);
    x.MovePointerAway();
    const auto main = x.WaitForMap([&](Window w) { return x.HasProgramSize(w, 1); });
    if (!main) {
        throw std::runtime_error(setup.program + " mapped no 858 x 504 window");
    }
    const Damage mainDamage = x.WatchDamage(*main);
    x.Settle(*main, mainDamage, x.WholeWindow(*main), child.Started());

    std::optional<Window> chooser;
    Damage chooserDamage = 0;
    std::vector<double> openMs, swapMs;

    const auto openChooser = [&] {
        x.MovePointer(*main, setup.ear.first, setup.ear.second);
        const auto pressed = Clock::now();
        x.Button(true);
        const auto mapped = x.WaitForMap([&](Window w) { return w != *main; });
        if (!mapped) {
            throw std::runtime_error("the press on the left ear opened no window");
        }
        // Closing by the close box destroys Qt's native window; each showing may get a new one.
        if (chooser != mapped) {
            chooser = mapped;
            chooserDamage = x.WatchDamage(*chooser);
        }
        const Frames frames = x.Settle(*chooser, chooserDamage, x.WholeWindow(*chooser), pressed);
        x.Button(false);
        return frames.firstShownMs;
    };
    // Clicks a variant and returns how long after the release the hare showed the new ear.
    const auto chooseVariant = [&](std::size_t variant) {
        const std::vector<char> before = x.Grab(*main, setup.earRect);
        x.MovePointer(*chooser, setup.variants[variant].first, setup.variants[variant].second);
        x.Button(true);
        XSync(x.display(), False);
        const auto released = Clock::now();
        x.Button(false);
        const Frames frames = x.Settle(*main, mainDamage, setup.earRect, released);
        if (frames.last == before) {
            throw std::runtime_error("the click on a variant left the hare's ear as it was");
        }
        return frames.firstShownMs;
    };
    const auto closeChooser = [&] {
        x.RequestClose(*chooser);
        if (!x.WaitForUnmap(*chooser)) {
            throw std::runtime_error("the chooser did not close");
        }
    };

    // A warm-up showing, then the measured ones. Variants are clicked in turn starting with the
    // second, so that every click changes the ear.
    for (int run = -1; run < setup.runs; ++run) {
        const double opened = openChooser();
        const std::size_t variant = static_cast<std::size_t>(run + 2) % setup.variants.size();
        const double swapped = chooseVariant(variant == 0 && run < 0 ? 1 : variant);
        closeChooser();
        if (run >= 0) {
            openMs.push_back(opened);
            swapMs.push_back(swapped);
        }
    }
    x.RequestClose(*main);
    child.EndAndPeakKiB();

    std::printf("response, real presses under X, %d runs each\n", setup.runs);
    std::printf("  %-42s %9s %9s\n", "from ... to ...", "median", "worst");
    std::printf("  %-42s %7.2fms %7.2fms\n", "press on the left ear -> chooser painted",
                Median(openMs), Worst(openMs));
    std::printf("  %-42s %7.2fms %7.2fms\n", "variant click -> new ear painted", Median(swapMs),
                Worst(swapMs));
    std::printf("  target: medians <= 16 ms\n");
    return 0;
}

std::pair<int, int> ParsePoint(const std::string& text) {
    int x = 0, y = 0;
    if (std::sscanf(text.c_str(), "%d,%d", &x, &y) != 2) {
        throw std::runtime_error("not a point: " + text);
    }
    return {x, y};
}

Rect ParseRect(const std::string& text) {
    Rect rect;
    if (std::sscanf(text.c_str(), "%d,%d,%u,%u", &rect.x, &rect.y, &rect.width, &rect.height) !=
        4) {
        throw std::runtime_error("not a rectangle: " + text);
    }
    return rect;
}

int Usage() {
    std::fputs("usage: zajic_xprobe startup RUNS BARE_PROGRAM PROGRAM [--scale N] "
               "[--targets RATIO,MIB]\n"
               "       zajic_xprobe response RUNS PROGRAM --ear X,Y --ear-rect X,Y,W,H "
               "--variant X,Y...\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() >= 4 && args[0] == "startup") {
            StartUpSetup setup;
            setup.runs = std::max(1, std::stoi(args[1]));
            setup.bare = args[2];
            setup.program = args[3];
            for (std::size_t i = 4; i + 1 < args.size(); i += 2) {
                if (args[i] == "--scale") {
                    setup.scale = static_cast<unsigned>(std::max(1, std::stoi(args[i + 1])));
                } else if (args[i] == "--targets") {
                    if (std::sscanf(args[i + 1].c_str(), "%lf,%lf", &setup.ratioTarget,
                                    &setup.memoryTargetMiB) != 2) {
                        return Usage();
                    }
                } else {
                    return Usage();
                }
            }
            return MeasureStartUp(setup);
        }
        if (args.size() >= 3 && args[0] == "response") {
            ResponseSetup setup;
            setup.runs = std::max(1, std::stoi(args[1]));
            setup.program = args[2];
            for (std::size_t i = 3; i + 1 < args.size(); i += 2) {
                if (args[i] == "--ear") {
                    setup.ear = ParsePoint(args[i + 1]);
                } else if (args[i] == "--ear-rect") {
                    setup.earRect = ParseRect(args[i + 1]);
                } else if (args[i] == "--variant") {
                    setup.variants.push_back(ParsePoint(args[i + 1]));
                } else {
                    return Usage();
                }
            }
            if (setup.variants.size() < 2 || setup.earRect.width == 0) {
                return Usage();
            }
            return MeasureResponse(setup);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zajic_xprobe: %s\n", error.what());
        return 1;
    }
    return Usage();
}
