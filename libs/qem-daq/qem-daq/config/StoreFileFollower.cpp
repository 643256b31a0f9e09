#include "StoreFileFollower.h"

#include "ConfigStore.h"

#include <QAtomicInteger>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString replacesKey = QStringLiteral("replaces");

struct PathState
{
    StoreFileFollower::Identity identity;
    int error = 0; // errno of the stat; 0 when something is there
    bool isFile = false;
};

PathState stateOf(const QString &path)
{
    PathState state;
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        state.error = errno;
        return state;
    }
    state.identity = {quint64(info.st_dev), quint64(info.st_ino)};
    state.isFile = S_ISREG(info.st_mode);
    return state;
}

// The files found damaged in this process; never forgotten.
struct DamagedFile
{
    StoreFileFollower::Identity identity;
    QString path; // canonical
    QString damage;
};
std::mutex damagedLock;
std::vector<DamagedFile> &damagedFiles()
{
    static std::vector<DamagedFile> files;
    return files;
}

// The path with every link resolved; of a file that is gone, the absolute path.
QString canonicalPath(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString newConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("qem-daq-store-follow-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// Runs `use` on a connection of its own to `path`, made and removed on the calling thread.
template <class Use>
QString withConnection(const QString &path, const QString &options, Use use)
{
    const QString name = newConnectionName();
    QString problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(options);
        problem = db.open() ? use(db) : db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return problem;
}

} // namespace

QString StoreFileFollower::Identity::text() const
{
    return QStringLiteral("%1:%2").arg(device).arg(inode);
}

StoreFileFollower::Identity StoreFileFollower::identityOf(const QString &path)
{
    return stateOf(path).identity;
}

QString StoreFileFollower::replacedBy(const QString &path)
{
    QString replaced;
    withConnection(path, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=100"), [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT value FROM qem_meta WHERE key = ?"));
        q.addBindValue(replacesKey);
        if (q.exec() && q.next())
            replaced = q.value(0).toString();
        return QString();
    });
    return replaced;
}

QString StoreFileFollower::makeInPlaceOf(const QString &path, const Identity &gone, Identity *made)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("its directory cannot be created");
    // Made whole beside it, then linked in where nothing is: no store ever sees it half made, and
    // a file that appears meanwhile is never replaced.
    static QAtomicInteger<quint64> counter;
    const QString beside = QStringLiteral("%1.new-%2-%3").arg(path).arg(::getpid()).arg(counter.fetchAndAddRelaxed(1));
    const QByteArray besideName = QFile::encodeName(beside);
    const int fd = ::open(besideName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    QString problem = withConnection(beside, QString(), [&](QSqlDatabase &db) { return ConfigStore::createSchema(db, gone.text()); });
    if (problem.isEmpty()) {
        *made = identityOf(beside);
        if (::link(besideName.constData(), QFile::encodeName(path).constData()) != 0)
            problem = QString::fromLocal8Bit(std::strerror(errno));
    }
    ::unlink(besideName.constData());
    return problem;
}

void StoreFileFollower::markDamaged(const QString &path, const Identity &file, const QString &damage)
{
    const QString canonical = canonicalPath(path);
    std::lock_guard<std::mutex> lock(damagedLock);
    for (const DamagedFile &damaged : damagedFiles())
        if (damaged.identity == file && damaged.path == canonical)
            return; // the first finding is kept
    damagedFiles().push_back({file, canonical, damage});
}

QString StoreFileFollower::damageOf(const QString &path, const Identity &file)
{
    std::lock_guard<std::mutex> lock(damagedLock);
    if (damagedFiles().empty())
        return QString();
    // Both must match: a file deleted frees its inode for the next one made anywhere, and a file
    // made at the path of a damaged one (after it was moved away) is another file.
    const QString canonical = canonicalPath(path);
    for (const DamagedFile &damaged : damagedFiles())
        if (damaged.identity == file && damaged.path == canonical)
            return damaged.damage;
    return QString();
}

StoreFileFollower::Followed StoreFileFollower::follow(const QString &path, Identity &opened)
{
    // Asked before anything else: a batch queued before the damage was found is not written either.
    if (const QString damage = damageOf(path, opened); !damage.isEmpty())
        return {Found::Damaged, QStringLiteral("the file is damaged (%1)").arg(damage)};
    PathState now = stateOf(path);
    if (now.error == 0 && now.identity == opened)
        return {};
    // The stores of the process follow one at a time: the first makes the file, the others take it.
    static std::mutex following;
    std::lock_guard<std::mutex> lock(following);
    now = stateOf(path);
    if (now.error == 0 && now.identity == opened)
        return {};
    if (now.error == ENOENT) {
        Identity made;
        const QString problem = makeInPlaceOf(path, opened, &made);
        if (problem.isEmpty()) {
            qCritical().noquote() << QStringLiteral("Configuration database '%1' was deleted while in use: a new store "
                                                    "file is made there, and the versions held back are stored in "
                                                    "it; those stored before went with the deleted file.")
                                         .arg(path);
            opened = made;
            return {Found::Made, QString()};
        }
        now = stateOf(path);
        if (now.error == ENOENT)
            return {Found::Foreign, QStringLiteral("the file was deleted and no new one can be made there: %1").arg(problem)};
    }
    if (now.error != 0)
        return {Found::Foreign, QStringLiteral("the file opened is no longer found at the path: %1")
                                    .arg(QString::fromLocal8Bit(std::strerror(now.error)))};
    if (!now.isFile)
        return {Found::Foreign, QStringLiteral("a folder or other non-file is at the path in place of the file opened")};
    if (replacedBy(path) == opened.text()) {
        opened = now.identity;
        return {Found::Taken, QString()};
    }
    return {Found::Foreign, QStringLiteral("another file is at the path in place of the one opened (replaced while in use)")};
}
