#pragma once
// The product database of the specification-editing tests, a list with the columns of the
// specification view, and typed specification documents made from the built-in templates.

#include "../specedit/SpcFixture.h"

#include "documents/clsWord.h"
#include "documents/mSpcDoc.h"
#include "platform/office/Docx.h"

#include <QDir>

inline const QString CRs = QStringLiteral("\n");  // a line break as the scripted boxes record it

// One typed document.
struct TypedDoc {
    QString tpl = QStringLiteral("Гр_Спец");  // built-in template it is made from
    QString attached;                          // another attached template (a path), when set
    QString pn = QStringLiteral("ЩЖ3.000.001");
    QString name = QStringLiteral("Блок питания");
    QString razrab = QStringLiteral("Сидоров");
    // Positions 0.. of the execution bookmarks: suffix ("-" for the base) and code.
    std::vector<std::pair<QString, QString>> isps = {{"-", QStringLiteral("БП")}, {"01", QStringLiteral("БП-01")}};
    std::vector<QStringList> rows;  // cells from column 1
};

// A group row: format, position, designation, name, the quantities of positions 0.., notes.
inline QStringList Row(const QString& fmt, const QString& poz, const QString& decn, const QString& name,
                       const QStringList& qty = {}, const QString& notes = {}, int columns = 16)
{
    QStringList r{fmt, QString(), poz, decn, name};
    const int nq = columns - 6;
    for (int i = 0; i < nq; ++i) r << (i < qty.size() ? qty[i] : QString());
    r << notes;
    return r;
}
inline QStringList Head(const QString& name, int columns = 16) { return Row({}, {}, {}, name, {}, {}, columns); }

class WordFixture : public SpcFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        qputenv("OSL_TEMPLATEFOLDER", tmp.filePath("templates").toUtf8());
        const QByteArray keep = qgetenv("OSL_TEST_KEEP_DOCS");
        qputenv("OSL_DOCUMENTFOLDER", keep.isEmpty() ? tmp.filePath("out").toUtf8() : keep);
        SpcFixture::SetUp();
        Ses().DecSep = ',';
        list = std::make_unique<cListView>();
        window = std::make_unique<QWidget>();
        list->Create(window.get(), LVS_REPORT, 0, 0, 1200, 600);
        Columns({QStringLiteral("-")});
    }
    void TearDown() override
    {
        Ses().WordApp.reset();
        SpcFixture::TearDown();
        qunsetenv("OSL_TEMPLATEFOLDER");
        qunsetenv("OSL_DOCUMENTFOLDER");
    }

    // The specification view's columns with one execution column per head.
    void Columns(const QStringList& heads)
    {
        while (list->ColumnsCount() > 0) list->RemoveColumn(0);
        const char* base[] = {"ID", "Type", "clGroup", "clName", "Формат", "Позиция", "Обозначение", "Наименование"};
        for (int c = 0; c < 8; ++c) list->AddColumn(c, QString::fromUtf8(base[c]), 60);
        for (int i = 0; i < heads.size(); ++i) list->AddColumn(8 + i, heads[i], 30);
        list->AddColumn(8 + int(heads.size()), QStringLiteral("Примечание"), 100);
    }

    mSpcDoc::ImportCalls Calls()
    {
        mSpcDoc::ImportCalls c;
        c.SetupColumns = [this](const QStringList& heads) {
            setupHeads = heads;
            Columns(heads);
        };
        c.SetCaption = [this](const QString& text) { caption = text; };
        c.BringToTop = [this] { ++broughtToTop; };
        return c;
    }

    QString Write(const TypedDoc& t, const QString& file = QStringLiteral("typed.docx"))
    {
        auto doc = docx::Document::fromTemplate(clsWord::TemplatePath(t.tpl + QStringLiteral(".dot")));
        auto put = [&](const char* mark, const QString& text) {
            if (doc->bookmarkExists(QString::fromUtf8(mark))) doc->bookmark(QString::fromUtf8(mark)).range().setText(text);
        };
        put("DecN_N1", t.pn);
        put("Naim", t.name);
        put("Razrab", t.razrab);
        for (size_t k = 0; k < t.isps.size() && doc->bookmarkExists(QStringLiteral("Kod0")); ++k) {
            doc->bookmark(QStringLiteral("Isp0%1_1").arg(k)).range().setText(t.isps[k].first);
            doc->bookmark(QStringLiteral("Kod%1").arg(k)).range().setText(t.isps[k].second);
        }
        docx::Table table = doc->table(1);
        for (size_t r = 0; r < t.rows.size(); ++r)
            for (int c = 0; c < t.rows[r].size(); ++c)
                if (!t.rows[r][c].isEmpty()) table.setCellText(int(r) + 1, c + 1, t.rows[r][c]);
        if (!t.attached.isEmpty()) doc->setAttachedTemplate(t.attached);
        const QString path = tmp.filePath(file);
        doc->saveAs(path);
        return path;
    }

    // Reads the file through the scripted file dialog; the boxes that follow are answered OK.
    bool Read(const QString& path, int boxes = 0)
    {
        user.answerOpenFile(path);
        for (int i = 0; i < boxes; ++i) user.answerMsg(ui::vbOK);
        return mSpcDoc::ImportSpcFromDoc(*list, state, Calls());
    }

    int LastIspCol() const { return mSpcDoc::kFirstIspCol + int(state.IspHeads.size()) - 1; }
    qint64 Count(const QString& sql, const QVariantList& p = {}) { return value(sql, p).toLongLong(); }

    QTemporaryDir tmp;
    ScriptedUi user;
    mSpcDoc::SpcDocState state;
    QStringList setupHeads;
    QString caption;
    int broughtToTop = 0;
};
