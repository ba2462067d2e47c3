#include "TonalDockCore/image/cube_lut.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

using Kind = CubeLUTError::Kind;

// n data lines of the same triple.
std::string rows(int n, const std::string& row = "0.5 0.5 0.5") {
  std::string s;
  for (int i = 0; i < n; ++i) s += row + "\n";
  return s;
}

std::string cube(int n, const std::string& header = "") {
  return header + "LUT_3D_SIZE " + std::to_string(n) + "\n" + rows(n * n * n);
}

CubeLUTError parseError(const std::string& text) {
  try {
    CubeLUT::parse(text);
  } catch (const CubeLUTError& e) {
    return e;
  }
  ADD_FAILURE() << "parsed without error:\n" << text.substr(0, 300);
  return CubeLUTError::missingSize();
}

// ---- Accepted texts --------------------------------------------------------------------------

struct AcceptCase {
  const char* name;
  std::string text;
  int size;
  std::optional<std::string> title;
};

class CubeLUTAccepts : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(CubeLUTAccepts, ParsesSizeAndTitle) {
  const auto& c = GetParam();
  CubeLUT lut = CubeLUT::parse(c.text);
  EXPECT_EQ(lut.size, c.size);
  EXPECT_EQ(lut.title, c.title);
  EXPECT_EQ(lut.cubeData.size(), static_cast<size_t>(c.size * c.size * c.size * 4));
  EXPECT_FALSE(lut.sourceURL);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CubeLUTAccepts,
    ::testing::Values(
        AcceptCase{"SizeAndEightRows", cube(2), 2, std::nullopt},
        AcceptCase{"LowerCaseKeyword", "lut_3d_size 2\n" + rows(8), 2, std::nullopt},
        AcceptCase{"UnicodeUpperCaseOfLongS", "LUT_3D_\u017FIZE 2\n" + rows(8), 2, std::nullopt},
        AcceptCase{"PlusSignedSize", "LUT_3D_SIZE +2\n" + rows(8), 2, std::nullopt},
        AcceptCase{"SizeWithExtraTokens", "LUT_3D_SIZE 2 2 2\n" + rows(8), 2, std::nullopt},
        AcceptCase{"SixtyFour", cube(64), 64, std::nullopt},
        AcceptCase{"SixtyFive", cube(65), 65, std::nullopt},
        AcceptCase{"LaterSizeWins", "LUT_3D_SIZE 3\nLUT_3D_SIZE 2\n" + rows(8), 2, std::nullopt},
        AcceptCase{"DataBeforeSize", rows(8) + "LUT_3D_SIZE 2\n", 2, std::nullopt},
        AcceptCase{"DefaultDomainSpelledOut",
                   "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1.0 1 1e0 extra\n" + cube(2), 2, std::nullopt},
        AcceptCase{"NegativeZeroDomain", "DOMAIN_MIN -0 0 -0.0\n" + cube(2), 2, std::nullopt},
        AcceptCase{"InputRangeZeroToOne", "LUT_3D_INPUT_RANGE 0 1\n" + cube(2), 2, std::nullopt},
        AcceptCase{"QuotedTitle", cube(2, "TITLE \"My Look\"\n"), 2, "My Look"},
        AcceptCase{"UnquotedTitleKeepsInnerSpaces", cube(2, "title   a  b \t\n"), 2, "a  b"},
        AcceptCase{"InnerQuotesStay", cube(2, "TITLE \"\"a \"b\" \"\n"), 2, "a \"b\" "},
        AcceptCase{"EmptyTitle", cube(2, "TITLE\n"), 2, ""},
        AcceptCase{"LastTitleWins", cube(2, "TITLE \"one\"\nTITLE two\n"), 2, "two"},
        AcceptCase{"CommentsBlankLinesAndTrailingRemarks",
                   "# header\n\n   \n\t# indented comment\nLUT_3D_SIZE 2\n" +
                       rows(8, "0 0 0 # black") + "# end\n",
                   2, std::nullopt},
        AcceptCase{"UnknownKeywordsAndDecimalCommasPassedOver",
                   "LUT_3D_INPUT_RANGEX 0 9\n0,5 0,5 0,5\n" + cube(2), 2, std::nullopt},
        AcceptCase{"RangeOfAbsentCurvePassedOver", "LUT_1D_INPUT_RANGE 5 1\n" + cube(2), 2,
                   std::nullopt},
        AcceptCase{"EveryNewlineCharacter",
                   "TITLE x\rLUT_3D_SIZE 2\x0B"
                   "0 0 0\x0C"
                   "0 0 0\u0085"
                   "0 0 0\u2028"
                   "0 0 0\u2029"
                   "0 0 0\r\n0 0 0\n0 0 0\r\r0 0 0",
                   2, "x"},
        AcceptCase{"UnicodeSpaceSeparatorsTrimmed",
                   "\u3000\u00A0LUT_3D_SIZE 2\u2009\u202F\n" +
                       rows(8, "\u1680\u205F\t0 0 0\u2000\u200A"),
                   2, std::nullopt},
        AcceptCase{"NumberSpellings",
                   "LUT_3D_SIZE 2\n.75 1. 5e-1\n+0.5 -0.5 0x1p-1\ninf -INF nan\n1e50 1e-50 "
                   "12710381312673715539071473811456.000000\n" +
                       rows(4),
                   2, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Refused texts ---------------------------------------------------------------------------

struct RefuseCase {
  const char* name;
  std::string text;
  CubeLUTError expected;
};

class CubeLUTRefuses : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(CubeLUTRefuses, WithTheRightCaseAndPayload) {
  const auto& c = GetParam();
  CubeLUTError e = parseError(c.text);
  EXPECT_EQ(e, c.expected) << "got: " << e.message();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CubeLUTRefuses,
    ::testing::Values(
        RefuseCase{"SizeOne", "LUT_3D_SIZE 1\n0 0 0\n", CubeLUTError::unsupportedSize(1)},
        RefuseCase{"Size130", cube(2, "LUT_3D_SIZE 130\n"), CubeLUTError::unsupportedSize(130)},
        RefuseCase{"CurveSizeOne", "LUT_1D_SIZE 1\n0 0 0\n", CubeLUTError::unsupportedCurveSize(1)},
        RefuseCase{"CurveSize65537", "LUT_3D_SIZE 2\nLUT_1D_SIZE 65537\n",
                   CubeLUTError::unsupportedCurveSize(65537)},
        RefuseCase{"CurveSizeWithoutValue", "LUT_1D_SIZE\n0 0\n",
                   CubeLUTError::malformedLine(1, "LUT_1D_SIZE")},
        RefuseCase{"CurveRangeOneNumber", "LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE 0\n",
                   CubeLUTError::malformedLine(2, "LUT_1D_INPUT_RANGE 0")},
        RefuseCase{"CurveRowMissing", "LUT_1D_SIZE 4\n" + cube(2),
                   CubeLUTError::unexpectedEntryCount(12, 8)},
        RefuseCase{"CurveDomainEmpty", "LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE 1 1\n" + rows(2),
                   CubeLUTError::nonDefaultDomain()},
        RefuseCase{"ShaperCurveDomainReversed",
                   "LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE 3 -0.1\n" + rows(2) + cube(2),
                   CubeLUTError::nonDefaultDomain()},
        RefuseCase{"DomainInfinite", "DOMAIN_MAX 1 inf 1\n" + cube(2),
                   CubeLUTError::nonDefaultDomain()},
        RefuseCase{"DomainWiderThanFloats", "DOMAIN_MIN -3e38 0 0\nDOMAIN_MAX 3e38 1 1\n" + cube(2),
                   CubeLUTError::nonDefaultDomain()},
        RefuseCase{"NegativeSize", "LUT_3D_SIZE -3\n", CubeLUTError::unsupportedSize(-3)},
        RefuseCase{"HugeSizeWithinRange", "LUT_3D_SIZE 9223372036854775807\n",
                   CubeLUTError::unsupportedSize(9223372036854775807LL)},
        RefuseCase{"SizeRefusedAtItsLineBeforeDataErrors", "LUT_3D_SIZE 0\n0 0\n",
                   CubeLUTError::unsupportedSize(0)},
        RefuseCase{"SizeWithFraction", "# x\nLUT_3D_SIZE 33.0\n",
                   CubeLUTError::malformedLine(2, "LUT_3D_SIZE 33.0")},
        RefuseCase{"SizeOverflowing", "LUT_3D_SIZE 9223372036854775808\n",
                   CubeLUTError::malformedLine(1, "LUT_3D_SIZE 9223372036854775808")},
        RefuseCase{"SizeSignOnly", "LUT_3D_SIZE +\n", CubeLUTError::malformedLine(1, "LUT_3D_SIZE +")},
        RefuseCase{"SizeWithoutValue", "  LUT_3D_SIZE \t\n",
                   CubeLUTError::malformedLine(1, "LUT_3D_SIZE")},
        RefuseCase{"EmptyText", "", CubeLUTError::missingSize()},
        RefuseCase{"OnlyNewlines", "\n\r\n\u2028", CubeLUTError::missingSize()},
        RefuseCase{"DataWithoutSize", rows(8), CubeLUTError::missingSize()},
        RefuseCase{"MissingSizeBeforeDomain", "DOMAIN_MAX 2 2 2\n" + rows(8),
                   CubeLUTError::missingSize()},
        RefuseCase{"DomainMaxBelowMin", "DOMAIN_MAX 1 1 -0.5\n" + cube(2),
                   CubeLUTError::nonDefaultDomain()},
        RefuseCase{"DomainCheckedOnlyAfterTheText", "DOMAIN_MAX 1 1 0\n" + cube(2) + "0 0\n",
                   CubeLUTError::malformedLine(11, "0 0")},
        RefuseCase{"DomainBeforeEntryCount", "DOMAIN_MIN 0 0 1\nLUT_3D_SIZE 2\n",
                   CubeLUTError::nonDefaultDomain()},
        RefuseCase{"NaNDomain", "DOMAIN_MIN nan 0 0\n" + cube(2), CubeLUTError::nonDefaultDomain()},
        RefuseCase{"LaterDomainLineReplaces", "DOMAIN_MAX 1 1 1\nDOMAIN_MAX 0 1 1\n" + cube(2),
                   CubeLUTError::nonDefaultDomain()},
        RefuseCase{"DomainMinTwoNumbers", "LUT_3D_SIZE 2\nDOMAIN_MIN 0 0\n",
                   CubeLUTError::malformedLine(2, "DOMAIN_MIN 0 0")},
        RefuseCase{"DomainMaxNotANumber", "DOMAIN_MAX 1 1 one\n",
                   CubeLUTError::malformedLine(1, "DOMAIN_MAX 1 1 one")},
        RefuseCase{"InputRangeReversed", "LUT_3D_INPUT_RANGE 4095 0\n" + cube(2),
                   CubeLUTError::nonDefaultDomain()},
        RefuseCase{"InputRangeOneNumber", "LUT_3D_INPUT_RANGE 0\n",
                   CubeLUTError::malformedLine(1, "LUT_3D_INPUT_RANGE 0")},
        RefuseCase{"OneRowMissingAtSize33", "LUT_3D_SIZE 33\n" + rows(33 * 33 * 33 - 1),
                   CubeLUTError::unexpectedEntryCount(35937, 35936)},
        RefuseCase{"OneRowTooMany", cube(2) + "0 0 0\n", CubeLUTError::unexpectedEntryCount(8, 9)},
        RefuseCase{"DecimalCommasSurfaceAsMissingRows",
                   "LUT_3D_SIZE 2\n" + rows(4) + rows(4, "0,5 0,5 0,5"),
                   CubeLUTError::unexpectedEntryCount(8, 4)},
        RefuseCase{"TokensSplitOnlyAtSpaceAndTab",
                   "LUT_3D_SIZE 2\n" + rows(7) + "0\u00A00 0 0\n",
                   CubeLUTError::unexpectedEntryCount(8, 7)},
        RefuseCase{"TwoNumbersOnLine12", "TITLE t\n# c\n\nLUT_3D_SIZE 2\n" + rows(7) +
                                             "\t 0.5  0.25 \t\n",
                   CubeLUTError::malformedLine(12, "0.5  0.25")},
        RefuseCase{"SecondTokenNotWhole", "LUT_3D_SIZE 2\n0.5 0.5f 0.5\n",
                   CubeLUTError::malformedLine(2, "0.5 0.5f 0.5")},
        RefuseCase{"CRLFCountsTheEmptyLines", "LUT_3D_SIZE 2\r\n0 0 0\r\n0 0\r\n",
                   CubeLUTError::malformedLine(5, "0 0")},
        RefuseCase{"LineNumbersAcrossUnicodeNewlines", "LUT_3D_SIZE 2\u2028\u0085\u20290 0",
                   CubeLUTError::malformedLine(4, "0 0")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Values ----------------------------------------------------------------------------------

TEST(CubeLUTValues, KeepsFileOrderAndOwnValuesAndSetsAlpha) {
  CubeLUT lut = CubeLUT::parse(
      "LUT_3D_SIZE 2\n"
      "-0.2 0 0.25\n1.3 0.5 1\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 -160\nnan 1e50 -inf\n");
  ASSERT_EQ(lut.cubeData.size(), 32u);
  EXPECT_EQ(lut.cubeData[0], -0.2f);
  EXPECT_EQ(lut.cubeData[2], 0.25f);
  EXPECT_EQ(lut.cubeData[3], 1.0f);
  EXPECT_EQ(lut.cubeData[4], 1.3f);
  EXPECT_EQ(lut.cubeData[5], 0.5f);
  EXPECT_EQ(lut.cubeData[9], 1.0f);  // third row, green
  EXPECT_EQ(lut.cubeData[26], -160.0f);
  // What no interpolation can use: NaN counts 0, infinities the largest float.
  EXPECT_EQ(lut.cubeData[28], 0.0f);
  EXPECT_EQ(lut.cubeData[29], std::numeric_limits<float>::max());
  EXPECT_EQ(lut.cubeData[30], -std::numeric_limits<float>::max());
  for (size_t i = 3; i < lut.cubeData.size(); i += 4) EXPECT_EQ(lut.cubeData[i], 1.0f);
}

// Kinds, sizes, domains and where the rows go, for the forms a file can take.
TEST(CubeLUTValues, CurvesShapersAndDomains) {
  struct Case {
    const char* name;
    std::string text;
    std::string kind;
    int curveSize, size;
    LUTDomain curveDomain, domain;
    float firstCurveRed, firstCubeRed;  // the first row of each table
  };
  const LUTDomain unit;
  const LUTDomain four{{0, 0, 0}, {4, 4, 4}};
  const LUTDomain shaper{{-0.1f, -0.1f, -0.1f}, {3, 3, 3}};
  const LUTDomain perChannel{{-2, 1, 0}, {2, 2, 1}};
  const std::string curve = "LUT_1D_SIZE 3\n-1 -1 -1\n0.5 0.5 0.5\n2 2 2\n";
  const std::vector<Case> cases = {
      {"Cube", cube(3), "3³", 0, 3, unit, unit, 0, 0.5f},
      {"Curve", curve, "1D 3", 3, 0, unit, unit, -1, 0},
      {"CurveWithDomainLines", "DOMAIN_MIN -2 1 0\nDOMAIN_MAX 2 2 1\n" + curve, "1D 3", 3, 0,
       perChannel, unit, -1, 0},
      {"CurveWithRange", "LUT_1D_INPUT_RANGE 0 4\n" + curve, "1D 3", 3, 0, four, unit, -1, 0},
      {"ThreeDRangeInCurveFilePassedOver", "LUT_3D_INPUT_RANGE 5 1\n" + curve, "1D 3", 3, 0,
       unit, unit, -1, 0},
      {"Shaper", "LUT_1D_INPUT_RANGE -0.1 3\nLUT_3D_INPUT_RANGE -0.1 3\n" + curve +
                     cube(2).replace(14, 11, "9 9 9"),
       "1D 3 + 2³", 3, 2, shaper, shaper, -1, 9},
      {"ShaperSizesAfterTheRows", rows(3, "7 7 7") + rows(8) + "LUT_3D_SIZE 2\nLUT_1D_SIZE 3\n",
       "1D 3 + 2³", 3, 2, unit, unit, 7, 0.5f},
      {"DomainLinesGoToTheCubeOfAShaper",
       "DOMAIN_MIN -2 1 0\nDOMAIN_MAX 2 2 1\nLUT_1D_INPUT_RANGE 0 4\n" + curve + cube(2),
       "1D 3 + 2³", 3, 2, four, perChannel, -1, 0.5f},
      {"DomainLinesWinOverTheRange",
       "DOMAIN_MIN -2 1 0\nLUT_3D_INPUT_RANGE 0 4\nDOMAIN_MAX 2 2 1\n" + cube(2), "2³", 0, 2,
       unit, perChannel, 0, 0.5f},
      {"GridOf129", cube(129), "129³", 0, 129, unit, unit, 0, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CubeLUT lut = CubeLUT::parse(c.text);
    EXPECT_EQ(lut.kind(), c.kind);
    EXPECT_EQ(lut.curveSize, c.curveSize);
    EXPECT_EQ(lut.size, c.size);
    EXPECT_EQ(lut.curveDomain, c.curveDomain);
    EXPECT_EQ(lut.domain, c.domain);
    ASSERT_EQ(lut.curveData.size(), static_cast<size_t>(c.curveSize) * 3);
    ASSERT_EQ(lut.cubeData.size(), static_cast<size_t>(c.size) * c.size * c.size * 4);
    if (c.curveSize > 0) {
      EXPECT_EQ(lut.curveData[0], c.firstCurveRed);
    }
    if (c.size > 0) {
      EXPECT_EQ(lut.cubeData[0], c.firstCubeRed);
    }
  }
}

TEST(CubeLUTValues, NumbersFollowStrtofRounding) {
  CubeLUT lut = CubeLUT::parse("LUT_3D_SIZE 2\n0.1 0x1.8p-1 +.3\n" + rows(7));
  EXPECT_EQ(lut.cubeData[0], 0.1f);
  EXPECT_EQ(lut.cubeData[1], 0.75f);
  EXPECT_EQ(lut.cubeData[2], 0.3f);
}

TEST(CubeLUTValues, ProcessLocaleDoesNotChangeTheDecimalPoint) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = previous ? previous : "C";
  const char* german = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"}) {
    if ((german = std::setlocale(LC_NUMERIC, name))) break;
  }
  if (!german) GTEST_SKIP() << "no locale with a decimal comma installed";
  std::optional<CubeLUT> lut;
  EXPECT_NO_THROW(lut = CubeLUT::parse("LUT_3D_SIZE 2\n" + rows(8, "0.25 0.5 0.75")));
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_TRUE(lut);
  EXPECT_EQ(lut->cubeData[0], 0.25f);
}

TEST(CubeLUTValues, IdentityRunsRedFastest) {
  CubeLUT lut = CubeLUT::identity(3);
  EXPECT_EQ(lut.title, "Identity");
  EXPECT_EQ(lut.size, 3);
  EXPECT_FALSE(lut.sourceURL);
  ASSERT_EQ(lut.cubeData.size(), 27u * 4);
  // entry r + 3g + 9b holds (r, g, b) / 2
  for (int b = 0; b < 3; ++b)
    for (int g = 0; g < 3; ++g)
      for (int r = 0; r < 3; ++r) {
        const float* e = &lut.cubeData[static_cast<size_t>(r + 3 * g + 9 * b) * 4];
        EXPECT_EQ(e[0], r / 2.0f);
        EXPECT_EQ(e[1], g / 2.0f);
        EXPECT_EQ(e[2], b / 2.0f);
        EXPECT_EQ(e[3], 1.0f);
      }
  EXPECT_TRUE(CubeLUT::identity(0).cubeData.empty());
  EXPECT_TRUE(CubeLUT::identity(-4).cubeData.empty());
}

TEST(CubeLUTValues, EqualityComparesAllFields) {
  CubeLUT a = CubeLUT::parse(cube(2, "TITLE a\n"));
  EXPECT_EQ(a, CubeLUT::parse(cube(2, "TITLE a\n")));
  EXPECT_NE(a, CubeLUT::parse(cube(2, "TITLE b\n")));
  EXPECT_NE(a, CubeLUT::parse(cube(2, "TITLE a\n"), "/x/a.cube"));
  EXPECT_NE(a, CubeLUT::parse("TITLE a\nLUT_3D_SIZE 2\n" + rows(7) + "0 0 0\n"));
}

TEST(CubeLUTValues, DisplayName) {
  EXPECT_EQ(CubeLUT::parse(cube(2), "/luts/Warm Look.v2.cube").displayName(), "Warm Look.v2");
  EXPECT_EQ(CubeLUT::parse(cube(2, "TITLE \"T\"\n"), "/luts/x.cube").displayName(), "T");
  EXPECT_EQ(CubeLUT::parse(cube(2, "TITLE\n"), "/luts/x.cube").displayName(), "");
  EXPECT_EQ(CubeLUT::parse(cube(2)).displayName(), "LUT");
}

// ---- Files -----------------------------------------------------------------------------------

TEST(CubeLUTFile, LoadsWithItsURL) {
  testing::TempDir dir;
  const auto path = dir / "Film Look.cube";
  testing::writeFile(path, cube(2));
  CubeLUT lut = CubeLUT::load(path);
  EXPECT_EQ(lut.size, 2);
  EXPECT_EQ(lut.cubeData.size() * sizeof(float), 128u);
  EXPECT_FALSE(lut.title);
  EXPECT_EQ(lut.sourceURL, path);
  EXPECT_EQ(lut.displayName(), "Film Look");
}

TEST(CubeLUTFile, ByteOrderMarkIsNotText) {
  testing::TempDir dir;
  testing::writeFile(dir / "bom.cube", "\xEF\xBB\xBF" + cube(2));
  EXPECT_EQ(CubeLUT::load(dir / "bom.cube").size, 2);
}

TEST(CubeLUTFile, UnreadableFilesNameTheFile) {
  testing::TempDir dir;
  struct Bad {
    const char* name;
    std::string bytes;
  };
  const std::vector<Bad> bad = {
      {"latin1.cube", "TITLE \"Gr\xF6\xDF" "e\"\n" + cube(2)},
      {"overlong.cube", "TITLE \xC0\xAF\n" + cube(2)},
      {"overlong3.cube", "TITLE \xE0\x80\xAF\n" + cube(2)},
      {"surrogate.cube", "TITLE \xED\xA0\x80\n" + cube(2)},
      {"above-max.cube", "TITLE \xF4\x90\x80\x80\n" + cube(2)},
      {"lone-continuation.cube", cube(2) + "\x80"},
      {"truncated.cube", cube(2) + "\xE2\x80"},
  };
  for (const auto& b : bad) {
    testing::writeFile(dir / b.name, b.bytes);
    try {
      CubeLUT::load(dir / b.name);
      ADD_FAILURE() << b.name << " was accepted";
    } catch (const CubeLUTError& e) {
      EXPECT_EQ(e, CubeLUTError::unreadable(dir / b.name)) << b.name << ": " << e.message();
      EXPECT_EQ(e.url(), dir / b.name);
    }
  }
  for (const auto& path : {dir / "missing.cube", dir.path()}) {
    EXPECT_THROW(CubeLUT::load(path), CubeLUTError) << path;
  }
  // Four-byte characters that are valid pass.
  testing::writeFile(dir / "emoji.cube", "TITLE \xF0\x9F\x8E\xA8\n" + cube(2));
  EXPECT_EQ(CubeLUT::load(dir / "emoji.cube").title, "\xF0\x9F\x8E\xA8");
}

TEST(CubeLUTFile, SizeDecidesBeforeReading) {
  testing::TempDir dir;
  // A 64³ table, every number written out with 17 significant digits, reads; the largest
  // table there is, written so and with CR LF, stays under the limit.
  const std::string line = "0.12345678901234567 0.12345678901234567 0.12345678901234567\n";
  std::string large = "LUT_3D_SIZE 64\n";
  for (int i = 0; i < 64 * 64 * 64; ++i) large += line;
  testing::writeFile(dir / "large.cube", large);
  EXPECT_EQ(CubeLUT::load(dir / "large.cube").size, 64);
  const std::uintmax_t largest = std::uintmax_t{129 * 129 * 129} * (line.size() + 1) + 65536 *
                                 (line.size() + 1);
  EXPECT_LT(largest, kCubeLUTFileSizeLimit);

  struct Case {
    const char* name;
    std::uintmax_t bytes;
  };
  const std::vector<Case> tooLarge = {
      {"just-over.cube", kCubeLUTFileSizeLimit + 1},
      {"sparse-100-GB.cube", std::uintmax_t{100} << 30},
  };
  for (const auto& c : tooLarge) {
    SCOPED_TRACE(c.name);
    // Sparse: a file that would take the whole disk and memory if it were read.
    testing::writeFile(dir / c.name, cube(2));
    std::filesystem::resize_file(dir / c.name, c.bytes);
    try {
      CubeLUT::load(dir / c.name);
      ADD_FAILURE() << "accepted";
    } catch (const CubeLUTError& e) {
      EXPECT_EQ(e.kind(), Kind::tooLarge) << e.message();
      EXPECT_EQ(e.size(), static_cast<long long>(c.bytes));
      EXPECT_NE(e.message().find(c.name), std::string::npos) << e.message();
      EXPECT_NE(e.message().find("höchstens 160 MB"), std::string::npos) << e.message();
    }
  }
}

// ---- Header ----------------------------------------------------------------------------------

// The header alone: the kind a list shows, read as the reader reads the keyword lines, or
// nothing when it cannot be told from the lines before the first data row.
TEST(CubeLUTHeader, KindFromTheLinesBeforeTheFirstRow) {
  struct Case {
    const char* name;
    std::string text;
    bool whole;
    std::optional<std::string> kind;  // nullopt: no header
  };
  const std::string curve = "LUT_1D_SIZE 4096\n";
  const std::vector<Case> cases = {
      {"Cube", cube(2), true, "2³"},
      {"CubeOf65", "LUT_3D_SIZE 65\n" + rows(10), false, "65³"},
      {"CubeOf129", "LUT_3D_SIZE 129\n" + rows(1), false, "129³"},
      {"Curve", curve + rows(10), false, "1D 4096"},
      {"Shaper", curve + "LUT_3D_SIZE 33\n" + rows(2), false, "1D 4096 + 33³"},
      {"ShaperThreeDFirst", "LUT_3D_SIZE 33\n" + curve + rows(2), false, "1D 4096 + 33³"},
      {"TitleCommentsRangesAndOddCase",
       "\xEF\xBB\xBF# made by hand\nTITLE \"Film\"\nlut_3d_size 17\r\nDOMAIN_MIN 0 0 0\n"
       "LUT_3D_INPUT_RANGE 0 1\n\n" + rows(1),
       false, "17³"},
      {"UnknownKeywordsPassedOver", "LUT_3D_SIZE 4\nLUT_IN_VIDEO_RANGE\n" + rows(3), false, "4³"},
      {"WholeWithoutRows", "LUT_3D_SIZE 2\n", true, "2³"},
      {"LastSizeWins", "LUT_3D_SIZE 2\nLUT_3D_SIZE 9\n" + rows(1), false, "9³"},
      // Only the lines before the first row count: a size after it is not looked for.
      {"SizeAfterTheRows", rows(8) + "LUT_3D_SIZE 2\n", true, std::nullopt},
      {"CurveSizeOnlyAfterTheRows", "LUT_3D_SIZE 2\n" + rows(3) + "LUT_1D_SIZE 3\n", true, "2³"},
      // What the reader refuses up to there leaves the kind unknown.
      {"NoSize", "TITLE x\n" + rows(8), true, std::nullopt},
      {"Empty", "", true, std::nullopt},
      {"SizeTooLarge", "LUT_3D_SIZE 130\n" + rows(1), false, std::nullopt},
      {"SizeTooSmall", "LUT_3D_SIZE 1\n" + rows(1), false, std::nullopt},
      {"CurveTooLarge", "LUT_1D_SIZE 65537\n" + rows(1), false, std::nullopt},
      {"SizeNotANumber", "LUT_3D_SIZE 3.5\n" + rows(1), false, std::nullopt},
      {"MalformedDomain", "LUT_3D_SIZE 2\nDOMAIN_MAX 1 1\n" + rows(1), false, std::nullopt},
      // A start that ends before the first row may have more size lines to come.
      {"CutBeforeTheFirstRow", "LUT_3D_SIZE 2\n# a long comment", false, std::nullopt},
      {"CutInsideTheFirstRow", "LUT_3D_SIZE 2\n0.5 0.5", false, std::nullopt},
      {"CutWithoutANewline", "LUT_3D_SIZE 2", false, std::nullopt},
      {"CutInsideTheSecondRow", "LUT_1D_SIZE 3\n0.5 0.5 0.5\n0.5 0.", false, "1D 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string_view text = c.text;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // as the file reader does
    const auto header = CubeLUTHeader::parse(text, c.whole);
    EXPECT_EQ(header ? std::optional(header->kind()) : std::nullopt, c.kind);
    // What the header names, the whole reader names too, when the file is complete and valid.
    if (header && c.whole) {
      try {
        EXPECT_EQ(CubeLUT::parse(c.text).kind(), header->kind());
      } catch (const CubeLUTError&) {
      }
    }
  }
}

TEST(CubeLUTHeader, PeekReadsOnlyTheStartOfTheFile) {
  testing::TempDir dir;
  testing::writeFile(dir / "cube.cube", cube(3));
  testing::writeFile(dir / "bom.cube", "\xEF\xBB\xBFLUT_1D_SIZE 2\n" + rows(2));
  testing::writeFile(dir / "shaper.cube", "LUT_1D_SIZE 3\nLUT_3D_SIZE 2\n" + rows(11));
  // A broken table with a readable header: the kind is still told (loading refuses it).
  testing::writeFile(dir / "incomplete.cube", "LUT_3D_SIZE 65\n" + rows(65));
  // 65³ rows, far more than is read: the tables are never looked at.
  testing::writeFile(dir / "large.cube", "TITLE big\nLUT_3D_SIZE 65\n" + rows(65 * 65 * 65));
  // A header of comments longer than is read, and one that just fits.
  const std::string comment = "# " + std::string(98, 'x') + "\n";
  std::string longHeader, fittingHeader;
  for (std::size_t i = 0; i < kCubeLUTHeaderLimit / comment.size() + 1; ++i) longHeader += comment;
  for (std::size_t i = 0; i < kCubeLUTHeaderLimit / comment.size() - 1; ++i) fittingHeader += comment;
  testing::writeFile(dir / "long-header.cube", longHeader + cube(2));
  testing::writeFile(dir / "fitting-header.cube", fittingHeader + cube(2));
  testing::writeFile(dir / "latin1.cube", "TITLE \xE9t\xE9\n" + cube(2));
  testing::writeFile(dir / "empty.cube", "");
  testing::writeFile(dir / "sparse.cube", cube(2));
  std::filesystem::resize_file(dir / "sparse.cube", kCubeLUTFileSizeLimit + 1);
  std::filesystem::create_directory(dir / "folder.cube");

  struct Case {
    const char* file;
    std::optional<std::string> kind;
  };
  const std::vector<Case> cases = {
      {"cube.cube", "3³"},
      {"bom.cube", "1D 2"},
      {"shaper.cube", "1D 3 + 2³"},
      {"incomplete.cube", "65³"},
      {"large.cube", "65³"},
      {"fitting-header.cube", "2³"},
      {"long-header.cube", std::nullopt},
      {"latin1.cube", std::nullopt},  // not UTF-8: the reader refuses it
      {"empty.cube", std::nullopt},
      {"sparse.cube", std::nullopt},  // over the size limit: the reader refuses it
      {"folder.cube", std::nullopt},
      {"missing.cube", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto header = CubeLUTHeader::peek(dir / c.file);
    EXPECT_EQ(header ? std::optional(header->kind()) : std::nullopt, c.kind);
  }
  EXPECT_EQ(CubeLUTHeader::peek(dir / "shaper.cube"), (CubeLUTHeader{2, 3}));
}

// ---- Messages --------------------------------------------------------------------------------

TEST(CubeLUTError, Messages) {
  struct Row {
    CubeLUTError error;
    std::string message;
  };
  const std::vector<Row> table = {
      {CubeLUTError::unreadable("/a/b/Mein Look.cube"),
       "Die Datei Mein Look.cube konnte nicht gelesen werden."},
      {CubeLUTError::unsupportedSize(130), "LUT-Größe 130 wird nicht unterstützt (erlaubt: 2–129)."},
      {CubeLUTError::unsupportedCurveSize(65537),
       "1D-LUT-Größe 65537 wird nicht unterstützt (erlaubt: 2–65536)."},
      {CubeLUTError::unexpectedEntryCount(35937, 35936),
       "LUT unvollständig: 35937 Einträge erwartet, 35936 gefunden."},
      {CubeLUTError::malformedLine(12, "0.5 0.25"), "Zeile 12 ist fehlerhaft: 0.5 0.25"},
      {CubeLUTError::missingSize(), "In der Datei fehlt die Angabe LUT_3D_SIZE."},
      {CubeLUTError::nonDefaultDomain(),
       "LUTs mit abweichendem DOMAIN werden derzeit nicht unterstützt."},
      {CubeLUTError::tooLarge("/a/b/Riesig.cube", (std::int64_t{1} << 30) + 1),
       "Die Datei Riesig.cube ist mit 1025 MB zu groß für eine LUT (höchstens 160 MB)."},
  };
  for (const auto& row : table) {
    EXPECT_EQ(row.error.message(), row.message);
    EXPECT_STREQ(row.error.what(), row.message.c_str());
  }
  // A placeholder-like text inside a value is copied, not filled.
  EXPECT_EQ(CubeLUTError::malformedLine(3, "%2 %1").message(), "Zeile 3 ist fehlerhaft: %2 %1");
}

}  // namespace
}  // namespace tonaldock
