#include <gtest/gtest.h>

#include "TonalDockCore/localization.h"

TEST(Localization, GermanTextIsItsOwnDefault) {
  EXPECT_EQ(tonaldock::localized("Abgebrochen."), "Abgebrochen.");
}
