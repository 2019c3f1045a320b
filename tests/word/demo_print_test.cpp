// The demo's specification written through the specification window's "Экспорт" and printed to PDF
// by the office suite: every name and note of the list reads whole on the sheets (a text too long
// for its cell goes on in the same column of the next rows), and every quantity stands on one line.
#include "DemoDocs.h"

#include "controls/StatusBar.h"
#include "controls/cTreeView.h"
#include "documents/frmSpc.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace {

class DemoPrint : public DemoDocs {
protected:
    static QString Run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

// The text of one column of the sheets, top to bottom, between the column heads and the title
// block (millimetres of the standard form: its frame 20 mm from the binding edge).
QString PrintedColumn(const QString& pdftotext, const QString& pdf, int pages, double leftMm, double widthMm)
{
    const auto pt = [](double mm) { return QString::number(int(mm / 25.4 * 72.0)); };
    QString out;
    for (int page = 1; page <= pages; ++page) {
        const double bottom = page == 1 ? 252.0 : 277.0; // above the title block of the sheet
        QProcess p;
        p.start(pdftotext, {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                            QStringLiteral("-x"), pt(leftMm), QStringLiteral("-y"), pt(21.0), QStringLiteral("-W"),
                            pt(widthMm), QStringLiteral("-H"), pt(bottom - 21.0), QStringLiteral("-layout"), pdf,
                            QStringLiteral("-")});
        p.waitForFinished(60000);
        out += QString::fromUtf8(p.readAllStandardOutput()) + QLatin1Char('\n');
    }
    return out;
}

QString NoBlanks(QString s)
{
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

} // namespace

TEST_F(DemoPrint, EveryNameAndNoteOfTheDemoSpecificationPrintsWholeAndEveryQuantityOnOneLine)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    ASSERT_FALSE(soffice.isEmpty()) << "no office suite (scripts/setup.sh installs libreoffice-writer-nogui)";
    ASSERT_FALSE(pdftotext.isEmpty() || pdfinfo.isEmpty()) << "no poppler-utils (scripts/setup.sh installs them)";

    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    w->StBarTV->ClickPanel(4);
    cTreeView* tv = w->TV;
    const int root = tv->item(0, TV::TVGN_ROOT);
    w->ExpandTVItem(root);
    int product = 0;
    for (int h = tv->ItemChild(root); h > 0 && !product; h = tv->item(h, TV::TVGN_NEXT))
        if (tv->ItemText(h) == QStringLiteral("АБВГ.301412.001"))
            product = h;
    ASSERT_GT(product, 0);
    tv->ItemSelect(product);
    QApplication::processEvents();
    auto* spc = static_cast<frmSpc*>(frmSpc::ShowSpcWindow(60, nullptr, &w->Ctx));
    ASSERT_NE(spc, nullptr);
    ASSERT_GT(spc->LV.count(), 0);
    ASSERT_LE(spc->LastQtyCol - spc->FirstQtyCol, 9) << "one document";

    // What the list shows: names and notes of the rows, and the quantities.
    QStringList names, notes, quantities;
    for (int r = 0; r < spc->LV.count(); ++r) {
        bool any = false;
        for (int c = spc->FirstQtyCol; c <= spc->LastQtyCol; ++c)
            if (const QString q = spc->LV.ItemText(c, r).trimmed(); !q.isEmpty()) {
                any = true;
                if (!quantities.contains(q))
                    quantities << q;
            }
        if (!any)
            continue;
        names << spc->LV.ItemText(7, r).simplified();
        if (const QString n = spc->LV.ItemText(spc->LastCol, r).simplified(); !n.isEmpty())
            notes << n;
    }
    ASSERT_TRUE(notes.contains(QStringLiteral("Допускается замена на MF80251V1"))) << notes.join(QLatin1Char('|'));
    ASSERT_TRUE(quantities.contains(QStringLiteral("0.05")) || quantities.contains(QStringLiteral("0,05")))
        << quantities.join(QLatin1Char('|'));

    user.clearRecord();
    spc->StBarForm->ClickPanel(1);
    ASSERT_EQ(user.openedDocuments.size(), 1u);
    const QString docx = user.openedDocuments.front();
    ASSERT_TRUE(QFileInfo(docx).isFile()) << docx;

    const QString outDir = QDir(m_out).filePath(QStringLiteral("pdf"));
    const QString profile = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("lo-profile"))).toString(QUrl::FullyEncoded);
    Run(soffice, {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                  QStringLiteral("--norestore"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                  QStringLiteral("--outdir"), outDir, docx});
    const QString pdf = QDir(outDir).filePath(QFileInfo(docx).completeBaseName() + QStringLiteral(".pdf"));
    ASSERT_TRUE(QFileInfo(pdf).isFile()) << pdf;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(Run(pdfinfo, {pdf}));
    ASSERT_TRUE(m.hasMatch());
    const int pages = m.captured(1).toInt();

    // The name column (20 + 6 + 6 + 8 + 40 mm from the edge, 42 mm wide) and the notes column (23 mm
    // at the frame's right), read top to bottom: each text of the list is there whole, in one run.
    const QString nameColumn = NoBlanks(PrintedColumn(pdftotext, pdf, pages, 80.3, 41.5));
    const QString noteColumn = NoBlanks(PrintedColumn(pdftotext, pdf, pages, 182.3, 22.5));
    for (const QString& n : names)
        EXPECT_TRUE(nameColumn.contains(NoBlanks(n))) << "name: " << n.toStdString();
    for (const QString& n : notes)
        EXPECT_TRUE(noteColumn.contains(NoBlanks(n))) << "note: " << n.toStdString();

    // Every quantity is one word on one line of the sheets.
    QString all;
    for (int page = 1; page <= pages; ++page)
        all += Run(pdftotext, {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                               QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    for (const QString& q : quantities)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("(^|\\s)") + QRegularExpression::escape(q) + QStringLiteral("(\\s|$)"),
                                       QRegularExpression::MultilineOption)
                        .match(all)
                        .hasMatch())
            << "quantity " << q.toStdString();
}
