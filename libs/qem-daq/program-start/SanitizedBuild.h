#pragma once
// QEM_SANITIZED_BUILD is defined in a build under AddressSanitizer or UndefinedBehaviorSanitizer,
// whose runtime initialises before anything instrumented may run: no pre-initialiser of ours there.

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define QEM_SANITIZED_BUILD
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QEM_SANITIZED_BUILD)
#define QEM_SANITIZED_BUILD
#endif
