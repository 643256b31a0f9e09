/*
 * Takes write access from a path for the object's lifetime, tests the effect with a real write
 * attempt, and puts the saved permissions back at the end.
 */
#include "ReadOnlyPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace {

bool canWriteInto(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        QFile probe(QDir(path).filePath(QStringLiteral(".write-probe")));
        if (!probe.open(QIODevice::WriteOnly))
            return false;
        probe.close();
        probe.remove();
        return true;
    }
    QFile file(path);
    // Append mode opens the file for writing without truncating it, so the probe leaves its
    // content alone.
    return file.open(QIODevice::ReadWrite | QIODevice::Append);
}

} // namespace

ReadOnlyPath::ReadOnlyPath(const QString &path) : m_path(path), m_permissions(QFile::permissions(path))
{
    QFile::setPermissions(path, m_permissions & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser
                                                  | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    if (::geteuid() == 0)
        m_immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
    m_readOnly = !canWriteInto(path);
}

ReadOnlyPath::~ReadOnlyPath()
{
    // The attribute has to go first, because an immutable file refuses permission changes even
    // from root.
    if (m_immutable)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    QFile::setPermissions(m_path, m_permissions);
}
