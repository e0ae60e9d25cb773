/*
 * Keeps the instruction set the kernels dispatch to in one atomic, which starts at the widest set
 * the processor can run, and lets callers switch sets only after checking that the processor can
 * run the requested one.
 */
#include "engine/InstructionSet.h"

#include <atomic>

namespace snx {
namespace {

bool canRun(InstructionSet set)
{
    switch (set) {
    case InstructionSet::Sse2: return true;
    case InstructionSet::Avx2:
        __builtin_cpu_init();   // may run before the runtime's own initialisation (static constructors)
        return __builtin_cpu_supports("avx2");
    }
    // Reached only for a value outside the enum's two members.
    return false;
}

std::atomic<InstructionSet> &activeSet()
{
    static std::atomic<InstructionSet> set{supportedInstructionSet()};
    return set;
}

}  // namespace

InstructionSet supportedInstructionSet()
{
    return canRun(InstructionSet::Avx2) ? InstructionSet::Avx2 : InstructionSet::Sse2;
}

InstructionSet activeInstructionSet() { return activeSet().load(std::memory_order_relaxed); }

bool useInstructionSet(InstructionSet set)
{
    if (!canRun(set))
        return false;
    activeSet().store(set, std::memory_order_relaxed);
    return true;
}

}  // namespace snx
