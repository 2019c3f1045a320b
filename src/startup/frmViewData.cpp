/*
 * Holds one notes window whose text survives hiding. Load() creates it on demand; the user's close
 * and Esc go to QueryUnload(true), which hides it and emits HiddenByUser(), while close() from
 * code is accepted and deletes it through WA_DeleteOnClose. Unload() deletes it directly, without
 * asking QueryUnload().
 */
#include "startup/frmViewData.h"

#include "controls/ListWindow.h"
#include "startup/ProgramState.h"
#include "startup/frmSplash.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPointer>

namespace {
// Becomes null whichever way the window is deleted, so Loaded() does not return a dead pointer.
QPointer<frmViewData> g_viewData;
}

frmViewData* frmViewData::Load()
{
    if (!g_viewData)
        g_viewData = new frmViewData();
    return g_viewData;
}

frmViewData* frmViewData::Loaded() { return g_viewData; }

void frmViewData::Unload()
{
    if (g_viewData)
        delete g_viewData.data();
}

frmViewData::frmViewData()
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Для временных заметок"));
    setAttribute(Qt::WA_DeleteOnClose);
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    resize(4920 / ScreenTwipsPerPixelX(), 3270 / ScreenTwipsPerPixelY());
    Ctl().colForms.Add(ObjectKey(this), this);
    // Esc is the close button, which hides the window with its notes (close() from code unloads it).
    ListWindow::CloseOnEscape(this, {}, {}, [this] { QueryUnload(true); });
}

frmViewData::~frmViewData() { Ctl().colForms.Remove(ObjectKey(this)); }

bool frmViewData::QueryUnload(bool byUser)
{
    if (!byUser)
        return true;
    hide();
    emit HiddenByUser();
    return false;
}

void frmViewData::closeEvent(QCloseEvent* e)
{
    // A close requested by the window system is the close button; a close from code unloads.
    if (!QueryUnload(e->spontaneous())) {
        // Without ignore() the window just hidden would still be closed and deleted together with
        // its notes.
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

void frmViewData::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Text1->setGeometry(contentsRect());
}
