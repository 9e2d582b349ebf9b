/*
 * Checks that an account's POP3 and SMTP endpoints come out of its .tev file with the right host,
 * port and protection. The parameterized test writes the file as raw text, loads it through the
 * account and compares both endpoints with the expected ones. The second test goes the other way:
 * it saves values given to the setters, reads the raw keys back, then reloads the account. Both
 * find the file in the fixture's root folder, under the account's name.
 */
#include "AccountFixture.h"

#include "account/AccountSettingNames.h"
#include "platform/IniFile.h"

#include <string>

// How each server is reached, as the account file says it: the protection,
// the port, and the ":port" older files put after the server's name.
namespace {

using Security = ServerEndpoint::Security;

// What the loaded endpoint must hold. The port is the one finally used, after defaults are
// applied, so it can differ from what the file says.
struct Endpoint {
    const char* host;
    int port;
    Security security;
};

struct StoredCase {
    const char* name;
    // Appended inside the [General] section, so each key needs its own line ending and no section
    // header.
    const char* keys; // after NomDuCompte
    Endpoint pop3;
    Endpoint smtp;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on failure instead
// of the raw bytes of the struct.
void PrintTo(const StoredCase& value, std::ostream* os) {
    *os << value.name;
}

class StoredServerTest : public AccountFixture, public ::testing::WithParamInterface<StoredCase> {
protected:
    // The protections are compared as int so that a failure prints plain numbers.
    void expectEndpoint(const ServerEndpoint& endpoint, const Endpoint& expected) {
        EXPECT_EQ(endpoint.host.toStdString(), expected.host);
        EXPECT_EQ(endpoint.port, expected.port);
        EXPECT_EQ(int(endpoint.security), int(expected.security));
    }
};

TEST_P(StoredServerTest, ReachesTheServersAsTheFileSays) {
    // The base name must match the one given to LoadAccount below.
    QFile raw(root + "/compte.tev");
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write(QByteArray("[General]\nNomDuCompte=compte\n") + GetParam().keys);
    // Closing flushes the text to disk; LoadAccount opens the file on its own and could otherwise
    // read it short.
    raw.close();
    ASSERT_TRUE(compte->LoadAccount("compte"));
    expectEndpoint(compte->Pop3->endpoint, GetParam().pop3);
    expectEndpoint(compte->Smtp->endpoint, GetParam().smtp);
}

// Without a usable port the protection decides: 110 and 25 in clear, 110 and 587 with StartTls,
// 995 and 465 with Implicit. A stored port of 0 counts as not given, and so does 70000, which is
// above 65535: SMTP falls back to 25. A port in the server's name beats PortPop3, so 2110 wins
// over 1995. The last lambda turns each name into part of the test's name, so names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, StoredServerTest,
    ::testing::Values(StoredCase{"WithoutTheNewKeys",
                                 "ServeurPop3=pop.local\nServeurSmtp=smtp.local\n",
                                 {"pop.local", 110, Security::None},
                                 {"smtp.local", 25, Security::None}},
                      StoredCase{"WithPortsInTheServerNames",
                                 "ServeurPop3=pop.local:2110\nServeurSmtp=smtp.local:2525\n",
                                 {"pop.local", 2110, Security::None},
                                 {"smtp.local", 2525, Security::None}},
                      StoredCase{"StartTls",
                                 "ServeurPop3=pop.local\nServeurSmtp=smtp.local\nSecuritePop3=1\n"
                                 "SecuriteSmtp=1\n",
                                 {"pop.local", 110, Security::StartTls},
                                 {"smtp.local", 587, Security::StartTls}},
                      StoredCase{"ImplicitTls",
                                 "ServeurPop3=pop.local\nServeurSmtp=smtp.local\nSecuritePop3=2\n"
                                 "SecuriteSmtp=2\nPortPop3=0\n",
                                 {"pop.local", 995, Security::Implicit},
                                 {"smtp.local", 465, Security::Implicit}},
                      StoredCase{"GivenPorts",
                                 "ServeurPop3=pop.local\nServeurSmtp=smtp.local\nSecuritePop3=2\n"
                                 "PortPop3=1995\nSecuriteSmtp=1\nPortSmtp=2587\n",
                                 {"pop.local", 1995, Security::Implicit},
                                 {"smtp.local", 2587, Security::StartTls}},
                      StoredCase{
                          "ThePortInTheServerNameWins",
                          "ServeurPop3=pop.local:2110\nServeurSmtp=smtp.local\nSecuritePop3=2\n"
                          "PortPop3=1995\nPortSmtp=70000\n",
                          {"pop.local", 2110, Security::Implicit},
                          {"smtp.local", 25, Security::None}},
                      // A newer version's choice is some protection: never the clear text.
                      StoredCase{"UnknownProtection",
                                 "ServeurPop3=pop.local\nServeurSmtp=smtp.local\nSecuritePop3=7\n"
                                 "SecuriteSmtp=-1\n",
                                 {"pop.local", 995, Security::Implicit},
                                 {"smtp.local", 465, Security::Implicit}}),
    [](const auto& test) { return std::string(test.param.name); });

class ServerSecurityFileTest : public AccountFixture {};

TEST_F(ServerSecurityFileTest, TheServersProtectionAndPortsSurviveTheFile) {
    openAccount(QStringLiteral("jean"));
    // The port is given only inside the name here, while SMTP gets its port from SetPortSmtp.
    compte->SetServeurPop3(QStringLiteral("pop.local:2110"));
    compte->SetServeurSmtp(QStringLiteral("smtp.local"));
    compte->SetSecuritePop3(Security::StartTls);
    compte->SetSecuriteSmtp(Security::Implicit);
    compte->SetPortSmtp(2465);
    ASSERT_TRUE(compte->SaveAccount());

    IniFile file(root + "/jean.tev");
    using namespace AccountFileKeys;
    // What an older version reads is still there as it was.
    EXPECT_EQ(file.readString(Section, ServeurPop3), "pop.local:2110");
    EXPECT_EQ(file.readString(Section, ServeurSmtp), "smtp.local");
    // The default of -1 tells a missing key from a stored 0, which matters for PortPop3 on the
    // next line.
    EXPECT_EQ(file.readInteger(Section, SecuritePop3, -1), 1);
    // The 2110 from the server's name is not copied here: 0 means that no separate port was set.
    EXPECT_EQ(file.readInteger(Section, PortPop3, -1), 0);
    EXPECT_EQ(file.readInteger(Section, SecuriteSmtp, -1), 2);
    EXPECT_EQ(file.readInteger(Section, PortSmtp, -1), 2465);

    // Overwrite the values in memory first, so that what is checked after LoadAccount can only
    // come from the file.
    compte->SetSecuritePop3(Security::None);
    compte->SetSecuriteSmtp(Security::None);
    compte->SetPortSmtp(0);
    ASSERT_TRUE(compte->LoadAccount("jean"));
    EXPECT_EQ(compte->Pop3->endpoint.text(), "pop.local:2110");
    EXPECT_EQ(int(compte->Pop3->endpoint.security), int(Security::StartTls));
    EXPECT_EQ(compte->Smtp->endpoint.text(), "smtp.local:2465");
    EXPECT_EQ(int(compte->Smtp->endpoint.security), int(Security::Implicit));
}

} // namespace
