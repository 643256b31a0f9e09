/*
 * Runs a modal two-button question and blocks in its own event loop until it is answered or
 * closed.
 */
#include "confirmDestructive.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

bool confirmDestructive(QWidget *parent, const QString &objectName, const QString &title, const QString &question,
                        const QString &destroy)
{
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::NoButton, parent);
    box.setObjectName(objectName);
    QPushButton *remove = box.addButton(destroy, QMessageBox::DestructiveRole);
    QPushButton *keep = box.addButton(QCoreApplication::translate("confirmDestructive", "Keep"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    // Compared by pointer, since exec() returns an opaque value once buttons with custom texts are
    // used.
    return box.clickedButton() == remove;
}
