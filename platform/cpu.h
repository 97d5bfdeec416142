#pragma once
// What the processor offers beyond the baseline the build assumes, asked once
// by each loop that has a wider form.

// Whether the processor runs AVX2 instructions; false off x86 (WebAssembly).
// Safe during static initialisation, before the run-time library's own
// detection has run.
inline bool processorHasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// Whether the processor runs fused multiply-adds (FMA3); false off x86.
inline bool processorHasFma()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
#else
    return false;
#endif
}
