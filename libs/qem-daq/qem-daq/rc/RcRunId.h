#pragma once
// The identity of a run as the run-control peer gives it: a text run index and a run number. A run
// started here (local Start, timed run) keeps the identity with its local flag set.

#include <lib-common/FieldList.h>

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

struct RcRunId
{
    QString runIndex;
    qint64 runNumber = 0;
    bool local = false;
    // The peer gave the number as a decimal string: it goes back to the peer in that form.
    bool runNumberAsText = false;

    RcRunId() = default;
    RcRunId(const QString &index, qint64 number, bool isLocal = false)
        : runIndex(index), runNumber(number), local(isLocal)
    {}

    // Forgets the peer's identity; `isLocal` marks the run that follows as started here.
    void reset(bool isLocal);

    // "runIndex='...' runNumber=N", with " local" for a run started here.
    QString toString() const;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(RcRunId, runIndex), QEM_FIELD(RcRunId, runNumber),
                                 QEM_FIELD(RcRunId, local), QEM_FIELD(RcRunId, runNumberAsText));
    }
};

bool operator==(const RcRunId &a, const RcRunId &b);
inline bool operator!=(const RcRunId &a, const RcRunId &b)
{
    return !(a == b);
}

Q_DECLARE_METATYPE(RcRunId)
