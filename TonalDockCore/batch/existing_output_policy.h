#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tonaldock {

// What happens to a clip whose output file already exists.
enum class ExistingOutputPolicy { skip, replace, number };

inline constexpr std::array<ExistingOutputPolicy, 3> kAllExistingOutputPolicies = {
    ExistingOutputPolicy::skip, ExistingOutputPolicy::replace, ExistingOutputPolicy::number};

std::string_view rawValue(ExistingOutputPolicy policy);
// Exact, case-sensitive: "Number" is not a policy.
std::optional<ExistingOutputPolicy> existingOutputPolicyFromRawValue(std::string_view text);
std::string label(ExistingOutputPolicy policy);  // German, localised

}  // namespace tonaldock
