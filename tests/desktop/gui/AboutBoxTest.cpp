/*
 * Checks the about box and the application icon. A box is built on the path of a program file,
 * fills its labels from that file's version values and keeps them while hidden. The tests write
 * small files with chosen blocks and read the labels back, replace openUrl to catch the link, and
 * check that the global AboutBox pointer is cleared.
 */
#include "VersionBlockFile.h"
#include "desktop/gui/ApplicationIcon.h"
#include "desktop/gui/TAboutBox.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

using namespace VersionBlockFile;

TEST(AboutBoxTest, ShowsTheVersionValuesOfTheProgramFile) {
    const QString program = programFile(
        "tervane", block({"ProductVersion=1.0.0.0", "FileVersion=1.0.3.3",
                          "FileDescription=Client email", "ProductName=", "CompanyName=Brenix",
                          "LegalCopyright=© 2026 Brenix", "LegalTrademarks=Marque déposée"}));
    TAboutBox box(nullptr, program);
    EXPECT_EQ(box.windowTitle(), "A propos");
    EXPECT_EQ(box.size(), QSize(287, 194));
    // Empty in the block, so the file's module name stands in.
    EXPECT_EQ(box.ProductName->text(), "tervane");
    // The label shows FileVersion; ProductVersion differs here, so a mix-up would be seen.
    EXPECT_EQ(box.Version->text(), "Version=1.0.3.3");
    EXPECT_EQ(box.Description->text(), "Client email");
    EXPECT_EQ(box.Societe->text(), "Brenix");
    EXPECT_EQ(box.Copyright->text(), QStringLiteral("© 2026 Brenix"));
    EXPECT_EQ(box.TradeMark->text(), QStringLiteral("Marque déposée"));
    EXPECT_TRUE(box.Description->wordWrap());
    EXPECT_EQ(box.Description->width(), 121);
    EXPECT_TRUE(box.OKButton->isDefault());
    EXPECT_EQ(box.OKButton->text(), "OK");
    // The program's own picture, from the resources the build carries.
    EXPECT_FALSE(box.ProgramIcon->pixmap().isNull());
    EXPECT_EQ(box.ProgramIcon->size(), QSize(105, 129));
}

// Without a usable value the product label still shows the module name. In the second row the
// version comes from ProductVersion, 2.1; in the third the values sit under another table key, so
// nothing follows "Version=".
TEST(AboutBoxTest, WithoutVersionValuesShowsTheModuleNameAndVersionAlone) {
    const struct {
        const char* file;
        QByteArray inside;
        const char* product;
        const char* version;
    } cases[] = {
        {"my.mail.client.exe", "no block here", "my", "Version="},
        {"tervane", block({"ProductVersion=2.1"}), "tervane", "Version=2.1"},
        {"tervane", block({"FileVersion=1"}, "040904E4"), "tervane", "Version="},
    };
    for (const auto& c : cases) {
        TAboutBox box(nullptr, programFile(c.file, c.inside));
        EXPECT_EQ(box.ProductName->text(), c.product) << c.file;
        EXPECT_EQ(box.Version->text(), c.version) << c.file;
        EXPECT_TRUE(box.Societe->text().isEmpty());
    }
}

TEST(AboutBoxTest, TheLinkOpensTheMakersPageAndOkHidesTheBox) {
    TAboutBox box(nullptr, programFile("tervane", {}));
    QList<QUrl> opened;
    // Collects the address in a list, so the test opens no browser.
    box.openUrl = [&opened](const QUrl& url) { opened.append(url); };
    box.show();
    ASSERT_TRUE(box.isVisible());
    EXPECT_FALSE(box.isModal());
    EXPECT_EQ(box.Label2->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(box.Label2->text().contains(TAboutBox::WebText));
    // Emitted by hand, which spares the test finding the link's position inside the label.
    Q_EMIT box.Label2->linkActivated(TAboutBox::WebAddress);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(TAboutBox::WebAddress));
    EXPECT_EQ(opened[0].scheme(), "https");

    box.OKButton->click();
    EXPECT_FALSE(box.isVisible());
    // Hidden, not gone: the next showing has the same texts.
    box.show();
    EXPECT_EQ(box.ProductName->text(), "tervane");
}

TEST(AboutBoxTest, TheIconComesInEverySizeOfTheTheme) {
    const QIcon icon = ApplicationIcon::icon();
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        // Compared in device-independent units, since on a scaled screen the pixmap may have more
        // pixels than asked for.
        EXPECT_EQ(icon.pixmap(size).deviceIndependentSize().toSize(), QSize(size, size));
    }
    EXPECT_EQ(ApplicationIcon::picture().size(), QSize(256, 256));
}

TEST(AboutBoxTest, TheGlobalBoxIsForgottenWhenDestroyed) {
    {
        TAboutBox box(nullptr, programFile("tervane", {}));
        // Set by the test itself; the box has to clear the global when destroyed, or it would
        // point to a dead object once the scope ends.
        AboutBox = &box;
    }
    EXPECT_EQ(AboutBox, nullptr);
}
