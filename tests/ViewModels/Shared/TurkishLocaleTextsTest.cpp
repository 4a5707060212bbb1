// Texts the view models make from the program's own words keep their letters whatever the
// person's locale: in Turkish the C library has no upper case "I" for "i" and no lower case "i"
// for "I", so its tolower and toupper must not be what changes a word's case.

#include <gtest/gtest.h>

#include <optional>

#include "Models/TextCase.h"
#include "Support/NonEnglishLocale.h"
#include "ViewModels/Shared/RadialGaugeModel.h"
#include "ViewModels/Popover/SessionsPresenter.h"

namespace pelmox {
namespace {

class TurkishLocaleTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::NonEnglishLocale::toolAvailable()) {
            GTEST_SKIP() << test::NonEnglishLocale::kLocaledef << " is missing, so no Turkish locale can be compiled";
        }
        turkish_.emplace(test::NonEnglishLocale::Language::turkish);
        ASSERT_TRUE(turkish_->active()) << "Turkish locale did not take: " << turkish_->failure();
    }

    std::optional<test::NonEnglishLocale> turkish_;
};

TEST_F(TurkishLocaleTextsTest, CaseChangesKeepEveryLetter) {
    SessionRecord session;
    session.quality = HistoricalValueQuality::inferred;
    EXPECT_EQ(SessionsPresenter::qualityLabel(session), "Inferred");
    EXPECT_EQ(RadialGauge::readout(12.4).accessibilityValue, "12 W, charging");
    EXPECT_EQ(RadialGauge::readout(-12.5).accessibilityValue, "13 W, draining");
    EXPECT_EQ(asciiLowercased("PELMOX IS IDLE"), "pelmox is idle");
    EXPECT_EQ(asciiCapitalized("idle"), "Idle");
}

}  // namespace
}  // namespace pelmox
