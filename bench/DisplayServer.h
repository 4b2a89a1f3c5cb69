// Latency benchmarks time to the point the user sees: the window's picture in the display server.
// UseDisplayServer, called before the application object, starts a private X server (Xvfb) of the
// given screen size for the process, with a window manager (openbox) on it as a user's desktop has
// one, and points Qt's X11 platform at it, the server ending with the process; a process that cannot
// start one stays offscreen, and its latency benchmarks say so. WindowManaged tells whether the
// manager took the screen (where none is installed the windows are shown unmanaged).
// ServerHasIt makes a round trip on the application's own connection: when it returns, the server
// has taken every request the program sent before it, the window's flushed pictures included.
#pragma once

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace display_server {
inline pid_t& Pid()
{
    static pid_t pid = 0;
    return pid;
}
inline pid_t& ManagerPid()
{
    static pid_t pid = 0;
    return pid;
}
inline bool& Managed()
{
    static bool managed = false;
    return managed;
}
inline void Stop()
{
    if (ManagerPid() > 0) {
        kill(ManagerPid(), SIGTERM);
        waitpid(ManagerPid(), nullptr, 0);
        ManagerPid() = 0;
    }
    if (Pid() > 0) {
        kill(Pid(), SIGTERM);
        waitpid(Pid(), nullptr, 0);
        Pid() = 0;
    }
}

// the window manager on the display named by DISPLAY, waited for until it has taken the screen (it
// names itself on the root window) or five seconds have gone
inline void StartManager()
{
    const pid_t pid = fork();
    if (pid < 0)
        return;
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execlp("openbox", "openbox", static_cast<char*>(nullptr));
        _exit(127);
    }
    ManagerPid() = pid;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    static const char kCheck[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kCheck - 1, kCheck), nullptr);
    for (int i = 0; atom && i < 500 && !Managed(); ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            ManagerPid() = 0; // not installed, or it could not start
            break;
        }
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        Managed() = r && xcb_get_property_value_length(r) > 0;
        std::free(r);
        if (!Managed())
            usleep(10000);
    }
    std::free(atom);
    xcb_disconnect(c);
}
} // namespace display_server

inline bool UseDisplayServer(int width, int height)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        std::freopen("/dev/null", "w", stderr);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // the server writes its display number once it takes connections
    char buf[16] = {};
    std::size_t got = 0;
    while (got < sizeof buf - 1) {
        const ssize_t n = read(fds[0], buf + got, sizeof buf - 1 - got);
        if (n <= 0 || buf[got + static_cast<std::size_t>(n) - 1] == '\n') {
            got += n > 0 ? static_cast<std::size_t>(n) : 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    if (got == 0 || buf[0] < '0' || buf[0] > '9') {
        waitpid(pid, nullptr, 0);
        return false;
    }
    display_server::Pid() = pid;
    std::atexit(display_server::Stop);
    std::string number(buf, got);
    while (!number.empty() && (number.back() < '0' || number.back() > '9'))
        number.pop_back();
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    display_server::StartManager();
    return true;
}

inline bool WindowManaged() { return display_server::Managed(); }

// false where the process shows no window on an X server
inline bool ServerHasIt()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return true;
}

// The desk's screen for a benchmark that shows windows: 1600x1000, or 3200x2000 at scale 2 in a
// benchmark built for ratio two (BENCH_AT_RATIO_TWO)
inline bool UseDeskDisplay()
{
#ifdef BENCH_AT_RATIO_TWO
    setenv("QT_SCALE_FACTOR", "2", 1);
    return UseDisplayServer(3200, 2000);
#else
    return UseDisplayServer(1600, 1000);
#endif
}
