#include "documents/mSpcDoc.h"

#include "controls/cListView.h"

namespace mSpcDoc {

std::vector<DocRow> FillDocRows(const cListView&, int, int, int) { return {}; }

QStringList Spc2DOC(const cListView&, int, int, int, const SpcDocSel&) { return {}; }

bool ImportSpcFromDoc(cListView&, SpcDocState&, const ImportCalls&) { return false; }

bool SaveImportedSpc(cListView&, SpcDocState&, int, const std::function<void()>&) { return false; }

QString NormalDecN(const QString&) { return {}; }

} // namespace mSpcDoc
