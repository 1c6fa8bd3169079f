// Which sanitizer this build runs under: gcc names it by macro, clang by
// __has_feature. FRAME_ASAN_BUILD under AddressSanitizer, FRAME_TSAN_BUILD
// under ThreadSanitizer.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define FRAME_ASAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FRAME_ASAN_BUILD 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define FRAME_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FRAME_TSAN_BUILD 1
#endif
#endif
