#pragma once

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QStringList>
#include <QWidget>

// The controls of a window that Tab can reach and that give a screen reader
// no name: neither an accessible name nor, for a button, a caption.
inline QStringList unnamedControls(QWidget* window) {
    QStringList unnamed;
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (widget->window() != window || !widget->isVisibleTo(window) ||
            !(widget->focusPolicy() & Qt::TabFocus)) {
            continue;
        }
        // The editor inside a combo or a spin box is named by that control.
        QWidget* parent = widget->parentWidget();
        if (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent)) {
            continue;
        }
        QString name = widget->accessibleName();
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && name.isEmpty()) {
            name = button->text().remove(QLatin1Char('&'));
        }
        if (name.trimmed().isEmpty()) {
            unnamed.append(QString::fromLatin1(widget->metaObject()->className()) + ' ' +
                           widget->objectName());
        }
    }
    return unnamed;
}
