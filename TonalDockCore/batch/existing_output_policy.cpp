#include "TonalDockCore/batch/existing_output_policy.h"

#include "TonalDockCore/localization.h"

namespace tonaldock {

std::string_view rawValue(ExistingOutputPolicy policy) {
  switch (policy) {
    case ExistingOutputPolicy::skip: return "skip";
    case ExistingOutputPolicy::replace: return "replace";
    case ExistingOutputPolicy::number: return "number";
  }
  return "skip";
}

std::optional<ExistingOutputPolicy> existingOutputPolicyFromRawValue(std::string_view text) {
  for (const auto policy : kAllExistingOutputPolicies) {
    if (rawValue(policy) == text) return policy;
  }
  return std::nullopt;
}

std::string label(ExistingOutputPolicy policy) {
  switch (policy) {
    case ExistingOutputPolicy::skip: return localized("Überspringen");
    case ExistingOutputPolicy::replace: return localized("Ersetzen");
    case ExistingOutputPolicy::number: return localized("Danebenlegen");
  }
  return localized("Überspringen");
}

}  // namespace tonaldock
