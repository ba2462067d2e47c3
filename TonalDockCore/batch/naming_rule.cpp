#include "TonalDockCore/batch/naming_rule.h"

#include "TonalDockCore/localization.h"

namespace tonaldock {

const std::vector<NamingToken>& NamingRule::availableTokens() {
  static const std::vector<NamingToken> tokens = {
      {"{name}", localized("Basisname ohne Endung")},
      {"{lut}", localized("LUT-Name ohne Endung")},
      {"{date}", localized("Renderdatum, YYYY-MM-DD")},
      {"{parent}", localized("Name des übergeordneten Ordners")},
  };
  return tokens;
}

std::string NamingRule::filename(const std::filesystem::path&, const std::optional<std::string>&,
                                 std::chrono::system_clock::time_point) const {
  return pattern;
}

std::filesystem::path NamingRule::targetFolder(const std::filesystem::path&,
                                               const std::filesystem::path& destinationRoot,
                                               const std::optional<std::filesystem::path>&) const {
  return destinationRoot;
}

std::filesystem::path NamingRule::destination(const std::filesystem::path& source,
                                              const std::filesystem::path& destinationRoot,
                                              const std::optional<std::string>& lutName,
                                              const std::optional<std::filesystem::path>& sourceRoot,
                                              ExistingOutputPolicy,
                                              std::set<std::string>&) const {
  return targetFolder(source, destinationRoot, sourceRoot) /
         (filename(source, lutName, std::chrono::system_clock::now()) + "." + fileExtension);
}

}  // namespace tonaldock
