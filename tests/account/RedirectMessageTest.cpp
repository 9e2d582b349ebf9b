/*
 * Checks how RedirectMessage rewrites a message in place: sender and recipients are taken from the
 * account, the copy lists are emptied, the subject gets a prefix and a block of the old headers
 * goes above the text. Each test builds its message from incoming(), adds a body or parts, passes
 * it by reference and compares the fields afterwards. The cases differ in where the block lands.
 */
#include "AccountFixture.h"

namespace {

class RedirectMessageTest : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        compte->NomPresente = QStringLiteral("Jean Dupont");
        compte->Adresse = QStringLiteral("jean@example.org");
        // One comma-separated string, expected to give two recipients.
        compte->Redirection = QStringLiteral("tri@example.org, secours@example.org");
    }

    // Fills both copy lists so that the block can be seen quoting values the call then clears.
    static MailMessage incoming() {
        MailMessage m;
        m.from = MailAddress::fromText("Inconnu <x@spam.example>");
        m.to.setText("jean@example.org");
        m.cc.setText("Paul <p@example.org>");
        m.bcc.setText("b@example.org");
        m.subject = QStringLiteral("Offre");
        m.date = QDateTime(QDate(2010, 5, 8), QTime(7, 39, 59));
        return m;
    }

    // parent is the index in m.parts of the enclosing multipart, -1 for a part at the top.
    static MessagePart textPart(const QString& type, const QStringList& lines, int parent = -1) {
        MessagePart part;
        part.kind = MessagePartKind::Text;
        part.contentType = type;
        part.lines = lines;
        part.parentIndex = parent;
        return part;
    }
};

TEST_F(RedirectMessageTest, ASinglePartMessageGetsTheBlockAtTheTopOfItsBody) {
    MailMessage m = incoming();
    m.body = {"Bonjour", "Au revoir"};
    compte->RedirectMessage(m);
    // Six block lines built from the old headers, then the body; cc and bcc share one line, joined
    // by a bare comma.
    EXPECT_EQ(m.body,
              QStringList({"-----------Tervane: Message original------------",
                           "De Inconnu <x@spam.example>", "à jean@example.org",
                           "copie Paul <p@example.org>,b@example.org", "le 08/05/2010 07:39:59",
                           "Objet Offre", "Bonjour", "Au revoir"}));
    EXPECT_EQ(m.from.text(), "Jean Dupont <jean@example.org>");
    ASSERT_EQ(m.to.count(), 2);
    EXPECT_EQ(m.to.items[1].address, "secours@example.org");
    EXPECT_TRUE(m.cc.isEmpty());
    EXPECT_TRUE(m.bcc.isEmpty());
    EXPECT_EQ(m.subject, "Fw Tervane:Offre");
}

TEST_F(RedirectMessageTest, BothAlternativesGetTheirBlockAndOtherPartsStay) {
    MailMessage m = incoming();
    m.contentType = "multipart/mixed";
    m.parts = {textPart("multipart/alternative", {}), textPart("text/plain", {"texte"}, 0),
               textPart("TEXT/HTML", {"<html>", "</html>"}, 0)};
    MessagePart picture;
    picture.kind = MessagePartKind::Attachment;
    picture.contentType = "image/gif";
    picture.data = "GIF89a";
    m.parts.append(picture);
    m.subject = QStringLiteral("<b>&\"gras\"");
    compte->RedirectMessage(m);
    EXPECT_EQ(m.parts[1].lines.size(), 7);
    EXPECT_EQ(m.parts[1].lines[5], "Objet <b>&\"gras\"");
    // Six block lines plus the part's own two. TEXT/HTML in capitals still counts as HTML, so
    // values are escaped here while the plain part keeps them raw.
    ASSERT_EQ(m.parts[2].lines.size(), 8);
    EXPECT_EQ(m.parts[2].lines[0], "-----------Tervane: Message original------------");
    EXPECT_EQ(m.parts[2].lines[1],
              "<p><b>De <font color=\"#0000FF\">Inconnu &lt;x@spam.example&gt;</font></b></p>");
    EXPECT_EQ(m.parts[2].lines[5],
              "<p><b>Objet <font color=\"#0000FF\">&lt;b&gt;&amp;&quot;gras&quot;</font></b></p>");
    EXPECT_EQ(m.parts[2].lines[6], "<html>");
    EXPECT_EQ(m.parts[3].data, "GIF89a");
    EXPECT_TRUE(m.body.isEmpty());
}

TEST_F(RedirectMessageTest, AnHtmlOnlyMessagePutsThePlainBlockInItsOwnBody) {
    MailMessage m = incoming();
    m.cc.clear();
    m.bcc.clear();
    m.subject.clear();
    m.contentType = "multipart/related";
    m.parts = {textPart("text/html", {"<p>x</p>"})};
    compte->RedirectMessage(m);
    ASSERT_EQ(m.body.size(), 6);
    // With both lists empty the joining comma remains.
    EXPECT_EQ(m.body[3], "copie ,");
    // The HTML part gets a block too: six lines plus its one.
    EXPECT_EQ(m.parts[0].lines.size(), 7);
    EXPECT_EQ(m.subject, "Fw Tervane:");
}

} // namespace
