#include "ScreenFit.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace ScreenFit {

namespace {

// The frame of the last window seen framed: what the next window will most likely get.
QMargins lastFrame;

// The frame an X window manager announces on a window (_NET_FRAME_EXTENTS), read on a connection of
// our own: the platform learns it only now and then, so its frame geometry may stay bare.
class XFrameExtents
{
public:
    static XFrameExtents &instance()
    {
        static XFrameExtents extents;
        return extents;
    }

    std::optional<QMargins> of(const QWidget *window)
    {
        if (!m_connection || !window->testAttribute(Qt::WA_WState_Created))
            return std::nullopt;
        const xcb_window_t id = static_cast<xcb_window_t>(window->internalWinId());
        if (!id)
            return std::nullopt;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, id, m_atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        std::optional<QMargins> margins;
        if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
            const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
            // left, right, top, bottom
            margins = QMargins(int(data[0]), int(data[2]), int(data[1]), int(data[3]));
        }
        std::free(reply);
        return margins;
    }

    // Where the X server has the window now (root coordinates): what the window manager last made
    // of it, whether or not the program has read the news yet.
    std::optional<QRect> serverGeometry(const QWidget *window)
    {
        if (!m_connection || !window->testAttribute(Qt::WA_WState_Created))
            return std::nullopt;
        const xcb_window_t id = static_cast<xcb_window_t>(window->internalWinId());
        if (!id)
            return std::nullopt;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        if (!screen)
            return std::nullopt;
        const xcb_get_geometry_cookie_t sizeCookie = xcb_get_geometry(m_connection, id);
        const xcb_translate_coordinates_cookie_t placeCookie = xcb_translate_coordinates(m_connection, id, screen->root, 0, 0);
        xcb_get_geometry_reply_t *size = xcb_get_geometry_reply(m_connection, sizeCookie, nullptr);
        xcb_translate_coordinates_reply_t *place = xcb_translate_coordinates_reply(m_connection, placeCookie, nullptr);
        std::optional<QRect> geometry;
        if (size && place)
            geometry = QRect(place->dst_x, place->dst_y, size->width, size->height);
        std::free(size);
        std::free(place);
        return geometry;
    }

private:
    XFrameExtents()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return;
        }
        static const char name[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 1, sizeof name - 1, name), nullptr);
        m_atom = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
        if (m_atom == XCB_ATOM_NONE) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
        }
    }
    ~XFrameExtents()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_atom_t m_atom = XCB_ATOM_NONE;
};

// The window's own frame, when the window system has told it.
std::optional<QMargins> ownFrame(const QWidget *window)
{
    if (!window->isVisible())
        return std::nullopt;
    if (const std::optional<QMargins> announced = XFrameExtents::instance().of(window))
        return announced;
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    if (frame.size() == inner.size())
        return std::nullopt;
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

// Platforms that never frame a window: nothing to wait for.
bool platformFrames()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void place(QWidget *window, const QRect &target)
{
    if (window->geometry() != target)
        window->setGeometry(target);
}

// Follows a shown window until the window manager has framed it and it sits where it should.
class FrameWatch : public QObject
{
public:
    FrameWatch(QWidget *window, const QRect &wanted, bool keepPlace, std::function<void()> framed)
        : QObject(window), m_window(window), m_wanted(wanted), m_keepPlace(keepPlace), m_framed(std::move(framed))
    {
        setObjectName(QStringLiteral("qem-frame-watch"));
        // Where the window was asked to be at showing, if it was: the first answer tells the offset
        // the window manager adds to a request. A window it placed itself tells nothing.
        if (keepPlace || window->testAttribute(Qt::WA_Moved))
            m_requested = window->geometry();
        if (QWindow *handle = window->windowHandle())
            handle->installEventFilter(this);
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, &FrameWatch::step);
        m_poll.start();
        m_since.start();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The window system's report of the window's geometry, the answer to a request included
        // (also when it is granted exactly: Qt reports the move then as well).
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            m_reported = true;
        return false;
    }

private:
    void step()
    {
        // Bounds for a window system that never frames (no window manager) or never answers.
        if (!m_window->isVisible() || m_since.elapsed() > 30000) {
            finish();
            return;
        }
        if (!m_isFramed) {
            if (!ownFrame(m_window))
                return;
            m_isFramed = true;
            if (m_framed)
                m_framed();
        }
        const std::optional<QRect> server = XFrameExtents::instance().serverGeometry(m_window);
        // Settled: the program has read what the window manager did with the window. Scaled for a
        // high-density screen, the program's geometry is not in the server's pixels: there only the
        // server's own changes are compared.
        if (server && m_window->devicePixelRatioF() == 1.0 && *server != m_window->geometry())
            return;
        if (m_outstanding) {
            if (!m_reported && (!server || *server == m_serverAtRequest))
                return;
            m_outstanding = false;
        }
        // Where it was closed, at the size it has now (its contents may have widened it).
        const QRect target =
            fittedGeometry(m_window, m_keepPlace ? QRect(m_wanted.topLeft(), m_window->size()) : m_window->geometry());
        const QRect now = m_window->geometry();
        // A window manager that keeps putting it elsewhere is left to it.
        if (now == target || m_requests >= 3) {
            finish();
            return;
        }
        const QPoint offset = m_requested.isValid() ? now.topLeft() - m_requested.topLeft() : QPoint();
        m_requested = QRect(target.topLeft() - offset, target.size());
        m_serverAtRequest = server.value_or(QRect());
        m_reported = false;
        m_outstanding = true;
        ++m_requests;
        m_window->setGeometry(m_requested);
    }

    void finish()
    {
        m_poll.stop();
        if (QWindow *handle = m_window->windowHandle())
            handle->removeEventFilter(this);
        deleteLater();
    }

    QWidget *m_window;
    QRect m_wanted;
    bool m_keepPlace;
    std::function<void()> m_framed;
    QTimer m_poll;
    QElapsedTimer m_since;
    bool m_isFramed = false;
    QRect m_requested;
    QRect m_serverAtRequest;
    bool m_outstanding = false;
    bool m_reported = false;
    int m_requests = 0;
};

} // namespace

QRect fitFrame(const QRect &frame, const QRect &available)
{
    if (available.isEmpty())
        return frame;
    QRect fitted(frame.topLeft(), frame.size().boundedTo(available.size()));
    if (fitted.right() > available.right())
        fitted.moveRight(available.right());
    if (fitted.bottom() > available.bottom())
        fitted.moveBottom(available.bottom());
    if (fitted.left() < available.left())
        fitted.moveLeft(available.left());
    if (fitted.top() < available.top())
        fitted.moveTop(available.top());
    return fitted;
}

QMargins frameMargins(const QWidget *window)
{
    if (const std::optional<QMargins> own = ownFrame(window))
        lastFrame = *own;
    return lastFrame;
}

QRect fittedGeometry(const QWidget *window, const QRect &client)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return client;
    const QMargins margins = frameMargins(window);
    const QRect fitted = fitFrame(client.marginsAdded(margins), screen->availableGeometry()).marginsRemoved(margins);
    return QRect(fitted.topLeft(), fitted.size().expandedTo(window->minimumSize()));
}

void fitIntoScreen(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    place(window, fittedGeometry(window, window->geometry()));
}

void fitWhenFramed(QWidget *window, const QRect &client, const std::function<void()> &framed)
{
    if (!window || !window->isWindow())
        return;
    const QRect wanted = fittedGeometry(window, client.isValid() ? client : window->geometry());
    place(window, wanted);
    if (!platformFrames() || !window->isVisible())
        return;
    // The window manager frames a mapped window and answers each geometry request in its own time,
    // which on a loaded machine may be long. The watch goes by state, not by time: once framed, it
    // fits only what the window system has settled (the program's geometry is the X server's and no
    // request is unanswered); a request that landed elsewhere is asked again by the difference; and
    // it ends when the window is where it should be. After that the window is the operator's.
    // One watch at a time: a later showing or restore takes over.
    delete window->findChild<QObject *>(QStringLiteral("qem-frame-watch"), Qt::FindDirectChildrenOnly);
    new FrameWatch(window, wanted, client.isValid(), framed);
}

QRect savedClientGeometry(const QByteArray &saved)
{
    QDataStream stream(saved);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0, minor = 0;
    QRect frame, normal;
    stream >> magic >> major >> minor >> frame >> normal;
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB || major < 1)
        return QRect();
    return normal.isValid() ? normal : QRect();
}

} // namespace ScreenFit
