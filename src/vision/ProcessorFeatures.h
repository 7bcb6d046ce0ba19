#pragma once
// Whether the processor running the program has AVX2: the picture loops that
// have a 32-pixel form take it only then, and their plain form otherwise.
namespace smt::vision {

#if defined(__x86_64__) || defined(__i386__)
inline bool ProcessorHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#else
inline bool ProcessorHasAvx2() { return false; }
#endif

}  // namespace smt::vision
