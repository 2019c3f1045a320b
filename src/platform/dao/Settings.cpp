// Installation settings: a small "Key=Value" text file (UTF-8) beside the database, keys compared
// without regard to letter case; an environment variable OSL_<KEY> wins over the file.
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringConverter>
#include <QTextStream>

namespace dao::Settings {

namespace {

// Process-wide settings state. The mutex guards every other field: the public functions of
// Settings take it before touching them, and the helpers ending in Locked expect it to be held
// already.
struct State {
    QMutex mutex;
    QString dbPath;
    // Parsed file, reused while the file's path, size and time stay the same.
    QString cachedPath;
    QDateTime cachedTime;
    qint64 cachedSize = -1;
    QHash<QString, QString> values;
};

// Built on the first call, so it is ready even for code that runs during static initialisation.
State& state() {
    static State s;
    return s;
}

// OSL_SETTINGS, unless empty, wins over the path derived from the database. An empty result means
// there is no settings file yet.
QString filePathLocked(const State& s) {
    QString env = qEnvironmentVariable("OSL_SETTINGS");
    if (!env.isEmpty()) return env;
    if (s.dbPath.size() < 3) return {};
    // Swaps the last three characters and keeps the dot: "base.mdb" (8 characters) keeps "base."
    // and becomes "base.ini". A three-letter extension is assumed.
    return s.dbPath.left(s.dbPath.size() - 3) + QStringLiteral("ini");
}

// A file that cannot be opened reads as no lines, so a missing file means no settings rather than
// an error.
QStringList readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    QStringList lines;
    while (!in.atEnd()) lines << in.readLine();
    return lines;
}

// "Key=Value" → key and value; comments (';' or '#') and section lines give false.
bool parseLine(const QString& line, QString* key, QString* value) {
    QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')) ||
        t.startsWith(QLatin1Char('[')))
        return false;
    int eq = t.indexOf(QLatin1Char('='));
    // The first '=' splits the line, so "A=b=c" gives key "A" and value "b=c"; a line starting
    // with '=' is no setting.
    if (eq <= 0) return false;
    *key = t.left(eq).trimmed();
    *value = t.mid(eq + 1).trimmed();
    return !key->isEmpty();
}

// The reference points into the shared state, so it may be used only while the caller still holds
// the mutex.
const QHash<QString, QString>& valuesLocked(State& s) {
    QString path = filePathLocked(s);
    QFileInfo fi(path);
    // A missing file has an invalid time and size -1, so its creation or removal also shows as a
    // change and refreshes the cache.
    QDateTime time = fi.exists() ? fi.lastModified() : QDateTime();
    qint64 size = fi.exists() ? fi.size() : -1;
    if (path != s.cachedPath || time != s.cachedTime || size != s.cachedSize) {
        s.values.clear();
        if (!path.isEmpty()) {
            for (const QString& line : readLines(path)) {
                QString k, v;
                // The first of duplicate keys wins, the same line that SetValue replaces and
                // SettingFor returns. Keys are stored in lower case for Value's lookup.
                if (parseLine(line, &k, &v) && !s.values.contains(k.toLower())) s.values.insert(k.toLower(), v);
            }
        }
        s.cachedPath = path;
        s.cachedTime = time;
        s.cachedSize = size;
    }
    return s.values;
}

} // namespace

void SetDatabasePath(const QString& dbPath) {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.dbPath = dbPath;
}

QString FilePath() {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return filePathLocked(s);
}

QString Value(const QString& key, const QString& defaultValue) {
    QByteArray envName = "OSL_" + key.toUpper().toLatin1();
    // A variable that is set but empty still wins: the result is then empty, not defaultValue.
    if (qEnvironmentVariableIsSet(envName.constData())) return qEnvironmentVariable(envName.constData());
    State& s = state();
    QMutexLocker lock(&s.mutex);
    const auto& values = valuesLocked(s);
    auto it = values.find(key.toLower());
    return it == values.end() ? defaultValue : it.value();
}

// An empty setting counts as unset here and falls back to a folder under the user's documents. A
// key outside the table gives an empty string. The folder is not created.
QString Folder(const QString& key) {
    static const struct {
        const char* key;
        const char* sub; // under the user's documents
    } folders[] = {
        {"ExportFolder", "OSL"},
        {"DocumentFolder", "OSL"},
        {"TemplateFolder", "OSL/Шаблоны"},
    };
    QString dir = Value(key);
    if (!dir.isEmpty()) return dir;
    for (const auto& f : folders) {
        if (key.compare(QLatin1String(f.key), Qt::CaseInsensitive) != 0) continue;
        QString root = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (root.isEmpty()) root = QDir::homePath();
        return QDir(root).filePath(QString::fromUtf8(f.sub));
    }
    return {};
}

// Rewrites the whole file but changes one line, so comments, sections and the order of the rest
// survive. An environment variable for the key still hides the written value from Value.
void SetValue(const QString& key, const QString& value) {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    // FilePath would lock the mutex a second time and deadlock, hence the Locked helper.
    QString path = filePathLocked(s);
    if (path.isEmpty())
        throw osl::Error(errCannotOpenFile, QStringLiteral("Не задан файл настроек."));
    // Either character would break the line format: a '=' in the key would move the split, and a
    // line break would start another line.
    if (key.contains(QLatin1Char('=')) || key.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\n')))
        throw osl::Error(errSyntax, QStringLiteral("Недопустимая настройка '%1'.").arg(key));

    QStringList lines = readLines(path);
    bool replaced = false;
    for (QString& line : lines) {
        QString k, v;
        if (parseLine(line, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) {
            line = key + QLatin1Char('=') + value;
            replaced = true;
            break;
        }
    }
    if (!replaced) lines << key + QLatin1Char('=') + value;

    // QSaveFile writes to a temporary file and replaces the real one only in commit, so a failed
    // write leaves the old settings intact.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        throw osl::Error(errCannotOpenFile,
                         QStringLiteral("Не удается записать файл '%1'.").arg(QDir::toNativeSeparators(path)));
    QByteArray data = lines.join(QLatin1Char('\n')).toUtf8() + '\n';
    if (f.write(data) != data.size() || !f.commit())
        throw osl::Error(errCannotOpenFile,
                         QStringLiteral("Не удается записать файл '%1'.").arg(QDir::toNativeSeparators(path)));
    // The path is not empty here, so the cleared one cannot match it, even if the new file has the
    // same size and time.
    s.cachedPath.clear(); // re-read on the next Value
}

} // namespace dao::Settings

namespace dao::detail {

// Looks up a key for a given path without the shared state: no lock, no cache, and no need for
// SetDatabasePath first. The file is read on each call, and a key not found gives an empty string.
QString SettingFor(const QString& dbPath, const QString& key) {
    QByteArray envName = "OSL_" + key.toUpper().toLatin1();
    if (qEnvironmentVariableIsSet(envName.constData())) return qEnvironmentVariable(envName.constData());
    QString path = qEnvironmentVariable("OSL_SETTINGS");
    if (path.isEmpty() && dbPath.size() >= 3) path = dbPath.left(dbPath.size() - 3) + QStringLiteral("ini");
    for (const QString& line : Settings::readLines(path)) {
        QString k, v;
        if (Settings::parseLine(line, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) return v;
    }
    return {};
}

} // namespace dao::detail

namespace dao::detail {

// The settings file is beside the workgroup file as it is beside the database (same name).
QString ServerOfWorkgroup(const QString& mdwPath) { return SettingFor(mdwPath, QStringLiteral("Server")); }

} // namespace dao::detail
