// Graded pixels of every kind of table against a plain evaluator written here: its own reading
// of the file's numbers, 1D linear and 3D tetrahedral interpolation in double precision over
// the raw values, the result clamped and rounded to 8 bits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "TonalDockCore/image/cube_lut.h"
#include "TonalDockCore/image/filter_chain.h"
#include "TonalDockCore/image/pixel_kernels.h"
#include "TonalDockCore/image/render_context.h"
#include "tests/image/image_test_support.h"
#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

// ---- The reference ---------------------------------------------------------------------------

struct RawTable {
  int curveSize = 0, size = 0;
  double curveMin[3] = {0, 0, 0}, curveMax[3] = {1, 1, 1};
  double min[3] = {0, 0, 0}, max[3] = {1, 1, 1};
  std::vector<double> curve, cube;  // RGB triples, file order
};

RawTable readRaw(const std::string& text) {
  RawTable t;
  std::vector<double> rows;
  std::vector<double> domainMin, domainMax;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key;
    if (!(words >> key) || key[0] == '#' || key == "TITLE") continue;
    auto numbers = [&](int n) {
      std::vector<double> v(static_cast<size_t>(n));
      for (double& x : v) words >> x;
      return v;
    };
    auto range = [&](double* lo, double* hi) {
      auto v = numbers(2);
      for (int c = 0; c < 3; ++c) lo[c] = v[0], hi[c] = v[1];
    };
    if (key == "LUT_1D_SIZE") words >> t.curveSize;
    else if (key == "LUT_3D_SIZE") words >> t.size;
    else if (key == "LUT_1D_INPUT_RANGE") range(t.curveMin, t.curveMax);
    else if (key == "LUT_3D_INPUT_RANGE") range(t.min, t.max);
    else if (key == "DOMAIN_MIN") domainMin = numbers(3);
    else if (key == "DOMAIN_MAX") domainMax = numbers(3);
    else if (std::isdigit(static_cast<unsigned char>(key[0])) || key[0] == '-' || key[0] == '.') {
      rows.push_back(std::strtod(key.c_str(), nullptr));
      for (double x : numbers(2)) rows.push_back(x);
    }
  }
  for (double& x : rows) {
    if (std::isnan(x)) x = 0;
  }
  double* lo = t.size > 0 ? t.min : t.curveMin;
  double* hi = t.size > 0 ? t.max : t.curveMax;
  for (int c = 0; c < 3 && !domainMin.empty(); ++c) lo[c] = domainMin[static_cast<size_t>(c)];
  for (int c = 0; c < 3 && !domainMax.empty(); ++c) hi[c] = domainMax[static_cast<size_t>(c)];
  t.curve.assign(rows.begin(), rows.begin() + 3 * t.curveSize);
  t.cube.assign(rows.begin() + 3 * t.curveSize, rows.end());
  return t;
}

// Grid position of v in a table of n points over lo…hi: the lower point of its cell and the
// fraction. The test's inputs are multiples of 1/255, and so are their positions on a 0…1 grid;
// those are computed exactly, so that equal fractions are equal and a weight that is 0 is 0.
// A table holding values like 1e31 (a damaged export among the real files) would otherwise
// turn a rounding error of 1e-16 into whole levels.
double gridPosition(double v, double lo, double hi, int n, int& cell) {
  const double x = std::clamp((v - lo) / (hi - lo), 0.0, 1.0) * (n - 1);
  const double k = std::round(x * 255);
  if (std::abs(x * 255 - k) < 1e-6) {
    const long long steps = static_cast<long long>(k);
    cell = static_cast<int>(std::min<long long>(steps / 255, n - 2));
    return static_cast<double>(steps - 255LL * cell) / 255.0;
  }
  cell = std::min(static_cast<int>(x), n - 2);
  return x - cell;
}

std::array<double, 3> evaluate(const RawTable& t, std::array<double, 3> v) {
  if (t.curveSize > 0) {
    for (int c = 0; c < 3; ++c) {
      int i = 0;
      const double f = gridPosition(v[c], t.curveMin[c], t.curveMax[c], t.curveSize, i);
      v[c] = (1 - f) * t.curve[3 * i + c] + f * t.curve[3 * (i + 1) + c];
    }
  }
  if (t.size > 0) {
    int i[3];
    double f[3];
    for (int c = 0; c < 3; ++c) f[c] = gridPosition(v[c], t.min[c], t.max[c], t.size, i[c]);
    auto corner = [&](int dr, int dg, int db, int c) {
      const size_t n = static_cast<size_t>(t.size);
      return t.cube[3 * ((i[0] + dr) + n * (i[1] + dg) + n * n * (i[2] + db)) + c];
    };
    const double r = f[0], g = f[1], b = f[2];
    for (int c = 0; c < 3; ++c) {
      auto at = [&](int dr, int dg, int db) { return corner(dr, dg, db, c); };
      const double c000 = at(0, 0, 0), c111 = at(1, 1, 1);
      if (r >= g && g >= b) {
        v[c] = (1 - r) * c000 + (r - g) * at(1, 0, 0) + (g - b) * at(1, 1, 0) + b * c111;
      } else if (r >= b && b >= g) {
        v[c] = (1 - r) * c000 + (r - b) * at(1, 0, 0) + (b - g) * at(1, 0, 1) + g * c111;
      } else if (b >= r && r >= g) {
        v[c] = (1 - b) * c000 + (b - r) * at(0, 0, 1) + (r - g) * at(1, 0, 1) + g * c111;
      } else if (g >= r && r >= b) {
        v[c] = (1 - g) * c000 + (g - r) * at(0, 1, 0) + (r - b) * at(1, 1, 0) + b * c111;
      } else if (g >= b && b >= r) {
        v[c] = (1 - g) * c000 + (g - b) * at(0, 1, 0) + (b - r) * at(0, 1, 1) + r * c111;
      } else {
        v[c] = (1 - b) * c000 + (b - g) * at(0, 0, 1) + (g - r) * at(0, 1, 1) + r * c111;
      }
    }
  }
  return v;
}

// ---- The picture -----------------------------------------------------------------------------

// Every 5th level of every channel, 255 included: 52³ colours spread over the whole cube.
constexpr int kLevels = 52;
int level(int k) { return std::min(5 * k, 255); }

image::Image cubePicture() {
  return testing::floatPicture(kLevels * kLevels, kLevels, [](int x, int y) {
    return testing::RGBA{level(x % kLevels) / 255.0f, level(x / kLevels) / 255.0f,
                         level(y) / 255.0f, 1};
  });
}

image::RGBA8Bitmap grade(const CubeLUT& lut) {
  FilterChain chain(lut, FilterSettings{});
  const image::Image picture = cubePicture();
  auto bitmap = image::RenderContext::make(2)->renderRGBA8(chain.apply(picture), picture.extent());
  EXPECT_TRUE(bitmap);
  return bitmap ? *bitmap : image::RGBA8Bitmap{};
}

struct Difference {
  double mean = 0;
  int max = 0;
};

// In 8-bit levels, over all channels of all pixels, against the reference of `raw`.
Difference differenceFrom(const image::RGBA8Bitmap& graded, const RawTable& raw) {
  Difference d;
  long long sum = 0, count = 0;
  for (int row = 0; row < graded.height; ++row) {
    const int y = graded.height - 1 - row;
    for (int x = 0; x < graded.width; ++x) {
      const auto expected = evaluate(raw, {level(x % kLevels) / 255.0, level(x / kLevels) / 255.0,
                                           level(y) / 255.0});
      for (int c = 0; c < 3; ++c) {
        const int want = static_cast<int>(std::lround(std::clamp(expected[c], 0.0, 1.0) * 255));
        const int diff = std::abs(graded.row(row)[4 * x + c] - want);
        sum += diff;
        ++count;
        d.max = std::max(d.max, diff);
      }
    }
  }
  d.mean = count ? static_cast<double>(sum) / static_cast<double>(count) : 0;
  return d;
}

void expectGradesLikeTheReference(const std::string& name, const std::string& text) {
  SCOPED_TRACE(name);
  const CubeLUT lut = CubeLUT::parse(text);
  const Difference d = differenceFrom(grade(lut), readRaw(text));
  EXPECT_LE(d.mean, 0.6);
  EXPECT_LE(d.max, 2);
  ::testing::Test::RecordProperty(name, std::to_string(d.mean) + " / " + std::to_string(d.max));
}

// ---- Generated tables ------------------------------------------------------------------------

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// A ".cube" text: the header, then `curve` rows and size³ rows of f(r, g, b) on the grid.
template <class Curve, class Cube>
std::string tableText(const std::string& header, int curveSize, Curve curve, int size, Cube f) {
  std::string text = header;
  for (int i = 0; i < curveSize; ++i) {
    const auto v = curve(static_cast<double>(i) / (curveSize - 1));
    text += number(v[0]) + " " + number(v[1]) + " " + number(v[2]) + "\n";
  }
  for (int b = 0; b < size; ++b) {
    for (int g = 0; g < size; ++g) {
      for (int r = 0; r < size; ++r) {
        const double s = size - 1;
        const auto v = f(r / s, g / s, b / s);
        text += number(v[0]) + " " + number(v[1]) + " " + number(v[2]) + "\n";
      }
    }
  }
  return text;
}

using Triple = std::array<double, 3>;
const auto kNoCurve = [](double) { return Triple{}; };
const auto kNoCube = [](double, double, double) { return Triple{}; };

TEST(LUTGrading, GeneratedTablesOfEveryKind) {
  // A look that leaves the cube at its corners, as ACES-style looks do.
  auto look = [](double r, double g, double b) {
    return Triple{1.3 * r - 0.25 * g, g * g - 0.2 * b, -160 * r * g * b + 0.9 * b + 0.1};
  };
  auto logCurve = [](double t) {
    const double v = std::log2(1 + 15 * t) / 4;
    return Triple{v, v * 0.95, v * 1.05};
  };
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"cube 17, values outside 0…1", tableText("LUT_3D_SIZE 17\n", 0, kNoCurve, 17, look)},
      {"cube 9, domain per channel",
       tableText("DOMAIN_MIN -0.1 0.2 0\nDOMAIN_MAX 0.8 1.5 2\nLUT_3D_SIZE 9\n", 0, kNoCurve, 9,
                 look)},
      {"curve 1024, input range 0…2",
       tableText("LUT_1D_SIZE 1024\nLUT_1D_INPUT_RANGE 0 2\n", 1024, logCurve, 0, kNoCube)},
      {"curve 2, decreasing, outside 0…1",
       tableText("LUT_1D_SIZE 2\n", 2, [](double t) { return Triple{1.5 - 2 * t, t, 0.5}; }, 0,
                 kNoCube)},
      {"shaper 64 + cube 17, both ranges",
       tableText("LUT_1D_SIZE 64\nLUT_1D_INPUT_RANGE -0.1 1.2\nLUT_3D_SIZE 17\n"
                 "LUT_3D_INPUT_RANGE 0 1.1\n",
                 64, logCurve, 17, look)},
  };
  for (const Case& c : cases) expectGradesLikeTheReference(c.name, c.text);
}

// Every value of `vector` (a prefix per channel) equals the portable loop's to the bit.
void expectPrefixOf(const std::vector<std::vector<float>>& vector,
                    const std::vector<std::vector<float>>& portable) {
  for (size_t c = 0; c < 3; ++c) {
    for (size_t i = 0; i < vector[c].size(); ++i) {
      ASSERT_EQ(vector[c][i], portable[c][i]) << "channel " << c << ", pixel " << i;
    }
  }
}

// The vector loops (AVX-512, AVX2) give exactly what the portable loop gives, domains and values
// outside 0…1 included, whatever the processor picks.
TEST(LUTGrading, VectorAndPortableLoopsAgreeExactly) {
  const CubeLUT lut = CubeLUT::parse(tableText(
      "DOMAIN_MIN -0.1 0.2 0\nDOMAIN_MAX 0.8 1.5 2\nLUT_3D_SIZE 9\n", 0, kNoCurve, 9,
      [](double r, double g, double b) { return Triple{1.3 * r - 0.25, g * g * 3, -160 * b}; }));
  std::vector<float> in[3];
  for (int i = 0; i < 203; ++i) {
    in[0].push_back(static_cast<float>(i % 17) / 12.0f - 0.2f);
    in[1].push_back(static_cast<float>(i % 23) / 20.0f);
    in[2].push_back(static_cast<float>(i % 7) / 3.0f - 0.5f);
  }
  image::kernels::CubeTable table{lut.cubeData.data(), lut.size};
  for (int c = 0; c < 3; ++c) {
    table.offset[c] = lut.domain.min[c];
    table.factor[c] = 1.0f / (lut.domain.max[c] - lut.domain.min[c]);
  }
  const float scale[3] = {1.1643835f, 1.1643835f, 1.1643835f};
  const float bias[3] = {-0.073059358f, -0.073059358f, -0.073059358f};
  auto run = [&](auto lookup) {
    std::vector<float> out[3] = {std::vector<float>(203), std::vector<float>(203),
                                 std::vector<float>(203)};
    image::kernels::CubePass pass{{in[0].data(), in[1].data(), in[2].data()},
                                  {out[0].data(), out[1].data(), out[2].data()}};
    pass.scale = scale;
    pass.bias = bias;
    pass.mixed = true;
    pass.amount = 0.7f;
    pass.rest = 0.3f;
    const std::size_t done = lookup(pass);
    for (auto& o : out) o.resize(done);
    return std::vector<std::vector<float>>{out[0], out[1], out[2]};
  };
  image::kernels::forcePortable(true);
  const auto portable = run([&](auto& pass) {
    image::kernels::cubeLookup(table, pass, 203);
    return std::size_t{203};
  });
  image::kernels::forcePortable(false);
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    const auto avx2 =
        run([&](auto& pass) { return image::kernels::avx2::cubeLookup(table, pass, 203); });
    ASSERT_GT(avx2[0].size(), 190u);
    expectPrefixOf(avx2, portable);
  }
  if (__builtin_cpu_supports("avx512f")) {
    const auto avx512 =
        run([&](auto& pass) { return image::kernels::avx512::cubeLookup(table, pass, 203); });
    ASSERT_GT(avx512[0].size(), 190u);
    expectPrefixOf(avx512, portable);
  }
}

// ---- Real files ------------------------------------------------------------------------------

TEST(LUTGrading, RealFilesOfEveryKind) {
  TONALDOCK_REQUIRE_SHARED_LUTS(luts);
  for (const auto& item : std::filesystem::directory_iterator(luts)) {
    if (item.path().extension() != ".cube") continue;
    const std::string name = item.path().filename().string();
    if (name.find("excerpt") != std::string::npos) continue;  // its rows are cut short
    expectGradesLikeTheReference(name, testing::readFile(item.path()));
  }
}

// A real 33-point table sampled onto 65 and 129 points grades as the original does.
TEST(LUTGrading, FinerGridsOfARealTableGradeLikeIt) {
  TONALDOCK_REQUIRE_SHARED_LUTS(luts);
  const RawTable original = readRaw(testing::readFile(luts / "sharktacos_aces_rgc_n33.cube"));
  for (int size : {65, 129}) {
    SCOPED_TRACE(size);
    const std::string text = tableText(
        "LUT_3D_SIZE " + std::to_string(size) + "\n", 0, kNoCurve, size,
        [&](double r, double g, double b) { return evaluate(original, {r, g, b}); });
    const CubeLUT lut = CubeLUT::parse(text);
    EXPECT_EQ(lut.kind(), std::to_string(size) + "³");
    const Difference d = differenceFrom(grade(lut), original);
    EXPECT_LE(d.max, 2);
    EXPECT_LE(d.mean, 0.6);
  }
}

}  // namespace
}  // namespace tonaldock
