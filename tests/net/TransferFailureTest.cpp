#include "net/TransferFailure.h"

#include <cerrno>
#include <gtest/gtest.h>

// How the boxes' second line renders what the clients give when they give
// no more than a text; the causes themselves are tested through the account
// (tests/account/TransferFailureBoxTest.cpp).
namespace {

// The reasons the secure connection gives pass through whole; the disk's
// reason is taken out of the store's text.
TEST(TransferFailureTest, RendersTheReasonsTheClientsGive) {
    const struct {
        TransferFailure failure;
        const char* line;
    } rows[] = {
        {TransferFailure::fromReason("Connexion sécurisée impossible : le certificat du serveur "
                                     "a expiré"),
         "Connexion sécurisée impossible : le certificat du serveur a expiré"},
        {TransferFailure::fromReason("Arrêt demandé"), ""},
        {TransferFailure::fromReason("réponse inattendue du serveur x:1 : ?"),
         "Réponse inattendue du serveur x:1 : ?"},
        {TransferFailure::onDisk("/m/a.eml", "Impossible d'écrire « /m/a.eml » : No space left"),
         "No space left"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.failure.secondLine().toStdString(), row.line);
    }
    EXPECT_EQ(TransferFailure::onDisk(QString(), "/m/a.eml : Input/output error").file, "/m/a.eml");
    EXPECT_NE(TransferFailure::systemReason(EAGAIN), "Unknown error");
    EXPECT_FALSE(TransferFailure::systemReason(EAGAIN).contains("11"));
}

} // namespace
