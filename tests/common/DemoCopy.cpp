/*
 * Gives a test its own copy of a demo installation without running the slow tool each time. A key
 * hashed from the tool, the schema, the password and the day names a cache folder. Under a lock
 * the folder is made if it is absent, first as a temporary one and then renamed, and afterwards
 * its demo files are copied under the name asked for. Errors come back as text, and an empty
 * string means success.
 */
#include "common/DemoCopy.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The folder of the test programs.
QDir TestsDir()
{
    QString dir = qEnvironmentVariable("OSL_TEST_BINARY_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    return QDir(dir);
}

// What the demo is made of: the tool, the schema it reads, and the day (the demo's dates are
// around the day it is made).
QString Key(const QString& tool)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    QFile bin(tool);
    if (!bin.open(QIODevice::ReadOnly))
        return {};
    h.addData(&bin);
    QDir schema(QStringLiteral(OSL_SCHEMA_DIR));
    // Sorted by name, since the hash depends on the order in which the files are fed.
    for (const QString& name : schema.entryList(QDir::Files, QDir::Name)) {
        QFile f(schema.filePath(name));
        if (f.open(QIODevice::ReadOnly)) {
            h.addData(name.toUtf8());
            h.addData(&f);
        }
    }
    h.addData(QByteArrayView(kDemoAdminPassword));
    h.addData(QDate::currentDate().toString(Qt::ISODate).toUtf8());
    return QString::fromLatin1(h.result().toHex().left(16));
}

} // namespace

QString CopyDemoInstallation(const QString& dbPath)
{
    const QString tool = TestsDir().absoluteFilePath(QStringLiteral("../tools/osldb"));
    if (!QFileInfo::exists(tool))
        return QStringLiteral("osldb not built: ") + tool;
    const QString key = Key(tool);
    if (key.isEmpty())
        return QStringLiteral("cannot read ") + tool;
    QDir root(TestsDir().absoluteFilePath(QStringLiteral("demo-cache")));
    if (!root.mkpath(QStringLiteral(".")))
        return QStringLiteral("cannot make ") + root.path();
    const QString made = root.filePath(key);
    {
        // one maker at a time; a maker that died leaves a lock the next one takes over
        QLockFile lock(root.filePath(key + QStringLiteral(".lock")));
        // Zero turns off expiry by age. Making the demo may take minutes, and a waiting process
        // must not take a live maker's lock for a stale one.
        lock.setStaleLockTime(0);
        if (!lock.lock())
            return QStringLiteral("cannot lock ") + lock.fileName();
        // Looked up only under the lock, so a process that waited finds the folder the other one
        // made.
        if (!QFileInfo::exists(made)) {
            // Made beside its final place, so that the rename below stays on one file system.
            QTemporaryDir tmp(root.filePath(key + QStringLiteral("-XXXXXX")));
            if (!tmp.isValid())
                return QStringLiteral("no temporary folder in ") + root.path();
            QProcess p;
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            // Settings inherited from the caller's environment would otherwise reach the tool.
            for (const char* v : {"OSL_DEMO_PASSWORD", "OSL_SETTINGS", "OSL_ROLEKEY", "OSL_DATABASEPASSWORD", "OSL_ADMIN_USER"})
                e.remove(QString::fromLatin1(v));
            e.insert(QStringLiteral("OSL_ADMIN_PASSWORD"), QString::fromLatin1(kDemoAdminPassword));
            e.insert(QStringLiteral("OSL_SCHEMA_DIR"), QStringLiteral(OSL_SCHEMA_DIR));
            p.setProcessEnvironment(e);
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.setWorkingDirectory(tmp.path());
            p.start(tool, {QStringLiteral("demo"), tmp.filePath(QStringLiteral("demo.mdb"))});
            p.closeWriteChannel();
            if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                return QStringLiteral("osldb demo failed: ") + QString::fromUtf8(p.readAll());
            // The final name appears only after a successful run, so an existing folder is a
            // complete one. On an earlier return the temporary folder removes itself.
            if (!QDir().rename(tmp.path(), made))
                return QStringLiteral("cannot keep the demo in ") + made;
            tmp.setAutoRemove(false);
        }
    }
    const QFileInfo target(dbPath);
    const QString base = target.absolutePath() + QLatin1Char('/') + target.completeBaseName();
    for (const QString& name : QDir(made).entryList(QDir::Files)) {
        if (!name.startsWith(QLatin1String("demo.")))
            continue;
        // For dbPath /x/a.mdb the base is /x/a, and demo.mdb without its first four characters
        // gives /x/a.mdb.
        const QString to = base + name.mid(4);
        // QFile::copy does not overwrite an existing file.
        QFile::remove(to);
        if (!QFile::copy(QDir(made).filePath(name), to))
            return QStringLiteral("cannot copy the demo to ") + to;
        QFile::setPermissions(to, QFile(QDir(made).filePath(name)).permissions() | QFileDevice::WriteOwner);
    }
    return {};
}
