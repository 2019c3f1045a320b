#include "controls/WindowMemory.h"

#include "controls/cListView.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <memory>

namespace WindowMemory {

namespace {

// The key a window is kept under, fixed when it first shows: by the time a window is destroyed its
// class is no longer known.
const char* const kKeyProperty = "oslWindowKey";

class Watcher : public QObject {
public:
    Watcher(QString file, std::function<QString()> user) : m_file(std::move(file)), m_user(std::move(user)) {}
    const QString& file() const { return m_file; }
    QString user() const { return m_user ? m_user() : QString(); }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (!watched->isWidgetType())
            return false;
        const QEvent::Type t = e->type();
        if (t != QEvent::Show && t != QEvent::Hide && t != QEvent::Close)
            return false;
        auto* w = static_cast<QWidget*>(watched);
        // A spontaneous show or hide is the window system's (minimised, restored). The desktop's close
        // button comes as a spontaneous close, the last moment before the window tears its lists down.
        if (!w->isWindow() || (e->spontaneous() && t != QEvent::Close))
            return false;
        if (t == QEvent::Show) {
            if (!w->property(kKeyProperty).isValid() && Remembered(w))
                Restore(w);
        } else if (w->property(kKeyProperty).isValid()) {
            Save(w);
        }
        return false;
    }

private:
    QString m_file;
    std::function<QString()> m_user;
};

std::unique_ptr<Watcher> s_watcher;

QString userGroup()
{
    // Group names may not hold the separators of the settings file.
    QString user = s_watcher ? s_watcher->user().trimmed() : QString();
    user.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return user;
}

// The program's lists in the window, in the order they were made.
std::vector<cListView*> listsOf(QWidget* w)
{
    std::vector<cListView*> out;
    for (QTreeView* v : w->findChildren<QTreeView*>())
        if (cListView* lv = ListViewOfWidget(v); lv && lv->hWnd() == v)
            out.push_back(lv);
    return out;
}

} // namespace

void Start(std::function<QString()> User, const QString& File)
{
    Stop();
    QString file = File;
    if (file.isEmpty())
        file = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                   .filePath(QStringLiteral("OSL/windows.ini"));
    s_watcher = std::make_unique<Watcher>(file, std::move(User));
    qApp->installEventFilter(s_watcher.get());
}

void Stop()
{
    if (s_watcher && qApp)
        qApp->removeEventFilter(s_watcher.get());
    s_watcher.reset();
}

QString File() { return s_watcher ? s_watcher->file() : QString(); }

bool Remembered(const QWidget* Window)
{
    if (!Window || !Window->isWindow())
        return false;
    const Qt::WindowType type = Window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
        return false;
    if (qobject_cast<const QFileDialog*>(Window))
        return false;
    return qobject_cast<const QMainWindow*>(Window) || Window->findChild<QTreeView*>() != nullptr;
}

QRect OnScreen(const QRect& Geometry)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty() || Geometry.isEmpty())
        return Geometry;
    // On a screen when the strip along its top (where the title bar is taken) can be reached.
    const QRect grip(Geometry.left(), Geometry.top(), std::min(Geometry.width(), 120), 20);
    for (const QScreen* s : screens) {
        const QRect hit = s->availableGeometry().intersected(grip);
        if (hit.width() >= std::min(grip.width(), 40) && hit.height() >= std::min(grip.height(), 10)
            && Geometry.top() >= s->availableGeometry().top())
            return Geometry;
    }
    const QScreen* nearest = QGuiApplication::primaryScreen();
    qint64 best = -1;
    for (QScreen* s : screens) {
        const QPoint d = s->availableGeometry().center() - Geometry.center();
        const qint64 dist = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
        if (best < 0 || dist < best) {
            best = dist;
            nearest = s;
        }
    }
    const QRect avail = nearest->availableGeometry();
    QRect r(Geometry.topLeft(), Geometry.size().boundedTo(avail.size()));
    r.moveLeft(std::clamp(r.left(), avail.left(), avail.right() - r.width() + 1));
    r.moveTop(std::clamp(r.top(), avail.top(), avail.bottom() - r.height() + 1));
    return r;
}

void Restore(QWidget* Window)
{
    if (!s_watcher || !Window)
        return;
    const QString user = userGroup();
    if (user.isEmpty())
        return;
    const QString key = QString::fromLatin1(Window->metaObject()->className());
    Window->setProperty(kKeyProperty, key);
    QSettings s(s_watcher->file(), QSettings::IniFormat);
    s.beginGroup(user);
    s.beginGroup(key);
    const std::vector<cListView*> lists = listsOf(Window);
    for (size_t i = 0; i < lists.size(); ++i) {
        const QVariant widths = s.value(QStringLiteral("list%1").arg(i));
        if (widths.isValid())
            lists[i]->UserColumnWidths(widths.toMap());
    }
    const QRect g = s.value(QStringLiteral("geometry")).toRect();
    const QVariant framePos = s.value(QStringLiteral("position"));
    if (g.isValid() && !g.isEmpty() && framePos.isValid()) {
        // The client goes back where it was, and the window manager frames it where the frame
        // was. A window being shown has no frame yet: a frame's position given now would place the
        // client there, a title bar higher at every start under a window manager that frames it.
        // The frame's place only keeps a window whose title bar went off the screens on one.
        const QRect frame = OnScreen(QRect(framePos.toPoint(), g.size()));
        Window->setGeometry(g.translated(frame.topLeft() - framePos.toPoint()));
        if (s.value(QStringLiteral("maximized")).toBool())
            Window->setWindowState(Window->windowState() | Qt::WindowMaximized);
    } else if (g.isValid() && !g.isEmpty()) {
        Window->setGeometry(OnScreen(g));
        if (s.value(QStringLiteral("maximized")).toBool())
            Window->setWindowState(Window->windowState() | Qt::WindowMaximized);
    }
}

void Save(QWidget* Window)
{
    if (!s_watcher || !Window)
        return;
    const QString user = userGroup();
    const QString key = Window->property(kKeyProperty).toString();
    if (user.isEmpty() || key.isEmpty())
        return;
    QSettings s(s_watcher->file(), QSettings::IniFormat);
    s.beginGroup(user);
    s.beginGroup(key);
    const bool maximized = Window->isMaximized();
    s.setValue(QStringLiteral("geometry"), maximized ? Window->normalGeometry() : Window->geometry());
    // The frame's top left (the client area's is kept in "geometry" for files read before); a
    // maximised window's normal frame is not known.
    if (maximized)
        s.remove(QStringLiteral("position"));
    else
        s.setValue(QStringLiteral("position"), Window->pos());
    s.setValue(QStringLiteral("maximized"), maximized);
    const std::vector<cListView*> lists = listsOf(Window);
    for (size_t i = 0; i < lists.size(); ++i) {
        const QVariantMap widths = lists[i]->UserColumnWidths();
        if (!widths.isEmpty())
            s.setValue(QStringLiteral("list%1").arg(i), widths);
    }
}

} // namespace WindowMemory
