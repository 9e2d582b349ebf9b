#include "app/WidgetUserInterface.h"

#include "app/FrameLimiter.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

void WidgetUserInterface::showMessage(const QString& text, const QString& caption, Icon icon) {
    QMessageBox::Icon boxIcon = QMessageBox::Information;
    if (icon == Icon::Warning) {
        boxIcon = QMessageBox::Warning;
    } else if (icon == Icon::Error) {
        boxIcon = QMessageBox::Critical;
    }
    QMessageBox box(boxIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

void WidgetUserInterface::setBusyCursor(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

// The work steps of a transfer ask for this thousands of times a second; the
// window needs it once a frame to paint and to hear the user.
void WidgetUserInterface::processEvents() {
    if (sinceEvents.isValid() && sinceEvents.elapsed() < FrameLimiter::FrameMs) {
        return;
    }
    QCoreApplication::processEvents();
    sinceEvents.restart();
}

std::optional<QString> WidgetUserInterface::askText(const QString& caption, const QString& prompt,
                                                    const QString& initial) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, initial, &ok);
    if (!ok) {
        return std::nullopt;
    }
    return text;
}
