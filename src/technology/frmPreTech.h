#pragma once
// The scope dialog of the technologist's reports: own manufacture, co-operation or everything.
// Result in Tag: "1" Далее, "2" Отмена or the close button. Stays loaded and hidden between uses,
// keeping the option chosen last.

#include "controls/OneInstance.h"
#include "startup/DialogResult.h"

#include <QString>
#include <array>

class QRadioButton;
class QPushButton;

class frmPreTech : public TagDialog, public OneInstance<frmPreTech> {
    Q_OBJECT
public:
    ~frmPreTech() override;

    std::array<QRadioButton*, 3> obMode{};
    QPushButton* cmdNext = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    friend class OneInstance<frmPreTech>;
    frmPreTech();
    QString m_key;
};

namespace mTechnolog {
struct ReportScope {
    bool Own = false;   // obMode(0)
    bool Coop = false;  // obMode(1)
    bool Full = false;  // obMode(2)
};
// Shows the scope dialog captioned Caption; false when the user cancelled.
bool AskReportScope(const QString& Caption, ReportScope& Scope);
} // namespace mTechnolog
