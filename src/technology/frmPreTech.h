#pragma once
// The scope dialog of the technologist's reports: own manufacture, co-operation or everything.
// Result in Tag: "1" Далее, "2" Отмена or the close button. Stays loaded and hidden between uses,
// keeping the option chosen last.

#include "startup/DialogResult.h"

#include <QString>
#include <array>

class QRadioButton;
class QPushButton;

class frmPreTech : public TagDialog {
    Q_OBJECT
public:
    static frmPreTech* Instance();
    static frmPreTech* Loaded();
    ~frmPreTech() override;

    std::array<QRadioButton*, 3> obMode{};
    QPushButton* cmdNext = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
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
