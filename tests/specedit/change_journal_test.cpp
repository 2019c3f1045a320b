// The journal of a line's change or deletion follows the specification's level at the write: a
// checked or approved specification journals it, one being developed does not.
#include "common/SpcFixture.h"
#include "startup/Services.h"

namespace {

class ChangeJournal : public SpcFixture {
protected:
    qint64 journalRows() { return value(Q("SELECT COUNT(*) FROM LogSpc")).toLongLong(); }

    // The request of a line's change as a list's commit builds it.
    static SpcEditRequest request(int tab, qint64 assm, qint64 part, const char* execPN)
    {
        SpcEditRequest r;
        r.Before.TableType = tab;
        r.Before.AssmID = assm;
        r.Before.PartID = part;
        mSpcEdit::GetSpcRecord(r.Before);
        r.After = r.Before;
        r.ExecPN = Q(execPN);
        return r;
    }
    // The write in its own transaction, committed when it gave no refusal.
    template <class Write> static QString committed(Write write)
    {
        Ses().WS->BeginTrans();
        const QString t = write();
        if (t.isEmpty())
            Ses().WS->CommitTrans();
        else
            Ses().WS->Rollback();
        return t;
    }
    // An amount's change of a line as a list's commit makes it, in its own transaction.
    QString changeAmount(int tab, qint64 assm, qint64 part, const char* execPN, int oldAmount, int newAmount)
    {
        SpcEditRequest r = request(tab, assm, part, execPN);
        r.Field = Q("Amount");
        r.OldValue = oldAmount;
        r.NewValue = newAmount;
        return committed([&] { return tab == 7 ? mSpcEdit::UpdateSpcPRecord(r, false) : mSpcEdit::UpdateSpcRecord(r, false); });
    }
    QString remove(int tab, qint64 assm, qint64 part, const char* execPN)
    {
        SpcEditRequest r = request(tab, assm, part, execPN);
        return committed([&] { return mSpcEdit::DeleteSpcRecord(r); });
    }
};

TEST_F(ChangeJournal, ALinesChangeIsJournalledFromTheCheckedLevelUp)
{
    struct Line {
        const char* what;
        int tab;
        qint64 assm, part;
        const char* execPN;
    };
    const Line lines[] = {
        {"a part's line of an assembly (B-02)", 2, 12, 30, "АБВГ.1-02"},
        {"a material's line of a part (АБВГ.5)", 7, 30, 204, "АБВГ.5"},
    };
    for (const Line& l : lines) {
        int amount = 1;
        db->exec(Q("UPDATE SpcC SET Amount = 1 WHERE AssmID = 30 AND PartID = 204"));
        for (int level = 0; level <= 4; ++level) {
            SCOPED_TRACE(std::string(l.what) + ", level " + std::to_string(level));
            db->exec(Q("UPDATE DSI SET Signature = ?, Razrab = 'ivanov' WHERE ID = ?"), {level, l.assm});
            const qint64 before = journalRows();
            EXPECT_EQ(changeAmount(l.tab, l.assm, l.part, l.execPN, amount, amount + 1), QString());
            ++amount;
            EXPECT_EQ(journalRows() - before, level > 2 ? 1 : 0);
        }
    }
}

TEST_F(ChangeJournal, ALinesDeletionIsJournalledFromTheCheckedLevelUp)
{
    for (int level = 0; level <= 4; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        db->exec(Q("UPDATE DSI SET Signature = ?, Razrab = 'ivanov' WHERE ID = 12"), {level});
        db->exec(Q("DELETE FROM LogSpc")); // the same deletion of a day is one row of the journal
        const qint64 before = journalRows();
        EXPECT_EQ(remove(2, 12, 31, "АБВГ.1-02"), QString());
        EXPECT_EQ(value(Q("SELECT COUNT(*) FROM SpecDSI WHERE AssmID = 12 AND PartID = 31")).toInt(), 0);
        EXPECT_EQ(journalRows() - before, level > 2 ? 1 : 0);
        line("SpecDSI", 12, 31, "9");
    }
}

} // namespace
