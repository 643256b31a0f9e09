/*
 * Keeps one pointer per thread to the innermost scope's blocks, so scopes must end in reverse
 * order of their making.
 */
#include "ValueSharing.h"

namespace {

thread_local const qem::KnownSelfEqual *currentKnown = nullptr;

} // namespace

namespace qem {

SelfEqualScope::SelfEqualScope(KnownSelfEqual known) : m_known(std::move(known)), m_outer(currentKnown)
{
    // Points at the member, since the parameter is already moved from.
    currentKnown = &m_known;
}

SelfEqualScope::~SelfEqualScope()
{
    currentKnown = m_outer;
}

namespace detail {

bool knownSelfEqual(const void *first)
{
    return first && currentKnown && currentKnown->contains(first);
}

} // namespace detail

} // namespace qem
