// Reading a typed specification document: the accepted document, the checks and their messages,
// and saving what was read in one transaction.
#include "WordFixture.h"

namespace {

// A group document of the base and execution 01 that passes every check.
TypedDoc GoodDoc()
{
    TypedDoc t;
    t.rows = {
        Head(Q("Документация")),
        Row("A1", "", Q("ЩЖ 3.000.001 СБ"), Q("Сборочный чертеж"), {"3", "1"}),
        Head(Q("Детали")),
        Row("A4", "2", Q("ЩЖ8.000.010"), Q("Корпус"), {"1,5", ""}, Q("окраска")),
        Row("*", "", Q("ЩЖ8.000.011"), Q("Планка"), {"", "2"}, "A3"),  // position carried on: used in 01 only
        Row("", "", "", ""),                                             // empty row: skipped
        Head(Q("Прочие изделия")),
        Row("", "5", "", Q("Винт М3х8"), {"4", "4"}),
        Row("", "6", "", Q("RC0603 10k"), {"4", "4"}, Q("R1...R3,R5")),
        Row("", "9", "", Q("Винт М3х8"), {}),                           // no quantity: left out
        Head(Q("Материалы")),
        Row("", "7", "", Q("Лист АМг6 2,0"), {"0,5", ""}),
        Head(Q("Комплекты")),
        Row("", "", Q("ЩЖ4.070.001"), Q("Комплект ЗИП"), {"1", "1"}),
    };
    return t;
}

class ReaderTest : public WordFixture {};

TEST_F(ReaderTest, GroupDocumentIsReadIntoTheListAndSavedInOneGo)
{
    ASSERT_TRUE(Read(Write(GoodDoc())));
    EXPECT_EQ(setupHeads, (QStringList{"-", "01"}));
    EXPECT_EQ(caption, Q("Закачка спецификации ЩЖ3.000.001  Блок питания"));
    EXPECT_EQ(broughtToTop, 1);
    EXPECT_EQ(state.DocPN, Q("ЩЖ3.000.001"));
    EXPECT_EQ(state.DocRazrab, Q("Сидоров"));
    EXPECT_EQ(state.DocForm, "A1");
    EXPECT_EQ(state.IspKN, (QStringList{Q("БП [Блок питания]"), Q("БП-01 [Блок питания]")}));
    EXPECT_TRUE(state.NoIspInBase);

    // type, format, position, designation, name, quantities, notes
    const std::vector<QStringList> expected = {
        {"0", "A1", "0", Q("ЩЖ3.000.001СБ"), Q("Сборочный чертеж"), "3", "1", ""},
        {"2", "A4", "2", Q("ЩЖ8.000.010"), Q("Корпус"), "1,5", "", Q("окраска")},
        {"2", "A3", "2", Q("ЩЖ8.000.011"), Q("Планка"), "", "2", ""},
        {"3", "", "5", "", Q("Винт М3х8"), "4", "4", ""},
        {"4", "", "6", "", Q("RC0603 10k"), "4", "4", Q("R1,R2,R3,R5")},
        {"5", "", "7", "", Q("Лист АМг6 2,0"), "0,5", "", ""},
        {"6", "", "0", Q("ЩЖ4.070.001"), Q("Комплект ЗИП"), "1", "1", ""},
    };
    ASSERT_EQ(list->count(), int(expected.size()));
    for (int r = 0; r < list->count(); ++r) {
        const int cols[] = {1, 4, 5, 6, 7, 8, 9, 10};
        for (int k = 0; k < 8; ++k) EXPECT_EQ(list->ItemText(cols[k], r), expected[size_t(r)][k]) << "row " << r << " col " << cols[k];
    }
    EXPECT_EQ(state.RowRefDes.value(4), Q("R1,R2,R3,R5"));
    EXPECT_EQ(user.messages().size(), 0u);

    const qint64 items = Count("SELECT Count(*) FROM DSI");
    user.answerMsg(ui::vbOK, Q("Данные успешно сохранены в Базе"));
    ASSERT_TRUE(mSpcDoc::SaveImportedSpc(*list, state, LastIspCol()));
    EXPECT_EQ(user.last().icon, 0);
    EXPECT_EQ(list->count(), 0);
    // Two executions, the drawing, two parts and the kit are new.
    EXPECT_EQ(Count("SELECT Count(*) FROM DSI"), items + 6);
    const qint64 base = id(Q("SELECT ID FROM DSI WHERE PartNumb = 'ЩЖ3.000.001'"));
    const qint64 v01 = id(Q("SELECT ID FROM DSI WHERE PartNumb = 'ЩЖ3.000.001-01'"));
    ASSERT_NE(base, 0);
    ASSERT_NE(v01, 0);
    EXPECT_EQ(value(Q("SELECT KodName FROM DSI WHERE ID = ?"), {v01}).toString(), Q("БП-01 [Блок питания]"));
    EXPECT_EQ(value(Q("SELECT Author FROM DSI WHERE ID = ?"), {v01}).toString(), Q("Сидоров"));
    EXPECT_EQ(value(Q("SELECT Form FROM DSI WHERE ID = ?"), {v01}).toString(), "A1");
    EXPECT_EQ(value(Q("SELECT ClassID FROM DSI WHERE ID = ?"), {v01}).toLongLong(), Ses().ClsAssmID);
    for (qint64 e : {base, v01}) EXPECT_EQ(value(Q("SELECT Signature FROM DSI WHERE ID = ?"), {e}).toInt(), 1);
    // The drawing: amount 1 whatever was typed; a part quantity of one and a half: 2.
    const qint64 sb = id(Q("SELECT ID FROM DSI WHERE PartNumb = 'ЩЖ3.000.001СБ'"));
    EXPECT_EQ(value(Q("SELECT Amount FROM SpecDSI WHERE AssmID = ? AND PartID = ?"), {base, sb}).toInt(), 1);
    const qint64 body = id(Q("SELECT ID FROM DSI WHERE PartNumb = 'ЩЖ8.000.010'"));
    EXPECT_EQ(value(Q("SELECT Amount FROM SpecDSI WHERE AssmID = ? AND PartID = ?"), {base, body}).toInt(), 2);
    EXPECT_EQ(value(Q("SELECT Author FROM DSI WHERE ID = ?"), {body}).toString(), Q("ivanov"));
    EXPECT_EQ(value(Q("SELECT ClassID FROM DSI WHERE PartNumb = 'ЩЖ4.070.001'")).toLongLong(), Ses().ClsSetID);
    // Designators: four per execution, on the component's replacement-table row.
    EXPECT_EQ(Count(Q("SELECT Count(*) FROM SpcR WHERE PartID = 201 AND AssmID IN (?, ?)"), {base, v01}), 8);
    EXPECT_EQ(Count(Q("SELECT Count(*) FROM SpcK WHERE PartID = 200 AND Amount = 4 AND AssmID IN (?, ?)"), {base, v01}), 2);
    EXPECT_DOUBLE_EQ(value(Q("SELECT Amount FROM SpcM WHERE AssmID = ?"), {base}).toDouble(), 0.5);
    EXPECT_EQ(value(Q("SELECT MU FROM SpcM WHERE AssmID = ?"), {base}).toString(), Q("кг"));
    EXPECT_EQ(Count(Q("SELECT Count(*) FROM SpcM WHERE AssmID = ?"), {v01}), 0);
    EXPECT_TRUE(state.RowRefDes.isEmpty());
}

struct CheckCase {
    const char* what;
    std::function<void(TypedDoc&)> change;
    QString message;  // the box text, line breaks as "\n"
    int icon = 0;
};

TEST_F(ReaderTest, EachCheckRefusesWithItsMessage)
{
    const QString anyTemplate = tmp.filePath("Другой.dotx");
    const std::vector<CheckCase> cases = {
        {"template", [&](TypedDoc& t) { t.attached = anyTemplate; },
         Q("Шаблон выбранного файла Другой.dotx\n\nЗакачка спецификации разрешена для шаблонов:\n\nСпец.dot\nГр_Спец.dot\nГр_Спец_10.dot\n")},
        {"no number", [](TypedDoc& t) { t.pn = Q("ЩЖ3.00.001"); }, Q("В основной надписи не заполнен децимальный номер")},
        {"no name", [](TypedDoc& t) { t.name.clear(); }, Q("В основной надписи не заполнено наименование")},
        {"no executions", [](TypedDoc& t) { t.isps.clear(); }, Q("В таблице спецификации не заполненны исполнения")},
        {"standard items", [](TypedDoc& t) { t.rows.insert(t.rows.begin() + 2, Head(Q("Стандартные изделия"))); },
         Q("Раздел 'Стандартные изделия' не закачивается\n\nПеренесите все компоненты в раздел 'Прочие изделия'")},
        {"no documentation", [](TypedDoc& t) { t.rows.insert(t.rows.begin(), Row("A4", "1", Q("ЩЖ8.000.010"), Q("Корпус"), {"1"})); },
         Q("В спецификации не найден раздел Документация")},
        {"text quantity", [](TypedDoc& t) { t.rows[3][5] = Q("два"); }, Q("Количество должно быть положительным целым числом")},
        {"zero part", [](TypedDoc& t) { t.rows[3][5] = "0"; }, Q("Количество должно быть положительным целым числом")},
        {"quantity beyond 16 bits", [](TypedDoc& t) { t.rows[3][5] = "40000"; }, Q("Переполнение"), ui::vbExclamation},
        {"zero material", [](TypedDoc& t) { t.rows[11][5] = "0"; }, Q("Количество должно быть положительным числом")},
        {"zero kit", [](TypedDoc& t) { t.rows[13][5] = "-1"; }, Q("Количество должно быть положительным числом")},
        {"no position after documentation", [](TypedDoc& t) { t.rows[3][2].clear(); }, Q("Отсутствует позиция по сборочному чертежу")},
        {"purchased without position", [](TypedDoc& t) { t.rows.insert(t.rows.begin() + 1, Head(Q("Прочие изделия")));
                                                          t.rows.insert(t.rows.begin() + 2, Row("", "", "", Q("Винт М3х8"), {"1"})); },
         Q("Отсутствует позиция по сборочному чертежу")},
        {"position twice", [](TypedDoc& t) { t.rows[7][2] = "2"; }, Q("Повторение позиции в закачиваемой спецификации")},
        {"designators differ", [](TypedDoc& t) { t.rows[8][6] = "3"; }, Q("Количество для всех исполнений должно быть одинаково")},
        {"designator count", [](TypedDoc& t) { t.rows[8][5] = "3"; t.rows[8][6] = "3"; },
         Q("Количество компонентов в примечании\n\nне совпадает с количеством в ячейке")},
        {"drawing number", [](TypedDoc& t) { t.rows[1][3] = Q("СБ"); }, Q("Ошибка в децимальном номере Сборочного чертежа!")},
        {"drawing of another", [](TypedDoc& t) { t.rows[1][3] = Q("ЩЖ3.000.002СБ"); },
         Q("Децимальный номер Сборочного чертежа не совпадает\nс децимальным номером в штампе")},
        {"new purchased item", [](TypedDoc& t) { t.rows[7][4] = Q("Винт М4х10"); },
         Q("Спецификация содержит новые ПКИ\n\nДля закачки спецификации необходимо предварительно создать в базе\n"
           "отмеченные компоненты или проверить их написание в спецификации")},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        TypedDoc t = GoodDoc();
        c.change(t);
        user.clearRecord();
        EXPECT_FALSE(Read(Write(t), 1));
        ASSERT_FALSE(user.messages().empty());
        EXPECT_EQ(user.last().text, c.message);
        EXPECT_EQ(user.last().icon, c.icon);
        EXPECT_EQ(user.last().title, "OSL");
        EXPECT_EQ(user.pending(), 0u);
    }
    // The missing component is marked in its name cell; the reading went on to the last row.
    EXPECT_EQ(list->SubItemIconIndex(3, 7), 23);
    EXPECT_EQ(list->ItemText(7, list->count() - 1), Q("Комплект ЗИП"));
}

TEST_F(ReaderTest, TablesOfTheWrongShapeAreRefused)
{
    // Title-block bookmarks in the body and the tables given; attached to the single template.
    auto make = [&](const QString& tables) {
        const QString body = Q("<w:p><w:bookmarkStart w:id=\"1\" w:name=\"DecN_N1\"/><w:r><w:t>ЩЖ3.000.001</w:t></w:r>"
                               "<w:bookmarkEnd w:id=\"1\"/><w:bookmarkStart w:id=\"2\" w:name=\"Naim\"/><w:r><w:t>Блок</w:t>"
                               "</w:r><w:bookmarkEnd w:id=\"2\"/></w:p>") + tables;
        auto doc = docx::Document::fromBodyXml(body);
        doc->setAttachedTemplate(Q("/x/Спец.dot"));
        const QString path = tmp.filePath("shape.docx");
        doc->saveAs(path);
        return path;
    };
    auto table = [](int cols) {
        QString t = "<w:tbl><w:tblGrid>";
        for (int c = 0; c < cols; ++c) t += "<w:gridCol w:w=\"500\"/>";
        t += "</w:tblGrid><w:tr>";
        for (int c = 0; c < cols; ++c) t += "<w:tc><w:p/></w:tc>";
        return t + "</w:tr></w:tbl><w:p/>";
    };
    const std::vector<std::pair<QString, QString>> cases = {
        {QString(), Q("Выбранный файл спецификации не содержит таблиц")},
        {table(7) + table(7), Q("Выбранный файл спецификации содержит более одной таблицы")},
        {table(8), Q("Неверный формат спецификации \nКоличество колонок может быть 7 или 16")},
    };
    for (const auto& [tables, message] : cases) {
        EXPECT_FALSE(Read(make(tables), 1));
        EXPECT_EQ(user.last().text, message);
    }
    // A group document without execution bookmarks.
    {
        auto doc = docx::Document::fromBodyXml(Q("<w:p><w:bookmarkStart w:id=\"1\" w:name=\"DecN_N1\"/><w:r><w:t>ЩЖ3.000.001</w:t>"
                                                 "</w:r><w:bookmarkEnd w:id=\"1\"/><w:bookmarkStart w:id=\"2\" w:name=\"Naim\"/>"
                                                 "<w:r><w:t>Блок</w:t></w:r><w:bookmarkEnd w:id=\"2\"/></w:p>") + table(16));
        doc->setAttachedTemplate(Q("/x/Гр_Спец.dot"));
        doc->saveAs(tmp.filePath("nomarks.docx"));
        EXPECT_FALSE(Read(tmp.filePath("nomarks.docx"), 1));
        EXPECT_EQ(user.last().text, Q("Ошибка в структруре таблицы спецификации\nНе найдены закладки исполнений\n\n"
                                      "Создайте новый файл на основе шаблона Гр_Спец.dot\nи перенесите туда данные из таблицы"));
    }
}

TEST_F(ReaderTest, CancelledChoiceReadsNothing)
{
    list->AddItem("old");
    caption = "old";
    user.answerOpenFile(QString());
    EXPECT_FALSE(mSpcDoc::ImportSpcFromDoc(*list, state, Calls()));
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(caption, QString());
    EXPECT_TRUE(user.messages().empty());
}

TEST_F(ReaderTest, ExecutionsAlreadyInTheDatabase)
{
    // 01 exists with lines: listed, the reading goes on with the base alone.
    dsi(70, clsAssm, "ЩЖ3.000.001-01", "БП-01 [Блок питания]", 1);
    line("SpecDSI", 70, 31, "4");
    ASSERT_TRUE(Read(Write(GoodDoc()), 1));
    EXPECT_EQ(user.last().text, Q("ЩЖ3.000.001-01\n\nуже имеются в Базе"));
    EXPECT_EQ(setupHeads, QStringList{"-"});
    EXPECT_FALSE(state.NoIspInBase);
    EXPECT_EQ(list->ItemText(9, 0), Q(""));  // the notes column follows the one execution
    EXPECT_EQ(list->ItemText(8, 1), "1,5");

    // Both exist with lines: nothing to read.
    dsi(71, clsAssm, "ЩЖ3.000.001", "Блок питания", 1);
    line("SpecDSI", 71, 31, "4");
    EXPECT_FALSE(Read(Write(GoodDoc()), 1));
    EXPECT_EQ(user.last().text, Q("Все исполнения спецификации уже есть в Базе\nПовторная закачка возможна только после\nудаления их из Базы"));

    // A single-template document of that assembly.
    TypedDoc single;
    single.tpl = Q("Спец");
    single.rows = {Head(Q("Детали"), 7), Row("A4", "1", Q("ЩЖ8.000.010"), Q("Корпус"), {"1"}, {}, 7)};
    EXPECT_FALSE(Read(Write(single), 1));
    EXPECT_EQ(user.last().text, Q("Спецификация ЩЖ3.000.001 уже имеется в Базе\n\nДля повторной закачки спецификации удалите е из Базы"));
}

// A note on a purchased component the database knows as a designer's one (not a radio component)
// is a note, as the printed specification shows it, not designators: the row reads as a designer's
// purchased component and is saved so. Where the database does not tell, the notes are designators.
TEST_F(ReaderTest, ANoteOnADesignersPurchasedComponentIsReadAsANote)
{
    const QString note = Q("Допускается замена на MF80251V1");
    // The note on a radio component, or on a name the database does not hold, is read as
    // designators and refused so.
    for (const char* name : {"RC0603 10k", "Винт М5х20"}) {
        SCOPED_TRACE(name);
        TypedDoc other = GoodDoc();
        other.rows[7][4] = QString::fromUtf8(name);
        other.rows[7][16 - 1] = note;
        user.clearRecord();
        EXPECT_FALSE(Read(Write(other), 2));
        ASSERT_EQ(user.messages().size(), 2u);
        EXPECT_EQ(user.message(0).text, note + Q(" содержит русские буквы. Буквы позиционного обозначения - латинские."));
        EXPECT_EQ(user.message(1).text, Q("Количество компонентов в примечании\n\nне совпадает с количеством в ячейке"));
    }

    TypedDoc t = GoodDoc();
    t.rows[7][16 - 1] = note; // "Винт М3х8", known among the designer's purchased components
    user.clearRecord();
    ASSERT_TRUE(Read(Write(t)));
    EXPECT_EQ(user.messages().size(), 0u);
    ASSERT_EQ(list->count(), 7);
    EXPECT_EQ(list->ItemText(1, 3), "3");
    EXPECT_EQ(list->ItemText(7, 3), Q("Винт М3х8"));
    EXPECT_EQ(list->ItemText(10, 3), note);
    EXPECT_NE(list->SubItemIconIndex(3, 7), 23) << "found";
    user.answerMsg(ui::vbOK, Q("Данные успешно сохранены в Базе"));
    ASSERT_TRUE(mSpcDoc::SaveImportedSpc(*list, state, LastIspCol()));
    const qint64 base = id(Q("SELECT ID FROM DSI WHERE PartNumb = 'ЩЖ3.000.001'"));
    EXPECT_EQ(Count(Q("SELECT Count(*) FROM SpcK WHERE PartID = 200 AND Amount = 4 AND PozN = '5' AND AssmID = ?"), {base}), 1);
    EXPECT_EQ(Count("SELECT Count(*) FROM SpcR WHERE PozN = '5'"), 0);
}

TEST_F(ReaderTest, SingleAndContinuationDocuments)
{
    TypedDoc single;
    single.tpl = Q("Спец");
    single.pn = Q("ЩЖ3.000.005");
    single.rows = {Head(Q("Детали"), 7), Row("A4", "1", Q("ЩЖ8.000.010"), Q("Корпус"), {"2"}, {}, 7)};
    ASSERT_TRUE(Read(Write(single)));
    EXPECT_EQ(state.IspHeads, QStringList{"-"});
    EXPECT_EQ(state.IspKN, QStringList{Q("Блок питания")});
    EXPECT_EQ(list->ItemText(8, 0), "2");

    // A continuation block whose base is missing: that one message, and the reading stops there,
    // with or without a name in the document; nothing is offered for saving.
    TypedDoc next;
    next.tpl = Q("Гр_Спец_10");
    next.pn = Q("ЩЖ3.000.009");
    next.isps = {{"10", Q("БП-10")}};
    next.rows = GoodDoc().rows;
    next.rows[1][3] = Q("ЩЖ3.000.009СБ");
    for (const QString& name : {QString(), Q("Блок питания")}) {
        SCOPED_TRACE(name.toStdString());
        next.name = name;
        user.clearRecord();
        setupHeads.clear();
        EXPECT_FALSE(Read(Write(next), 1));
        ASSERT_EQ(user.messages().size(), 1u);
        EXPECT_EQ(user.message(0).text, Q("Для закачки исполнений старше -09\nЩЖ3.000.009 должен быть в Базе "));
        EXPECT_EQ(user.message(0).icon, ui::vbCritical);
        EXPECT_EQ(list->count(), 0);
        EXPECT_TRUE(setupHeads.isEmpty());
    }
    EXPECT_EQ(Count(Q("SELECT Count(*) FROM DSI WHERE PartNumb Like 'ЩЖ3.000.009*'")), 0);

    // With the base in the database its common name is taken, whatever the document says.
    dsi(72, clsAssm, "ЩЖ3.000.009", "БП [Блок общий]", 1);
    next.name = Q("что угодно");
    ASSERT_TRUE(Read(Write(next)));
    EXPECT_EQ(state.DocKN, Q("Блок общий"));
    EXPECT_EQ(state.IspKN, QStringList{Q("БП-10 [Блок общий]")});
    EXPECT_EQ(setupHeads, QStringList{"10"});
}

TEST_F(ReaderTest, PositionInTheDatabaseDiffersAndNothingIsStored)
{
    // Execution 01 already holds the part at position 4; the document gives it 2.
    dsi(70, clsAssm, "ЩЖ3.000.001-01", "БП-01 [Блок питания]", 1);
    dsi(73, clsPart, "ЩЖ8.000.010", "Корпус", 0);
    line("SpecDSI", 70, 73, "4");
    ASSERT_TRUE(Read(Write(GoodDoc()), 1));  // M22
    const qint64 items = Count("SELECT Count(*) FROM DSI"), lines = Count("SELECT Count(*) FROM SpecDSI"),
                 refs = Count("SELECT Count(*) FROM SpcR");
    user.answerMsg(ui::vbOK);
    EXPECT_FALSE(mSpcDoc::SaveImportedSpc(*list, state, LastIspCol()));
    EXPECT_EQ(user.last().text, Q("ЩЖ8.000.010\n\nПозиция в Базе не совпадает с закачиваемой\n\nОперация закачки прервана"));
    EXPECT_EQ(user.last().icon, ui::vbCritical);
    EXPECT_EQ(Count("SELECT Count(*) FROM DSI"), items);
    EXPECT_EQ(Count("SELECT Count(*) FROM SpecDSI"), lines);
    EXPECT_EQ(Count("SELECT Count(*) FROM SpcR"), refs);
    // The rows below the part were stored (and rolled back) and have left the list.
    EXPECT_EQ(list->count(), 2);
}

TEST_F(ReaderTest, ComponentGoneSinceTheReadingFailsTheWholeSave)
{
    ASSERT_TRUE(Read(Write(GoodDoc())));
    db->exec(Q("UPDATE Material SET PartNumb = 'другой' WHERE ID = 103"));
    const qint64 items = Count("SELECT Count(*) FROM DSI");
    user.answerMsg(ui::vbOK);
    EXPECT_FALSE(mSpcDoc::SaveImportedSpc(*list, state, LastIspCol()));
    EXPECT_EQ(user.last().text, Q("Лист АМг6 2,0 не найден в Базе"));
    EXPECT_EQ(Count("SELECT Count(*) FROM DSI"), items);
    EXPECT_EQ(Count("SELECT Count(*) FROM DSI WHERE PartNumb Like 'ЩЖ*'"), 0);
}

TEST_F(ReaderTest, AnExecutionFilledSinceTheReadingIsNotFilledTwice)
{
    dsi(70, clsAssm, "ЩЖ3.000.001-01", "БП-01 [Блок питания]", 0);  // exists, empty
    ASSERT_TRUE(Read(Write(GoodDoc())));
    EXPECT_FALSE(state.NoIspInBase);
    line("SpecDSI", 70, 31, "4");  // another user fills it meanwhile
    user.answerMsg(ui::vbOK);
    EXPECT_FALSE(mSpcDoc::SaveImportedSpc(*list, state, LastIspCol()));
    EXPECT_EQ(user.last().text, Q("Спецификация ЩЖ3.000.001-01 уже имеется в Базе\n\nОперация закачки прервана"));
    EXPECT_EQ(Count("SELECT Count(*) FROM SpecDSI WHERE AssmID = 70"), 1);
}

// A group document as a word processor saves it after typing: the title-block bookmarks (those not
// dropped), the execution bookmarks each in a paragraph of its own, and one table of 16 columns whose
// cells are given as their paragraphs' XML.
struct XmlDoc {
    QString pn = Q("<w:r><w:t>ЩЖ3.000.001</w:t></w:r>");
    QString name = Q("<w:r><w:t>Блок питания</w:t></w:r>");
    QString razrab = Q("<w:r><w:t>Сидоров</w:t></w:r>");
    QString kod = Q("<w:r><w:t>БП</w:t></w:r>");
    QStringList dropped; // title-block bookmarks the word processor dropped (their text stays)
    std::vector<std::vector<std::pair<int, QString>>> rows; // (column, paragraphs XML) per row

    QString Save(const QString& path) const
    {
        int id = 1;
        const auto mark = [&](const char* name, const QString& runs) {
            if (dropped.contains(QLatin1String(name))) return runs;
            const QString n = QString::number(id++);
            return Q("<w:bookmarkStart w:id=\"") + n + Q("\" w:name=\"") + QLatin1String(name) + Q("\"/>") + runs +
                   Q("<w:bookmarkEnd w:id=\"") + n + Q("\"/>");
        };
        QString body = Q("<w:p>") + mark("DecN_N1", pn) + Q("</w:p>");
        // A value typed over two paragraphs: the bookmark starts in one and ends in the next.
        body += Q("<w:p>") + mark("Naim", name) + Q("</w:p>");
        body += Q("<w:p>") + mark("Razrab", razrab) + Q("</w:p>");
        for (int k = 0; k <= 9; ++k) {
            body += Q("<w:p>") + mark(QStringLiteral("Isp0%1_1").arg(k).toUtf8().constData(), k == 0 ? Q("<w:r><w:t>-</w:t></w:r>") : QString()) + Q("</w:p>");
            if (k == 0) body += Q("<w:p>") + mark("Kod0", kod) + Q("</w:p>");
        }
        body += Q("<w:tbl><w:tblGrid>");
        for (int c = 0; c < 16; ++c) body += Q("<w:gridCol w:w=\"500\"/>");
        body += Q("</w:tblGrid>");
        for (const auto& row : rows) {
            body += Q("<w:tr>");
            for (int c = 1; c <= 16; ++c) {
                QString cell = Q("<w:p/>");
                for (const auto& [col, xml] : row)
                    if (col == c) cell = xml;
                body += Q("<w:tc>") + cell + Q("</w:tc>");
            }
            body += Q("</w:tr>");
        }
        body += Q("</w:tbl><w:p/>");
        auto doc = docx::Document::fromBodyXml(body);
        doc->setAttachedTemplate(Q("/x/Гр_Спец.dot"));
        doc->saveAs(path);
        return path;
    }
};

QString P(const QString& text) { return Q("<w:p><w:r><w:t xml:space=\"preserve\">") + text + Q("</w:t></w:r></w:p>"); }

std::vector<std::vector<std::pair<int, QString>>> XmlRows()
{
    return {
        {{5, P(Q("Документация"))}},
        {{1, P("A1")}, {4, P(Q("ЩЖ3.000.001СБ"))}, {5, P(Q("Сборочный чертеж"))}, {6, P("1")}},
        {{5, P(Q("Детали"))}},
        // Enter inside a cell: two paragraphs.
        {{1, P("A4")}, {3, P("1")}, {4, P(Q("ЩЖ8.000.010"))}, {5, P(Q("Корпус")) + P(Q("верхний"))}, {6, P("1")}},
        // Shift+Enter, a tab and a no-break space inside cells.
        {{1, P("A4")}, {3, P("2")}, {4, P(Q("ЩЖ8.000.011<w:br/>"))},
         {5, Q("<w:p><w:r><w:t>Планка</w:t><w:br/><w:t>нижняя</w:t></w:r></w:p>")}, {6, P("2")},
         {16, Q("<w:p><w:r><w:t>окраска</w:t><w:tab/><w:t>RAL\u00a07035</w:t></w:r></w:p>")}},
    };
}

TEST_F(ReaderTest, ABreakInsideATypedValueReadsAsOneBlankAndNoControlCharacterIsStored)
{
    XmlDoc d;
    // The name over two paragraphs (Enter), the developer and the code with Shift+Enter.
    d.name = Q("<w:r><w:t>Блок</w:t></w:r></w:p><w:p><w:r><w:t>вордовский</w:t></w:r>");
    d.razrab = Q("<w:r><w:t>Сидоров</w:t><w:br/></w:r>");
    d.kod = Q("<w:r><w:t>БП</w:t><w:br/><w:t>220</w:t></w:r>");
    d.pn = Q("<w:r><w:t>ЩЖ3.000.001</w:t><w:br/></w:r>");
    d.rows = XmlRows();
    ASSERT_TRUE(Read(d.Save(tmp.filePath("typed.docx"))));
    EXPECT_EQ(state.DocPN, Q("ЩЖ3.000.001"));
    EXPECT_EQ(state.DocKN, Q("Блок вордовский"));
    EXPECT_EQ(state.DocRazrab, Q("Сидоров"));
    EXPECT_EQ(state.IspKN, QStringList{Q("БП 220 [Блок вордовский]")});
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->ItemText(7, 1), Q("Корпус верхний"));
    EXPECT_EQ(list->ItemText(6, 2), Q("ЩЖ8.000.011"));
    EXPECT_EQ(list->ItemText(7, 2), Q("Планка нижняя"));
    EXPECT_EQ(list->ItemText(9, 2), Q("окраска RAL 7035"));

    user.answerMsg(ui::vbOK, Q("Данные успешно сохранены в Базе"));
    ASSERT_TRUE(mSpcDoc::SaveImportedSpc(*list, state, LastIspCol()));
    const auto kodName = [&](const char* pn) {
        return value(Q("SELECT KodName FROM DSI WHERE PartNumb = ?"), {Q(pn)}).toString();
    };
    EXPECT_EQ(kodName("ЩЖ3.000.001"), Q("БП 220 [Блок вордовский]"));
    EXPECT_EQ(kodName("ЩЖ8.000.010"), Q("Корпус верхний"));
    EXPECT_EQ(kodName("ЩЖ8.000.011"), Q("Планка нижняя"));
    EXPECT_EQ(value(Q("SELECT Author FROM DSI WHERE PartNumb = 'ЩЖ3.000.001'")).toString(), Q("Сидоров"));
    // No text written by the upload holds a control character.
    dao::Recordset rs = Db().OpenRecordset(Q("SELECT PartNumb, KodName, Author, Form FROM DSI"));
    for (; !rs.Eof(); rs.MoveNext())
        for (int f = 0; f < 4; ++f) {
            const QString t = rs.Fields(f).toString();
            for (const QChar c : t) EXPECT_GE(c.unicode(), 0x20) << t.toStdString();
        }
}

TEST_F(ReaderTest, ATitleBlockBookmarkTheWordProcessorDroppedIsToldAsSuch)
{
    const std::vector<std::pair<const char*, QString>> cases = {
        {"DecN_N1", Q("Ошибка в структуре основной надписи\nНе найдена закладка DecN_N1 (децимальный номер)\n\n"
                      "Создайте новый файл на основе шаблона Гр_Спец.dot\nи перенесите туда данные из таблицы")},
        {"Naim", Q("Ошибка в структуре основной надписи\nНе найдена закладка Naim (наименование)\n\n"
                   "Создайте новый файл на основе шаблона Гр_Спец.dot\nи перенесите туда данные из таблицы")},
    };
    for (const auto& [mark, message] : cases) {
        SCOPED_TRACE(mark);
        XmlDoc d;
        d.rows = XmlRows();
        d.dropped = QStringList{QLatin1String(mark)}; // the number or name is still typed there
        user.clearRecord();
        EXPECT_FALSE(Read(d.Save(tmp.filePath("dropped.docx")), 1));
        ASSERT_EQ(user.messages().size(), 1u);
        EXPECT_EQ(user.last().text, message);
        EXPECT_EQ(list->count(), 0);
    }
    // With every bookmark in place the same document is read.
    XmlDoc whole;
    whole.rows = XmlRows();
    EXPECT_TRUE(Read(whole.Save(tmp.filePath("whole.docx"))));
}

TEST(NormalDecN, TypedNumbers)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"ЩЖ3.000.001", "ЩЖ3.000.001"},       {"ЩЖ 3.000.001 СБ", "ЩЖ3.000.001СБ"},
        {"ЩЖ3.000.001–01", "ЩЖ3.000.001-01"}, {"ЩЖ3.00.001", ""},
        {"ЩЖ3.000.001.01", ""},               {"АБВГ.123456.001", "123456.001"},
        {"щж3.000.001-01-02", ""},            {"", ""},
        {"ЩЖ3.000.001\vСБ", "ЩЖ3.000.001СБ"}, {"\tЩЖ3.000.001\u00a0-01\r\a", "ЩЖ3.000.001-01"},
    };
    for (const auto& [typed, result] : cases) EXPECT_EQ(mSpcDoc::NormalDecN(Q(typed)), Q(result)) << typed;
}

}  // namespace

TEST_F(ReaderTest, WithoutTheRightToEditSpecificationsNothingIsStored)
{
    ASSERT_TRUE(Read(Write(GoodDoc())));
    Ses().UserRights = 0x80; // purchased electronics only
    const qint64 items = Count("SELECT Count(*) FROM DSI"), lines = Count("SELECT Count(*) FROM SpecDSI");
    user.answerMsg(ui::vbOK);
    EXPECT_FALSE(mSpcDoc::SaveImportedSpc(*list, state, LastIspCol()));
    EXPECT_EQ(user.last().text, Q("Отсутствует право редактировать спецификацию"));
    EXPECT_EQ(Count("SELECT Count(*) FROM DSI"), items);
    EXPECT_EQ(Count("SELECT Count(*) FROM SpecDSI"), lines);
}

// The designer emptied the base's specification (level 0, no signer), the chief approved the tree
// over it (level 4 in his name); the designer then uploads its typed specification through his own
// connection: the rules take it, and the base starts again at level 1 with no signer, as the new
// execution does.
TEST_F(ReaderTest, ATypedSpecificationIntoAnApprovedEmptyAssemblyStartsAtLevelOneWithNoSigner)
{
    dsi(70, clsAssm, "ЩЖ3.000.001", "БП [Блок питания]", 4);
    db->exec(Q("UPDATE DSI SET Utv = 'smirnov' WHERE ID = 70"));
    db->addUser(Q("ivanov"), Q("iv-pw"), Q("Konstr"));
    // as the login window does: the login checked first, then its role account taken
    auto own = dao::DBEngine::CreateWorkspace(Q("W"), Q("ivanov"), Q("iv-pw"));
    auto ws = dao::DBEngine::CreateWorkspace(
        Q("MyWS"), Q("_ivanov"), dao::DeriveRolePassword(dao::Settings::Value(Q("RoleKey")), Q("ivanov")));
    auto roleDb = ws->OpenDatabase(db->dbPath(), false, false, Q(";pwd=") + db->databasePassword());
    Ses().DB->Close();
    Ses().WS = ws;
    Ses().DB = roleDb;

    ASSERT_TRUE(Read(Write(GoodDoc())));
    EXPECT_FALSE(state.NoIspInBase);
    user.answerMsg(ui::vbOK, Q("Данные успешно сохранены в Базе"));
    ASSERT_TRUE(mSpcDoc::SaveImportedSpc(*list, state, LastIspCol())) << user.last().text;
    for (const char* pn : {"ЩЖ3.000.001", "ЩЖ3.000.001-01"}) {
        dao::Recordset rs = Db().OpenRecordset(Q("SELECT Signature, Razrab, Prov, Utv FROM DSI WHERE PartNumb = ?"), {Q(pn)});
        ASSERT_FALSE(rs.Eof()) << pn;
        EXPECT_EQ(rs.Fields(0).toInt(), 1) << pn;
        for (int f = 1; f <= 3; ++f)
            EXPECT_EQ(rs.Fields(f).toString(), QString()) << pn << " " << f;
    }
    EXPECT_GT(Count("SELECT Count(*) FROM SpecDSI WHERE AssmID = 70"), 0);
}

namespace {

// A typed specification with the name of a group over the lines of each section, as offices type
// them: the group's name alone on its row. Each heading and group name stays what it is; the lines
// are read and saved by their section.
TEST_F(ReaderTest, GroupNamesOverTheLinesOfEachSectionAreNoLines)
{
    TypedDoc t;
    t.rows = {
        Head(Q("Документация")),
        Head(Q("Чертежи")),
        Row("A1", "", Q("ЩЖ3.000.001СБ"), Q("Сборочный чертеж"), {"X", "X"}),
        Head(Q("Сборочные единицы")),
        Head(Q("Узлы питания")),
        Row("A4", "1", Q("ЩЖ5.000.001"), Q("Модуль питания"), {"1", "1"}),
        Head(Q("Детали")),
        Head(Q("Корпусные детали")),
        Row("A4", "2", Q("ЩЖ8.000.010"), Q("Корпус"), {"1", ""}),
        Head(Q("Прочие изделия")),
        Head(Q("Крепеж")),
        Row("", "5", "", Q("Винт М3х8"), {"4", "4"}),
        Head(Q("Резисторы")),
        Row("", "6", "", Q("RC0603 10k"), {"4", "4"}, Q("R1...R3,R5")),
        Head(Q("Конденсаторы")),
        Row("", "7", "", Q("GRM 100n"), {"1", "1"}, Q("C1")),
        Head(Q("Материалы")),
        Head(Q("Листовые")),
        Row("", "8", "", Q("Лист АМг6 2,0"), {"500", ""}, Q("г Для подкраски")),
        Head(Q("Комплекты")),
        Head(Q("Запасные части")),
        Row("", "", Q("ЩЖ4.070.001"), Q("Комплект ЗИП"), {"1", "1"}),
    };
    ASSERT_TRUE(Read(Write(t))) << (user.messages().empty() ? std::string() : user.last().text.toStdString());
    // type, position, designation, name, notes
    const std::vector<QStringList> expected = {
        {"0", "0", Q("ЩЖ3.000.001СБ"), Q("Сборочный чертеж"), ""},
        {"1", "1", Q("ЩЖ5.000.001"), Q("Модуль питания"), ""},
        {"2", "2", Q("ЩЖ8.000.010"), Q("Корпус"), ""},
        {"3", "5", "", Q("Винт М3х8"), ""},
        {"4", "6", "", Q("RC0603 10k"), Q("R1,R2,R3,R5")},
        {"4", "7", "", Q("GRM 100n"), Q("C1")},
        {"5", "8", "", Q("Лист АМг6 2,0"), Q("Для подкраски")},
        {"6", "0", Q("ЩЖ4.070.001"), Q("Комплект ЗИП"), ""},
    };
    ASSERT_EQ(list->count(), int(expected.size()));
    for (int r = 0; r < list->count(); ++r) {
        const int cols[] = {1, 5, 6, 7, 10};
        for (int k = 0; k < 5; ++k) EXPECT_EQ(list->ItemText(cols[k], r), expected[size_t(r)][k]) << "row " << r << " col " << cols[k];
    }

    user.answerMsg(ui::vbOK, Q("Данные успешно сохранены в Базе"));
    ASSERT_TRUE(mSpcDoc::SaveImportedSpc(*list, state, LastIspCol()));
    const qint64 base = id(Q("SELECT ID FROM DSI WHERE PartNumb = 'ЩЖ3.000.001'"));
    const qint64 v01 = id(Q("SELECT ID FROM DSI WHERE PartNumb = 'ЩЖ3.000.001-01'"));
    const auto lines = [&](const char* table, qint64 assm) {
        return Count(Q("SELECT Count(*) FROM %1 WHERE AssmID = ?").arg(QLatin1String(table)), {assm});
    };
    EXPECT_EQ(lines("SpecDSI", base), 4);  // drawing, module, body, kit
    EXPECT_EQ(lines("SpecDSI", v01), 3);
    const QVariantList both{base, v01};
    EXPECT_EQ(Count(Q("SELECT Count(*) FROM SpcK WHERE PartID = 200 AND PozN = '5' AND Amount = 4 AND AssmID IN (?, ?)"), both), 2);
    EXPECT_EQ(Count(Q("SELECT Count(*) FROM SpcR WHERE PartID = 201 AND PozN = '6' AND AssmID IN (?, ?)"), both), 8);
    EXPECT_EQ(Count(Q("SELECT Count(*) FROM SpcR WHERE PartID = 203 AND PozN = '7' AND RefDes = 'C1' AND AssmID IN (?, ?)"), both), 2);
    EXPECT_EQ(lines("SpcM", base), 1);
    // Every own item has its number; no group's name became an item.
    EXPECT_EQ(Count(Q("SELECT Count(*) FROM DSI WHERE PartNumb = '' OR PartNumb IS NULL")), 0);
    for (const char* group : {"Чертежи", "Узлы питания", "Корпусные детали", "Крепеж", "Резисторы", "Конденсаторы", "Листовые", "Запасные части"})
        EXPECT_EQ(Count(Q("SELECT Count(*) FROM DSI WHERE KodName Like ?"), {Q("*") + Q(group) + Q("*")}), 0) << group;
}

// A material line's unit is the first word of its notes when it names a unit of the material's kind
// of measure; the rest is its note. Without a unit there, the material's own unit; a unit of another
// kind of measure is refused by the row's name and nothing is offered for saving.
TEST_F(ReaderTest, AMaterialLineKeepsTheUnitAndNoteOfItsNotes)
{
    db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('м', 'Длина', 1)"));
    struct Case {
        const char* notes;
        const char* mu;    // stored unit; nullptr: refused
        const char* note;  // stored note
    };
    const std::vector<Case> cases = {
        {"г Для подкраски", "г", "Для подкраски"},
        {"г", "г", ""},
        {"кг Покрытие по ОСТ 4.070.012", "кг", "Покрытие по ОСТ 4.070.012"},
        {"Для подкраски", "кг", "Для подкраски"},
        {"", "кг", ""},
        {"м Длина по месту", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notes);
        db->exec(Q("DELETE FROM SpcM WHERE AssmID IN (SELECT ID FROM DSI WHERE PartNumb Like 'ЩЖ3.000.001*')"));
        db->exec(Q("DELETE FROM SpecDSI WHERE AssmID IN (SELECT ID FROM DSI WHERE PartNumb Like 'ЩЖ3.000.001*')"));
        TypedDoc t;
        t.rows = {Head(Q("Документация")), Row("A1", "", Q("ЩЖ3.000.001СБ"), Q("Сборочный чертеж"), {"X", ""}),
                  Head(Q("Материалы")), Row("", "7", "", Q("Лист АМг6 2,0"), {"500", ""}, Q(c.notes))};
        user.clearRecord();
        if (!c.mu) {
            EXPECT_FALSE(Read(Write(t), 1));
            EXPECT_EQ(user.last().text, Q("Строка 4 таблицы: Лист АМг6 2,0\n\nЕдиница измерения «м» не подходит материалу в «кг»"));
            continue;
        }
        ASSERT_TRUE(Read(Write(t)));
        user.answerMsg(ui::vbOK, Q("Данные успешно сохранены в Базе"));
        ASSERT_TRUE(mSpcDoc::SaveImportedSpc(*list, state, LastIspCol()));
        dao::Recordset rs = Db().OpenRecordset(
            Q("SELECT Amount, MU, DescriptSpc FROM SpcM WHERE AssmID IN (SELECT ID FROM DSI WHERE PartNumb = 'ЩЖ3.000.001')"));
        ASSERT_FALSE(rs.Eof());
        EXPECT_DOUBLE_EQ(rs.Fields(0).toDouble(), 500);
        EXPECT_EQ(rs.Fields(1).toString(), Q(c.mu));
        EXPECT_EQ(rs.Fields(2).isNull() ? QString() : rs.Fields(2).toString(), Q(c.note));
    }
}

// An own line whose designation is no decimal number is refused by its row and name: it would be
// stored under an empty number. The save refuses such a row too, naming it, and writes nothing.
TEST_F(ReaderTest, AnOwnLineWithoutANumberIsRefusedByItsName)
{
    TypedDoc t = GoodDoc();
    t.rows[3][3] = Q("без номера");
    EXPECT_FALSE(Read(Write(t), 1));
    EXPECT_EQ(user.last().text, Q("Строка 4 таблицы: Корпус\n\nОбозначение «без номера» не является децимальным номером"));

    ASSERT_TRUE(Read(Write(GoodDoc())));
    list->ItemText(6, 1, QString());  // as a reading of an older program left it
    const qint64 items = Count("SELECT Count(*) FROM DSI"), lines = Count("SELECT Count(*) FROM SpecDSI");
    user.answerMsg(ui::vbOK);
    EXPECT_FALSE(mSpcDoc::SaveImportedSpc(*list, state, LastIspCol()));
    EXPECT_EQ(user.last().text, Q("Корпус\n\nНе указано обозначение\n\nОперация закачки прервана"));
    EXPECT_EQ(user.last().icon, ui::vbCritical);
    EXPECT_EQ(Count("SELECT Count(*) FROM DSI"), items);
    EXPECT_EQ(Count("SELECT Count(*) FROM SpecDSI"), lines);
}

}  // namespace
