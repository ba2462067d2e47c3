#include "TonalDockCore/transcode/svg_entities.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace tonaldock::media {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isNameChar(char c) {
  return !isSpace(c) && c != ';' && c != '&' && c != '%' && c != '<' && c != '>' && c != '"' &&
         c != '\'' && c != '[' && c != ']';
}

class Expansion {
 public:
  Expansion(std::map<std::string, std::string, std::less<>> entities, std::size_t budget)
      : entities_(std::move(entities)), budget_(budget) {}

  // The characters the references in `text` write out, or nothing past the budget.
  std::optional<std::size_t> ofReferences(std::string_view text) {
    std::size_t total = 0;
    for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
      std::size_t end = at + 1;
      while (end < text.size() && isNameChar(text[end])) ++end;
      if (end >= text.size() || text[end] != ';' || end == at + 1 || text[at + 1] == '#') continue;
      const auto length = ofEntity(text.substr(at + 1, end - at - 1));
      if (!length) return std::nullopt;
      total += *length;
      if (total > budget_) return std::nullopt;
    }
    return total;
  }

 private:
  std::optional<std::size_t> ofEntity(std::string_view name) {
    const auto entity = entities_.find(name);
    if (entity == entities_.end()) return 1;  // &amp; and its kind, or an error for the parser
    if (const auto known = lengths_.find(entity->first); known != lengths_.end()) {
      return known->second;
    }
    if (!open_.insert(entity->first).second) return std::nullopt;  // a loop
    const std::string& value = entity->second;
    const auto inner = ofReferences(value);
    open_.erase(entity->first);
    if (!inner) return std::nullopt;
    const std::size_t length = value.size() + *inner;
    if (length > budget_) return std::nullopt;
    lengths_.emplace(entity->first, length);
    return length;
  }

  std::map<std::string, std::string, std::less<>> entities_;
  std::size_t budget_;
  std::map<std::string, std::size_t, std::less<>> lengths_;
  std::set<std::string, std::less<>> open_;
};

// The end of a quoted literal opening at `at`, past its closing quote; npos when unclosed.
std::size_t pastQuoted(std::string_view text, std::size_t at) {
  const std::size_t close = text.find(text[at], at + 1);
  return close == std::string_view::npos ? close : close + 1;
}

// The end of a markup declaration starting at `at`, past its '>', quotes respected.
std::size_t pastDeclaration(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] != '>') {
    if (text[at] == '"' || text[at] == '\'') {
      at = pastQuoted(text, at);
      if (at == std::string_view::npos) return at;
    } else {
      ++at;
    }
  }
  return at < text.size() ? at + 1 : std::string_view::npos;
}

// Where the document type starts, the text of comments, processing instructions and CDATA
// sections left aside: a "<!DOCTYPE" written inside one of them declares nothing, and taking it
// for the real one would let the real one's entities go unread. Nothing when there is none;
// `unclosed` when one of those runs to the end, which no parser takes as it stands.
struct DoctypeSearch {
  std::size_t at = std::string_view::npos;
  bool unclosed = false;
};

DoctypeSearch findDoctype(std::string_view svg) {
  struct Skipped {
    std::string_view open, close;
  };
  static constexpr Skipped kSkipped[] = {{"<!--", "-->"}, {"<?", "?>"}, {"<![CDATA[", "]]>"}};
  for (std::size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at)) {
    if (svg.compare(at, 9, "<!DOCTYPE") == 0) return {at, false};
    const auto skipped = std::find_if(std::begin(kSkipped), std::end(kSkipped),
                                      [&](const Skipped& s) { return svg.compare(at, s.open.size(), s.open) == 0; });
    if (skipped == std::end(kSkipped)) {
      ++at;
      continue;
    }
    const std::size_t end = svg.find(skipped->close, at + skipped->open.size());
    if (end == std::string_view::npos) return {std::string_view::npos, true};
    at = end + skipped->close.size();
  }
  return {};
}

}  // namespace

bool entitiesWithinBudget(std::string_view svg, std::size_t budget) {
  const DoctypeSearch doctype = findDoctype(svg);
  if (doctype.unclosed) return false;
  if (doctype.at == std::string_view::npos) return true;
  std::size_t at = doctype.at + 9;
  while (at < svg.size() && svg[at] != '[' && svg[at] != '>') {
    if (svg[at] == '"' || svg[at] == '\'') {
      at = pastQuoted(svg, at);
      if (at == std::string_view::npos) return false;
    } else {
      ++at;
    }
  }
  if (at >= svg.size()) return false;
  std::map<std::string, std::string, std::less<>> entities;
  if (svg[at] == '[') {
    ++at;
    for (;;) {
      while (at < svg.size() && isSpace(svg[at])) ++at;
      if (at >= svg.size()) return false;
      if (svg[at] == ']') break;
      if (svg.compare(at, 4, "<!--") == 0) {
        const std::size_t end = svg.find("-->", at + 4);
        if (end == std::string_view::npos) return false;
        at = end + 3;
      } else if (svg.compare(at, 2, "<?") == 0) {
        const std::size_t end = svg.find("?>", at + 2);
        if (end == std::string_view::npos) return false;
        at = end + 2;
      } else if (svg.compare(at, 8, "<!ENTITY") == 0) {
        std::size_t p = at + 8;
        while (p < svg.size() && isSpace(svg[p])) ++p;
        const bool parameter = p < svg.size() && svg[p] == '%';
        if (parameter) {
          ++p;
          while (p < svg.size() && isSpace(svg[p])) ++p;
        }
        const std::size_t nameStart = p;
        while (p < svg.size() && isNameChar(svg[p])) ++p;
        std::string name(svg.substr(nameStart, p - nameStart));
        while (p < svg.size() && isSpace(svg[p])) ++p;
        const std::size_t end = pastDeclaration(svg, at);
        if (end == std::string_view::npos || name.empty()) return false;
        if (p < svg.size() && (svg[p] == '"' || svg[p] == '\'')) {
          const std::size_t close = pastQuoted(svg, p);
          if (close == std::string_view::npos) return false;
          std::string value(svg.substr(p + 1, close - p - 2));
          // Parameter references inside a value build declarations this reading cannot see.
          if (value.find('%') != std::string::npos) return false;
          if (!parameter) entities.emplace(std::move(name), std::move(value));
        }
        at = end;
      } else if (svg[at] == '%') {
        return false;  // a parameter entity declaring who knows what
      } else if (svg[at] == '<') {
        at = pastDeclaration(svg, at);
        if (at == std::string_view::npos) return false;
      } else {
        return false;
      }
    }
  }
  if (entities.empty()) return true;
  Expansion expansion(std::move(entities), budget);
  return expansion.ofReferences(svg.substr(at)).has_value();
}

}  // namespace tonaldock::media
