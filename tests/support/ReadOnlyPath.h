#pragma once
// Makes a file or folder unwritable while it lives, for root as well (whom permissions do not
// stop): the permissions are taken away and the immutable attribute is set where the system
// allows it. isReadOnly() says whether a write really fails; tests skip when it does not.

#include <QFileDevice>
#include <QString>

class ReadOnlyPath
{
public:
    explicit ReadOnlyPath(const QString &path);
    ~ReadOnlyPath();
    ReadOnlyPath(const ReadOnlyPath &) = delete;
    ReadOnlyPath &operator=(const ReadOnlyPath &) = delete;

    bool isReadOnly() const { return m_readOnly; }

private:
    QString m_path;
    QFileDevice::Permissions m_permissions;
    bool m_immutable = false;
    bool m_readOnly = false;
};
