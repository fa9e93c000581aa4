#pragma once

// Runs work that may throw a ConversionFailure, for tests that look at it.
#include "core/ConversionFailure.h"

#include <optional>

// The failure `work` threw, or nothing when it finished.
template <typename Work>
std::optional<ConversionFailure> failureOf(Work &&work)
{
    try {
        work();
    } catch (const ConversionFailure &failure) {
        return failure;
    }
    return std::nullopt;
}
