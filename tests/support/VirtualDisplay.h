// An X display of the test's own (Xvfb, which scripts/setup installs), for what only a real
// window system shows: a program's top-level windows, another program or a person acting on
// them, and the display going away under them. Link the test with xcb and xcb-xtest.
#pragma once

#include "tests/support/TestWait.h"

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(testwait::kWaitMs))
                m_server.kill();
            m_server.waitForFinished(testwait::kWaitMs);
        }
    }

    // Starts the server on the first free display number (it says which on its output), local
    // connections only, and connects to it. An empty error when it is up.
    QString Start()
    {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1280x800x24")});
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start();
        if (!m_server.waitForStarted(testwait::kWaitMs))
            return QStringLiteral("Xvfb does not start (scripts/setup installs it): ") + m_server.errorString();
        QByteArray said;
        if (!testwait::ReadUntil(m_server, "\n", said, testwait::kLongWaitMs))
            return QStringLiteral("Xvfb named no display");
        m_name = QStringLiteral(":") + QString::fromLatin1(said.trimmed());
        m_connection = xcb_connect(m_name.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return QStringLiteral("cannot connect to %1").arg(m_name);
        return QString();
    }

    // What DISPLAY names for a client.
    QString Name() const { return m_name; }

    // The largest top-level window that process `pid` shows (its _NET_WM_PID), 0 for none.
    uint32_t ShownWindowOf(qint64 pid)
    {
        const xcb_atom_t pidAtom = Atom("_NET_WM_PID");
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, screen->root), nullptr);
        if (!tree)
            return 0;
        uint32_t found = 0;
        uint32_t largest = 0;
        const xcb_window_t* windows = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (PidOf(windows[i], pidAtom) != pid || !Viewable(windows[i]))
                continue;
            xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, windows[i]), nullptr);
            const uint32_t area = geometry ? uint32_t(geometry->width) * geometry->height : 0;
            std::free(geometry);
            if (area > largest) {
                largest = area;
                found = windows[i];
            }
        }
        std::free(tree);
        return found;
    }

    // The top-level windows that process `pid` shows, each with its title (_NET_WM_NAME), in
    // their stacking order (the lowest first); a window without a title is left out.
    std::vector<std::pair<uint32_t, QString>> ShownWindowsOf(qint64 pid)
    {
        const xcb_atom_t pidAtom = Atom("_NET_WM_PID");
        const xcb_atom_t nameAtom = Atom("_NET_WM_NAME");
        const xcb_atom_t utf8Atom = Atom("UTF8_STRING");
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, screen->root), nullptr);
        if (!tree)
            return {};
        std::vector<std::pair<uint32_t, QString>> shown;
        const xcb_window_t* windows = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (PidOf(windows[i], pidAtom) != pid || !Viewable(windows[i]))
                continue;
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, windows[i], nameAtom, utf8Atom, 0, 1024), nullptr);
            if (reply)
                shown.emplace_back(windows[i], QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                                                 xcb_get_property_value_length(reply)));
            std::free(reply);
        }
        std::free(tree);
        return shown;
    }

    // The titles of the top-level windows that process `pid` shows.
    QStringList ShownWindowTitlesOf(qint64 pid)
    {
        QStringList titles;
        for (const auto& [window, title] : ShownWindowsOf(pid))
            titles << title;
        return titles;
    }

    // The top-level window that process `pid` shows under the title `title`, 0 for none.
    uint32_t ShownWindowTitled(qint64 pid, const QString& title)
    {
        for (const auto& [window, shownTitle] : ShownWindowsOf(pid)) {
            if (shownTitle == title)
                return window;
        }
        return 0;
    }

    // What another program does to a window it wants gone (XDestroyWindow); whether the server
    // took it.
    bool DestroyWindow(uint32_t window)
    {
        xcb_generic_error_t* error = xcb_request_check(m_connection, xcb_destroy_window_checked(m_connection, window));
        std::free(error);
        return error == nullptr;
    }

    // The window's width, 0 when it is gone.
    int WidthOf(uint32_t window)
    {
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        const int width = geometry ? geometry->width : 0;
        std::free(geometry);
        return width;
    }

    // The window's height, 0 when it is gone.
    int HeightOf(uint32_t window)
    {
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        const int height = geometry ? geometry->height : 0;
        std::free(geometry);
        return height;
    }

    // A person's click at (x, y) of a window: the pointer moved there and its first button pressed
    // and released, through the server's test extension, so the click goes to whatever is really
    // under that point. Whether the server took all three.
    bool Click(uint32_t window, int x, int y)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, screen->root, static_cast<int16_t>(x),
                                                    static_cast<int16_t>(y)),
            nullptr);
        if (!at)
            return false;
        const int16_t rootX = at->dst_x;
        const int16_t rootY = at->dst_y;
        std::free(at);
        bool ok = true;
        for (const uint8_t type : {uint8_t(XCB_MOTION_NOTIFY), uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)}) {
            const uint8_t detail = type == XCB_MOTION_NOTIFY ? 0 : 1;
            xcb_generic_error_t* error = xcb_request_check(
                m_connection, xcb_test_fake_input_checked(m_connection, type, detail, XCB_CURRENT_TIME, screen->root, rootX,
                                                          rootY, XCB_NONE));
            ok = ok && error == nullptr;
            std::free(error);
        }
        return ok;
    }

    // What the window shows now (the screen's pixels under it), for a test to look at.
    QImage Grab(uint32_t window)
    {
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (!geometry)
            return {};
        const uint16_t width = geometry->width;
        const uint16_t height = geometry->height;
        std::free(geometry);
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            m_connection, xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u), nullptr);
        if (!image)
            return {};
        QImage picture(xcb_get_image_data(image), width, height, width * 4, QImage::Format_RGB32);
        QImage copy = picture.copy();
        std::free(image);
        return copy;
    }

    // The X server ends under its clients with no word to any of them (SIGKILL), as at a session's
    // end or a crash of the server.
    void Kill()
    {
        m_server.kill();
        m_server.waitForFinished(testwait::kWaitMs);
    }

private:
    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }
    qint64 PidOf(xcb_window_t window, xcb_atom_t pidAtom)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        qint64 pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4) {
            uint32_t value = 0;
            std::memcpy(&value, xcb_get_property_value(reply), sizeof value);
            pid = value;
        }
        std::free(reply);
        return pid;
    }
    bool Viewable(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t* reply =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    QProcess m_server;
    QString m_name;
    xcb_connection_t* m_connection = nullptr;
};
