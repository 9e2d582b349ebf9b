/*
 * Checks which command lines the install switches take and how the system's language follows from
 * the locale variables. The dispatch test hands in recording lambdas for building the window and
 * for launching a program, with a recording user interface for the boxes, so no window opens and
 * no process starts. The language test changes the environment of the test process itself, and its
 * fixture clears the three variables after each case.
 */
#include "install/InstallSwitches.h"
#include "install/SystemLanguage.h"

#include "tests/install/QtPrinters.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace {

struct SwitchCase {
    QStringList arguments;
    bool handled;
    std::optional<bool> windowMode; // the mode of the window built, if any
    // True where the first uninstall stage runs, which the test sees by its one error box.
    bool firstStage;
};

void PrintTo(const SwitchCase& value, std::ostream* os) {
    *os << value.arguments.join(' ').toStdString();
}

class InstallSwitchesDispatch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(InstallSwitchesDispatch, TakesOnlyTheExactSwitches) {
    // The first stage copies this test program: into a folder of the test's.
    qputenv("TEMP", TestEnvironment::freshDir("switch-temp").toUtf8());
    RecordingUserInterface ui;
    // Stays empty until the builder is called, so "not called" differs from "called with false",
    // the uninstall mode.
    std::optional<bool> built;
    int launches = 0;
    const bool handled = InstallSwitches::HandleInstallSwitches(
        GetParam().arguments, [&built](bool installMode) { built = installMode; }, ui,
        [&launches](const QString&, const QStringList&, const QString&) {
            ++launches;
            return true;
        });
    EXPECT_EQ(handled, GetParam().handled);
    EXPECT_EQ(built, GetParam().windowMode);
    // Without install.ini beside this program the stage stops at its error box.
    EXPECT_EQ(ui.boxes.size(), GetParam().firstStage ? 1 : 0);
    // Zero for "-uninstall" as well: a stage that failed to copy must not start anything.
    EXPECT_EQ(launches, 0);
}

// A switch counts only in its exact spelling and directly after the program name. "-Install"
// differs in case, "-install2" is no switch, and "message.eml" before "-install" leaves the line
// to the normal program.
INSTANTIATE_TEST_SUITE_P(
    Arguments, InstallSwitchesDispatch,
    ::testing::Values(SwitchCase{{"tervane"}, false, std::nullopt, false},
                      SwitchCase{{"tervane", "-install"}, true, true, false},
                      SwitchCase{{"tervane", "-uninstall2"}, true, false, false},
                      SwitchCase{{"tervane", "-uninstall"}, true, std::nullopt, true},
                      SwitchCase{{"tervane", "-Install"}, false, std::nullopt, false},
                      SwitchCase{{"tervane", "-install2"}, false, std::nullopt, false},
                      SwitchCase{
                          {"tervane", "message.eml", "-install"}, false, std::nullopt, false}));

// A null pointer stands for a variable that is not set, "" for one that is set but empty.
struct LanguageCase {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    bool french;
};

// Null is replaced by "-" because streaming a null char pointer is undefined.
void PrintTo(const LanguageCase& value, std::ostream* os) {
    *os << (value.lcAll ? value.lcAll : "-") << ' ' << (value.lcMessages ? value.lcMessages : "-")
        << ' ' << (value.lang ? value.lang : "-");
}

class SystemLanguageFromLocale : public ::testing::TestWithParam<LanguageCase> {
protected:
    // Runs after a failed check too, so that no locale of a case reaches later tests in the same
    // process.
    void TearDown() override {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            qunsetenv(name);
        }
    }
};

TEST_P(SystemLanguageFromLocale, IsFrenchForFrenchAndForNothingSet) {
    const LanguageCase& c = GetParam();
    const std::pair<const char*, const char*> settings[] = {
        {"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}};
    for (const auto& [name, value] : settings) {
        if (value) {
            qputenv(name, value);
        } else {
            // Needed because a value inherited from the caller's shell would otherwise decide the
            // case.
            qunsetenv(name);
        }
    }
    EXPECT_EQ(SystemLanguage::SystemIsFrench(), c.french);
}

// The first variable that is not empty decides, in the order LC_ALL, LC_MESSAGES, LANG. With
// "fr_FR.UTF-8", "en_US.UTF-8" and "de_DE" the first wins and the answer is French; with "", ""
// and "fr_BE.UTF-8" the search falls through to LANG. Nothing set means French, but "C" does not.
INSTANTIATE_TEST_SUITE_P(
    Locales, SystemLanguageFromLocale,
    ::testing::Values(LanguageCase{nullptr, nullptr, nullptr, true},
                      LanguageCase{nullptr, nullptr, "fr_FR.UTF-8", true},
                      LanguageCase{nullptr, nullptr, "fr_CA", true},
                      LanguageCase{nullptr, nullptr, "en_GB.UTF-8", false},
                      LanguageCase{nullptr, nullptr, "C", false},
                      LanguageCase{"", "", "fr_BE.UTF-8", true},
                      LanguageCase{nullptr, "en_US.UTF-8", "fr_FR.UTF-8", false},
                      LanguageCase{"fr_FR.UTF-8", "en_US.UTF-8", "de_DE", true},
                      LanguageCase{"de_DE.UTF-8", nullptr, "fr_FR.UTF-8", false}));

} // namespace
