#include "ScreenFit.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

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
    // The window manager frames a mapped window within a few round trips and may take a requested
    // place for the frame's rather than the client's: once framed, the place is watched a moment
    // and a request that landed elsewhere is asked again by the difference. A window left bare (no
    // window manager) is given up on after a while.
    struct Watch
    {
        QElapsedTimer since;
        qint64 framedAt = -1;
        QRect requested;
        qint64 requestedAt = -1;
        int corrections = 0;
    };
    // One watch at a time: a later showing or restore takes over.
    delete window->findChild<QTimer *>(QStringLiteral("qem-frame-watch"), Qt::FindDirectChildrenOnly);
    auto *poll = new QTimer(window);
    poll->setObjectName(QStringLiteral("qem-frame-watch"));
    poll->setInterval(10);
    Watch watch;
    watch.since.start();
    const bool keepPlace = client.isValid();
    QObject::connect(poll, &QTimer::timeout, window, [window, poll, wanted, keepPlace, watch, framed]() mutable {
        const qint64 now = watch.since.elapsed();
        bool done = !window->isVisible() || now > 5000;
        if (!done && watch.framedAt < 0 && ownFrame(window)) {
            watch.framedAt = now;
            if (framed)
                framed();
        }
        if (!done && watch.framedAt >= 0) {
            // Where it was closed, at the size it has now (its contents may have widened it).
            const QRect target = fittedGeometry(window, keepPlace ? QRect(wanted.topLeft(), window->size()) : window->geometry());
            // A request is answered when the window system reports another place, or not at all.
            // A loaded machine may answer late: a request is left that long before it is asked again.
            const bool pending = watch.requestedAt >= 0 && window->geometry() == watch.requested && now - watch.requestedAt < 600;
            if (!pending && window->geometry() != target && watch.corrections < 3) {
                ++watch.corrections;
                // Where the last request (at first: the target itself) landed tells the offset the
                // window system adds.
                const QPoint asked = watch.requestedAt >= 0 ? watch.requested.topLeft() : target.topLeft();
                const QPoint offset = window->geometry().topLeft() - asked;
                watch.requested = QRect(target.topLeft() - offset, target.size());
                watch.requestedAt = now;
                window->setGeometry(watch.requested);
            } else if (!pending && now - watch.framedAt > 1000) {
                done = true;
            }
        }
        if (done) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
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
