// Damaged and foreign files chosen for reading: each is refused with the damaged-file message (one
// that unpacks beyond the limit as too large), and nothing is read into the list or written anywhere.
#include "WordFixture.h"

#include "platform/office/ZipRead.h"

#include <QFile>
#include <QRandomGenerator>

#include <zip.h>

#include <map>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A vector of pairs, not a map, keeps the entries in the order names() gives, so Pack writes a
// changed copy in that same order.
Entries Unpack(const QString& path)
{
    office::ZipRead z(path);
    Entries out;
    for (const std::string& n : z.names()) out.emplace_back(n, z.read(n));
    return out;
}

// ZIP_TRUNCATE drops the contents of an archive already at the path. A failed ASSERT marks the
// test as failed but leaves only this helper, and the caller goes on.
void Pack(const QString& path, const Entries& entries)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
        // The last argument 0 leaves the bytes with the caller. libzip reads them at zip_close, so
        // the entries must live unchanged until then.
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// Makes the package's directory declare another unpacked size for an entry, as a zip bomb's does.
void DeclareSize(const QString& path, const std::string& name, quint32 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray b = f.readAll();
    const QByteArray sig("PK\x01\x02", 4);
    bool found = false;
    // The signature can also turn up inside packed data, so a hit counts only when the name stored
    // after it matches.
    for (qsizetype at = b.indexOf(sig); at >= 0; at = b.indexOf(sig, at + 4)) {
        // Two bytes, low one first: 17 and 0 for "word/document.xml". Without uchar a byte above
        // 127 would turn negative where char is signed.
        const int nameLen = uchar(b[at + 28]) | uchar(b[at + 29]) << 8;
        if (b.mid(at + 46, nameLen) != QByteArray::fromStdString(name)) continue;
        // Low byte first: 40u << 20 is 0x02800000, written as 00 00 80 02. The packed data and the
        // entry's local header keep their real sizes.
        for (int k = 0; k < 4; ++k) b[at + 24 + k] = char((size >> (8 * k)) & 0xFF);
        found = true;
    }
    ASSERT_TRUE(found) << name;
    // readAll left the position at the end. The buffer's length has not changed, so this write
    // covers the whole file and no offset moves.
    f.seek(0);
    f.write(b);
}

class DamagedTest : public WordFixture {
protected:
    // A good typed document, repacked after a change to its entries.
    QString Changed(const QString& file, const std::function<void(Entries&)>& change)
    {
        TypedDoc t;
        t.rows = {Head(Q("Документация")), Row("A1", "", Q("ЩЖ3.000.001СБ"), Q("Сборочный чертеж"), {"1", "1"})};
        Entries e = Unpack(Write(t, QStringLiteral("good.docx")));
        change(e);
        const QString path = tmp.filePath(file);
        Pack(path, e);
        return path;
    }
    static std::string& Part(Entries& e, const std::string& name)
    {
        // The reference points into the entries, so edits change them in place; it must not be
        // kept after entries are added or erased.
        for (auto& [n, data] : e)
            if (n == name) return data;
        throw std::runtime_error("no part " + name);
    }
};

TEST_F(DamagedTest, EachDamagedOrForeignFileIsRefusedWithTheDamagedFileMessage)
{
    struct Case {
        const char* what;
        std::function<QString()> make;
    };
    // The makers run one by one in the loop below, so a failure while building a file is traced to
    // its case.
    const std::vector<Case> cases = {
        {"empty file",
         [&] {
             QFile f(tmp.filePath("empty.docx"));
             f.open(QIODevice::WriteOnly);
             return f.fileName();
         }},
        {"random bytes",
         [&] {
             QFile f(tmp.filePath("noise.docx"));
             f.open(QIODevice::WriteOnly);
             QByteArray b(4096, '\0');
             // A fixed seed gives the same noise in every run.
             QRandomGenerator rnd(7);
             for (char& c : b) c = char(rnd.bounded(256));
             f.write(b);
             return f.fileName();
         }},
        {"a zip of something else",
         [&] {
             const QString p = tmp.filePath("random.docx");
             Pack(p, {{"readme.txt", "просто текст"}, {"data/values.bin", std::string(300, '\x11')}});
             return p;
         }},
        {"no document part",
         [&] { return Changed("nodoc.docx", [](Entries& e) {
                   std::erase_if(e, [](const auto& x) { return x.first == "word/document.xml"; });
               }); }},
        {"truncated XML",
         [&] { return Changed("cut.docx", [](Entries& e) {
                   std::string& d = Part(e, "word/document.xml");
                   // Pack stores the shortened part with matching sizes and checksum, so only the
                   // XML is broken, not the zip.
                   d.resize(d.size() / 2);
               }); }},
        {"truncated footer",
         [&] { return Changed("cutfooter.docx", [](Entries& e) {
                   std::string& d = Part(e, "word/footer1.xml");
                   d.resize(d.size() - 20);
               }); }},
        {"document type with entities",
         [&] { return Changed("dtd.docx", [](Entries& e) {
                   std::string& d = Part(e, "word/footer1.xml");
                   const size_t root = d.find("<w:ftr");
                   // The inserted text only declares the entities and nothing in it refers to
                   // them, so the declaration alone has to cause the refusal.
                   d.insert(root, "<!DOCTYPE w:ftr [<!ENTITY pn \"ЩЖ3.000.001\"><!ENTITY ext SYSTEM \"file:///etc/passwd\">]>");
               }); }},
        {"content controls nested 100,000 deep",
         [&] { return Changed("nest.docx", [](Entries& e) {
                   std::string& d = Part(e, "word/document.xml");
                   std::string open, close;
                   for (int i = 0; i < 100000; ++i) {
                       open += "<w:sdt><w:sdtContent>";
                       close += "</w:sdtContent></w:sdt>";
                   }
                   // The 8 is the length of "<w:body>". The nesting adds 44 bytes a level, about
                   // 4.4 MB, so depth is tested well below the size limit.
                   d.insert(d.find("<w:body>") + 8, open + "<w:p/>" + close);
               }); }},
        {"oversized document part",
         [&] {
             const QString p = Changed("big.docx", [](Entries&) {});
             DeclareSize(p, "word/document.xml", 0x7FFFFFF0u);
             return p;
         }},
        {"parts that add up beyond the limit",
         [&] {
             const QString p = Changed("bomb.docx", [](Entries&) {});
             // Four parts of 40 MB make 160 MB, over the 128 MB limit, though each alone is under
             // it.
             for (const char* part : {"word/header1.xml", "word/header2.xml", "word/footer1.xml", "word/footer2.xml"})
                 DeclareSize(p, part, 40u << 20);
             return p;
         }},
    };
    const qint64 items = Count("SELECT Count(*) FROM DSI");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = c.make();
        EXPECT_FALSE(Read(path, 1));
        EXPECT_EQ(user.pending(), 0u);
        ASSERT_FALSE(user.messages().empty());
        // The expected message hangs on this label, so renaming the case changes the check. The
        // case of several parts expects the damaged-file text.
        const bool tooLarge = std::string(c.what) == "oversized document part";
        // Each case has its own file name, so the path ties the message to this case.
        EXPECT_EQ(user.last().text, Q("Файл ") + QDir::toNativeSeparators(path) +
                                        (tooLarge ? Q(" слишком велик: больше 128 МБ данных") : Q(" поврежден или не является документом Word")));
        EXPECT_EQ(user.last().icon, ui::vbExclamation);
        EXPECT_EQ(list->count(), 0);
        EXPECT_TRUE(caption.isEmpty());
    }
    // Compared once after the loop, so a difference here does not tell which case caused it.
    EXPECT_EQ(Count("SELECT Count(*) FROM DSI"), items);
    EXPECT_FALSE(QDir(clsWord::DocumentFolder()).exists());
}

// A picture or other part the reader does not need is not unpacked, whatever size it declares.
TEST_F(DamagedTest, PartsTheReaderDoesNotNeedAreNotUnpacked)
{
    const QString p = Changed("media.docx", [](Entries& e) { e.emplace_back("word/media/image1.png", std::string(1000, 'x')); });
    // The same size gets a document part refused in the test above, so success here shows that the
    // declared size of this part does not count.
    DeclareSize(p, "word/media/image1.png", 0x7FFFFFF0u);
    EXPECT_TRUE(Read(p));
    EXPECT_EQ(list->count(), 1);
}

}  // namespace
