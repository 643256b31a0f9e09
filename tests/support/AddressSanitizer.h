#pragma once
// QEM_ADDRESS_SANITIZER is defined in a build under AddressSanitizer (Clang or GCC), whose
// allocator keeps freed memory in quarantine: a bound on a process's memory does not hold there.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEM_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QEM_ADDRESS_SANITIZER)
#define QEM_ADDRESS_SANITIZER 1
#endif
