#pragma once
// The specification fixture with helpers for the editing tests: counts of rows, journal rows and a
// line record built as a list row would build it.

#include "common/SpcFixture.h"
#include "startup/Services.h"

class EditFixture : public SpcFixture {
protected:
    void TearDown() override
    {
        Svc().ChooseExecutions = ProgramServices().ChooseExecutions;
        SpcFixture::TearDown();
    }

    qint64 count(const QString& sql, const QVariantList& p = {})
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM (") + sql + QStringLiteral(")"), p).toLongLong();
    }
    qint64 lines(const char* table, qint64 assm, qint64 part)
    {
        return count(QStringLiteral("SELECT ID FROM %1 WHERE AssmID = ? AND PartID = ?").arg(QLatin1String(table)),
                     {assm, part});
    }
    struct LogRow {
        QString AssmPN, Isp, PozN, PartPN, PartKN, Old, New;
        qint64 ActionID = 0;
        int SpcTabl = 0;
    };
    std::vector<LogRow> logRows()
    {
        std::vector<LogRow> out;
        dao::Recordset rs = Db().OpenRecordset(
            Q("SELECT AssmPN, Isp, PozN, PartPN, PartKN, Old, New, ActionID, SpcTabl FROM LogSpc ORDER BY ID"));
        for (; !rs.Eof(); rs.MoveNext()) {
            LogRow r;
            r.AssmPN = rs.Fields(0).toString();
            r.Isp = rs.Fields(1).toString();
            r.PozN = rs.Fields(2).toString();
            r.PartPN = rs.Fields(3).toString();
            r.PartKN = rs.Fields(4).toString();
            r.Old = rs.Fields(5).toString();
            r.New = rs.Fields(6).toString();
            r.ActionID = rs.Fields(7).toLongLong();
            r.SpcTabl = rs.Fields(8).toInt();
            out.push_back(r);
        }
        return out;
    }
    // A loaded context of the shown item.
    SpcCtx Loaded(qint64 itemId, const char* pn, const char* group = "Сборка")
    {
        SpcCtx c = Ctx(itemId, pn, group);
        mSpcEdit::GetAssmData(c);
        return c;
    }
    // The line read from the database as a list's commit reads it.
    SpcLine Line(int tab, qint64 assm, qint64 part, const char* refDes = "")
    {
        SpcLine l;
        l.TableType = tab;
        l.AssmID = assm;
        l.PartID = part;
        l.RefDes = Q(refDes);
        mSpcEdit::GetSpcRecord(l);
        return l;
    }
    bool inTransaction() const { return Ses().WS->TransactionDepth() > 0; }
    // An editable list of the execution, filled as the main window fills it.
    cListView& Filled(SpcCtx& c)
    {
        cListView& LV = List(true);
        LV.CurrDataType(1);
        mSpcEdit::FillLVSpc(c, LV, 0, true, true, true);
        return LV;
    }
    // The row of a line: its ID and its type column; -1 when the list has none.
    int rowOf(cListView& LV, const char* id, const char* type)
    {
        for (int i = 0; i < LV.count(); ++i)
            if (LV.ItemText(0, i) == Q(id) && LV.ItemText(1, i) == Q(type))
                return i;
        return -1;
    }
};
