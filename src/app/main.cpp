#include "controls/WindowMemory.h"
#include "controls/cListView.h"
#include "startup/ProgramState.h"
#include "startup/Services.h"
#include "platform/ui/Ui.h"
#include "startup/mMain.h"

#include <QApplication>
#include <QEvent>
#include <QStringList>

int main(int argc, char** argv)
{
    // Outlives the application object, as the windows closing with it still read it.
    Session session;
    InstallServices();
    QApplication app(argc, argv);
    ui::InstallToolkitTranslation();
    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    mMain::SetCommandLine(mMain::JoinArguments(arguments));
    // The windows' column widths were chosen for the old system font: the lists scale them to theirs.
    ScaleListWidthsToFont(true);
    ShowTextsWhole(true);
    WindowMemory::Start([] { return Ses().UserName; });
    mMain::Main();
    // The program lives while windows are loaded.
    if (Ctl().colForms.Count() == 0) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return 0;
    }
    return app.exec();
}
