/*
 * Runs the core, an account and the settings dialog on a directory of their own for each test,
 * with a recording interface that collects message boxes. FormShow copies the account into the
 * widgets, so it comes before a test reads or sets their values. ButtonOkClick copies them back,
 * and the callback given to the dialog saves the account to its file. A port that is the usual one
 * for its protection is stored as 0, another port as its number.
 */
#include "account/gui/TParam.h"

#include "RecordingUserInterface.h"
#include "TestEnvironment.h"
#include "account/AccountSettingNames.h"
#include "account/TCompte.h"
#include "account/TervaneCore.h"
#include "platform/IniFile.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The settings dialog's protection and port of each server: what it shows of
// the account, how the port follows the protection, and what OK writes.
namespace {

using Security = ServerEndpoint::Security;

// Gives each test an account named jean with a POP3 and an SMTP server, and a dialog built on it
// but not yet filled.
class ServerSecurityControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString name =
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A parameterised test has a name such as "ThePortFollowsTheProtectionUntilTyped/Smtp";
        // keeping what follows the last slash gives "settings-Smtp", a single directory name. A
        // name without a slash stays whole.
        root = TestEnvironment::freshDir(QStringLiteral("settings-") + name.section('/', -1));
        core = std::make_unique<TervaneCore>(&ui, root);
        compte = &core->Compte;
        // The account's file takes its name from this, jean.tev. A fatal failure in SetUp keeps
        // the test body from running.
        ASSERT_TRUE(compte->SetNomDuCompte(QStringLiteral("jean")));
        compte->SetServeurPop3(QStringLiteral("pop.local"));
        compte->SetServeurSmtp(QStringLiteral("smtp.local"));
        // The callback captures the fixture, which is sound because the dialog is a member and
        // dies with it.
        dialog = std::make_unique<TParam>(*compte, ui, [this] { compte->SaveAccount(); });
    }

    // The widgets are found by type and object name, here "EditServeurPop3" for "Pop3", so the
    // tests depend on these names. findChild gives null when no child fits.
    QLineEdit* server(const char* protocol) {
        return dialog->findChild<QLineEdit*>(QStringLiteral("EditServeur") + protocol);
    }
    QComboBox* security(const char* protocol) {
        return dialog->findChild<QComboBox*>(QStringLiteral("ComboBoxSecurite") + protocol);
    }
    QSpinBox* port(const char* protocol) {
        return dialog->findChild<QSpinBox*>(QStringLiteral("EditPort") + protocol);
    }

    QString root;
    RecordingUserInterface ui;
    std::unique_ptr<TervaneCore> core;
    // Points into core, which owns the account, and is valid only as long as core lives. Members
    // are destroyed in reverse order, so the dialog goes before the core and the core before ui.
    TCompte* compte = nullptr;
    std::unique_ptr<TParam> dialog;
};

TEST_F(ServerSecurityControlsTest, EachServerHasANamedProtectionAndPort) {
    for (const char* protocol : {"Pop3", "Smtp"}) {
        ASSERT_NE(security(protocol), nullptr) << protocol;
        ASSERT_NE(port(protocol), nullptr) << protocol;
        const QString upper = QString::fromLatin1(protocol).toUpper();
        EXPECT_EQ(security(protocol)->accessibleName(), "Sécurité du serveur " + upper);
        EXPECT_EQ(port(protocol)->accessibleName(), "Port du serveur " + upper);
        QStringList captions;
        for (int i = 0; i < security(protocol)->count(); ++i) {
            captions << security(protocol)->itemText(i);
        }
        // The order matters: the other tests choose by index, and the account file stores the same
        // numbers, 1 for STARTTLS and 2 for SSL/TLS.
        EXPECT_EQ(captions, QStringList({"Aucune", "STARTTLS", "SSL/TLS"}));
    }
}

// An older file's "host:port" shows as the host and, in the port field, its port.
TEST_F(ServerSecurityControlsTest, APortInTheServerNameMovesIntoThePortField) {
    compte->SetServeurPop3(QStringLiteral("pop.local:2110"));
    // No SMTP port is set, so the dialog has to show the usual one for this protection, 465.
    compte->SetSecuriteSmtp(Security::Implicit);
    dialog->FormShow();
    EXPECT_EQ(server("Pop3")->text(), "pop.local");
    EXPECT_EQ(security("Pop3")->currentText(), "Aucune");
    EXPECT_EQ(port("Pop3")->value(), 2110);
    EXPECT_EQ(server("Smtp")->text(), "smtp.local");
    EXPECT_EQ(security("Smtp")->currentText(), "SSL/TLS");
    EXPECT_EQ(port("Smtp")->value(), 465);

    dialog->ButtonOkClick();
    // The account's server name has lost its port, which now stands in PortPop3; the endpoint
    // joins the two again into the text first given.
    EXPECT_EQ(compte->ServeurPop3, "pop.local");
    EXPECT_EQ(compte->PortPop3, 2110);
    EXPECT_EQ(compte->Pop3->endpoint.text(), "pop.local:2110");
    EXPECT_TRUE(ui.boxes.isEmpty());
}

// A run of protection choices, given as combo box indexes, and the ports expected. Both vectors
// have the same length, one port for each choice.
struct FollowCase {
    const char* name;
    const char* protocol;
    int typedPort; // 0: none typed
    std::vector<int> choices;
    std::vector<int> ports; // after each choice
};

// Found by gtest through argument-dependent lookup, so a failure prints the case's name instead of
// the object's bytes.
void PrintTo(const FollowCase& value, std::ostream* os) {
    *os << value.name;
}

// Uses WithParamInterface because the fixture already derives from ::testing::Test; TestWithParam
// would add a second such base.
class PortFollowsTest : public ServerSecurityControlsTest,
                        public ::testing::WithParamInterface<FollowCase> {};

TEST_P(PortFollowsTest, ThePortFollowsTheProtectionUntilTyped) {
    const FollowCase& follow = GetParam();
    dialog->FormShow();
    if (follow.typedPort > 0) {
        // A value set before the choices counts as typed, so the choices must leave it alone.
        port(follow.protocol)->setValue(follow.typedPort);
    }
    std::vector<int> ports;
    for (const int choice : follow.choices) {
        security(follow.protocol)->setCurrentIndex(choice);
        // Read straight after each choice, with no event loop in between: the port has to follow
        // at once.
        ports.push_back(port(follow.protocol)->value());
    }
    EXPECT_EQ(ports, follow.ports);
}

// For POP3, SSL/TLS gives 995, while STARTTLS and no protection share 110. SMTP has a port for
// each: 587, 465 and 25. The case names become parts of test names, so they hold only letters.
INSTANTIATE_TEST_SUITE_P(
    Choices, PortFollowsTest,
    ::testing::Values(FollowCase{"Pop3", "Pop3", 0, {2, 1, 0}, {995, 110, 110}},
                      FollowCase{"Smtp", "Smtp", 0, {1, 2, 0}, {587, 465, 25}},
                      FollowCase{"TypedPortStays", "Smtp", 2525, {1, 2}, {2525, 2525}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ServerSecurityControlsTest, OkGivesTheAccountTheProtectionAndPortAndSavesThem) {
    dialog->FormShow();
    security("Pop3")->setCurrentIndex(2);
    security("Smtp")->setCurrentIndex(1);
    // Differs from 587, the usual port for STARTTLS, so it must be stored as a number.
    port("Smtp")->setValue(2587);
    dialog->ButtonOkClick();
    EXPECT_TRUE(ui.boxes.isEmpty());

    EXPECT_EQ(int(compte->Pop3->endpoint.security), int(Security::Implicit));
    EXPECT_EQ(compte->Pop3->endpoint.text(), "pop.local:995");
    EXPECT_EQ(int(compte->Smtp->endpoint.security), int(Security::StartTls));
    EXPECT_EQ(compte->Smtp->endpoint.text(), "smtp.local:2587");
    IniFile file(root + "/jean.tev");
    using namespace AccountFileKeys;
    // The default of -1 tells a missing key from a stored 0, which is a real value for both
    // settings.
    EXPECT_EQ(file.readInteger(Section, SecuritePop3, -1), 2);
    EXPECT_EQ(file.readInteger(Section, PortPop3, -1), 0); // the usual one: it follows the choice
    EXPECT_EQ(file.readInteger(Section, SecuriteSmtp, -1), 1);
    EXPECT_EQ(file.readInteger(Section, PortSmtp, -1), 2587);
}

} // namespace
