// Plugs the execution chooser dialog into the group edits.

#include "specedit/mSpcEdit.h"
#include "specedit/mSpcEdit2.h"

#include "specedit/frmSpcRecAdd.h"

void mSpcEdit::InstallEditCalls()
{
    SetExecChooser(&frmSpcRecAdd::Choose);
}
