// Choice between the engine's SSE2 kernels and their AVX2 builds. Both compute the same IEEE operations
// in the same order, element by element, so their results are identical; AVX2 only handles more
// independent outputs per instruction. The best set the processor supports is used unless a test or a
// benchmark asks for another one.
#pragma once

namespace snx {

enum class InstructionSet { Sse2, Avx2 };

// The widest set this processor and operating system can run.
InstructionSet supportedInstructionSet();
// The set the kernels dispatch to now.
InstructionSet activeInstructionSet();
// Selects a set for all later calls; returns false, changing nothing, when the processor cannot run it.
bool useInstructionSet(InstructionSet set);

// Marks a kernel build for AVX2; every helper it calls is inlined into it, so they are compiled for AVX2 too.
#define SNX_AVX2_KERNEL __attribute__((target("avx2"), flatten))
// The SSE2 build of the same kernel, inlined the same way.
#define SNX_SSE2_KERNEL __attribute__((flatten))

}  // namespace snx
