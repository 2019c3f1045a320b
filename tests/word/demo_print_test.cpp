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
    // The demo's product in the specification window, as the user opens it from the tree.
    frmSpc* OpenDemoSpecification()
    {
        frmMain* w = Start();
        if (!w)
            return nullptr;
        w->StBarTV->ClickPanel(4);
        cTreeView* tv = w->TV;
        const int root = tv->item(0, TV::TVGN_ROOT);
        w->ExpandTVItem(root);
        int product = 0;
        for (int h = tv->ItemChild(root); h > 0 && !product; h = tv->item(h, TV::TVGN_NEXT))
            if (tv->ItemText(h) == kProduct)
                product = h;
        if (!product)
            return nullptr;
        tv->ItemSelect(product);
        QApplication::processEvents();
        return static_cast<frmSpc*>(frmSpc::ShowSpcWindow(60, nullptr, &w->Ctx));
    }
    // "Экспорт" of the window, the document printed to PDF by the office suite; its sheets counted.
    // Empty when a step failed (the test's checks say which).
    QString ExportAndPrint(frmSpc* spc, int& pages)
    {
        pages = 0;
        user.clearRecord();
        spc->StBarForm->ClickPanel(1);
        EXPECT_EQ(user.openedDocuments.size(), 1u);
        if (user.openedDocuments.size() != 1u)
            return {};
        const QString docx = user.openedDocuments.front();
        EXPECT_TRUE(QFileInfo(docx).isFile()) << docx.toStdString();
        const QString outDir = QDir(m_out).filePath(QStringLiteral("pdf"));
        const QString profile =
            QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("lo-profile"))).toString(QUrl::FullyEncoded);
        Run(soffice, {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                      QStringLiteral("--norestore"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                      QStringLiteral("--outdir"), outDir, docx});
        const QString pdf = QDir(outDir).filePath(QFileInfo(docx).completeBaseName() + QStringLiteral(".pdf"));
        EXPECT_TRUE(QFileInfo(pdf).isFile()) << pdf.toStdString();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(Run(pdfinfo, {pdf}));
        EXPECT_TRUE(m.hasMatch());
        pages = m.captured(1).toInt();
        return QFileInfo(pdf).isFile() && pages > 0 ? pdf : QString();
    }
    static inline const QString kProduct = QStringLiteral("АБВГ.301412.001");
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
};

// The text printed in a box of one sheet (millimetres from the sheet's top left corner).
QString PrintedBox(const QString& pdftotext, const QString& pdf, int page, double leftMm, double topMm,
                   double widthMm, double heightMm)
{
    const auto pt = [](double mm) { return QString::number(int(mm / 25.4 * 72.0)); };
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                        QStringLiteral("-x"), pt(leftMm), QStringLiteral("-y"), pt(topMm), QStringLiteral("-W"),
                        pt(widthMm), QStringLiteral("-H"), pt(heightMm), QStringLiteral("-layout"), pdf,
                        QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of one column of a sheet, top to bottom, between the column heads and the title block
// (millimetres of the standard form: its frame 20 mm from the binding edge).
QString PrintedColumnOfSheet(const QString& pdftotext, const QString& pdf, int page, double leftMm, double widthMm)
{
    const double bottom = page == 1 ? 252.0 : 277.0; // above the title block of the sheet
    return PrintedBox(pdftotext, pdf, page, leftMm, 21.0, widthMm, bottom - 21.0);
}

QString PrintedColumn(const QString& pdftotext, const QString& pdf, int pages, double leftMm, double widthMm)
{
    QString out;
    for (int page = 1; page <= pages; ++page)
        out += PrintedColumnOfSheet(pdftotext, pdf, page, leftMm, widthMm) + QLatin1Char('\n');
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
    ASSERT_FALSE(soffice.isEmpty()) << "no office suite (scripts/setup.sh installs libreoffice-writer-nogui)";
    ASSERT_FALSE(pdftotext.isEmpty() || pdfinfo.isEmpty()) << "no poppler-utils (scripts/setup.sh installs them)";

    frmSpc* spc = OpenDemoSpecification();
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

    int pages = 0;
    const QString pdf = ExportAndPrint(spc, pages);
    ASSERT_FALSE(pdf.isEmpty());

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

// The frame of the printed demo specification: the decimal number reads whole on one line in the
// binding margin and in the title block of every sheet, the first sheet's «Листов» is the number
// of sheets printed, and every sheet holds a line of the list (the form's empty rows end with the
// sheet of the last line).
TEST_F(DemoPrint, TheFrameReadsWholeAndEverySheetHoldsALine)
{
    ASSERT_FALSE(soffice.isEmpty()) << "no office suite (scripts/setup.sh installs libreoffice-writer-nogui)";
    ASSERT_FALSE(pdftotext.isEmpty() || pdfinfo.isEmpty()) << "no poppler-utils (scripts/setup.sh installs them)";

    frmSpc* spc = OpenDemoSpecification();
    ASSERT_NE(spc, nullptr);
    QStringList names; // of the lines: the rows with a quantity
    for (int r = 0; r < spc->LV.count(); ++r)
        for (int c = spc->FirstQtyCol; c <= spc->LastQtyCol; ++c)
            if (!spc->LV.ItemText(c, r).trimmed().isEmpty()) {
                names << NoBlanks(spc->LV.ItemText(7, r)).left(8); // a word that fits one row
                break;
            }
    ASSERT_FALSE(names.isEmpty());

    int pages = 0;
    const QString pdf = ExportAndPrint(spc, pages);
    ASSERT_FALSE(pdf.isEmpty());
    ASSERT_GE(pages, 2) << "the demo's specification takes more than one sheet";

    const auto onOneLine = [](const QString& text) {
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (NoBlanks(line).contains(kProduct))
                return true;
        return false;
    };
    for (int page = 1; page <= pages; ++page) {
        EXPECT_TRUE(onOneLine(PrintedBox(pdftotext, pdf, page, 0, 0, 20, 297)))
            << "binding margin of sheet " << page << ": " << PrintedBox(pdftotext, pdf, page, 0, 0, 20, 297).toStdString();
        const double stampTop = page == 1 ? 252 : 277;
        EXPECT_TRUE(onOneLine(PrintedBox(pdftotext, pdf, page, 20, stampTop, 185, 292 - stampTop)))
            << "title block of sheet " << page;
        const QString column = NoBlanks(PrintedColumnOfSheet(pdftotext, pdf, page, 80.3, 41.5));
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const QString& n) { return column.contains(n); }))
            << "sheet " << page << " holds no line: " << column.toStdString();
    }
    // «Листов» of the first sheet's title block: the last column (20 mm), its lower row.
    EXPECT_EQ(NoBlanks(PrintedBox(pdftotext, pdf, 1, 185.5, 272.2, 19.5, 4.6)), QString::number(pages));
}
