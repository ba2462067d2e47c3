// The shared look: brand colours that follow the palette, the gradient that does not, the
// progress bar's fill, the prominent button's states and the symbol table.
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "tests/main_window/ui_test_support.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/brand_progress_bar.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/main_window/style/panel.h"
#include "tonal_dock/main_window/style/prominent_button_style.h"
#include "tonal_dock/main_window/style/symbols.h"

namespace tonaldock::testing {
namespace {

using ui::BrandProgressBar;
using ui::ProminentButtonStyle;

// ---- Progress bar ----------------------------------------------------------------------------

struct FillCase {
  // Becomes the last part of the test's name through the lambda that closes the suite below, so it
  // must be unique in the table and made of letters, digits and underscores only, as googletest
  // demands.
  const char* name;
  double value;
  // The floor is 4 pixels: a value of 0.01 would come to 2 pixels of 200 and is raised to 4, while
  // 0.5 gives its plain share of 100.
  double expected;  // for a track 200 pixels wide
};

class StyleProgressFill : public ::testing::TestWithParam<FillCase> {};

// NaN needs its own row in the table: every ordered comparison with it is false, so an ordinary
// clamp would let it through and the width would be NaN instead of the 4 pixels expected here.
TEST_P(StyleProgressFill, FilledWidthClampsAndKeepsASliver) {
  EXPECT_DOUBLE_EQ(BrandProgressBar::filledWidth(GetParam().value, 200), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    StyleCases, StyleProgressFill,
    ::testing::Values(FillCase{"zero_shows_the_sliver", 0, 4},
                      FillCase{"below_the_sliver_shows_the_sliver", 0.01, 4},
                      FillCase{"negative_counts_as_zero", -0.3, 4},
                      FillCase{"unknown_counts_as_zero", std::numeric_limits<double>::quiet_NaN(), 4},
                      FillCase{"half", 0.5, 100}, FillCase{"full", 1, 200},
                      FillCase{"beyond_full_is_full", 1.5, 200}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

// The first setValue(0) also pins the starting value: a new bar already stands at 0, so setting it
// again may not signal.
TEST(StyleProgressBar, SignalsOnlyRealChanges) {
  BrandProgressBar bar;
  QSignalSpy changed(&bar, &BrandProgressBar::valueChanged);
  bar.setValue(0);
  EXPECT_EQ(changed.count(), 0);
  bar.setValue(0.42);
  bar.setValue(0.42);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_DOUBLE_EQ(bar.value(), 0.42);
  // NaN is unequal even to itself, so a plain "did it change" comparison on the raw number would
  // signal both times. The count may rise by one only, from 1 to 2, for the step away from 0.42.
  bar.setValue(std::numeric_limits<double>::quiet_NaN());
  bar.setValue(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(changed.count(), 2);
}

TEST(StyleProgressBar, IsFiveHighAndAsWideAsOffered) {
  BrandProgressBar bar;
  EXPECT_EQ(bar.sizeHint().height(), 5);
  // Together with the hint of 5 these policies let a layout stretch the bar sideways but never in
  // height.
  EXPECT_EQ(bar.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(bar.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

// ---- Colours ---------------------------------------------------------------------------------

void expectComponents(const QColor& color, double red, double green, double blue) {
  // The tolerance is about half of an 8-bit step (1/255 is roughly 0.0039), so a colour rounded to
  // whole bytes still passes and a neighbouring byte value mostly does not.
  EXPECT_NEAR(color.redF(), red, 0.002);
  EXPECT_NEAR(color.greenF(), green, 0.002);
  EXPECT_NEAR(color.blueF(), blue, 0.002);
  EXPECT_EQ(color.alphaF(), 1.0);
}

TEST(StyleColors, BrandColoursTakeTheComponentsOfTheWindowsAppearance) {
  const QPalette light = lightPalette();
  const QPalette dark = darkPalette();
  // Asserted rather than expected: if the two test palettes were not told apart, the component
  // checks that follow would only repeat the same failure in a confusing form.
  ASSERT_FALSE(ui::isDark(light));
  ASSERT_TRUE(ui::isDark(dark));
  expectComponents(ui::brandTeal(light), 0.051, 0.58, 0.533);
  expectComponents(ui::brandAmber(light), 0.8, 0.47, 0.0);
  expectComponents(ui::brandTeal(dark), 0.078, 0.722, 0.651);
  expectComponents(ui::brandAmber(dark), 0.961, 0.62, 0.043);
}

// 127 and 128 are neighbouring greys, so this pair fixes the threshold exactly: the window counts
// as dark up to 127 and as light from 128.
TEST(StyleColors, DarknessIsDecidedByTheWindowColour) {
  QPalette palette = lightPalette();
  palette.setColor(QPalette::Window, QColor(127, 127, 127));
  EXPECT_TRUE(ui::isDark(palette));
  palette.setColor(QPalette::Window, QColor(128, 128, 128));
  EXPECT_FALSE(ui::isDark(palette));
  // Dark text on a light window is a light appearance, whatever the list colour says.
  palette.setColor(QPalette::Base, Qt::black);
  EXPECT_FALSE(ui::isDark(palette));
}

TEST(StyleColors, SemanticStylesFadeTheTextColour) {
  for (const QPalette& palette : {lightPalette(), darkPalette()}) {
    const QColor text = palette.color(QPalette::WindowText);
    // Ordered from strongest to faintest; the loop over neighbours depends on this order, so a new
    // style has to go in at its place by opacity.
    const QColor styles[] = {ui::primaryText(palette), ui::secondaryText(palette),
                             ui::tertiaryText(palette), ui::quaternaryFill(palette),
                             ui::quinaryFill(palette)};
    // rgb() leaves the alpha out, so this compares the hue alone and the fading is checked
    // separately below.
    for (const QColor& style : styles) EXPECT_EQ(style.rgb(), text.rgb());
    for (std::size_t i = 1; i < std::size(styles); ++i)
      EXPECT_LT(styles[i].alphaF(), styles[i - 1].alphaF()) << "style " << i;
    EXPECT_GT(ui::separator(palette).alphaF(), 0);
    EXPECT_LT(ui::separator(palette).alphaF(), 0.5);
    // A card must stand out from the window it lies on, however little.
    EXPECT_NE(ui::secondaryBackground(palette).rgb(), palette.color(QPalette::Window).rgb());
    // The card colour is fully opaque, unlike the text and fill styles above, which are the text
    // colour with less alpha.
    EXPECT_EQ(ui::secondaryBackground(palette).alpha(), 255);
  }
}

TEST(StyleColors, GradientRunsCornerToCornerAndIgnoresTheAppearance) {
  // The rectangle is off the origin and not square, so swapped or forgotten offsets would show:
  // the end point is 10 + 100 across and 20 + 50 down.
  const QLinearGradient gradient = ui::brandGradient(QRectF(10, 20, 100, 50));
  EXPECT_EQ(gradient.start(), QPointF(10, 20));
  EXPECT_EQ(gradient.finalStop(), QPointF(110, 70));
  ASSERT_EQ(gradient.stops().size(), 2);
  // Both ends are the brand colours of the dark appearance, teal first, and brandGradient takes no
  // palette that could change them.
  expectComponents(gradient.stops().front().second, 0.078, 0.722, 0.651);
  expectComponents(gradient.stops().back().second, 0.961, 0.62, 0.043);
}

TEST(StyleColors, SwitchingTheApplicationToDarkRecoloursFollowersButNotTheGradient) {
  QLabel label(QStringLiteral("Fertig"));
  int applied = 0;
  // The callback runs once at registration and again for each change of the application's palette,
  // which the counter follows from 1 to 2 to 3. It derives the colour from the label's palette as
  // it is at that moment.
  ui::followPalette(&label, [&] {
    ++applied;
    // Changes the label's own palette, which must not run this again from inside.
    ui::setTextColor(&label, ui::brandTeal(label.palette()));
  });
  EXPECT_EQ(applied, 1);
  const QGradientStops lightStops = ui::brandGradient(QRectF(0, 0, 10, 10)).stops();
  expectComponents(label.palette().color(QPalette::WindowText), 0.051, 0.58, 0.533);

  {
    // Holds the dark palette for this block only. Leaving the block brings the light one back,
    // which is what triggers the third run below.
    ApplicationPalette dark(darkPalette());
    EXPECT_EQ(applied, 2);
    // Reads the Disabled group on purpose: setTextColor has to cover every text role there too, or
    // a disabled label would fall back to the palette's grey.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      expectComponents(label.palette().color(QPalette::Disabled, role), 0.078, 0.722, 0.651);
    EXPECT_EQ(ui::brandGradient(QRectF(0, 0, 10, 10)).stops(), lightStops);
  }
  EXPECT_EQ(applied, 3);
  expectComponents(label.palette().color(QPalette::WindowText), 0.051, 0.58, 0.533);
}

TEST(StyleFonts, TextStylesAreSizedInPixels) {
  struct Style {
    QFont font;
    int pixels;
    QFont::Weight weight;
  };
  const Style styles[] = {{ui::bodyFont(), 13, QFont::Normal},
                          {ui::calloutFont(), 12, QFont::Normal},
                          {ui::captionFont(), 11, QFont::Normal},
                          {ui::caption2Font(), 10, QFont::Normal},
                          {ui::headlineFont(), 13, QFont::DemiBold},
                          {ui::systemFont(30, QFont::DemiBold), 30, QFont::DemiBold}};
  for (const Style& style : styles) {
    // pixelSize() returns -1 for a font sized in points, so this checks the unit as well as the
    // number.
    EXPECT_EQ(style.font.pixelSize(), style.pixels);
    EXPECT_EQ(style.font.weight(), style.weight);
    EXPECT_EQ(style.font.family(), QApplication::font().family());
  }
  // The digits of a number that counts must not make it jitter.
  const QFontMetricsF metrics(ui::monospacedDigits(ui::captionFont()));
  for (const QChar digit : QStringLiteral("0123456789"))
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(digit), metrics.horizontalAdvance(QLatin1Char('0')));
}

// ---- Prominent button ------------------------------------------------------------------------

// Whether any painted pixel carries the brand hues, teal through amber.
bool showsBrandHue(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // The saturation and value limits drop greys, white and near-black, whose hue means nothing.
      // On the 360 degree circle the gradient's amber lies near 38 and its teal near 173, so 25 to
      // 185 takes in both ends and the greens between them with a little margin.
      if (pixel.hsvSaturationF() > 0.4 && pixel.valueF() > 0.3 && pixel.hsvHue() >= 25 &&
          pixel.hsvHue() <= 185)
        return true;
    }
  }
  return false;
}

class StyleProminentButton : public ::testing::Test {
 protected:
  // The style has to be set before sizeHint() is asked, since it supplies the font and the
  // padding. The button does not own the style, which is shared by all buttons that use it.
  std::unique_ptr<QPushButton> makeButton() {
    auto button = std::make_unique<QPushButton>(QStringLiteral("Start"));
    button->setStyle(ProminentButtonStyle::shared());
    button->resize(button->sizeHint());
    return button;
  }
};

TEST_F(StyleProminentButton, EnabledShowsTheGradientAndDisabledDoesNot) {
  for (const QPalette& palette : {lightPalette(), darkPalette()}) {
    // Declared before the button, so the palette is in force when the button is made and is put
    // back only after the button is gone.
    ApplicationPalette applied(palette);
    auto button = makeButton();
    // grab() renders the widget without showing it, so no window has to appear.
    EXPECT_TRUE(showsBrandHue(button->grab().toImage()));
    button->setEnabled(false);
    EXPECT_FALSE(showsBrandHue(button->grab().toImage()));
  }
}

TEST_F(StyleProminentButton, PressingDimsOnlyTheCapsule) {
  auto button = makeButton();
  const QImage up = button->grab().toImage();
  // Changes only the pressed look; no click is simulated and no slot runs.
  button->setDown(true);
  const QImage down = button->grab().toImage();
  // The middle of the left padding is capsule only; it fades towards the window.
  const QPoint capsule(8, up.height() / 2);
  // The padding is 16 pixels on each side, so x = 8 lies halfway between the button's edge and the
  // label.
  EXPECT_NE(up.pixel(capsule), down.pixel(capsule));
  EXPECT_TRUE(showsBrandHue(down));
  // The label stays white: the brightest pixel is as bright as before.
  auto brightest = [](const QImage& image) {
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) best = std::max(best, qGray(image.pixel(x, y)));
    return best;
  };
  EXPECT_EQ(brightest(down), brightest(up));
  // Without this floor the equality above could also hold for two labels that are equally dim.
  // Pure white has a qGray of 255.
  EXPECT_GE(brightest(up), 250);
}

TEST_F(StyleProminentButton, SizeIsTheLabelWithItsPadding) {
  auto button = makeButton();
  const QFont font = ui::systemFont(12, QFont::DemiBold);
  // makeButton sets no font, so size and weight can only have come from the style.
  EXPECT_EQ(button->font().pixelSize(), 12);
  EXPECT_EQ(button->font().weight(), QFont::DemiBold);
  const QSize text = QFontMetrics(font).size(Qt::TextShowMnemonic, QStringLiteral("Start"));
  // The padding is 16 pixels left and right and 6 above and below: a label of 30 by 15 would give
  // a button of 62 by 27.
  EXPECT_EQ(button->sizeHint(), QSize(text.width() + 32, text.height() + 12));
}

TEST_F(StyleProminentButton, OtherControlsKeepTheirLook) {
  // Made and measured before the styled button exists, so a style that leaked into the application
  // would show up as a changed size or weight.
  QPushButton plain(QStringLiteral("Start"));
  const QSize before = plain.sizeHint();
  auto styled = makeButton();
  EXPECT_EQ(plain.sizeHint(), before);
  EXPECT_NE(plain.font().weight(), QFont::DemiBold);
}

// ---- Symbols ---------------------------------------------------------------------------------

// Whether Breeze itself has the icon: the theme would otherwise quietly hand out a shorter
// name's icon ("folder-question" falls back to "folder").
bool breezeHas(const QString& iconName) {
  // Walks root/breeze/context/size and looks for the exact file name, past QIcon's own lookup with
  // its fallbacks. One size that has the icon is enough.
  for (const QString& root : QIcon::themeSearchPaths()) {
    const QDir theme(root + QStringLiteral("/breeze"));
    if (!theme.exists()) continue;
    for (const QString& context : theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      const QDir sizes(theme.filePath(context));
      for (const QString& size : sizes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFile::exists(sizes.filePath(size) + "/" + iconName + ".svg")) return true;
      }
    }
  }
  return false;
}

// Counts the pixels that are more than half opaque; fainter antialiased edges are left out. The
// comparison adds 0 or 1 for each pixel.
int opaquePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 128;
  return count;
}

TEST(StyleSymbols, EveryNameIsABreezeIcon) {
  const QStringList names = ui::symbolNames();
  // An empty table would let the loop below pass without checking anything.
  ASSERT_FALSE(names.isEmpty());
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_TRUE(breezeHas(ui::symbolIconName(name))) << ui::symbolIconName(name).toStdString();
    EXPECT_FALSE(ui::symbol(name).isNull());
    // An icon can be non-null and still draw nothing, so the rendered pixels are counted too.
    EXPECT_GT(opaquePixels(ui::symbol(name).pixmap(16, 16).toImage()), 0);
  }
  EXPECT_TRUE(ui::symbol(QStringLiteral("no.such.symbol")).isNull());
  EXPECT_TRUE(ui::symbolIconName(QStringLiteral("no.such.symbol")).isEmpty());
}

TEST(StyleSymbols, TintedSymbolIsOneColourAtTheScreensScale) {
  const QColor amber = ui::brandAmber(lightPalette());
  for (const QString& name : ui::symbolNames()) {
    SCOPED_TRACE(name.toStdString());
    const QPixmap pixmap = ui::tintedSymbol(name, 16, amber, 2);
    // 16 is the size in logical pixels; at a scale of 2 the pixmap has 32 real pixels a side and
    // carries the ratio, so it still lays out as 16.
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    EXPECT_EQ(pixmap.devicePixelRatio(), 2);
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        // Undoing the premultiplication magnifies rounding by 255 / alpha: about 1.3 at alpha 200,
        // within the tolerance of 2, but about 13 at alpha 20.
        if (qAlpha(pixel) < 200) continue;
        // Antialiased edges are stored premultiplied; a step of rounding is all they may add.
        ASSERT_NEAR(qRed(pixel), amber.red(), 2) << x << "," << y;
        ASSERT_NEAR(qGreen(pixel), amber.green(), 2) << x << "," << y;
        ASSERT_NEAR(qBlue(pixel), amber.blue(), 2) << x << "," << y;
      }
    }
  }
  // An unknown name still gives a pixmap of the requested size, only fully transparent, so a
  // layout keeps its place.
  const QImage unknown = ui::tintedSymbol(QStringLiteral("no.such.symbol"), 16, amber, 1).toImage();
  EXPECT_EQ(unknown.size(), QSize(16, 16));
  EXPECT_EQ(opaquePixels(unknown), 0);
}

// The tint colour does not matter here, because opaquePixels looks at alpha alone. Compare the
// result with plainCoverage at the same size.
int tintedCoverage(const QString& name, int size) {
  return opaquePixels(ui::tintedSymbol(name, size, Qt::black, 1).toImage());
}

int plainCoverage(const QString& name, int size) {
  return opaquePixels(ui::symbol(name).pixmap(size, size).toImage());
}

TEST(StyleSymbols, TintingKeepsTheWhiteMarksInsideABadge) {
  // Filled solid, a warning triangle or a question badge would be a shape without meaning;
  // the mark becomes a hole instead, also at the small sizes of a list row where it is blurred.
  for (const QString& name : {QStringLiteral("exclamationmark.triangle.fill"),
                              QStringLiteral("folder.badge.questionmark")}) {
    for (const int size : {14, 16, 32}) {
      SCOPED_TRACE(name.toStdString() + " at " + std::to_string(size));
      // At least about a tenth of the shape must be cut out. The product comes before the division
      // because these are integers: a plain count of 95 gives 855 / 10 = 85, so the tinted one may
      // be 84 at most.
      EXPECT_LT(tintedCoverage(name, size), plainCoverage(name, size) * 9 / 10);
    }
  }
}

TEST(StyleSymbols, TintingKeepsOneColourGlyphsWhole) {
  // Breeze Dark draws its glyphs almost white: none of that may be taken for a white mark.
  for (const QPalette& palette : {lightPalette(), darkPalette()}) {
    // Symbols take their colour from the application's palette, so it must be switched before
    // either count is made.
    ApplicationPalette applied(palette);
    for (const QString& name : {QStringLiteral("clock"), QStringLiteral("folder"), QStringLiteral("xmark")}) {
      SCOPED_TRACE(name.toStdString());
      EXPECT_EQ(tintedCoverage(name, 14), plainCoverage(name, 14));
    }
    const QString drive = QStringLiteral("externaldrive.trianglebadge.exclamationmark");
    // This glyph carries a badge, so it is allowed to lose something, but less than a fifth: of
    // 150 plain pixels at least 121 must remain.
    EXPECT_GT(tintedCoverage(drive, 16), plainCoverage(drive, 16) * 8 / 10);
  }
}

TEST(StyleSymbols, OneColourSymbolsAreLightInADarkWindow) {
  // The average lightness of the folder outline, which Breeze draws in its text colour.
  auto lightnessOf = [](const QIcon& icon) {
    const QImage image = icon.pixmap(16, 16).toImage();
    long sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        // Antialiased edges are skipped so that the average describes the stroke itself.
        if (pixel.alpha() < 200) continue;
        sum += pixel.lightness();
        ++count;
      }
    }
    // With no opaque pixel there is nothing to divide by; -1 then fails the checks for a light
    // icon.
    return count == 0 ? -1 : static_cast<int>(sum / count);
  };
  auto lightness = [&] { return lightnessOf(ui::symbol(QStringLiteral("folder"))); };
  // Fetched while the light palette is in force and kept across the switch, whereas lightness()
  // asks for a new icon each time.
  const QIcon kept = ui::symbol(QStringLiteral("folder"));
  EXPECT_LT(lightness(), 100);
  {
    ApplicationPalette dark(darkPalette());
    EXPECT_GT(lightness(), 160);
    // An icon handed out before the switch follows too: a toolbar button need not be told.
    EXPECT_GT(lightnessOf(kept), 160);
  }
  EXPECT_LT(lightness(), 100);
}

// ---- Gallery ---------------------------------------------------------------------------------

// All of the style on one page, to be looked at in both appearances.
std::unique_ptr<QWidget> makeGallery() {
  auto gallery = std::make_unique<QWidget>();
  gallery->setAutoFillBackground(true);
  // The layout belongs to the gallery. Widgets and inner layouts are created without a parent and
  // get one when their layout is attached to this one, so the returned pointer owns the whole
  // page.
  auto* layout = new QVBoxLayout(gallery.get());
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(12);

  for (const double value : {0.0, 0.42, 1.0}) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QString::number(value));
    label->setFont(ui::monospacedDigits(ui::captionFont()));
    label->setFixedWidth(36);
    auto* bar = new BrandProgressBar;
    bar->setValue(value);
    bar->setFixedWidth(180);
    row->addWidget(label);
    row->addWidget(bar);
    // Takes up the spare width, so label and bar stay together at the left.
    row->addStretch();
    layout->addLayout(row);
  }

  auto* panel = new ui::Panel;
  auto* title = new QLabel(QStringLiteral("Panel"));
  title->setFont(ui::headlineFont());
  auto* body = new QLabel(QStringLiteral("Inhalt mit 14 Punkten Abstand zum Rand"));
  body->setFont(ui::bodyFont());
  auto* caption = new QLabel(QStringLiteral("sekundär"));
  caption->setFont(ui::captionFont());
  // The pointer is captured by value because the callback outlives this function and runs again
  // whenever the palette changes.
  ui::followPalette(caption, [caption] { ui::setTextColor(caption, ui::secondaryText(caption->palette())); });
  panel->layout()->addWidget(title);
  panel->layout()->addWidget(body);
  panel->layout()->addWidget(caption);
  layout->addWidget(panel);

  auto* buttons = new QHBoxLayout;
  // 0 is the normal button, 1 the disabled one and 2 the pressed one.
  for (const int state : {0, 1, 2}) {
    auto* button = new QPushButton(QStringLiteral("Start"));
    button->setStyle(ProminentButtonStyle::shared());
    button->setEnabled(state != 1);
    button->setDown(state == 2);
    buttons->addWidget(button);
  }
  buttons->addStretch();
  layout->addLayout(buttons);

  auto* symbols = new QGridLayout;
  symbols->setHorizontalSpacing(8);
  symbols->setVerticalSpacing(2);
  const QStringList names = ui::symbolNames();
  // Rounds up, so an odd number of names puts the extra one in the left half: 7 names make 4 rows.
  // For an empty table rows is 0, but the loop that divides by it does not run.
  const int rows = static_cast<int>((names.size() + 1) / 2);
  for (int i = 0; i < names.size(); ++i) {
    const int row = i % rows;
    // Each half takes five grid columns: plain, amber, teal, large and the label, at offsets 0 to
    // 4. With 4 rows, name 5 lands in row 1 from column 5 on.
    const int column = (i / rows) * 5;
    auto addPixmap = [&](const QPixmap& pixmap, int offset) {
      auto* icon = new QLabel;
      icon->setPixmap(pixmap);
      symbols->addWidget(icon, row, column + offset);
    };
    auto* plain = new QLabel;
    // Only this pixmap is redrawn on a palette change, and it needs its own copy of the name for
    // that. The tinted and large ones below stay as they were when the page was built.
    ui::followPalette(plain, [plain, name = names[i]] { plain->setPixmap(ui::symbol(name).pixmap(16, 16)); });
    symbols->addWidget(plain, row, column);
    addPixmap(ui::tintedSymbol(names[i], 16, ui::brandAmber(gallery->palette()), 1), 1);
    addPixmap(ui::tintedSymbol(names[i], 16, ui::brandTeal(gallery->palette()), 1), 2);
    addPixmap(ui::symbol(names[i]).pixmap(22, 22), 3);
    auto* label = new QLabel(names[i] + QStringLiteral(" → ") + ui::symbolIconName(names[i]));
    label->setFont(ui::caption2Font());
    symbols->addWidget(label, row, column + 4);
  }
  layout->addLayout(symbols);
  layout->addStretch();
  return gallery;
}

TEST(StyleGallery, LightAndDark) {
  {
    // This block ends the light gallery before the palette changes. The dark page is built anew
    // after the switch, since most of its pixmaps are fixed at construction.
    auto gallery = makeGallery();
    saveScreenshot(gallery.get(), QStringLiteral("style_gallery_light"));
  }
  ApplicationPalette dark(darkPalette());
  auto gallery = makeGallery();
  saveScreenshot(gallery.get(), QStringLiteral("style_gallery_dark"));
}

}  // namespace
}  // namespace tonaldock::testing
