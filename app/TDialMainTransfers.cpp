// The main window's transfers: the reception/send button, which also stops a
// reception under way, and the refusals of what would pull the account from
// under a running transfer (account commands, closing the window).

#include "account/TCompte.h"
#include "app/TDialMain.h"
#include "app/WidgetProgressIndicator.h"
#include "app/WidgetStatusLine.h"
#include "platform/UserInterface.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QToolButton>

// While a reception runs the button stops it: the reception ends after the
// message in hand and commits the deletions of the messages stored.
void TDialMain::ButtonSendReceiveClick() {
    if (Compte->Busy) {
        if (receiving) {
            Compte->RequestStop();
            ButtonSendReceive->setEnabled(false);
        }
        return;
    }
    receiving = true;
    ui->setBusyCursor(true);
    ButtonSendReceive->setText(QStringLiteral("Arrêter"));
    ButtonSendReceive->setAccessibleName(QStringLiteral("Arrêter"));
    ui->processEvents();
    // Received messages join the list shown: it must be the inbox.
    if (ListView1->currentRow() != 0) {
        ListView1->setCurrentRow(0);
    }
    Compte->ShowFolder(FolderNames::Inbox);
    Compte->SetFileProgress(fileProgress.get());
    Compte->ReceiveMessages(stepProgress.get(), statusLine.get());
    fileProgress->flush();
    stepProgress->flush();
    statusLine->flush();
    ButtonSendReceive->setText(QStringLiteral("Recevoir"));
    ButtonSendReceive->setAccessibleName(QStringLiteral("Recevoir"));
    ButtonSendReceive->setEnabled(true);
    ui->setBusyCursor(false);
    receiving = false;
}

// Closing while a transfer runs would destroy the account under it.
void TDialMain::closeEvent(QCloseEvent* event) {
    if (refusedWhileBusy(QStringLiteral("Tervane"))) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool TDialMain::refusedWhileBusy(const QString& caption) {
    if (!Compte || !Compte->Busy) {
        return false;
    }
    ui->showMessage(QStringLiteral("Une réception ou un envoi est en cours : attendez qu'il "
                                   "se termine."),
                    caption, UserInterface::Icon::Warning);
    return true;
}
