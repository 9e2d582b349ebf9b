/*
 * Checks how a server endpoint is written as text and which reason it gives when its settings
 * cannot start a session. The second part runs from a table: each row fills an endpoint and its
 * credentials, and the reason returned must match exactly.
 */
#include "net/ServerEndpoint.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(ServerEndpointTest, NamesTheServerAsHostColonPort) {
    ServerEndpoint endpoint(995);
    endpoint.host = QStringLiteral("pop.exemple.fr");
    EXPECT_EQ(endpoint.text(), QStringLiteral("pop.exemple.fr:995"));
}

struct UnusableCase {
    const char* name;
    const char* host;
    int port;
    const char* userName;
    const char* password;
    // Compared with the whole text, which is in French and includes the protocol name passed by
    // the test and, for a bad port, its number.
    const char* reason; // empty: a session may start
};

void PrintTo(const UnusableCase& value, std::ostream* os) {
    *os << value.name;
}

class ServerEndpointUnusableTest : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(ServerEndpointUnusableTest, SaysWhyNoSessionCanStart) {
    const UnusableCase& unusable = GetParam();
    ServerEndpoint endpoint(unusable.port);
    endpoint.host = QString::fromUtf8(unusable.host);
    EXPECT_EQ(endpoint.unusableReason(QStringLiteral("SMTP"), QString::fromUtf8(unusable.userName),
                                      QString::fromUtf8(unusable.password)),
              QString::fromUtf8(unusable.reason));
}

// One message for both fields: it does not tell whether the user name or the password was at
// fault.
const char* const badCredentials = "nom d'utilisateur ou mot de passe invalide";

// The port rows sit on both sides of each limit: 1 and 65535 pass, 0 and 65536 do not. Two of the
// passing rows have no credentials at all, so empty ones are accepted; a carriage return or a line
// feed inside one is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerEndpointUnusableTest,
    ::testing::Values(
        UnusableCase{"Usable", "smtp.exemple.fr", 25, "jean", "secret", ""},
        UnusableCase{"LowestPort", "smtp.exemple.fr", 1, "", "", ""},
        UnusableCase{"HighestPort", "smtp.exemple.fr", 65535, "", "", ""},
        UnusableCase{"NoHost", "", 25, "jean", "secret", "aucun serveur SMTP indiqué"},
        UnusableCase{"PortZero", "smtp.exemple.fr", 0, "jean", "secret", "port SMTP invalide : 0"},
        UnusableCase{"PortTooHigh", "smtp.exemple.fr", 65536, "jean", "secret",
                     "port SMTP invalide : 65536"},
        UnusableCase{"CarriageReturnInUserName", "smtp.exemple.fr", 25, "jean\rRSET", "secret",
                     badCredentials},
        UnusableCase{"LineFeedInPassword", "smtp.exemple.fr", 25, "jean", "se\ncret",
                     badCredentials},
        // The server first: without one, the credentials do not matter yet.
        UnusableCase{"NoHostBeforeCredentials", "", 0, "jean\n", "", "aucun serveur SMTP indiqué"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
