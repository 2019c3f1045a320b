/*
 * Asks which parts a report covers: made in-house, made by cooperation, or the full list. The
 * buttons only record "1" or "2" in the dialog's Tag; AskReportScope runs the dialog, then turns
 * Tag and the radio buttons into the caller's Scope.
 */
#include "technology/frmPreTech.h"

#include "startup/Collections.h"
#include "startup/ProgramState.h"
#include "startup/mDocFiles.h"

#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace {
}

frmPreTech::frmPreTech()
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(250, 130);
    const char* texts[] = {"Собственное изготовление", "Изготовление по кооперации", "Полный список"};
    for (int i = 0; i < 3; ++i) {
        obMode[size_t(i)] = new QRadioButton(QString::fromUtf8(texts[i]), this);
        obMode[size_t(i)]->setGeometry(12, 8 + i * 24, 226, 20);
    }
    // Set only at construction, so a later call that gets the same instance opens with the
    // previous choice.
    obMode[0]->setChecked(true);
    cmdNext = new QPushButton(QStringLiteral("Далее >>"), this);
    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cmdNext->setGeometry(30, 92, 90, 26);
    cmdCancel->setGeometry(130, 92, 90, 26);
    connect(cmdNext, &QPushButton::clicked, this, [this] { HideWith(QStringLiteral("1")); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { HideWith(QStringLiteral("2")); });
    m_key = ObjectKey(this);
    Ctl().colForms.Add(m_key, this);
}

frmPreTech::~frmPreTech() { Ctl().colForms.Remove(m_key); }

namespace mTechnolog {
bool AskReportScope(const QString& Caption, ReportScope& Scope)
{
    frmPreTech* d = frmPreTech::Instance();
    d->setWindowTitle(Caption);
    // Preset to refusal: only "Далее >>" replaces it with "1", and an answer left from an earlier
    // call cannot count.
    d->Tag(QStringLiteral("2"));
    Ses().ModalOpen = true;
    d->exec();
    Ses().ModalOpen = false;
    if (d->Tag().toInt() == 2)
        return false;
    // The buttons share one parent and are auto-exclusive, so exactly one flag is true; a refusal
    // leaves Scope untouched.
    Scope.Own = d->obMode[0]->isChecked();
    Scope.Coop = d->obMode[1]->isChecked();
    Scope.Full = d->obMode[2]->isChecked();
    return true;
}
} // namespace mTechnolog
