/*
 * Checks that entitiesWithinBudget accepts an SVG whose entities expand to little and refuses one
 * that expands past the budget or whose declarations loop, stay open or use parameter entities.
 * Small helpers assemble the documents as plain strings, and one table pairs each with the
 * expected verdict.
 */
#include "TonalDockCore/transcode/svg_entities.h"

#include <gtest/gtest.h>

#include <string>

namespace tonaldock::media {
namespace {

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// `prolog` stands between the XML declaration and the document type.
std::string svgWith(const std::string& subset, const std::string& body,
                    const std::string& prolog = "") {
  // The parts are joined as they are, without escaping, so a caller can pass broken or hostile
  // markup.
  return "<?xml version=\"1.0\"?>" + prolog + "<!DOCTYPE svg [" + subset +
         "]><svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>";
}

TEST(SvgEntities, ExpansionIsCountedBeforeAnyParserSeesIt) {
  // 1,048,576 bytes. The 500 uses of a 1,000-byte entity come to 500,000 and fit; 50,000 uses of a
  // 50,000-byte one come to 2.5 billion and do not, though that document itself is only about 200
  // KB.
  constexpr std::size_t kBudget = 1 << 20;
  // The classic form: each level ten references to the one below.
  std::string laughs = "<!ENTITY l0 \"ha\">";
  // Each level multiplies the length by ten: l1 is 20 bytes, l2 200, and l9 two billion, from a
  // document of well under a kilobyte. A check must therefore add up lengths instead of building
  // the text.
  for (int level = 1; level <= 9; ++level) {
    laughs += "<!ENTITY l" + std::to_string(level) + " \"" +
              repeated("&l" + std::to_string(level - 1) + ";", 10) + "\">";
  }
  struct Case {
    std::string name;
    std::string svg;
    bool within;
  };
  // A false verdict does not always mean a large expansion: the parameter entity here would yield
  // a single character, and the unclosed declaration is never referenced. Text inside a comment of
  // the document type, such as the first &e;, is no reference.
  const Case cases[] = {
      {"no document type", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true},
      {"a document type without entities",
       "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
       "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\"><svg/>",
       true},
      {"a few short entities", svgWith("<!ENTITY ns \"http://x\">", repeated("<g id=\"&ns;\"/>", 100)),
       true},
      {"one large entity written out 50,000 times",
       svgWith("<!ENTITY e \"" + std::string(50000, 'A') + "\">", repeated("&e;", 50000)), false},
      {"billion laughs", svgWith(laughs, "<text>&l9;</text>"), false},
      {"a reference loop", svgWith("<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">", "&a;"), false},
      {"parameter entities declaring more",
       svgWith("<!ENTITY % p \"<!ENTITY e 'x'>\"> %p;", "&e;"), false},
      {"an unclosed declaration", "<!DOCTYPE svg [<!ENTITY e \"x", false},
      {"comments and other declarations in the document type",
       svgWith("<!-- &e; --><!ELEMENT svg ANY><!ENTITY e \"" + std::string(1000, 'B') + "\">",
               repeated("&e;", 500)),
       true},
      // Only the document type that is one counts: one written inside a comment, an
      // instruction or character data before it must not hide the real one's entities.
      {"a document type named in a comment before the real one",
       svgWith(laughs, "<text>&l9;</text>", "<!-- <!DOCTYPE x> -->"), false},
      {"a document type named in a processing instruction before the real one",
       svgWith(laughs, "<text>&l9;</text>", "<?note <!DOCTYPE x>?>"), false},
      {"a document type named in a comment only",
       "<!-- <!DOCTYPE svg [<!ENTITY e \"x\">]> --><svg xmlns=\"http://www.w3.org/2000/svg\"/>",
       true},
      {"a comment before the document type that never closes",
       svgWith(laughs, "<text>&l9;</text>", "<!-- <!DOCTYPE x>"), false},
  };
  for (const Case& c : cases) {
    // The name is printed on failure, as the documents can be very long.
    EXPECT_EQ(entitiesWithinBudget(c.svg, kBudget), c.within) << c.name;
  }
}

}  // namespace
}  // namespace tonaldock::media
