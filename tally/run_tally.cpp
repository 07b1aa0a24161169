/*
 * Checks the target before the loop counts to it, and binds a run to the calling thread's
 * generator.
 */
#include "tally/run_tally.h"

#include "runtime/error.h"
#include "runtime/system_random.h"

#include <cmath>
#include <limits>
#include <utility>

namespace tally {

std::int32_t iterationTarget(double target)
{
    // Exact in a double; the negated range test below also refuses NaN, which fails every ordered
    // comparison.
    constexpr double largest = std::numeric_limits<std::int32_t>::max();
    if (!(target >= 0.0 && target <= largest) || std::trunc(target) != target)
        throw runtime::Error::overflow(
            "the number of iterations must be a whole number from 0 to 2147483647.");
    return static_cast<std::int32_t>(target);
}

void runTally(TallyView &view, std::stop_token stop)
{
    runTally(view, runtime::systemRandom(), std::move(stop));
}

} // namespace tally
