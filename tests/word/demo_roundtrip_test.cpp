// Every specification of the demo written through the specification window's "Экспорт" and read
// back through the typed upload: the group the upload makes (under the number as the form's numbers
// take it) has each line as the database had it.
#include "SpcLines.h"

#include "DemoDocs.h"

#include "controls/StatusBar.h"
#include "controls/cListView.h"
#include "documents/frmSpc.h"
#include "documents/mSpcDoc.h"
#include "specedit/mSpcEdit.h"
#include "startup/SpcTypes.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mMainUtil.h"

#include <QRegularExpression>

namespace {

// The lines as the form gives them back: a designation as the form's numbers take it (another
// organisation's letters dropped), an assembly's or kit's name without its code (the bracketed name).
QStringList AsPrinted(const QStringList& Lines)
{
    QStringList out;
    for (const QString& l : Lines) {
        QStringList f = l.split(u'|');
        f[4] = mSpcDoc::NormalDecN(f[4]);
        if (f[1] == QLatin1String("1") || f[1] == QLatin1String("6")) {
            QString inner;
            mMain::SplitBracketNote(f[3], &inner);
            if (!inner.trimmed().isEmpty()) f[3] = inner.trimmed();
        }
        out << f.join(u'|');
    }
    out.sort();
    return out;
}

class DemoRoundTrip : public DemoDocs {};

TEST_F(DemoRoundTrip, EverySpecificationOfTheDemoComesBackThroughItsDocument)
{
    ASSERT_NE(Start(), nullptr);
    // The bases: assemblies that are no execution of another (no "-NN" after their number) and whose
    // group holds lines.
    std::vector<std::pair<qint64, QString>> bases;
    {
        dao::Recordset rs = Db().OpenRecordset(
            QStringLiteral("SELECT DSI.ID, DSI.PartNumb FROM DSI INNER JOIN ClassDSI ON ClassDSI.ID = DSI.ClassID "
                           "WHERE ClassDSI.clGroup = 'Сборка' AND ClassDSI.clName <> 'Комплект' AND ClassDSI.clName <> '_Kit' "
                           "ORDER BY DSI.PartNumb"));
        const QRegularExpression execution(QStringLiteral("-\\d\\d$"));
        for (; !rs.Eof(); rs.MoveNext())
            if (!execution.match(rs.Fields(1).toString()).hasMatch())
                bases.emplace_back(rs.Fields(0).toLongLong(), rs.Fields(1).toString());
    }
    int specifications = 0;
    for (const auto& [baseId, basePN] : bases) {
        SCOPED_TRACE(basePN.toStdString());
        SpcCtx ctx;
        ctx.Spc.ID = baseId;
        ctx.Spc.PN = basePN;
        ctx.ClassGroup = QStringLiteral("Сборка");
        mSpcEdit::GetAssmData(ctx);
        std::vector<qint64> group;
        for (const SpcVariant& v : ctx.Spc.Variants) group.push_back(v.ID);
        if (group.empty()) group.push_back(baseId);
        const QStringList before = AsPrinted(SpcLines(group));
        if (before.isEmpty()) continue;
        ++specifications;

        auto* w = static_cast<frmSpc*>(frmSpc::ShowSpcWindow(60, nullptr, &ctx));
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->StBarForm->PanelVisible(1));
        user.openedDocuments.clear();
        w->StBarForm->ClickPanel(1);
        const std::vector<QString> docs = user.openedDocuments;
        frmSpc::Unload();
        ASSERT_FALSE(docs.empty());

        std::vector<qint64> uploaded;  // the executions as the upload made them
        for (const QString& doc : docs) {
            SCOPED_TRACE(doc.toStdString());
            QWidget window;
            cListView list;
            list.Create(&window, LVS_REPORT, 0, 0, 1200, 600);
            mSpcDoc::SpcDocState state;
            int lastIspCol = 0;
            mSpcDoc::ImportCalls calls;
            calls.SetupColumns = [&](const QStringList& heads) {
                while (list.ColumnsCount() > 0) list.RemoveColumn(0);
                for (int c = 0; c < 8; ++c) list.AddColumn(c, QString(), 60);
                for (int i = 0; i < heads.size(); ++i) list.AddColumn(8 + i, heads[i], 30);
                list.AddColumn(8 + int(heads.size()), QStringLiteral("Примечание"), 100);
                lastIspCol = 7 + int(heads.size());
            };
            user.clearRecord();
            user.answerOpenFile(doc);
            ASSERT_TRUE(mSpcDoc::ImportSpcFromDoc(list, state, calls))
                << (user.messages().empty() ? std::string() : user.last().text.toStdString());
            user.answerMsg(ui::vbOK, QStringLiteral("Данные успешно сохранены в Базе"));
            ASSERT_TRUE(mSpcDoc::SaveImportedSpc(list, state, lastIspCol)) << user.last().text.toStdString();
            for (const QString& head : state.IspHeads)
                uploaded.push_back(mAPI::FindItemID(
                    0, QStringLiteral("PartNumb"), head == QLatin1String("-") ? state.DocPN : state.DocPN + QLatin1Char('-') + head));
        }
        ASSERT_EQ(uploaded.size(), group.size());
        const QStringList after = AsPrinted(SpcLines(uploaded));
        EXPECT_EQ(after.size(), before.size());
        for (int i = 0; i < std::max(before.size(), after.size()); ++i)
            EXPECT_EQ(after.value(i), before.value(i)) << i;
    }
    EXPECT_GE(specifications, 5);
}

} // namespace
