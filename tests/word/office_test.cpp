// The built-in templates in a real office suite: documents made from them and typed there read and
// save as the same documents written by the program, and written documents print on the expected
// number of sheets of the standard form.
#include "WordFixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <zip.h>

namespace {

QString Url(const QString& path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }

QString BasicText(const QString& s) { return '"' + QString(s).replace('"', "\"\"") + '"'; }

QString XmlText(QString s)
{
    return s.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
}

bool WriteFile(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

// Procedures of the office suite's macro language used by the generated macro: a new document from
// a template, text typed at a bookmark the template has, a cell of the body's table (the one of most rows: the
// margin fields and title blocks are tables too) filled, saving as .docx.
const char* kBasicProcs = R"(
Function NewDoc(url As String) As Object
  Dim a(0) As New com.sun.star.beans.PropertyValue
  a(0).Name = "AsTemplate" : a(0).Value = True
  NewDoc = StarDesktop.loadComponentFromURL(url, "_blank", 0, a())
End Function

Sub TypeAt(doc As Object, name As String, text As String)
  Dim r As Object
  If Not doc.getBookmarks().hasByName(name) Then Exit Sub
  r = doc.getBookmarks().getByName(name).getAnchor()
  r.getText().insertString(r.getStart(), text, False)
End Sub

Function BodyTable(doc As Object) As Object
  Dim i As Integer, t As Object, n As Integer
  n = 0
  For i = 0 To doc.getTextTables().getCount() - 1
    t = doc.getTextTables().getByIndex(i)
    If t.getRows().getCount() > n Then
      n = t.getRows().getCount()
      BodyTable = t
    End If
  Next i
End Function

Sub SaveDocx(doc As Object, url As String)
  Dim a(0) As New com.sun.star.beans.PropertyValue
  a(0).Name = "FilterName" : a(0).Value = "MS Word 2007 XML"
  doc.storeToURL(url, a())
  doc.close(True)
End Sub
)";

class OfficeTest : public WordFixture {
protected:
    void SetUp() override
    {
        WordFixture::SetUp();
        soffice = QStandardPaths::findExecutable("soffice");
    }

    // Runs the office suite headless with a profile of its own. Extra files go into the profile
    // after its first start, which would replace them with the suite's own.
    bool Office(const QStringList& args, const std::vector<std::pair<QString, QString>>& profileFiles = {})
    {
        const QString profile = tmp.filePath("lo-profile");
        auto run = [&](const QStringList& a) {
            QProcess p;
            p.start(soffice, QStringList{"-env:UserInstallation=" + Url(profile), "--headless", "--norestore"} + a);
            if (!p.waitForFinished(300000)) {
                p.kill();
                p.waitForFinished();
                return false;
            }
            return p.exitStatus() == QProcess::NormalExit;
        };
        if (!profileFiles.empty() && !QFileInfo::exists(profile + "/user/registrymodifications.xcu") &&
            !run({"--terminate_after_init"}))
            return false;
        for (const auto& [rel, text] : profileFiles)
            if (!WriteFile(profile + "/user/" + rel, text)) return false;
        return run(args);
    }

    // Makes each document from its built-in template in the office suite, types it there and saves
    // it as .docx, through one macro.
    void TypeInOffice(const std::vector<std::pair<TypedDoc, QString>>& docs)
    {
        const QString errors = tmp.filePath("macro-error.txt");
        QString main = "Sub Main\n  On Error GoTo Failed\n  Dim doc As Object, t As Object\n";
        for (const auto& [t, out] : docs) {
            main += "  doc = NewDoc(" + BasicText(Url(clsWord::TemplatePath(t.tpl + ".dot"))) + ")\n";
            auto type = [&](const char* mark, const QString& text) {
                if (!text.isEmpty()) main += "  TypeAt(doc, \"" + QString(mark) + "\", " + BasicText(text) + ")\n";
            };
            type("DecN_N1", t.pn);
            type("Naim", t.name);
            type("Razrab", t.razrab);
            if (t.tpl != "Спец")
                for (size_t k = 0; k < t.isps.size(); ++k) {
                    type(QString("Isp0%1_1").arg(k).toUtf8().constData(), t.isps[k].first);
                    type(QString("Kod%1").arg(k).toUtf8().constData(), t.isps[k].second);
                }
            main += "  t = BodyTable(doc)\n";
            for (size_t r = 0; r < t.rows.size(); ++r)
                for (int c = 0; c < t.rows[r].size(); ++c)
                    if (!t.rows[r][c].isEmpty())
                        main += QString("  t.getCellByPosition(%1, %2).setString(%3)\n").arg(c).arg(r).arg(BasicText(t.rows[r][c]));
            main += "  SaveDocx(doc, " + BasicText(Url(out)) + ")\n";
        }
        // A failure is written down instead of waiting for a click on its box.
        main += "  StarDesktop.terminate()\n  Exit Sub\nFailed:\n  Dim f As Integer\n  f = FreeFile\n"
                "  Open " + BasicText(errors) + " For Output As #f\n  Print #f, Err & \" \" & Error$ & \" line \" & Erl\n"
                "  Close #f\n  StarDesktop.terminate()\nEnd Sub\n";
        const QString module =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE script:module PUBLIC \"-//OpenOffice.org//DTD OfficeDocument 1.0//EN\" \"module.dtd\">\n"
            "<script:module xmlns:script=\"http://openoffice.org/2000/script\" script:name=\"Module1\" script:language=\"StarBasic\">" +
            XmlText(main + kBasicProcs) + "</script:module>\n";
        const QString lib =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE library:library PUBLIC \"-//OpenOffice.org//DTD OfficeDocument 1.0//EN\" \"library.dtd\">\n"
            "<library:library xmlns:library=\"http://openoffice.org/2000/library\" library:name=\"Standard\" library:readonly=\"false\" library:passwordprotected=\"false\">"
            "<library:element library:name=\"Module1\"/></library:library>\n";
        const QString libs =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE library:libraries PUBLIC \"-//OpenOffice.org//DTD OfficeDocument 1.0//EN\" \"libraries.dtd\">\n"
            "<library:libraries xmlns:library=\"http://openoffice.org/2000/library\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
            "<library:library library:name=\"Standard\" xlink:href=\"$(USER)/basic/Standard/script.xlb/\" xlink:type=\"simple\" library:link=\"false\"/></library:libraries>\n";
        ASSERT_TRUE(Office({"macro:///Standard.Module1.Main"},
                           {{"basic/script.xlc", libs}, {"basic/Standard/script.xlb", lib}, {"basic/Standard/Module1.xba", module}}));
        QFile failure(errors);
        if (failure.open(QIODevice::ReadOnly)) FAIL() << failure.readAll().toStdString();
        for (const auto& d : docs) ASSERT_TRUE(QFileInfo(d.second).isFile()) << d.second.toStdString();
    }

    // What the reading shows: the reading state and the list's rows.
    QStringList Shown()
    {
        QStringList out{state.DocPN, state.DocKN, state.DocRazrab, state.DocForm, state.IspHeads.join('|'),
                        state.IspKN.join('|'), caption};
        for (int r = 0; r < list->count(); ++r) {
            QStringList cells;
            for (int c = 1; c < list->ColumnsCount(); ++c) cells << list->ItemText(c, r);
            out << cells.join('|');
        }
        return out;
    }

    // What the save stored: items and the lines of every line table, by part numbers.
    QStringList Stored()
    {
        QStringList out;
        const char* queries[] = {
            "SELECT PartNumb, KodName, Form, Author, ClassID, Signature, SubAssm FROM DSI ORDER BY PartNumb",
            "SELECT a.PartNumb, p.PartNumb, s.PozN, s.Amount FROM SpecDSI s INNER JOIN DSI a ON a.ID = s.AssmID "
            "INNER JOIN DSI p ON p.ID = s.PartID ORDER BY 1, 2, 3",
            "SELECT a.PartNumb, s.PartID, s.PozN, s.Amount FROM SpcK s INNER JOIN DSI a ON a.ID = s.AssmID ORDER BY 1, 2, 3",
            "SELECT a.PartNumb, s.PartID, s.PozN, s.RefDes FROM SpcR s INNER JOIN DSI a ON a.ID = s.AssmID ORDER BY 1, 2, 3, 4",
            "SELECT a.PartNumb, s.PartID, s.PozN, s.Amount, s.MU FROM SpcM s INNER JOIN DSI a ON a.ID = s.AssmID ORDER BY 1, 2, 3"};
        for (const char* q : queries) {
            dao::Recordset rs = Db().OpenRecordset(QString::fromUtf8(q));
            for (; !rs.Eof(); rs.MoveNext()) {
                QStringList cells;
                for (int c = 0; c < rs.FieldCount(); ++c) cells << rs.Fields(c).toString();
                out << cells.join('|');
            }
        }
        return out;
    }

    // Reads a document into a fresh database and saves it; what was shown and stored.
    std::pair<QStringList, QStringList> ReadAndSave(const QString& path, bool withBase)
    {
        WordFixture::TearDown();
        WordFixture::SetUp();
        // A continuation block is read only when its base is in the database.
        if (withBase) dsi(72, clsAssm, "ЩЖ3.000.001", "БП [Блок питания]", 0);
        const bool read = Read(path);
        EXPECT_TRUE(read) << path.toStdString() << " " << (user.messages().empty() ? std::string() : user.last().text.toStdString());
        if (!read) return {};
        const QStringList shown = Shown();
        user.answerMsg(ui::vbOK, Q("Данные успешно сохранены в Базе"));
        EXPECT_TRUE(mSpcDoc::SaveImportedSpc(*list, state, LastIspCol()));
        return {shown, Stored()};
    }

    QString soffice;
};

// A specification typed in each template: documentation, parts, purchased components with and
// without designators, materials and kits.
TypedDoc Typed(const QString& tpl)
{
    TypedDoc t;
    t.tpl = tpl;
    const int cols = tpl == "Спец" ? 7 : 16;
    if (tpl == "Гр_Спец_10") t.isps = {{"10", Q("БП-10")}, {"11", Q("БП-11")}};
    if (tpl == "Спец") t.isps.clear();
    auto q = [&](const QString& a, const QString& b) { return cols == 7 ? QStringList{a} : QStringList{a, b}; };
    t.rows = {
        Head(Q("Документация"), cols),
        Row("A1", "", Q("ЩЖ3.000.001 СБ"), Q("Сборочный чертеж"), q("1", "1"), {}, cols),
        Head(Q("Детали"), cols),
        Row("A4", "2", Q("ЩЖ8.000.010"), Q("Корпус"), q("1", "2"), Q("окраска"), cols),
        Head(Q("Прочие изделия"), cols),
        Row("", "5", "", Q("Винт М3х8"), q("4", "4"), {}, cols),
        Row("", "6", "", Q("RC0603 10k"), q("4", "4"), Q("R1...R3,R5"), cols),
        Head(Q("Материалы"), cols),
        Row("", "7", "", Q("Лист АМг6 2,0"), q("0,5", "0,5"), {}, cols),
        Head(Q("Комплекты"), cols),
        Row("", "", Q("ЩЖ4.070.001"), Q("Комплект ЗИП"), q("1", "1"), {}, cols),
    };
    return t;
}

TEST_F(OfficeTest, DocumentsTypedInAnOfficeSuiteReadAndSaveAsWrittenOnes)
{
    if (soffice.isEmpty()) GTEST_SKIP() << "no office suite on this machine";
    std::vector<std::pair<TypedDoc, QString>> docs;
    for (const QString& tpl : clsWord::BuiltInTemplates()) docs.emplace_back(Typed(tpl), tmp.filePath("office_" + tpl + ".docx"));
    TypeInOffice(docs);
    for (const auto& [t, officePath] : docs) {
        SCOPED_TRACE(t.tpl.toStdString());
        const QString written = Write(t, "written_" + t.tpl + ".docx");
        const bool continuation = t.tpl == "Гр_Спец_10";
        const auto fromOffice = ReadAndSave(officePath, continuation);
        const auto fromProgram = ReadAndSave(written, continuation);
        ASSERT_FALSE(fromProgram.first.isEmpty());
        EXPECT_EQ(fromOffice.first, fromProgram.first);
        EXPECT_EQ(fromOffice.second, fromProgram.second);
    }
}

// A copy of a written document whose text asks for another font family instead of the template's.
QString WithFont(const QString& path, const QString& family, const QString& copy)
{
    QFile::remove(copy);
    if (!QFile::copy(path, copy)) return {};
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(copy).constData(), 0, &err);
    if (!z) return {};
    const char* part = "word/styles.xml";
    zip_stat_t st;
    zip_file_t* f = zip_stat(z, part, 0, &st) == 0 ? zip_fopen(z, part, 0) : nullptr;
    std::string xml(f ? size_t(st.size) : 0, '\0');
    const bool read = f && zip_fread(f, xml.data(), st.size) == zip_int64_t(st.size);
    if (f) zip_fclose(f);
    const std::string from = "Times New Roman", to = family.toStdString();
    for (size_t at = xml.find(from); read && at != std::string::npos; at = xml.find(from, at + to.size())) xml.replace(at, from.size(), to);
    zip_source_t* src = read ? zip_source_buffer(z, xml.data(), xml.size(), 0) : nullptr;
    const bool replaced = src && zip_file_add(z, part, src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) >= 0;
    if (src && !replaced) zip_source_free(src);
    if (zip_close(z) != 0 || !replaced) return {};
    return copy;
}

// The Times-compatible families and the fallback serif that fontconfig has on this machine.
QStringList SerifFamilies()
{
    const QString fcList = QStandardPaths::findExecutable("fc-list");
    if (fcList.isEmpty()) return {};
    QProcess p;
    p.start(fcList, {":", "family"});
    p.waitForFinished(60000);
    const QStringList have = QString::fromUtf8(p.readAllStandardOutput()).split(QRegularExpression("[,\n]"), Qt::SkipEmptyParts);
    QStringList out;
    for (const char* family : {"Liberation Serif", "Nimbus Roman", "Tinos", "DejaVu Serif"})
        if (have.contains(QString::fromLatin1(family))) out << QString::fromLatin1(family);
    return out;
}

// One written document of each template, printed to PDF: its sheets, the rows each sheet holds,
// the sheet numbers and the designator list kept on one line of the notes column; the same with
// the template's font and with each serif family of the machine, since the rows are of fixed height.
TEST_F(OfficeTest, WrittenDocumentsPrintOnTheSheetsOfTheStandardForm)
{
    if (soffice.isEmpty()) GTEST_SKIP() << "no office suite on this machine";
    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo"), pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdfinfo.isEmpty() || pdftotext.isEmpty()) GTEST_SKIP() << "no poppler-utils on this machine";

    // A group view of twelve executions with forty parts: two documents of two sheets each (28 rows
    // on the first sheet: three of the template's own, the heading and 24 parts; 31 rows on the
    // second, the last lines and empty rows to its end; no third sheet of empty rows); the single
    // template's own 28 rows fill its first sheet.
    QStringList heads;
    for (int i = 0; i < 12; ++i) heads << (i == 0 ? QString("-") : QString("-%1").arg(i, 2, 10, QChar('0')));
    Columns(heads);
    const int notesCol = 8 + 12;
    auto add = [&](const QString& marker, const QString& poz, const QString& pn, const QString& name, const QString& qty,
                   const QString& notes = {}) {
        const int r = list->AddItem(marker);
        list->ItemText(4, r, marker == "_" ? QString() : QString("A4"));
        list->ItemText(5, r, poz);
        list->ItemText(6, r, pn);
        list->ItemText(7, r, name);
        for (int i = 0; i < 12; ++i) list->ItemText(8 + i, r, qty);
        list->ItemText(notesCol, r, notes);
    };
    add("_", "", "", Q("Детали"), "");
    for (int k = 1; k <= 40; ++k) add(QString::number(k), QString::number(k), Q("ЩЖ8.000.%1").arg(k, 3, 10, QChar('0')), Q("Деталь %1").arg(k), "1");
    add("_", "", "", Q("Прочие изделия"), "");
    add("100", "41", "", Q("RC0603 10k"), "4", Q("R1...R3,R5"));
    mSpcDoc::SpcDocSel sel;
    sel.BaseID = 10;
    sel.BasePN = Q("ЩЖ3.000.001");
    sel.BaseName = Q("Блок [основной]");
    for (int i = 0; i < 12; ++i) sel.Names << Q("БП-%1").arg(i);
    const QStringList group = mSpcDoc::Spc2DOC(*list, 8, 8 + 11, notesCol, sel);
    ASSERT_EQ(group.size(), 2);
    const QStringList written{group[0], group[1], Write(Typed("Спец"), "single.docx")};
    const int expectedPages[] = {2, 2, 1};

    struct Printed {
        QString file, family;
        int pages;
        bool group;
    };
    std::vector<Printed> printed;
    const QStringList families = QStringList{QString()} + SerifFamilies();
    for (int f = 0; f < families.size(); ++f)
        for (int i = 0; i < written.size(); ++i) {
            const QString file = families[f].isEmpty() ? written[i]
                                                       : WithFont(written[i], families[f], tmp.filePath(QString("font%1_%2.docx").arg(f).arg(i)));
            ASSERT_FALSE(file.isEmpty()) << families[f].toStdString();
            printed.push_back({file, families[f], expectedPages[i], i < 2});
        }
    const QString outDir = tmp.filePath("pdf");
    QStringList files;
    for (const Printed& p : printed) files << p.file;
    ASSERT_TRUE(Office(QStringList{"--convert-to", "pdf", "--outdir", outDir} + files));

    auto run = [](const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    auto page = [&](const QString& pdf, int n) { return run(pdftotext, {"-f", QString::number(n), "-l", QString::number(n), "-layout", pdf, "-"}); };
    for (const Printed& p : printed) {
        const QString pdf = QDir(outDir).filePath(QFileInfo(p.file).completeBaseName() + ".pdf");
        SCOPED_TRACE((pdf + " " + (p.family.isEmpty() ? QString("Times New Roman") : p.family)).toStdString());
        ASSERT_TRUE(QFileInfo(pdf).isFile());
        const QString info = run(pdfinfo, {pdf});
        const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(info);
        ASSERT_TRUE(m.hasMatch()) << info.toStdString();
        EXPECT_EQ(m.captured(1).toInt(), p.pages);
        const QString first = page(pdf, 1);
        EXPECT_TRUE(first.contains(Q("Листов"))) << first.toStdString();
        EXPECT_TRUE(first.contains(Q("Н. контр."))) << first.toStdString();
        if (!p.group) continue;
        // The sheets break after the same rows with every font.
        const QString second = page(pdf, 2);
        EXPECT_TRUE(first.contains(Q("ЩЖ8.000.024")) && !first.contains(Q("ЩЖ8.000.025"))) << first.toStdString();
        EXPECT_TRUE(second.contains(Q("ЩЖ8.000.025")) && second.contains(Q("R1...R3,R5"))) << second.toStdString();
        EXPECT_FALSE(second.contains(Q("Листов")));
        // The short title block: its sheet number beside the decimal number.
        EXPECT_TRUE(QRegularExpression(Q("ЩЖ3\\.000\\.001\\s+2\\s*$"), QRegularExpression::MultilineOption).match(second).hasMatch() ||
                    second.contains(QRegularExpression(Q("Лист\\s*\\n\\s*.*2"))))
            << second.toStdString();
    }
}

}  // namespace
